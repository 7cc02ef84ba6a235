/*
 * Checks the version-information calls on files that the disc-making tools write. The tests build
 * a file with known version numbers in a temporary folder, read its record into a block with
 * GetFileVersionInfoA and then ask VerQueryValueA for the fixed part of that block. Files without
 * a sound record and a buffer too small for one cover the failing paths.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/win32/version.h"
#include "tests/fixtures/state_folder.h"
#include "tools/makedisc/discfile.h"
#include "tools/makedisc/versioninfo.h"

namespace {

std::string TempDir() {
    return MakeStateFolder("version-test");
}

TEST(VersionInfo, TheWrittenRecordAnswersItsProductVersion) {
    std::string dir = TempDir();
    ASSERT_TRUE(WriteVersionedFile(dir, "SYSTEM/KELVOR.DRV", {{4, 3, 0, 1100}, {4, 3, 2, 1101}}));
    std::string path = dir + "/system/kelvor.drv"; // found in any case
    // Starts at 1 so that the zero expected below must have been written by the call.
    DWORD handle = 1;
    ASSERT_EQ(GetFileVersionInfoSizeA(path.c_str(), &handle), DWORD(VERSION_RECORD_SIZE));
    EXPECT_EQ(handle, 0u);
    alignas(8) BYTE block[512];
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, sizeof block, block));
    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block, "\\", &fixed, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    // Copied out, so the fields are read from a properly typed object whatever the alignment of
    // the pointer into the block.
    std::memcpy(&info, fixed, sizeof info);
    EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
    // Each half packs two numbers, the first in the upper 16 bits: 4 and 3 give 0x00040003, 2 and
    // 1101 give (2 << 16) | 1101. The file version ends in 0 and 1100, so its lower half is plain
    // 1100.
    EXPECT_EQ(info.dwProductVersionMS, 0x00040003u);
    EXPECT_EQ(info.dwProductVersionLS, (2u << 16) | 1101u);
    EXPECT_EQ(info.dwFileVersionLS, 1100u);
    EXPECT_FALSE(VerQueryValueA(block, "\\StringFileInfo", &fixed, &length));
    std::remove((dir + "/SYSTEM/KELVOR.DRV").c_str());
    rmdir((dir + "/SYSTEM").c_str());
    rmdir(dir.c_str());
}

TEST(VersionInfo, FilesWithoutARecordHaveNoVersion) {
    std::string dir = TempDir();
    const char plain[] = "MZ not ours";
    ASSERT_TRUE(WriteDiscFile(dir, "PLAIN.DLL", plain, sizeof plain));
    std::vector<uint8_t> bad = BuildVersionedFile({{1, 0, 0, 0}, {1, 0, 0, 0}}, 64);
    // Flipping all bits of the byte changes it whatever its value was.
    bad[8] ^= 0xFF; // signature broken
    ASSERT_TRUE(WriteDiscFile(dir, "BAD.DLL", bad.data(), bad.size()));
    for (const char* name : {"PLAIN.DLL", "BAD.DLL", "MISSING.DLL"}) {
        std::string path = dir + "/" + name;
        EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), nullptr), 0u) << name;
        BYTE block[64];
        EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, sizeof block, block)) << name;
    }
    std::remove((dir + "/PLAIN.DLL").c_str());
    std::remove((dir + "/BAD.DLL").c_str());
    rmdir(dir.c_str());
}

TEST(VersionInfo, AShortBufferHoldsNoFixedPart) {
    std::string dir = TempDir();
    ASSERT_TRUE(WriteVersionedFile(dir, "A.DLL", {{1, 2, 3, 4}, {1, 2, 3, 4}}));
    std::string path = dir + "/A.DLL";
    // 32 bytes cannot hold the 52 of VS_FIXEDFILEINFO. Reading still succeeds with what fits, and
    // it is the query that has to notice the fixed part is incomplete.
    BYTE block[32];
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, sizeof block, block));
    void* fixed = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValueA(block, "\\", &fixed, &length));
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

} // namespace
