/*
 * Starts host programs behind the Windows process calls and answers version and full-path
 * questions. CreateProcessA splits the command line, finds the program through ResolveProgram,
 * spawns it and ties a ProcessSlot to a process handle and a thread handle. WaitForSingleObject
 * and GetExitCodeProcess find the slot again through FindSlot and let Reap collect the child's
 * result. Closing both handles frees the slot through Release. WinExec is a short form of
 * CreateProcessA that closes both handles at once.
 */
#include "platform/win32/process.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/core.h"
#include "platform/win32/files.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/paths.h"

extern char** environ;

namespace {

constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorAccessDenied = 5;
constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorNotEnoughMemory = 8;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorBadExeFormat = 193;

// Started programs: a fixed table behind the handle table's process and thread handles; a slot is free
// again once both of its handles are closed.
struct ProcessSlot {
    // A pid of 0 marks the slot as free, which is what CreateProcessA searches for.
    pid_t pid;
    bool processOpen, threadOpen;
    bool ended;
    DWORD exitCode;
};
constexpr int kMaxProcesses = 64;
// The handle table holds pointers to these slots, so the array must not move its elements while a
// handle is open.
std::array<ProcessSlot, kMaxProcesses> gProcesses{};

void Reap(ProcessSlot& s, bool block);

// Called after either handle closes, in whichever order; the slot is cleared when the second one
// goes. Clearing it earlier would leave the other handle pointing at a slot that a new program
// could take.
void Release(ProcessSlot& s) {
    if (s.processOpen || s.threadOpen) return;
    Reap(s, false); // a program still running is left to finish on its own
    s = ProcessSlot{};
}
BOOL CloseProcess(void* object) {
    ProcessSlot* s = static_cast<ProcessSlot*>(object);
    s->processOpen = false;
    Release(*s);
    return TRUE;
}
BOOL CloseThread(void* object) {
    ProcessSlot* s = static_cast<ProcessSlot*>(object);
    s->threadOpen = false;
    Release(*s);
    return TRUE;
}

// Both handles of a program lead to the same slot, so a wait on the thread handle waits for the
// whole program. isThread may be null when the caller does not care which kind it was.
ProcessSlot* FindSlot(HANDLE handle, bool* isThread) {
    if (void* p = PlatformHandleObject(handle, PLATFORM_HANDLE_PROCESS)) {
        if (isThread) *isThread = false;
        return static_cast<ProcessSlot*>(p);
    }
    if (void* t = PlatformHandleObject(handle, PLATFORM_HANDLE_THREAD)) {
        if (isThread) *isThread = true;
        return static_cast<ProcessSlot*>(t);
    }
    return nullptr;
}

// Asks the system for the child's result and keeps it in the slot. The ended flag guards against a
// second waitpid, because a child can be collected just once and its pid may later belong to
// another process. Without block, a child that still runs leaves the slot unchanged.
void Reap(ProcessSlot& s, bool block) {
    if (s.ended) return;
    int status = 0;
    pid_t got;
    // A signal can interrupt the wait before the child has ended, so EINTR means to ask again.
    do {
        got = waitpid(s.pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == s.pid) {
        s.ended = true;
        // A normal exit keeps its code, 0 to 255. Death by a signal gives 128 plus its number, as
        // shells do: SIGKILL, 9, becomes 137.
        s.exitCode = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
    } else if (got < 0) { // not our child any more: nothing more can be learnt
        s.ended = true;
        s.exitCode = 0;
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program name as Windows reads it: up to the next quote when it opens with one, else to a blank.
std::string FirstWord(const char*& p) {
    while (IsBlank(*p)) p++;
    std::string word;
    // Backslashes mean nothing special here, unlike in the arguments. From "C:\My Game\run.exe"
    // -x, with the quotes, the word is C:\My Game\run.exe and p is left at the blank before -x.
    if (*p == '"') {
        p++;
        while (*p && *p != '"') word += *p++;
        if (*p == '"') p++;
    } else {
        while (*p && !IsBlank(*p)) word += *p++;
    }
    return word;
}

// The rest as the C runtime splits it: quotes group, 2n backslashes before a quote give n and the quote
// groups, 2n+1 give n and a literal quote; other backslashes are plain characters.
std::vector<std::string> SplitArguments(const char* p) {
    std::vector<std::string> words;
    for (;;) {
        while (IsBlank(*p)) p++;
        if (!*p) break;
        std::string word;
        bool quoted = false;
        // A blank ends the word only outside quotes. A pair of quotes with nothing between them
        // still enters this loop and gives an empty argument.
        while (*p && (quoted || !IsBlank(*p))) {
            if (*p == '\\') {
                size_t n = 0;
                while (p[n] == '\\') n++;
                if (p[n] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote; two
                    // and a quote give one backslash and switch quoting on or off.
                    word.append(n / 2, '\\');
                    if (n % 2)
                        word += '"';
                    else
                        quoted = !quoted;
                    p += n + 1;
                } else {
                    word.append(n, '\\');
                    p += n;
                }
            } else if (*p == '"') {
                quoted = !quoted;
                p++;
            } else {
                word += *p++;
            }
        }
        words.push_back(word);
    }
    return words;
}

bool ResolveProgram(const std::string& name, std::string& path) {
    char resolved[4096];
    struct stat st;
    if (!PlatformResolvePath(name.c_str(), resolved, sizeof(resolved))) return false;
    if (stat(resolved, &st) == 0 && S_ISREG(st.st_mode)) {
        path = resolved;
        return true;
    }
    // As on Windows, a name without an extension also finds NAME.EXE.
    size_t lastSep = name.find_last_of("\\/:");
    if (name.find('.', lastSep == std::string::npos ? 0 : lastSep) != std::string::npos) return false;
    if (!PlatformResolvePath((name + ".EXE").c_str(), resolved, sizeof(resolved))) return false;
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    path = resolved;
    return true;
}

std::string CurrentFolder() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        // ERANGE means the buffer was too short, so it is doubled and tried again up to a limit;
        // another error gives an empty string, which GetFullPathNameA takes as failure.
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

struct VersionAnswer {
    const char* name;
    DWORD major, minor, build, platform;
};
// The first entry is the answer when PLATFORM_WINVER is unset or matches no name. In the Windows
// 95 build number the low word is the build, 0x3B6 or 950, and the high word repeats version 4.0.
constexpr VersionAnswer kVersions[] = {
    {"95", 4, 0, 0x040003B6, VER_PLATFORM_WIN32_WINDOWS}, // 4.00.950
    {"1", 4, 0, 0x040003B6, VER_PLATFORM_WIN32_WINDOWS},
    {"nt", 4, 0, 1381, VER_PLATFORM_WIN32_NT},
    {"2", 4, 0, 1381, VER_PLATFORM_WIN32_NT},
    {"win32s", 3, 11, 0, VER_PLATFORM_WIN32s},
    {"0", 3, 11, 0, VER_PLATFORM_WIN32s},
};

} // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    // The caller states the size of its structure; a smaller one is refused because the fields
    // written below would run past its end.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(kErrorInsufficientBuffer);
        return FALSE;
    }
    const VersionAnswer* answer = &kVersions[0];
    const char* want = std::getenv("PLATFORM_WINVER");
    for (const VersionAnswer& v : kVersions)
        if (want && strcasecmp(want, v.name) == 0) answer = &v;
    info->dwMajorVersion = answer->major;
    info->dwMinorVersion = answer->minor;
    info->dwBuildNumber = answer->build;
    info->dwPlatformId = answer->platform;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
    if ((!applicationName && !commandLine) || !startupInfo || !processInformation ||
        (creationFlags & CREATE_SUSPENDED)) {
        SetLastError(kErrorInvalidParameter);
        return FALSE;
    }
    // Without a command line the application name serves as one, so it is split at blanks for the
    // arguments too. The program itself is still looked up by the whole applicationName.
    const char* line = commandLine ? commandLine : applicationName;
    const char* rest = line;
    std::vector<std::string> args;
    args.push_back(FirstWord(rest));
    for (std::string& w : SplitArguments(rest)) args.push_back(std::move(w));

    std::string program;
    if (!ResolveProgram(applicationName ? std::string(applicationName) : args[0], program)) {
        SetLastError(kErrorFileNotFound);
        return FALSE;
    }
    // Windows knows no execute permission: a program file gets it before it starts.
    struct stat st;
    if (stat(program.c_str(), &st) == 0 && !(st.st_mode & S_IXUSR))
        chmod(program.c_str(), st.st_mode | S_IXUSR);

    int slot = -1;
    // The slot is chosen before the spawn, so a full table fails the call without leaving a
    // program running that nobody can watch.
    for (int i = 0; i < kMaxProcesses && slot < 0; i++)
        if (!gProcesses[size_t(i)].pid) slot = i;
    if (slot < 0) {
        SetLastError(kErrorNotEnoughMemory);
        return FALSE;
    }

    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or go away before
    // posix_spawn returns. The null at the end tells it where the list stops.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    if (environment) {
        // A Windows environment block is a run of null-terminated strings closed by an empty one:
        // A=1, null, B=2, null, null gives two entries. A null environment passes on this
        // process's own.
        for (const char* e = static_cast<const char*>(environment); *e; e += std::strlen(e) + 1)
            envStrings.emplace_back(e);
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string folder;
    if (currentDirectory) {
        char resolved[4096];
        if (!PlatformResolvePath(currentDirectory, resolved, sizeof(resolved))) {
            posix_spawn_file_actions_destroy(&actions);
            SetLastError(kErrorFileNotFound);
            return FALSE;
        }
        folder = resolved;
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so rc and not errno is examined below.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                         environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);

    std::string trace =
        "CreateProcessA " + program + " [" + line + "] " + (rc == 0 ? "started" : "failed") + "\n";
    OutputDebugStringA(trace.c_str());
    if (rc != 0) {
        SetLastError(rc == ENOEXEC  ? kErrorBadExeFormat
                     : rc == EACCES ? kErrorAccessDenied
                                    : kErrorFileNotFound);
        return FALSE;
    }
    ProcessSlot& s = gProcesses[size_t(slot)];
    // Both open flags are set before the handles exist, so that closing one of them does not
    // release the slot too early.
    s = ProcessSlot{pid, true, true, false, STILL_ACTIVE};
    PlatformRegisterHandleKind(PLATFORM_HANDLE_PROCESS, CloseProcess);
    PlatformRegisterHandleKind(PLATFORM_HANDLE_THREAD, CloseThread);
    HANDLE process = PlatformNewHandle(PLATFORM_HANDLE_PROCESS, &s);
    HANDLE thread = process ? PlatformNewHandle(PLATFORM_HANDLE_THREAD, &s) : nullptr;
    if (!thread) { // the handle table is full: the program runs on, unwatched
        if (process) CloseHandle(process);
        // Closing the process handle leaves threadOpen set, so Release has not cleared the slot;
        // it is cleared by hand here to be free for another program.
        s = ProcessSlot{};
        SetLastError(kErrorNotEnoughMemory);
        return FALSE;
    }
    processInformation->hProcess = process;
    processInformation->hThread = thread;
    processInformation->dwProcessId = DWORD(pid);
    // The host gives no separate number for the first thread, so the pid serves as both
    // identifiers.
    processInformation->dwThreadId = DWORD(pid);
    return TRUE;
}

UINT WinExec(LPCSTR commandLine, UINT showCommand) {
    if (!commandLine) return 2;
    // CreateProcessA takes a writable command line, so it gets a copy and the caller's constant
    // text stays as it is.
    std::string line = commandLine;
    // There is no Windows control panel to start: the caller hears that the program was not found,
    // and its windows are reactivated as when the user comes back from the panel.
    if (strncasecmp(commandLine, "control", 7) == 0 && (commandLine[7] == ' ' || commandLine[7] == 0)) {
        PlatformPostAppActivation(1);
        return 2;
    }
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(showCommand);
    PROCESS_INFORMATION pi{};
    // WinExec reports failure as a small number: 11 for a bad program format and 2 for the other
    // failures. Answers above 31 mean success, hence the 33 at the end.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError() == kErrorBadExeFormat ? 11 : 2;
    // Nobody else gets these handles, so both are closed at once; otherwise each call would use up
    // one of the 64 slots for good. The program runs on.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 33;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    ProcessSlot* s = FindSlot(object, nullptr);
    if (!s) {
        SetLastError(kErrorInvalidHandle);
        return WAIT_FAILED;
    }
    if (milliseconds == INFINITE) {
        Reap(*s, true);
        return WAIT_OBJECT_0;
    }
    // The child is checked before the time is, so a timeout of 0 looks once and returns without
    // sleeping. Each round sleeps about a millisecond, which makes waited a rough count of them.
    for (DWORD waited = 0;; waited++) {
        Reap(*s, false);
        if (s->ended) return WAIT_OBJECT_0;
        if (waited >= milliseconds) return WAIT_TIMEOUT;
        usleep(1000);
    }
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    bool thread = false;
    ProcessSlot* s = FindSlot(process, &thread);
    if (!s || thread || !exitCode) {
        SetLastError(kErrorInvalidHandle);
        return FALSE;
    }
    // Collects a finished child without waiting. STILL_ACTIVE is 259, above the codes Reap stores
    // for an exit or a signal, so the two cannot be confused.
    Reap(*s, false);
    *exitCode = s->ended ? s->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD outSize, LPSTR out, LPSTR* filePart) {
    if (!fileName || !*fileName) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::string name(fileName);
    std::string root;
    char sep = '\\';
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        // A name with a drive letter starts at the root of that drive even without a slash after
        // the colon: "C:a.txt" becomes "C:\a.txt". It keeps backslashes, while the other names
        // become host paths with forward slashes.
        root = name.substr(0, 2) + "\\";
        name = name.substr(2);
    } else if (name[0] == '\\' || name[0] == '/') {
        root = "/";
        sep = '/';
    } else {
        std::string cwd = CurrentFolder();
        if (cwd.empty()) {
            SetLastError(kErrorFileNotFound);
            return 0;
        }
        root = "/";
        sep = '/';
        // A relative name is put behind the current folder first, so its ".." parts can climb
        // through that folder: "../x" in /a/b gives /a/x.
        name = cwd + "/" + name;
    }
    bool trailing = name.back() == '\\' || name.back() == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find_first_of("\\/", pos);
        if (end == std::string::npos) end = name.size();
        std::string comp = name.substr(pos, end - pos);
        if (comp == "..") {
            // At the root there is nothing left to remove, so further ".." parts are dropped:
            // "C:\..\a" gives "C:\a".
            if (!parts.empty()) parts.pop_back();
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(comp);
        }
        pos = end + 1;
    }
    std::string full = root;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) full += sep;
        full += parts[i];
    }
    // The root already ends in a separator, so with no parts left a second one is not added.
    if (trailing && !parts.empty()) full += sep;
    // A buffer that is missing or too short gets the size needed with the closing null, while
    // success answers the length without it. "C:\a" needs 5 and then returns 4.
    if (!out || full.size() + 1 > outSize) return DWORD(full.size() + 1);
    std::memcpy(out, full.c_str(), full.size() + 1);
    // The file part points into the caller's buffer, just after the last separator: for
    // "C:\a\b.txt" it is "b.txt". A name that ends in a separator names a folder, so the answer is
    // null.
    if (filePart) {
        size_t last = full.find_last_of(sep);
        *filePart = trailing || last == std::string::npos ? nullptr : out + last + 1;
    }
    return DWORD(full.size());
}
