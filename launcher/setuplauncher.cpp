#include "launcher/setuplauncher.h"

#include <cstdio>
#include <cstring>

#include "platform/lz32.h"
#include "platform/win32.h"
#include "platform/extensions.h"

const ToolkitFile kToolkitFiles[kToolkitFileCount] = {
    {"SETUP95.EX_", "SETUP95.EXE"},   {"MSCOMSTF.DL_", "MSCOMSTF.DLL"}, {"MSCUISTF.DL_", "MSCUISTF.DLL"},
    {"MSDETSTF.DL_", "MSDETSTF.DLL"}, {"MSINSSTF.DL_", "MSINSSTF.DLL"}, {"MSSHLSTF.DL_", "MSSHLSTF.DLL"},
    {"MSUILSTF.DL_", "MSUILSTF.DLL"}, {"SETUP.INF", "SETUP.INF"},
};

namespace {

constexpr char kInfName[] = "SETUP.INF";
constexpr size_t kInfNameLength = sizeof(kInfName) - 1;
constexpr char kSetupProgram[] = "SETUP95.EXE";
constexpr size_t kNameRoom = 16; // a toolkit file name with room to spare
constexpr size_t kResolvedSize = 4096;

char gSourcePath[kSourcePathSize]; // the full path of SETUP.INF, then the disc folder
char gTmpDir[kFolderValueSize];
char gInstallDir[kFolderValueSize];

// a + b into out, cut to fit.
void Join(char* out, size_t outSize, const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la > outSize - 1) la = outSize - 1;
    if (lb > outSize - 1 - la) lb = outSize - 1 - la;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    out[la + lb] = 0;
}

bool IsNameChar(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && !std::strchr("\"*?<>|:/", c);
}

// An argument as the started program's C runtime reads it back: bare when it holds no blank or
// quote, else in quotes with the backslashes before a quote (the folder's last one) doubled.
void AppendArgument(char* out, size_t outSize, const char* arg) {
    size_t len = std::strlen(out);
    auto put = [&](char c) {
        if (len + 1 < outSize) out[len++] = c;
        out[len] = 0;
    };
    if (*arg && !std::strpbrk(arg, " \t\"")) {
        for (const char* p = arg; *p; p++) put(*p);
        return;
    }
    put('"');
    for (const char* p = arg;; p++) {
        size_t slashes = 0;
        while (*p == '\\') {
            slashes++;
            p++;
        }
        if (!*p) {
            for (size_t i = 0; i < slashes * 2; i++) put('\\');
            break;
        }
        size_t n = *p == '"' ? slashes * 2 + 1 : slashes;
        for (size_t i = 0; i < n; i++) put('\\');
        put(*p);
    }
    put('"');
}

// The host file a folder name stands for, without its final separators.
bool ResolveFolder(const char* name, char* out, size_t outSize) {
    if (!PlatformResolvePath(name, out, outSize)) return false;
    size_t len = std::strlen(out);
    while (len > 1 && (out[len - 1] == '/' || out[len - 1] == '\\')) out[--len] = 0;
    return true;
}

bool SameFolderName(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        char ca = *a >= 'a' && *a <= 'z' ? char(*a - 32) : *a,
             cb = *b >= 'a' && *b <= 'z' ? char(*b - 32) : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// 1 when a folder is the Windows folder or the system folder, where the toolkit's libraries would
// stand in for the system's own.
int IsWindowsFolder(const char* folder) {
    char wanted[kResolvedSize], windows[MAX_PATH], resolved[kResolvedSize];
    if (!ResolveFolder(folder, wanted, sizeof(wanted))) return 0;
    UINT (*const folders[])(LPSTR, UINT) = {GetWindowsDirectoryA, GetSystemDirectoryA};
    for (auto get : folders) {
        UINT n = get(windows, sizeof(windows));
        if (n == 0 || n >= sizeof(windows)) continue;
        if (ResolveFolder(windows, resolved, sizeof(resolved)) && SameFolderName(wanted, resolved)) return 1;
    }
    return 0;
}

} // namespace

void BuildSetupCommandLine(const char* program, const char* sourceFolder, char* out, size_t outSize) {
    if (!outSize) return;
    bool blank = std::strchr(program, ' ') != nullptr;
    Join(out, outSize, blank ? "\"" : "", program);
    size_t len = std::strlen(out);
    Join(out + len, outSize - len, blank ? "\" " : " ", "");
    AppendArgument(out, outSize, sourceFolder);
}

int TmpDirIsPlain(const char* value) {
    size_t len = std::strlen(value);
    if (len >= static_cast<size_t>(kFolderValueSize) || len < 4) return 0;
    bool drive = (value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z');
    if (!drive || value[1] != ':' || value[2] != '\\' || value[len - 1] != '\\') return 0;
    const char* p = value + 3;
    while (*p) {
        const char* end = std::strchr(p, '\\');
        size_t n = static_cast<size_t>(end - p);
        if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return 0;
        for (const char* c = p; c < end; c++)
            if (!IsNameChar(*c)) return 0;
        p = end + 1;
    }
    return 1;
}

int ExpandCopyFile(const char* source, const char* target) {
    char from[kSourcePathSize + kNameRoom];
    char to[kFolderValueSize + kNameRoom];
    Join(from, sizeof(from), gSourcePath, source);
    Join(to, sizeof(to), gTmpDir, target);
    OFSTRUCT fromRecord{}, toRecord{};
    INT in = LZOpenFileA(from, &fromRecord, OF_READ);
    INT out = LZOpenFileA(to, &toRecord, OF_CREATE);
    LONG copied = LZCopy(in, out);
    LZClose(in);
    LZClose(out);
    if (copied < 0) {
        MessageBoxA(nullptr, "Can not copy file!", "Error", MB_ICONERROR);
        return 0;
    }
    return 1;
}

int WinMain(HINSTANCE, HINSTANCE, LPSTR words, int) {
    // The disc starts it without words; any word is someone asking how to use it.
    if (words && *words) {
        std::fprintf(stderr, "usage: setuplauncher (no arguments; run in the driver disc's folder, where "
                             "SETUP.INF lies)\n");
        return std::strcmp(words, "--help") == 0 || std::strcmp(words, "-h") == 0 ? kExitDone : kExitUsage;
    }
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    if (version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) {
        MessageBoxA(nullptr, "This setup program is not intended to be used with your version of Windows.",
                    "Setup Initialization Error", MB_ICONERROR);
        return kExitFailed;
    }

    LPSTR filePart = nullptr;
    DWORD pathLength = GetFullPathNameA(kInfName, sizeof(gSourcePath), gSourcePath, &filePart);
    // A folder too deep for the path buffer leaves no SETUP.INF to name and nothing to cut back.
    bool sourceNamed = pathLength >= kInfNameLength && pathLength < sizeof(gSourcePath);
    if (!sourceNamed) gSourcePath[0] = 0;

    // TmpDir comes from a file on the disc: a value that is not a plain folder path could place the
    // toolkit's libraries anywhere (through "..", or beside a folder that lacks its backslash), and the
    // Windows or system folder would let them replace the system's own, so such a value gives way to
    // the default.
    char tmpDir[MAX_PATH];
    GetPrivateProfileStringA("Setup95", "TmpDir", kDefaultTmpDir, tmpDir, sizeof(tmpDir), gSourcePath);
    bool usable = TmpDirIsPlain(tmpDir) && !IsWindowsFolder(tmpDir);
    Join(gTmpDir, sizeof(gTmpDir), usable ? tmpDir : kDefaultTmpDir, "");

    GetProfileStringA("Tarrasek.W95", "InstallDir", "EMPTY", gInstallDir, sizeof(gInstallDir));
    if (std::strcmp(gInstallDir, "EMPTY") != 0) {
        char touch[kFolderValueSize + kNameRoom];
        Join(touch, sizeof(touch), gInstallDir, "TOUCH.EXE");
        OFSTRUCT record{};
        if (OpenFile(touch, &record, OF_EXIST) != HFILE_ERROR) {
            char skip[kFolderValueSize];
            GetPrivateProfileStringA("Setup95", "SkipMorvix", "No", skip, sizeof(skip), gSourcePath);
            if (skip[0] == 'Y' || skip[0] == 'y') {
                MessageBoxA(nullptr, "You do not need to run this program to set up monitor refresh rate.",
                            "Setup Warning", MB_ICONWARNING);
                return kExitDone;
            }
        }
    }

    CreateDirectoryA(gTmpDir, nullptr); // it may be there already

    if (!sourceNamed) {
        MessageBoxA(nullptr, "Can not copy file!", "Error", MB_ICONERROR);
        return kExitFailed;
    }
    gSourcePath[pathLength - kInfNameLength] = 0;

    for (const ToolkitFile& file : kToolkitFiles)
        if (!ExpandCopyFile(file.source, file.target)) return kExitFailed;

    // The program is named on its own as well as in the line, so no blank in it can change what starts.
    char program[kFolderValueSize + kNameRoom];
    Join(program, sizeof(program), gTmpDir, kSetupProgram);
    char commandLine[sizeof(program) + 2 * kSourcePathSize + 8];
    BuildSetupCommandLine(program, gSourcePath, commandLine, sizeof(commandLine));

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started{};
    BOOL result = CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &started);
    if (!result) return kExitFailed;
    // The setup program runs on by itself: its handles are not needed.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return kExitDone;
}
