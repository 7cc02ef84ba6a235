#include "tools/makedisc/versioninfo.h"

#include "tools/makedisc/disc.h"

namespace {

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t High(const uint16_t* w) {
    return uint32_t(w[0]) << 16 | w[1];
}
uint32_t Low(const uint16_t* w) {
    return uint32_t(w[2]) << 16 | w[3];
}

} // namespace

std::vector<uint8_t> BuildVersionedFile(const FileVersionWords& version, size_t totalSize) {
    constexpr size_t kRecord = 60;
    std::vector<uint8_t> out(totalSize < kRecord ? kRecord : totalSize, 0);
    out[0] = 'B', out[1] = 'V', out[2] = 'E', out[3] = 'R';
    PutU32(out, 4, kRecord);
    PutU32(out, 8, 0xFEEF04BDu);  // signature
    PutU32(out, 12, 0x00010000u); // structure version 1.0
    PutU32(out, 16, High(version.file));
    PutU32(out, 20, Low(version.file));
    PutU32(out, 24, High(version.product));
    PutU32(out, 28, Low(version.product));
    PutU32(out, 32, 0x3F);        // flags mask
    PutU32(out, 40, 0x00010001u); // 16-bit Windows on DOS
    PutU32(out, 44, 3);           // a driver
    for (size_t i = kRecord; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7);
    return out;
}

int WriteVersionedFile(const std::string& root, const std::string& relative,
                       const FileVersionWords& version) {
    std::vector<uint8_t> bytes = BuildVersionedFile(version, 1024);
    return WriteDiscFile(root, relative, bytes.data(), bytes.size());
}

int WriteDisplayDriverFiles(const std::string& root) {
    const FileVersionWords driver = {{4, 3, 0, 1120}, {4, 3, 0, 1120}};
    const FileVersionWords program = {{1, 2, 0, 31}, {1, 2, 0, 31}};
    return WriteVersionedFile(root, "cd/DRIVERS/KELVOR.DRV", driver) &&
           WriteVersionedFile(root, "cd/DRIVERS/KV95.DLL", program);
}

// The installed system beside the disc: what Windows keeps in its folder for the extension.
int WriteSampleWindowsFolder(const std::string& root) {
    const FileVersionWords driver = {{4, 3, 0, 1120}, {4, 3, 0, 1120}};
    const FileVersionWords program = {{1, 2, 0, 31}, {1, 2, 0, 31}};
    const std::string winIni = "[intl]\r\nsLanguage=enu\r\n";
    const std::string systemIni = "[boot]\r\nfonts.fon=vgasys.fon\r\n";
    const std::string kelvorIni = "[Vistrel]\r\nVisibleResolution=1024,768\r\n";
    return WriteVersionedFile(root, "windows/SYSTEM/KELVOR.DRV", driver) &&
           WriteVersionedFile(root, "windows/SYSTEM/KV95.DLL", program) &&
           WriteDiscFile(root, "windows/WIN.INI", winIni.data(), winIni.size()) &&
           WriteDiscFile(root, "windows/SYSTEM.INI", systemIni.data(), systemIni.size()) &&
           WriteDiscFile(root, "windows/KELVOR.INI", kelvorIni.data(), kelvorIni.size());
}
