// Writing one file of the sample disc. Every writer module goes through this leaf, so the module that
// calls them all (disc) depends on them and none of them on it.
#pragma once
#include <cstddef>
#include <string>

// Writes bytes to root/relative, making the folders on the way; 1 on success.
int WriteDiscFile(const std::string& root, const std::string& relative, const void* data, size_t size);
