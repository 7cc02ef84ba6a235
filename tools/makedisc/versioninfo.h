// Program files that carry a version record (the format read by platform/win32/version.h): the
// record, then filler standing for the code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FileVersionWords {
    uint16_t file[4]; // major, minor, sub, build
    uint16_t product[4];
};

std::vector<uint8_t> BuildVersionedFile(const FileVersionWords& version, size_t totalSize);
int WriteVersionedFile(const std::string& root, const std::string& relative, const FileVersionWords& version);

// The driver disc's display driver and control panel extension, as the sample disc carries them.
int WriteDisplayDriverFiles(const std::string& root);
// The Windows folder beside the disc (root/windows): SYSTEM\\KELVOR.DRV and SYSTEM\\KV95.DLL with
// their version records, and the INI files the control panel's pages read (win.ini [intl],
// system.ini [boot], kelvor.ini [Vistrel]).
int WriteSampleWindowsFolder(const std::string& root);
