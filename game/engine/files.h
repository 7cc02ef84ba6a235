// Files: the hard-drive and CD folders given on the command line.
#pragma once
#include <cstdint>

// Fatal when the folder is null; a backslash is appended unless the folder already ends with one.
void SetHardDrivePath(const char* folder);
// Fatal when the folder is null; a backslash is always appended.
void SetCdPath(const char* folder);
const char* GetHardDrivePath();
const char* GetCdPath();
