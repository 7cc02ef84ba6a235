// The launcher runs as a real program on fixture folders: a c: folder, a Windows folder with WIN.INI
// and a driver disc folder as its current folder. Its boxes, exit code, the expanded toolkit and the
// arguments the stand-in setup program records are checked per row.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tools/makedisc/discfile.h"
#include "tools/makedisc/szddwriter.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kBin = BREVANOX_BUILD_DIR "/bin/";

// Box and usage texts are compared with the launcher's whole error output, so their title,
// punctuation and final newline count.
const char kBoxNotWin95[] = "[Setup Initialization Error] This setup program is not intended to be used with "
                            "your version of Windows.\n";
const char kBoxSkip[] =
    "[Setup Warning] You do not need to run this program to set up monitor refresh rate.\n";
const char kBoxCopy[] = "[Error] Can not copy file!\n";
const char kUsage[] =
    "usage: setuplauncher (no arguments; run in the driver disc's folder, where SETUP.INF lies)\n";

const char kInfNo[] = "[Setup95]\r\nSkipMorvix=No\r\n";
const char kInfYes[] = "[Setup95]\r\nSkipMorvix=Y\r\n";
const char kWinIni[] = "[Tarrasek.W95]\r\nInstallDir=C:\\TARRASEK\\\r\n";
const char kDefaultProgram[] = "C:\\TARRASEK.01~\\SETUP95.EXE";

// The order is part of the test: it is the order in which the launcher copies, Case::expanded
// counts along it, and the index decides the contents: 0 is the setup program, 1 to 6 the
// libraries, 7 SETUP.INF.
const char* const kTargets[8] = {"SETUP95.EXE",  "MSCOMSTF.DLL", "MSCUISTF.DLL", "MSDETSTF.DLL",
                                 "MSINSSTF.DLL", "MSSHLSTF.DLL", "MSUILSTF.DLL", "SETUP.INF"};

// A file that cannot be opened reads as empty, so a missing target shows up as a failed comparison
// with its bytes and not as an exception.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
std::string ReadText(const fs::path& path) {
    Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

const Bytes& StandinProgram() {
    static const Bytes program = ReadBytes(kBin + "launcher_standin");
    return program;
}

// One row of a table. The defaults describe a plain run that succeeds, so a row names just what
// differs; designated initialisers must follow the order of the fields here.
struct Case {
    const char* what;
    const char* winver = "95";
    const char* setupInf = kInfNo;  // null: the disc has none
    const char* winIni = nullptr;   // null: no WIN.INI
    bool touch = false;             // C:\TARRASEK\TOUCH.EXE is there
    const char* leaveOut = nullptr; // a toolkit file missing from the disc
    const char* plain = nullptr;    // a toolkit file stored uncompressed
    bool program = true;            // SETUP95.EXE is the stand-in, else plain text
    const char* disc = "disc";      // the disc folder below the fixture
    bool windowsOnC = false;        // the Windows folder is C:\WINDOWS\ rather than beside c:
    const char* args = "";          // the launcher's command line
    // expected
    const char* box = "";
    int exitCode = 0;                    // 0 started or nothing to do, 1 refused or failed
    const char* tmpDir = "TARRASEK.01~"; // below c:, where the toolkit lands; null: not made
    int expanded = 8;                    // toolkit files expanded before the run ended
    const char* argv0 = kDefaultProgram; // null: the setup program does not start
};

// The compressed name of a toolkit target and the bytes it expands to.
std::string SourceName(int i) {
    // MSCOMSTF.DLL is stored as MSCOMSTF.DL_; SETUP.INF, index 7, keeps its name.
    std::string name = kTargets[i];
    if (i < 7) name.back() = '_';
    return name;
}
// For index 7 setupInf must not be null. The row without SETUP.INF has expanded = 7, so RunCase
// does not ask for it there.
Bytes Expanded(const Case& c, int i) {
    if (i == 0) {
        std::string text = "not a program\r\n";
        return c.program ? StandinProgram() : Bytes(text.begin(), text.end());
    }
    if (i == 7) return Bytes(c.setupInf, c.setupInf + std::strlen(c.setupInf));
    return DriverToolkitLibrary(kTargets[i]);
}

// Builds the fixture folders, runs the launcher through the shell, then checks exit code,
// messages, files and, when a start is expected, the record. An ASSERT that fails returns from
// here alone, and RunCases goes on to the next row.
void RunCase(const Case& c, int row) {
    SCOPED_TRACE(c.what);
    // Test name and row number give each row a folder of its own; what an earlier run left there
    // is removed first, as the check of c: expects an exact set of folders.
    fs::path base = fs::path(BREVANOX_BUILD_DIR) / "state" / "launcher-tests" /
                    (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                     std::to_string(row));
    fs::remove_all(base);
    fs::path cDrive = base / "c", disc = base / c.disc;
    fs::path windows = c.windowsOnC ? cDrive / "WINDOWS" : base / "windows";
    fs::create_directories(cDrive);
    fs::create_directories(windows);
    fs::create_directories(disc);

    Bytes program = Expanded(c, 0);
    ASSERT_TRUE(WriteDriverDisc(base.string(), c.disc, program, c.setupInf ? c.setupInf : ""));
    if (c.leaveOut) fs::remove(disc / c.leaveOut);
    for (int i = 1; i < 7; i++)
        if (c.plain && SourceName(i) == c.plain) {
            Bytes b = Expanded(c, i);
            ASSERT_TRUE(WriteDiscFile(disc.string(), c.plain, b.data(), b.size()));
        }
    // The stream is a temporary, closed at the end of the statement, so WIN.INI is complete before
    // the launcher runs.
    if (c.winIni) std::ofstream(windows / "WIN.INI", std::ios::binary) << c.winIni;
    if (c.touch) {
        ASSERT_TRUE(WriteDiscFile(cDrive.string(), "TARRASEK/TOUCH.EXE", "MZ", 2));
    }

    fs::path record = base / "record.txt", errors = base / "stderr.txt", log = base / "trace.txt";
    // The launcher takes its current folder for the disc, hence the cd. Single quotes keep a path
    // such as driver disc in one piece, while args stays unquoted for the shell to split.
    std::string command = "cd '" + disc.string() + "' && STANDIN_RECORD='" + record.string() +
                          "' PLATFORM_C_DRIVE='" + cDrive.string() + "' PLATFORM_WINDOWS_DIR='" +
                          windows.string() + "' PLATFORM_WINVER=" + c.winver + " PLATFORM_LOG='" +
                          log.string() + "' '" + kBin + "setuplauncher' " + c.args + " 2>'" +
                          errors.string() + "'";
    // std::system returns a wait status, not the exit code; WEXITSTATUS has a meaning only once
    // WIFEXITED holds.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_EQ(ReadText(errors), c.box);

    // This matters where the temporary folder is the disc folder: a copy of SETUP.INF onto itself
    // could empty it.
    if (c.setupInf) {
        EXPECT_EQ(ReadText(disc / "SETUP.INF"), c.setupInf);
    }
    // Nothing lands anywhere on c: but in the temporary folder.
    std::set<std::string> folders, want;
    for (const auto& e : fs::directory_iterator(cDrive)) folders.insert(e.path().filename().string());
    if (c.touch) want.insert("TARRASEK");
    if (c.windowsOnC) want.insert("WINDOWS");
    // The listing sees the top level of c: alone, so WINDOWS/TEMP counts as WINDOWS, which the set
    // holds once.
    if (c.tmpDir) want.insert(fs::path(c.tmpDir).begin()->string());
    EXPECT_EQ(folders, want);
    if (c.tmpDir) {
        for (int i = 0; i < 8; i++) {
            fs::path target = cDrive / c.tmpDir / kTargets[i];
            // Files before expanded must be complete and those after it absent. The file at
            // expanded is the one whose copy failed and is left unchecked, as it may exist:
            // SETUP.INF does when the disc folder is the target.
            if (i < c.expanded) {
                EXPECT_EQ(ReadBytes(target), Expanded(c, i)) << kTargets[i];
            } else if (i > c.expanded) {
                EXPECT_FALSE(fs::exists(target)) << kTargets[i];
            }
        }
    }

    std::string trace = ReadText(log);
    if (!c.argv0) {
        EXPECT_EQ(trace.find("started"), std::string::npos) << trace;
        return;
    }
    // The exact command line, and what the started program made of it.
    std::string folder = fs::canonical(disc).string() + "/";
    bool blank = std::string(c.argv0).find(' ') != std::string::npos;
    // Rebuilt here without the launcher's own function. The folder ends in a forward slash, so no
    // final backslash needs doubling inside the quotes.
    std::string line = (blank ? "\"" + std::string(c.argv0) + "\"" : c.argv0) + std::string(" ") +
                       (folder.find(' ') != std::string::npos ? "\"" + folder + "\"" : folder);
    EXPECT_NE(trace.find("[" + line + "] started"), std::string::npos) << trace;
    // The launcher can end before the program it started has written its record, so the file is
    // polled, for up to 3000 x 20 ms = 60 s.
    for (int waited = 0; waited < 3000 && !fs::exists(record); waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The leading 2 is the argument count: the program's own name and the folder, each whole even
    // with a blank in it.
    EXPECT_EQ(ReadText(record), "2\n" + std::string(c.argv0) + "\n" + folder + "\n");
}

void RunCases(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); i++) RunCase(cases[i], int(i));
}

// A wrong Windows is a failure with code 1, a skip a success with code 0; neither makes the
// temporary folder. The last row shows that section, key and value also match in lower case.
TEST(SetupLauncher, RefusesOtherWindowsAndSkipsWhenInstalled) {
    RunCases({
        {.what = "Windows NT",
         .winver = "nt",
         .box = kBoxNotWin95,
         .exitCode = 1,
         .tmpDir = nullptr,
         .argv0 = nullptr},
        {.what = "Win32s",
         .winver = "win32s",
         .box = kBoxNotWin95,
         .exitCode = 1,
         .tmpDir = nullptr,
         .argv0 = nullptr},
        {.what = "installed, SkipMorvix=Y",
         .setupInf = kInfYes,
         .winIni = kWinIni,
         .touch = true,
         .box = kBoxSkip,
         .exitCode = 0,
         .tmpDir = nullptr,
         .argv0 = nullptr},
        {.what = "installed, SkipMorvix=yes",
         .setupInf = "[setup95]\r\nskipmorvix=yes\r\n",
         .winIni = kWinIni,
         .touch = true,
         .box = kBoxSkip,
         .exitCode = 0,
         .tmpDir = nullptr,
         .argv0 = nullptr},
    });
}

// Started from a shell with words: the usage line alone, nothing copied or started.
TEST(SetupLauncher, AnyWordGetsTheUsageLine) {
    // The help words end with the default code 0, the folder with 64, under the same text.
    RunCases({
        {.what = "--help", .args = "--help", .box = kUsage, .tmpDir = nullptr, .argv0 = nullptr},
        {.what = "-h", .args = "-h", .box = kUsage, .tmpDir = nullptr, .argv0 = nullptr},
        {.what = "a folder",
         .args = "/tmp",
         .box = kUsage,
         .exitCode = 64,
         .tmpDir = nullptr,
         .argv0 = nullptr},
    });
}

// Skipping takes an InstallDir, TOUCH.EXE inside it and a yes in SETUP.INF. Each row lacks at
// least one of these and must therefore give the default full run.
TEST(SetupLauncher, ProceedsUnlessSkipped) {
    RunCases({
        {.what = "installed, SkipMorvix=N",
         .setupInf = "[Setup95]\r\nSkipMorvix=N\r\n",
         .winIni = kWinIni,
         .touch = true},
        {.what = "installed, SkipMorvix missing",
         .setupInf = "[Setup95]\r\n",
         .winIni = kWinIni,
         .touch = true},
        {.what = "InstallDir without TOUCH.EXE: the flag is not read",
         .setupInf = kInfYes,
         .winIni = kWinIni},
        {.what = "no InstallDir", .setupInf = kInfYes, .touch = true},
        {.what = "InstallDir EMPTY", .setupInf = kInfYes, .winIni = "[Tarrasek.W95]\r\nInstallDir=EMPTY\r\n"},
    });
}

// expanded is the index of the failing file: MSDETSTF.DLL stands at 3, so three files are
// complete. The temporary folder exists already when the first copy fails, hence tmpDir keeps its
// default there.
TEST(SetupLauncher, StopsAtTheFirstFileItCannotCopy) {
    RunCases({
        {.what = "a library missing",
         .leaveOut = "MSDETSTF.DL_",
         .box = kBoxCopy,
         .exitCode = 1,
         .expanded = 3,
         .argv0 = nullptr},
        {.what = "the setup program missing",
         .leaveOut = "SETUP95.EX_",
         .box = kBoxCopy,
         .exitCode = 1,
         .expanded = 0,
         .argv0 = nullptr},
        {.what = "no SETUP.INF: the defaults, and the last copy fails",
         .setupInf = nullptr,
         .box = kBoxCopy,
         .exitCode = 1,
         .expanded = 7,
         .argv0 = nullptr},
        {.what = "the temporary folder is the disc folder: SETUP.INF stays whole",
         .setupInf = "[Setup95]\r\nTmpDir=C:\\SETUPTMP\\\r\n",
         .disc = "c/SETUPTMP",
         .box = kBoxCopy,
         .exitCode = 1,
         .tmpDir = "SETUPTMP",
         .expanded = 7,
         .argv0 = nullptr},
        {.what = "a disc folder too deep to name",
         .disc = "deep/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"
                 "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/"
                 "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc/"
                 "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",
         .box = kBoxCopy,
         .exitCode = 1,
         .expanded = 0,
         .argv0 = nullptr},
    });
}

// A program that cannot start comes after the copying: all 8 files are in place, no box appears
// and the code is 1.
TEST(SetupLauncher, ExpandsTheToolkitAndStartsTheSetupProgram) {
    RunCases({
        {.what = "a full run"},
        {.what = "an uncompressed library is copied as it is", .plain = "MSCUISTF.DL_"},
        {.what = "a setup program that does not start", .program = false, .exitCode = 1, .argv0 = nullptr},
        {.what = "a disc folder with a blank", .disc = "driver disc"},
    });
}

TEST(SetupLauncher, TakesOnlyAPlainTmpDir) {
    auto inf = [](const char* tmpDir) {
        static std::vector<std::string> keep; // the rows point into it
        keep.push_back(std::string("[Setup95]\r\nTmpDir=") + tmpDir + "\r\nSkipMorvix=No\r\n");
        return keep.back().c_str();
    };
    // A TmpDir that is refused raises no error: the launcher falls back to C:\TARRASEK.01~\, which
    // the rows without tmpDir expect. An accepted one appears in the command line exactly as
    // written, its drive letter's case included.
    RunCases({
        {.what = "its own folder",
         .setupInf = inf("C:\\SETUPTMP\\"),
         .tmpDir = "SETUPTMP",
         .argv0 = "C:\\SETUPTMP\\SETUP95.EXE"},
        {.what = "a folder with a blank",
         .setupInf = inf("c:\\SET UP\\"),
         .tmpDir = "SET UP",
         .argv0 = "c:\\SET UP\\SETUP95.EXE"},
        {.what = "no final backslash", .setupInf = inf("C:\\SETUPTMP")},
        {.what = "climbing out", .setupInf = inf("C:\\SETUPTMP\\..\\WINDOWS\\SYSTEM\\")},
        {.what = "relative", .setupInf = inf("SETUPTMP\\")},
        {.what = "the drive itself", .setupInf = inf("C:\\")},
        {.what = "an empty name", .setupInf = inf("C:\\A\\\\B\\")},
        {.what = "a wildcard", .setupInf = inf("C:\\A*\\")},
        {.what = "longer than 49 characters",
         .setupInf = inf("C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\")},
        // The toolkit's libraries must not land where Windows looks for its own.
        {.what = "the system folder", .setupInf = inf("C:\\WINDOWS\\SYSTEM\\"), .windowsOnC = true},
        {.what = "the Windows folder, in another case", .setupInf = inf("c:\\windows\\"), .windowsOnC = true},
        {.what = "a folder inside the Windows folder",
         .setupInf = inf("C:\\WINDOWS\\TEMP\\"),
         .windowsOnC = true,
         .tmpDir = "WINDOWS/TEMP",
         .argv0 = "C:\\WINDOWS\\TEMP\\SETUP95.EXE"},
    });
}

} // namespace
