/*
 * Carries out Win32 calls on whole files and folders through POSIX ones. A name given to a call is
 * first turned into a host path by Resolve, while OpenFile's record gets its full name from
 * GetFullPathNameA. Errno values become Win32 codes in ErrorOf and mostly reach the caller through
 * Fail. CopyFileA and the cross-filesystem case of MoveFileExA share CopyContents. Apart from the
 * last error and the process's current folder, nothing is remembered between calls.
 */
#include "platform/win32/directories.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/core.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/hostfiles.h"

namespace {

constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorPathNotFound = 3;
constexpr DWORD kErrorAccessDenied = 5;
constexpr DWORD kErrorNotSameDevice = 17;
constexpr DWORD kErrorWriteFault = 29;
constexpr DWORD kErrorFileExists = 80;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorDirNotEmpty = 145;
constexpr DWORD kErrorAlreadyExists = 183;
constexpr DWORD kErrorDirectory = 267;

// False for a null, empty or unresolvable name, leaving path untouched. Trailing slashes go, so
// "/a/b//" becomes "/a/b" while "/" stays. CopyContents depends on this: it appends a suffix to
// the path, which after a slash would name something inside the folder.
bool Resolve(LPCSTR name, std::string& path) {
    char resolved[4096];
    if (!name || !*name || !PlatformResolvePath(name, resolved, sizeof(resolved))) return false;
    path = resolved;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return true;
}

// ENOENT becomes "file not found" here; the calls that create or remove a folder check for it
// themselves and answer "path not found" instead.
DWORD ErrorOf(int e) {
    switch (e) {
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EEXIST:
        return kErrorAlreadyExists;
    case ENOTEMPTY:
        return kErrorDirNotEmpty;
    case EXDEV:
        return kErrorNotSameDevice;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return kErrorAccessDenied;
    default:
        return kErrorWriteFault;
    }
}

// Returns FALSE so that a caller can set the error and leave in one statement. An argument such as
// ErrorOf(errno) is worked out before SetLastError runs.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Follows symbolic links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Copies into a new file beside the target and renames it over, so a failed copy leaves the old one.
bool CopyContents(const std::string& from, const std::string& to, DWORD& error) {
    int in = PlatformOpenRegularFile(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = ErrorOf(errno);
        return false;
    }
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        error = kErrorAccessDenied;
        return false;
    }
    // The temporary name lies in the target's own folder, so the final rename stays within one
    // filesystem.
    std::string temp = to + ".copying";
    // O_TRUNC discards whatever an interrupted copy left under this name. The source's permission
    // bits carry over, less the umask; set-id bits do not.
    int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        error = ErrorOf(errno);
        close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = read(in, buf, sizeof(buf));
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the source and means success; a negative count is a read error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // A write may take only part of the block: if 40000 of 65536 bytes go out, the next round
        // writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got && ok;) {
            ssize_t put = write(out, buf + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                ok = false;
            else
                done += put;
        }
        if (!ok) break;
    }
    close(in);
    // Closing can report a delayed write error, so it has to come before the rename that replaces
    // the old target.
    if (close(out) != 0) ok = false;
    if (ok && rename(temp.c_str(), to.c_str()) != 0) ok = false;
    if (!ok) {
        error = kErrorWriteFault;
        unlink(temp.c_str());
    }
    return ok;
}

// A full name that does not fit in the 1024-byte buffer is recorded as empty; one longer than 127
// characters is cut to leave room for the terminator.
void FillRecord(LPOFSTRUCT record, LPCSTR name, WORD error) {
    if (!record) return;
    record->cBytes = sizeof(OFSTRUCT);
    record->fFixedDisk = 1;
    record->nErrCode = error;
    char full[1024];
    DWORD n = GetFullPathNameA(name, sizeof(full), full, nullptr);
    if (n == 0 || n >= sizeof(full)) full[0] = 0;
    size_t len = std::strlen(full);
    if (len >= sizeof(record->szPathName)) len = sizeof(record->szPathName) - 1;
    std::memcpy(record->szPathName, full, len);
    record->szPathName[len] = 0;
}

} // namespace

BOOL DeleteFileA(LPCSTR name) {
    std::string path;
    if (!Resolve(name, path)) return Fail(kErrorFileNotFound);
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a folder passes the folder test and the
    // link is what unlink removes.
    if (lstat(path.c_str(), &st) != 0) return Fail(ErrorOf(errno));
    if (S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
    return unlink(path.c_str()) == 0 ? TRUE : Fail(ErrorOf(errno));
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    std::string src, dst;
    if (!Resolve(from, src) || !Resolve(to, dst)) return Fail(kErrorFileNotFound);
    if (!Exists(src)) return Fail(kErrorFileNotFound);
    if (failIfExists && Exists(dst)) return Fail(kErrorFileExists);
    DWORD error = 0;
    return CopyContents(src, dst, error) ? TRUE : Fail(error);
}

// Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with "already exists".
BOOL MoveFileA(LPCSTR from, LPCSTR to) {
    return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(kErrorInvalidParameter);
    std::string src, dst;
    if (!Resolve(from, src) || !to || !Resolve(to, dst)) return Fail(kErrorFileNotFound);
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return Fail(ErrorOf(errno));
    // rename would silently replace an existing file, so the refusal has to come first.
    if (Exists(dst) && !(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(kErrorAlreadyExists);
    if (rename(src.c_str(), dst.c_str()) == 0) return TRUE;
    // Only a move between filesystems falls back to copying, and only for non-folders, as
    // CopyContents handles a single regular file.
    if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode))
        return Fail(ErrorOf(errno));
    DWORD error = 0;
    if (!CopyContents(src, dst, error)) return Fail(error);
    // The source goes only once the complete copy stands under the target name.
    unlink(src.c_str());
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
    std::string path;
    struct stat st;
    // Whatever the cause, a failure here is reported as "file not found".
    if (!Resolve(name, path) || stat(path.c_str(), &st) != 0) {
        SetLastError(kErrorFileNotFound);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    if (access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
    std::string path;
    if (!Resolve(name, path)) return Fail(kErrorPathNotFound);
    if (mkdir(path.c_str(), 0755) == 0) return TRUE;
    // For mkdir, ENOENT means that a parent folder is missing.
    return Fail(errno == ENOENT ? kErrorPathNotFound : ErrorOf(errno));
}

BOOL RemoveDirectoryA(LPCSTR name) {
    std::string path;
    if (!Resolve(name, path)) return Fail(kErrorPathNotFound);
    return rmdir(path.c_str()) == 0 ? TRUE : Fail(errno == ENOENT ? kErrorPathNotFound : ErrorOf(errno));
}

DWORD GetTempPathA(DWORD outSize, LPSTR out) {
    char state[2048];
    if (!PlatformStateFolder(state, sizeof(state))) return 0;
    std::string folder = std::string(state) + "/temp";
    // On later calls mkdir fails because the folder exists, and the path is answered all the same.
    mkdir(folder.c_str(), 0700);
    folder += '/';
    // A short buffer gets the size needed, terminator included; success gives the length without
    // it. For "/s/temp/" that is 9 against 8.
    if (!out || folder.size() + 1 > outSize) return DWORD(folder.size() + 1);
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return DWORD(folder.size());
}

DWORD GetCurrentDirectoryA(DWORD outSize, LPSTR out) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) {
        SetLastError(kErrorFileNotFound);
        return 0;
    }
    size_t n = std::strlen(cwd);
    if (!out || n + 1 > outSize) return DWORD(n + 1);
    std::memcpy(out, cwd, n + 1);
    return DWORD(n);
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
    std::string path;
    if (!Resolve(name, path)) return Fail(kErrorPathNotFound);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Fail(errno == ENOENT ? kErrorFileNotFound : ErrorOf(errno));
    // Tested before chdir, whose ENOTDIR would otherwise come out of ErrorOf as "path not found".
    if (!S_ISDIR(st.st_mode)) return Fail(kErrorDirectory);
    return chdir(path.c_str()) == 0 ? TRUE : Fail(ErrorOf(errno));
}

HFILE OpenFile(LPCSTR name, LPOFSTRUCT record, UINT style) {
    if (!name) return HFILE_ERROR;
    // When several style bits are set, OF_PARSE wins over OF_DELETE, and OF_DELETE over OF_EXIST.
    if (style & OF_PARSE) {
        FillRecord(record, name, 0);
        return 0;
    }
    std::string path;
    bool resolved = Resolve(name, path);
    if (style & OF_DELETE) {
        if (resolved && unlink(path.c_str()) == 0) {
            FillRecord(record, name, 0);
            return 1;
        }
        FillRecord(record, name, WORD(resolved ? ErrorOf(errno) : kErrorFileNotFound));
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        struct stat st;
        int fd = resolved ? PlatformOpenRegularFile(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // Worked out before close, which could change errno.
        WORD error = WORD(ok         ? 0
                          : fd >= 0  ? kErrorAccessDenied
                          : resolved ? ErrorOf(errno)
                                     : kErrorFileNotFound);
        if (fd >= 0) close(fd);
        FillRecord(record, name, error);
        if (!ok) SetLastError(error);
        return ok ? 1 : HFILE_ERROR;
    }
    // OF_READ is zero and cannot be tested for, so every style without one of the three bits above
    // ends here.
    FillRecord(record, name, WORD(kErrorAccessDenied));
    SetLastError(kErrorAccessDenied);
    return HFILE_ERROR;
}
