/*
 * Builds small files that open with a 60-byte version record and writes them to the sample disc
 * and to the Windows folder beside it. Both folder writers pair version words with paths and hand
 * them to WriteVersionedFile, which has BuildVersionedFile make the bytes and passes them to
 * WriteDiscFile. The folder writers stop at the first failure and return 0.
 */
#include "tools/makedisc/versioninfo.h"

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"

namespace {

// Major goes in the upper half: 4, 3 gives 0x00040003.
uint32_t High(const uint16_t* w) {
    return uint32_t(w[0]) << 16 | w[1];
}
// Sub and build likewise: 0, 1120 gives 0x00000460.
uint32_t Low(const uint16_t* w) {
    return uint32_t(w[2]) << 16 | w[3];
}

} // namespace

// A totalSize under 60 still gives the whole record, as the filler loop then never runs.
std::vector<uint8_t> BuildVersionedFile(const FileVersionWords& version, size_t totalSize) {
    constexpr size_t kRecord = 60;
    ByteWriter out;
    out.Bytes("BVER", 4);
    out.U32(kRecord);
    out.U32(0xFEEF04BDu); // signature
    out.U32(0x00010000u); // structure version 1.0
    out.U32(High(version.file));
    out.U32(Low(version.file));
    out.U32(High(version.product));
    out.U32(Low(version.product));
    out.U32(0x3F);        // flags mask
    out.U32(0);           // flags
    out.U32(0x00010001u); // 16-bit Windows on DOS
    out.U32(3);           // a driver
    // Twelve fields of four bytes make 48 so far, so 12 zeros bring the record to the size its
    // second field declares.
    out.Zeros(kRecord - out.size());
    // The rest of the file stands in for the program's code: bytes that are not zero.
    for (size_t i = kRecord; i < totalSize; ++i) out.U8(static_cast<uint8_t>(i * 7));
    return out.out;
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
    // The same numbers as in WriteDisplayDriverFiles, so that the installed copies match the
    // disc's: change both together.
    const FileVersionWords driver = {{4, 3, 0, 1120}, {4, 3, 0, 1120}};
    const FileVersionWords program = {{1, 2, 0, 31}, {1, 2, 0, 31}};
    const std::string winIni = "[intl]\r\nsLanguage=enu\r\n";
    const std::string systemIni = "[boot]\r\nfonts.fon=vgasys.fon\r\n";
    const std::string kelvorIni = "[Vistrel]\r\nVisibleResolution=1024x768\r\n";
    return WriteVersionedFile(root, "windows/SYSTEM/KELVOR.DRV", driver) &&
           WriteVersionedFile(root, "windows/SYSTEM/KV95.DLL", program) &&
           WriteDiscFile(root, "windows/WIN.INI", winIni.data(), winIni.size()) &&
           WriteDiscFile(root, "windows/SYSTEM.INI", systemIni.data(), systemIni.size()) &&
           WriteDiscFile(root, "windows/KELVOR.INI", kelvorIni.data(), kelvorIni.size());
}
