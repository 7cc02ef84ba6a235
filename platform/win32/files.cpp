/*
 * Implements Win32 file handles on top of POSIX descriptors, together with the table that issues
 * handles of every kind. CreateFileA resolves the name, checks sharing against the files already
 * open, opens a descriptor and stores a FileObject in the table. The read, write, seek, size and
 * flush calls get that object back through FileOf, which rejects unknown handles. CloseHandle
 * frees the slot and then passes the object to its kind's close function. The table is shared by
 * the whole process and guarded by one mutex; errno values are translated to Win32 codes before
 * they reach the caller.
 */
#include "platform/win32/files.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/core.h"
#include "platform/win32/hostfiles.h"
#include "platform/win32/paths.h"

namespace {

// Handle values are 0x100000 + 4 * (generation << 8 | slot): never null, never INVALID_HANDLE_VALUE,
// and a stale handle of a reused slot does not match the new one.
struct HandleSlot {
    uintptr_t value; // 0 when free
    uint32_t kind;
    // The table never frees this pointer itself; releasing it is up to the kind's close function.
    void* object;
};

// The lock guards all three arrays. Generations outlive the handles: closing clears a slot but
// leaves its generation, which is what makes the slot's next handle value differ.
struct HandleTable {
    std::mutex lock;
    std::array<HandleSlot, kPlatformMaxHandles> slots{};
    std::array<uint16_t, kPlatformMaxHandles> generation{};
    std::array<PlatformCloseFunction, PLATFORM_HANDLE_KINDS> close{};
};

// Built on first use, so other static initialisers can already register kinds or create handles.
HandleTable& Table() {
    static HandleTable table;
    return table;
}

constexpr uintptr_t kHandleBase = 0x100000;
// The slot number has only eight bits in a handle value; more slots would run into the generation.
static_assert(kPlatformMaxHandles <= 256);

// The caller must hold the table's lock. The low bits give the slot and the full value is then
// compared: 0x10080C leads to slot 3 and matches only while that slot is at generation 2.
HandleSlot* FindSlot(HandleTable& t, HANDLE handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < kHandleBase || (value & 3) != 0) return nullptr;
    size_t slot = ((value - kHandleBase) >> 2) & 0xFF;
    HandleSlot& s = t.slots[slot];
    return s.value == value ? &s : nullptr;
}

// Access and share mode are kept for judging later opens of the same file. Device and inode
// identify it, so two different names for one file are still recognised as the same.
struct FileObject {
    int fd;
    DWORD access;
    DWORD share;
    dev_t device;
    ino_t inode;
};

// EEXIST becomes "file exists" (80) here, whereas directories.cpp turns it into "already exists"
// (183).
DWORD ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// A missing file in a folder that exists is "file not found"; a missing folder on the way is "path not
// found".
DWORD MissingError(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    // For "/x.txt" the slash is at 0 and the folder part would be empty, so the root is named
    // explicitly.
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                 : ERROR_PATH_NOT_FOUND;
}

// The object is deleted even when close reports an error, so the handle cannot be closed a second
// time.
BOOL CloseFileObject(void* object) {
    FileObject* file = static_cast<FileObject*>(object);
    int result = close(file->fd);
    delete file;
    if (result != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// The sharing rules of Windows between handles open on the same file.
bool SharingConflicts(HandleTable& t, dev_t device, ino_t inode, DWORD access, DWORD share) {
    // The caller must hold the table's lock.
    for (const HandleSlot& s : t.slots) {
        if (!s.value || s.kind != PLATFORM_HANDLE_FILE) continue;
        const FileObject* other = static_cast<const FileObject*>(s.object);
        if (other->device != device || other->inode != inode) continue;
        // The test runs both ways: the new access against what the other handle shares, then the
        // other's access against what the new one shares. With a writer open that shares reading,
        // a reader that shares only reading still conflicts, because it does not allow for the
        // writer.
        if ((access & GENERIC_READ) && !(other->share & FILE_SHARE_READ)) return true;
        if ((access & GENERIC_WRITE) && !(other->share & FILE_SHARE_WRITE)) return true;
        if ((other->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
        if ((other->access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
    }
    return false;
}

FileObject* FileOf(HANDLE handle) {
    FileObject* file = static_cast<FileObject*>(PlatformHandleObject(handle, PLATFORM_HANDLE_FILE));
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

} // namespace

// O_NONBLOCK keeps the open from waiting on a FIFO that has no partner. Once the descriptor proves
// to be a regular file the flag is taken off again, so callers get an ordinary blocking
// descriptor.
int PlatformOpenRegularFile(const char* hostPath, int flags, unsigned mode) {
    const int fd = open(hostPath, flags | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat st;
    int status = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) status = fcntl(fd, F_GETFL);
    if (status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) return fd;
    close(fd);
    // Set after close, which could overwrite it. Folders, devices and pipes that did open are thus
    // reported as EACCES.
    errno = EACCES;
    return -1;
}

FILE* PlatformOpenRegularStream(const char* hostPath) {
    const int fd = PlatformOpenRegularFile(hostPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose releases it; only a failed fdopen
    // leaves it to be closed here.
    if (!stream) close(fd);
    return stream;
}

int PlatformRegisterHandleKind(uint32_t kind, PlatformCloseFunction close) {
    if (kind == 0 || kind >= PLATFORM_HANDLE_KINDS) return 0;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.close[kind] = close;
    return 1;
}

// Takes the lowest free slot. When null comes back, the object still belongs to the caller, who
// has to release it.
HANDLE PlatformNewHandle(uint32_t kind, void* object) {
    if (kind == 0 || kind >= PLATFORM_HANDLE_KINDS) return nullptr;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (size_t i = 0; i < t.slots.size(); i++) {
        HandleSlot& s = t.slots[i];
        if (s.value) continue;
        // The generation goes up on each use of the slot. Slot 3 at generation 2 gives 0x100000 +
        // (0x203 << 2) = 0x10080C; at generation 3 it gives 0x100C0C, so the old value no longer
        // matches.
        uint16_t gen = ++t.generation[i];
        s.value = kHandleBase + ((uintptr_t(gen) << 8 | i) << 2);
        s.kind = kind;
        s.object = object;
        return reinterpret_cast<HANDLE>(s.value);
    }
    return nullptr;
}

void* PlatformHandleObject(HANDLE handle, uint32_t kind) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    HandleSlot* s = FindSlot(t, handle);
    // The kind must match too; otherwise a process or thread object could be cast to a FileObject.
    return s && s->kind == kind ? s->object : nullptr;
}

int PlatformOpenHandleCount() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    int count = 0;
    for (const HandleSlot& s : t.slots) count += s.value != 0;
    return count;
}

BOOL CloseHandle(HANDLE object) {
    HandleTable& t = Table();
    PlatformCloseFunction close;
    void* target;
    uint32_t kind;
    {
        // The slot is emptied under the lock, so of two calls closing the same handle only one
        // gets the object. The close function runs after the lock is released, because the mutex
        // is not recursive and a close function that used the table would deadlock.
        std::lock_guard<std::mutex> guard(t.lock);
        HandleSlot* s = FindSlot(t, object);
        if (!s) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        kind = s->kind;
        target = s->object;
        // Files use their built-in close function and need no registration.
        close = kind == PLATFORM_HANDLE_FILE ? CloseFileObject : t.close[kind];
        *s = HandleSlot{};
    }
    // A kind with no close function still closes successfully; its object is left alone.
    return close ? close(target) : TRUE;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    char resolved[4096];
    if (!PlatformResolvePath(name, resolved, sizeof resolved)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    bool truncate = false;
    switch (creationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT;
        // O_TRUNC is not passed to open. The contents are cut only after the sharing and file type
        // checks, so an open refused by them leaves the old data intact.
        truncate = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!writes) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncate = true;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    HandleTable& t = Table();
    struct stat before;
    // Remembered for two uses: the sharing check below and the "already exists" report at the end.
    bool existed = stat(resolved, &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (existed) {
        std::lock_guard<std::mutex> guard(t.lock);
        if (SharingConflicts(t, before.st_dev, before.st_ino, access, shareMode)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
    int fd = PlatformOpenRegularFile(resolved, flags);
    if (fd < 0) {
        // Both ENOENT cases look alike to open, so MissingError looks at the folder to tell them
        // apart.
        SetLastError(errno == ENOENT ? MissingError(resolved) : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    DWORD failure = ERROR_SUCCESS;
    if (fstat(fd, &st) != 0)
        failure = ErrorFromErrno(errno);
    else if (S_ISDIR(st.st_mode))
        failure = ERROR_ACCESS_DENIED;
    else if (truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
        failure = ErrorFromErrno(errno);
    if (failure != ERROR_SUCCESS) {
        close(fd);
        SetLastError(failure);
        return INVALID_HANDLE_VALUE;
    }
    // The identity comes from the open descriptor, as the earlier stat has nothing to offer for a
    // file just created.
    FileObject* file = new FileObject{fd, access, shareMode, st.st_dev, st.st_ino};
    HANDLE handle = PlatformNewHandle(PLATFORM_HANDLE_FILE, file);
    // With the table full, the descriptor and the object have no other owner and are released
    // here.
    if (!handle) {
        close(fd);
        delete file;
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // Opening with CREATE_ALWAYS or OPEN_ALWAYS tells the caller whether the file was already there.
    bool reportsExisting = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
    if (bytesRead) *bytesRead = 0;
    FileObject* file = FileOf(handle);
    if (!file) return FALSE;
    // A null buffer is accepted when zero bytes are asked for.
    if (overlapped || (!buffer && bytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(file->access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    // read may return less than asked, so it repeats until the count is met or the file ends.
    while (done < bytesToRead) {
        ssize_t n = read(file->fd, static_cast<char*>(buffer) + done, bytesToRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Bytes that arrived before the error are still counted for the caller.
            if (bytesRead) *bytesRead = done;
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        }
        if (n == 0) break; // end of file: success with fewer bytes
        done += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    FileObject* file = FileOf(handle);
    if (!file) return FALSE;
    if (overlapped || (!buffer && bytesToWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(file->access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    while (done < bytesToWrite) {
        ssize_t n = write(file->fd, static_cast<const char*>(buffer) + done, bytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero result counts as a failure, since retrying it could loop forever.
        if (n <= 0) {
            if (bytesWritten) *bytesWritten = done;
            SetLastError(n < 0 ? ErrorFromErrno(errno) : ERROR_WRITE_FAULT);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LPLONG distanceHigh, DWORD moveMethod) {
    FileObject* file = FileOf(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    // With a high half the two parts form one signed 64-bit distance: high 0 and low -1 mean
    // 4294967295 forward. Without it, -1 is one byte back.
    int64_t move = distanceHigh
                       ? static_cast<int64_t>((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance))
                       : int64_t(distance);
    int64_t origin;
    if (moveMethod == FILE_BEGIN) {
        origin = 0;
    } else if (moveMethod == FILE_CURRENT) {
        origin = lseek(file->fd, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat st;
        // The size comes from fstat, so a request rejected below leaves the file position where it
        // was.
        origin = fstat(file->fd, &st) == 0 ? int64_t(st.st_size) : -1;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (origin < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // At origin 10, a move of -10 gives 9 >= 10 and passes, landing on 0; -11 gives 10 >= 10 and
    // is refused. Adding 1 before negating keeps INT64_MIN in range.
    if (move < 0 && -(move + 1) >= origin) { // origin + move < 0, without overflow
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (move > 0 && move > INT64_MAX - origin) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = origin + move;
    if (lseek(file->fd, target, SEEK_SET) < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(uint64_t(target) >> 32);
    // A low half of 0xFFFFFFFF can be a real position and equals the failure value; the cleared
    // error lets the caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(uint64_t(target) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    FileObject* file = FileOf(handle);
    if (!file) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    // Cleared for the same reason as in SetFilePointer. A size of 0x100000005 is answered as 5,
    // with 1 in sizeHigh.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE handle) {
    FileObject* file = FileOf(handle);
    if (!file) return FALSE;
    // Flushing needs write access, so a handle opened only for reading is refused.
    if (!(file->access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (fsync(file->fd) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

int PlatformReplaceFile(const char* from, const char* to) {
    char source[4096], target[4096];
    if (!PlatformResolvePath(from, source, sizeof source) ||
        !PlatformResolvePath(to, target, sizeof target)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    // There is no copying fallback: between filesystems rename fails with EXDEV, which
    // ErrorFromErrno reports as access denied. The handle table is not consulted, so share modes
    // do not hold this back.
    if (std::rename(source, target) != 0) {
        SetLastError(errno == ENOENT ? MissingError(source) : ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

int PlatformRemoveFile(const char* name) {
    char path[4096];
    if (!PlatformResolvePath(name, path, sizeof path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    // Share modes are not checked here either. A handle still open on the file keeps working on
    // its data after the name is gone.
    if (unlink(path) != 0) {
        SetLastError(errno == ENOENT ? MissingError(path) : ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}
