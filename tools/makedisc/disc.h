// The sample disc: an installation folder and a CD folder written from generated content, the same
// bytes on every run. Each file format has its writer module; MakeDisc calls them in turn.
#pragma once
#include <string>

// 1 when the disc was written below root (root/install and root/cd), 0 on a write failure.
int MakeDisc(const std::string& root);
