// The setup toolkit's compressed files ("SZDD": a 14-byte header, then LZSS over a 4096-byte ring that
// starts as blanks) and the sample driver disc that carries them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The compressed form of data; lastChar is the original name's last character, kept in the header.
std::vector<uint8_t> SzddCompress(const uint8_t* data, size_t size, char lastChar);

// Writes data compressed under the toolkit's name for `relative`: its last character becomes '_'
// ("SETUP95.EXE" is written as "SETUP95.EX_"). 1 on success.
int WriteSzddFile(const std::string& root, const std::string& relative, const void* data, size_t size);

// The toolkit files the driver disc's launcher expands, in its order, by their expanded names.
constexpr int kDriverToolkitFiles = 7;
extern const char* const kDriverToolkitNames[kDriverToolkitFiles];

// A driver disc folder root/folder: the toolkit files compressed (SETUP95.EXE holding setupProgram,
// each library generated text) and SETUP.INF holding setupInf, uncompressed. An empty setupInf
// leaves SETUP.INF out. 1 on success.
int WriteDriverDisc(const std::string& root, const std::string& folder,
                    const std::vector<uint8_t>& setupProgram, const std::string& setupInf);

// The generated content of a toolkit library, the same bytes on every run.
std::vector<uint8_t> DriverToolkitLibrary(const char* name);

// The sample disc's driver disc, root/driverdisc/.
int WriteSampleDriverDisc(const std::string& root);
