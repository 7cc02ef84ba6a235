/*
 * Tests the reported Windows version, starting programs and building full paths. The process tests
 * run a real helper program, which writes its argument count and arguments to the file named by
 * STANDIN_RECORD; Started runs it, waits for it and returns that record, so the tests see the
 * command line as the child received it. Environment variables and the current folder belong to
 * the whole process, so tests set what they depend on before the call.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;

const std::string kStandin = BREVANOX_BUILD_DIR "/bin/launcher_standin";
const std::string kQuotedStandin = "\"" + kStandin + "\""; // the build folder may hold a blank

std::string ReadText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Empties and returns a folder named after the running test, so it has to be called from inside a
// test.
fs::path TestFolder() {
    fs::path folder = fs::path(BREVANOX_BUILD_DIR) / "state" / "process-tests" /
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(Version, AnswersWindows95UnlessToldOtherwise) {
    struct Case {
        const char* winver; // null: unset
        DWORD platform, major, minor;
    };
    const Case cases[] = {
        {nullptr, VER_PLATFORM_WIN32_WINDOWS, 4, 0},
        {"95", VER_PLATFORM_WIN32_WINDOWS, 4, 0},
        {"NT", VER_PLATFORM_WIN32_NT, 4, 0},
        {"win32s", VER_PLATFORM_WIN32s, 3, 11},
        {"no such system", VER_PLATFORM_WIN32_WINDOWS, 4, 0},
    };
    for (const Case& c : cases) {
        if (c.winver)
            setenv("PLATFORM_WINVER", c.winver, 1);
        else
            unsetenv("PLATFORM_WINVER");
        OSVERSIONINFOA v{};
        v.dwOSVersionInfoSize = sizeof(v);
        ASSERT_TRUE(GetVersionExA(&v));
        EXPECT_EQ(v.dwPlatformId, c.platform) << (c.winver ? c.winver : "unset");
        EXPECT_EQ(v.dwMajorVersion, c.major);
        EXPECT_EQ(v.dwMinorVersion, c.minor);
    }
    unsetenv("PLATFORM_WINVER");
    OSVERSIONINFOA v{};
    // One byte short of the smallest accepted structure: the call must fail and leave the zeroed
    // fields alone.
    v.dwOSVersionInfoSize = sizeof(v) - 1;
    EXPECT_FALSE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, 0u);
}

// Starts the stand-in with a command line and answers what it recorded (argument count, then one
// argument a line), or "" when it did not start.
std::string Started(const fs::path& folder, const char* application, std::string line,
                    LPVOID environment = nullptr, const char* currentDirectory = nullptr) {
    fs::path record = folder / "record.txt";
    // Removed first, so a child that writes nothing cannot pass with the record of an earlier run.
    fs::remove(record);
    // Set in this process, because a child started with a null environment inherits it.
    setenv("STANDIN_RECORD", record.c_str(), 1);
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes a writable line, which is why the line is passed by value and handed
    // over as this function's own buffer.
    if (!CreateProcessA(application, line.data(), nullptr, nullptr, FALSE, 0, environment, currentDirectory,
                        &si, &pi))
        return "";
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // A start value other than 0, so a call that leaves the code unset fails the check below.
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    // A closed handle must stay invalid, and with the thread handle closed too none may remain
    // open.
    EXPECT_FALSE(CloseHandle(pi.hProcess));
    EXPECT_EQ(PlatformOpenHandleCount(), 0);
    return ReadText(record);
}

TEST(CreateProcess, SplitsTheLineAsTheProgramWill) {
    fs::path folder = TestFolder();
    struct Case {
        std::string args, want;
    };
    // The count includes the program itself, so no arguments give 1. Backslashes are special only
    // before a quote: two and a quote give one backslash and end the quoted part, three and a
    // quote give a backslash and a literal quote, while those in a\\b stay as they are. Quotes may
    // also open inside a word, so c"d e"f is the single argument cd ef.
    const Case cases[] = {
        {"", "1\n"},
        {" a  b\tc ", "4\na\nb\nc\n"},
        {"\"two words\" x", "3\ntwo words\nx\n"},
        {"D:\\DISC\\", "2\nD:\\DISC\\\n"},
        {"\"D:\\MY DISC\\\\\"", "2\nD:\\MY DISC\\\n"},
        {"a\\\\\\\"b", "2\na\\\"b\n"},
        {"a\\\\b c\"d e\"f", "3\na\\\\b\ncd ef\n"},
    };
    for (const Case& c : cases) {
        std::string got = Started(folder, nullptr, kQuotedStandin + " " + c.args);
        // The first two characters are the count digit and its line break; the program's path goes
        // in after them, turning "3\ntwo words\nx\n" into the count, the path, then the two
        // arguments. This works only for counts of one digit.
        EXPECT_EQ(got, c.want.substr(0, 2) + kStandin + "\n" + c.want.substr(2)) << c.args;
    }
}

TEST(CreateProcess, NamesTheProgramByApplicationOrFirstWord) {
    fs::path folder = TestFolder();
    fs::create_directories(folder / "with blank");
    fs::copy_file(kStandin, folder / "with blank" / "SETUP.EXE");
    // Copying keeps the execute permission, so it is taken away here to show that starting does
    // not depend on it.
    fs::permissions(folder / "with blank" / "SETUP.EXE", fs::perms::owner_read | fs::perms::owner_write);
    std::string program = (folder / "with blank" / "setup.exe").string();

    // Unquoted, the first word is only the folder's first part: nothing starts.
    EXPECT_EQ(Started(folder, nullptr, program + " x"), "");
    // Quoted, or named on its own, the right program starts, even without its execute permission.
    EXPECT_EQ(Started(folder, nullptr, "\"" + program + "\" x"), "2\n" + program + "\nx\n");
    // With the application given, the line no longer selects the program; its first word, SETUP,
    // is passed on as argument zero just as written.
    EXPECT_EQ(Started(folder, program.c_str(), "SETUP x"), "2\nSETUP\nx\n");
    // NAME finds NAME.EXE.
    std::string bare = program.substr(0, program.size() - 4);
    // Argument zero keeps the name as typed, without the .EXE that was added to find the file.
    EXPECT_EQ(Started(folder, nullptr, "\"" + bare + "\""), "1\n" + bare + "\n");

    EXPECT_EQ(Started(folder, nullptr, (folder / "MISSING.EXE").string()), "");
    EXPECT_EQ(GetLastError(), 2u);
    std::ofstream(folder / "TEXT.EXE") << "not a program\n";
    // The file exists but holds plain text, so starting it has to be reported as a failure.
    EXPECT_EQ(Started(folder, nullptr, (folder / "TEXT.EXE").string()), "");
}

TEST(CreateProcess, PassesEnvironmentAndFolder) {
    fs::path folder = TestFolder();
    fs::create_directories(folder / "work");
    // The record name is relative: it lands in the folder the program starts in.
    const char block[] = "STANDIN_RECORD=here.txt\0OTHER=1\0";
    std::string line = kQuotedStandin + " e";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::string dir = (folder / "WORK").string();
    // The block replaces the inherited environment. Each setting ends in a zero, and the literal's
    // own terminator supplies the extra zero that closes the list. The folder is given as WORK and
    // must be found as work.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, const_cast<char*>(block),
                               dir.c_str(), &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(ReadText(folder / "work" / "here.txt"), "2\n" + kStandin + "\ne\n");

    // WinExec returns a value above 31 for success and an error code below that for failure, such
    // as 2 for a missing file.
    EXPECT_GT(WinExec((kQuotedStandin + " w").c_str(), SW_SHOW), 31u);
    EXPECT_EQ(WinExec((folder / "NONE.EXE").c_str(), SW_SHOW), 2u);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(FullPath, JoinsAndFolds) {
    fs::path folder = TestFolder();
    // Relative names are joined to the process's current folder, so the expected prefix is read
    // back from the system instead of being taken from folder.
    fs::current_path(folder);
    std::string cwd = fs::current_path().string();
    struct Case {
        const char* name;
        std::string want;
        const char* filePart;
    };
    // A relative name becomes a host path with forward slashes, while a name with a drive keeps
    // its DOS form. Dot parts are folded in both without touching the disk: sub does not exist
    // here. A name ending in a backslash has no file part, so the pointer is null.
    const Case cases[] = {
        {"SETUP.INF", cwd + "/SETUP.INF", "SETUP.INF"},
        {".\\sub\\..\\X.TXT", cwd + "/X.TXT", "X.TXT"},
        {"C:\\A\\.\\B\\..\\C.TXT", "C:\\A\\C.TXT", "C.TXT"},
        {"C:\\A\\", "C:\\A\\", nullptr},
        {"/tmp/../etc/x", "/etc/x", "x"},
    };
    for (const Case& c : cases) {
        char out[512];
        LPSTR part = nullptr;
        DWORD n = GetFullPathNameA(c.name, sizeof(out), out, &part);
        EXPECT_EQ(std::string(out, n), c.want) << c.name;
        if (c.filePart) {
            EXPECT_STREQ(part, c.filePart) << c.name;
        } else {
            EXPECT_EQ(part, nullptr) << c.name;
        }
    }
    char small[4];
    // The size needed is returned when the buffer is too small: the folder, 1 for the slash, 9 for
    // SETUP.INF and 1 for the terminator, hence 11 more than the folder.
    EXPECT_EQ(GetFullPathNameA("SETUP.INF", sizeof(small), small, nullptr), cwd.size() + 11);
    EXPECT_EQ(GetFullPathNameA("", sizeof(small), small, nullptr), 0u);
}

} // namespace
