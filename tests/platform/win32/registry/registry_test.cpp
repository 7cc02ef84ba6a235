/*
 * Exercises the Win32 registry calls against an implementation that keeps its data in an ini-style
 * text file. The fixture points PLATFORM_REGISTRY at a file in a fresh folder and reloads, so a
 * test starts without the keys of the one before it. Tests write through the API, then call
 * PlatformRegistryReload to drop what is in memory and read back what reached the disk. A final
 * test leaves the fixture aside and checks where the file goes when that variable is not set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/win32/registry.h"
#include "tests/fixtures/state_folder.h"

namespace {

// Every test keeps its registry in a file of its own.
class Registry : public ::testing::Test {
protected:
    std::string dir, file;
    // The variable has to be set before the reload, because the reload is what turns the registry
    // from an earlier test's file to this one.
    void SetUp() override {
        dir = MakeStateFolder("registry-test");
        ASSERT_FALSE(dir.empty());
        file = dir + "/registry.ini";
        setenv("PLATFORM_REGISTRY", file.c_str(), 1);
        PlatformRegistryReload();
    }
    // The file goes first, since rmdir removes only an empty folder.
    void TearDown() override {
        std::remove(file.c_str());
        rmdir(dir.c_str());
    }
    // Uses EXPECT rather than ASSERT because the function returns a value. After a failure the
    // test goes on with whatever key holds, null if the call left it alone. The caller owns the
    // handle and has to close it.
    HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    std::string FileText() {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The key is reopened in different letter case, so lookups must ignore case after a reload too.
// The second value name contains '=' and brackets, which also have a meaning in the file's syntax
// and must come back unchanged.
TEST_F(Registry, ValuesSurviveAReloadFromTheFile) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product");
    const char text[] = "800,600";
    ASSERT_EQ(RegSetValueExA(key, "Resolution", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    const BYTE raw[3] = {'a', 'b', 'c'}; // stored without its terminator
    ASSERT_EQ(RegSetValueExA(key, "Name=with [odd] chars", 0, REG_SZ, raw, sizeof raw), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    PlatformRegistryReload();
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\maker\\PRODUCT", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char out[16] = {};
    DWORD type = 0, size = sizeof out;
    ASSERT_EQ(RegQueryValueExA(key, "resolution", nullptr, &type, reinterpret_cast<BYTE*>(out), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // The size counts the terminator: "800,600" is 7 characters, so 8 bytes were stored and 8 come
    // back.
    EXPECT_EQ(size, sizeof text);
    EXPECT_STREQ(out, "800,600");
    BYTE back[8] = {};
    size = sizeof back;
    ASSERT_EQ(RegQueryValueExA(key, "Name=with [odd] chars", nullptr, &type, back, &size), ERROR_SUCCESS);
    // Three bytes went in and three come out: no terminator is added to a REG_SZ value stored
    // without one.
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), "abc");
    RegCloseKey(key);
    // Both handles have been closed by now, so a count above zero would mean a leaked key.
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
}

TEST_F(Registry, CreatingMakesEveryKeyOnTheWayAndSaysSo) {
    DWORD disposition = 0;
    HKEY key = Create(HKEY_LOCAL_MACHINE, "A\\B\\C", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    key = Create(HKEY_LOCAL_MACHINE, "a\\b\\c", &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
    PlatformRegistryReload();
    EXPECT_TRUE(PlatformRegistryKeyExists(HKEY_LOCAL_MACHINE, "A\\B"));
    EXPECT_TRUE(PlatformRegistryKeyExists(HKEY_LOCAL_MACHINE, "A\\b\\C"));
    EXPECT_FALSE(PlatformRegistryKeyExists(HKEY_CURRENT_CONFIG, "A"));
    // The writes went through temporary files that are gone now.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.path() != file;
    EXPECT_EQ(entries, 0);
}

TEST_F(Registry, OpeningAMissingKeyFailsAndCreatesNothing) {
    // Starts as a non-null value, so the null check below proves that the failed open cleared it.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_CONFIG, "Display\\Settings", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(PlatformRegistryKeyExists(HKEY_CURRENT_CONFIG, "Display"));
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
}

TEST_F(Registry, AShortBufferIsToldTheSizeAndKeepsItsBytes) {
    HKEY key = Create(HKEY_CURRENT_USER, "K");
    const char text[] = "0123456789";
    RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    char out[4] = {'x', 'x', 'x', 'x'};
    DWORD size = sizeof out;
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size),
              ERROR_MORE_DATA);
    // The value takes 11 bytes with its terminator and the buffer has 4. The call reports 11 and
    // copies nothing, not even the part that would fit.
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, ClosedAndUnknownHandlesAreRefused) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "K");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    const BYTE one = '1';
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, &one, 1), ERROR_INVALID_HANDLE);
    // The address of a real object gives a non-null pointer that was never handed out as a key.
    static int somewhere;
    HKEY bogus = reinterpret_cast<HKEY>(&somewhere);
    EXPECT_EQ(RegOpenKeyExA(bogus, "K", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, AnEditedFileWithBrokenLinesKeepsWhatIsSound) {
    {
        // The stream lives in its own block, so it is closed and its text written out before the
        // reload reads the file.
        std::ofstream out(file);
        // A value is its type, a colon and hex bytes: 1:3100 is REG_SZ with the bytes 31 00, the
        // string "1". The others break one rule each: half a byte, no equals sign, digits that are
        // not hex, and a section without its closing bracket.
        out << "[HKEY_LOCAL_MACHINE\\K]\nGood=1:3100\nBad=1:3\nnoequals\nOdd=1:ZZ\n[broken\n";
    }
    PlatformRegistryReload();
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
    char out[8];
    DWORD size = sizeof out;
    EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(out, "1");
    EXPECT_EQ(RegQueryValueExA(key, "Bad", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "Odd", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

} // namespace

namespace {

TEST(RegistryFile, DefaultsToTheStateFolder) {
    std::string state = MakeStateFolder("registry-state");
    ASSERT_FALSE(state.empty());
    // The fixture's tests leave this variable set, and it would take precedence over the state
    // folder.
    unsetenv("PLATFORM_REGISTRY");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    PlatformRegistryReload();
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(state + "/brevanox/registry.ini"));
    std::filesystem::remove_all(state);
}

} // namespace
