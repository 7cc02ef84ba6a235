/*
 * Opens, expands or copies, and closes setup files through a table of sixteen slots, each holding
 * one file descriptor. LZOpenFileA turns a Windows name into a host path and fills a slot as
 * reader or writer. LZCopy needs one of each: it reads the source from its start through Input and
 * writes through Output, expanding SZDD data and passing other bytes unchanged. LZClose frees the
 * slot. The table is shared state without a lock, so calls must come one at a time.
 */
#include "platform/lz32/lz32.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "platform/win32/paths.h"
#include "platform/win32/hostfiles.h"

namespace {

struct LzFile {
    int fd; // -1 when the slot is free
    bool writing;
};
constexpr int kMaxLzFiles = 16;
// A handle is this base plus the slot number, 0x400 to 0x40F, and so cannot be mistaken for a
// negative LZERROR_ value.
constexpr INT kLzHandleBase = 0x400;
// Zero is a valid descriptor, so the slots must be set to -1 before the first use or all would
// look taken.
std::array<LzFile, kMaxLzFiles> gFiles = [] {
    std::array<LzFile, kMaxLzFiles> files{};
    for (LzFile& f : files) f = LzFile{-1, false};
    return files;
}();

// Null for a free slot and for any number outside the table, which covers the error values of a
// failed open.
LzFile* Find(INT handle) {
    if (handle < kLzHandleBase || handle >= kLzHandleBase + kMaxLzFiles) return nullptr;
    LzFile& f = gFiles[size_t(handle - kLzHandleBase)];
    return f.fd >= 0 ? &f : nullptr;
}

// Buffered reading: a read error and the end of the input are told apart.
struct Input {
    int fd = -1;
    uint8_t buf[8192];
    size_t pos = 0, len = 0;
    bool failed = false;
    // False means no byte; only `failed` then tells a read error from the end of the input.
    bool Get(uint8_t& out) {
        if (pos == len) {
            ssize_t got;
            do {
                got = read(fd, buf, sizeof(buf));
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                failed = got < 0;
                return false;
            }
            pos = 0;
            len = size_t(got);
        }
        out = buf[pos++];
        return true;
    }
};

struct Output {
    int fd = -1;
    uint8_t buf[8192];
    size_t len = 0;
    uint64_t total = 0;
    bool failed = false;
    // A write may take only part of the buffer, so it goes on from `done`. After a failure the
    // buffered bytes are dropped and `failed` stays set, so later calls answer false too.
    bool Flush() {
        for (size_t done = 0; done < len && !failed;) {
            ssize_t put = write(fd, buf + done, len - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                failed = true;
            else
                done += size_t(put);
        }
        len = 0;
        return !failed;
    }
    // Writes only when the buffer fills, so whoever uses Put must end with Flush. `total` counts
    // bytes accepted, not yet written.
    bool Put(uint8_t c) {
        buf[len++] = c;
        total++;
        return len < sizeof(buf) || Flush();
    }
};

// Each control byte describes up to eight items, lowest bit first: 1 is a literal byte, 0 a
// two-byte reference into the ring.
LONG Expand(Input& in, Output& out, uint32_t length) {
    std::array<uint8_t, kSzddRingSize> ring;
    // A reference may point at places not yet written; these must read as blanks.
    ring.fill(0x20);
    unsigned pos = kSzddRingStart;
    uint32_t written = 0;
    // The header's length only bounds the output; nothing is sized from it.
    while (written < length) {
        uint8_t control;
        if (!in.Get(control)) return LZERROR_READ;
        for (int bit = 0; bit < 8 && written < length; bit++) {
            if (control & (1u << bit)) {
                uint8_t c;
                if (!in.Get(c)) return LZERROR_READ;
                if (!out.Put(c)) return LZERROR_WRITE;
                ring[pos] = c;
                // The mask wraps because the ring size is a power of two: 4095 is followed by 0.
                pos = (pos + 1) & (kSzddRingSize - 1);
                written++;
                continue;
            }
            uint8_t lo, hi;
            if (!in.Get(lo) || !in.Get(hi)) return LZERROR_READ;
            // Twelve bits of position and four of length: the bytes F0 F2 give position 0xFF0
            // (4080) and a count of 2 + 3 = 5.
            unsigned src = lo | ((hi & 0xF0u) << 4);
            unsigned count = (hi & 0x0Fu) + kSzddMinMatch;
            // Must go byte by byte, since a reference may overlap its own output: a source one
            // place behind `pos` repeats the last byte.
            for (unsigned k = 0; k < count && written < length; k++) {
                uint8_t c = ring[src];
                if (!out.Put(c)) return LZERROR_WRITE;
                ring[pos] = c;
                pos = (pos + 1) & (kSzddRingSize - 1);
                src = (src + 1) & (kSzddRingSize - 1);
                written++;
            }
        }
    }
    return out.Flush() ? LONG(written) : LZERROR_WRITE;
}

} // namespace

INT LZOpenFileA(LPSTR name, LPOFSTRUCT record, WORD style) {
    if (style & (OF_EXIST | OF_PARSE | OF_DELETE)) return OpenFile(name, record, style);
    // Fills in the record without opening the file; the failures below then add their code to it.
    if (record) OpenFile(name, record, OF_PARSE);
    int slot = -1;
    for (int i = 0; i < kMaxLzFiles && slot < 0; i++)
        if (gFiles[size_t(i)].fd < 0) slot = i;
    char path[4096];
    if (!name || slot < 0 || !PlatformResolvePath(name, path, sizeof(path))) return LZERROR_BADINHANDLE;
    // A slot is either reader or writer: OF_READWRITE counts as writing, so LZCopy refuses it as a
    // source.
    bool writing = (style & (OF_CREATE | OF_WRITE | OF_READWRITE)) != 0;
    // A file open for expanding is not opened again as a target: creating it would empty the source.
    struct stat want;
    // Compares device and inode, so another spelling of the path or a link to the source is caught
    // as well.
    if (writing && stat(path, &want) == 0) {
        for (const LzFile& f : gFiles) {
            struct stat open;
            if (f.fd >= 0 && !f.writing && fstat(f.fd, &open) == 0 && open.st_dev == want.st_dev &&
                open.st_ino == want.st_ino) {
                if (record) record->nErrCode = 32; // a sharing violation
                return LZERROR_BADOUTHANDLE;
            }
        }
    }
    // Only OF_CREATE empties or creates the file; OF_WRITE alone needs an existing one and keeps
    // what is not overwritten.
    int flags = O_CLOEXEC | ((style & OF_CREATE) ? O_WRONLY | O_CREAT | O_TRUNC
                             : writing           ? O_WRONLY
                                                 : O_RDONLY);
    int fd = PlatformOpenRegularFile(path, flags);
    if (fd < 0) {
        if (record) record->nErrCode = WORD(errno == ENOENT ? 2 : 5);
        return writing ? LZERROR_BADOUTHANDLE : LZERROR_BADINHANDLE;
    }
    gFiles[size_t(slot)] = LzFile{fd, writing};
    return kLzHandleBase + slot;
}

LONG LZCopy(INT source, INT target) {
    LzFile* from = Find(source);
    if (!from || from->writing) return LZERROR_BADINHANDLE;
    LzFile* to = Find(target);
    if (!to || !to->writing) return LZERROR_BADOUTHANDLE;
    // Lets one source be copied several times. The target is not rewound, so a second copy into it
    // follows the first.
    if (lseek(from->fd, 0, SEEK_SET) < 0) return LZERROR_READ;

    Input in;
    in.fd = from->fd;
    Output out;
    out.fd = to->fd;
    // Read through `in`, because the bytes buffered after the header are needed by Expand or by
    // the plain copy.
    uint8_t head[sizeof(SzddHeader)];
    size_t got = 0;
    while (got < sizeof(head) && in.Get(head[got])) got++;
    if (in.failed) return LZERROR_READ;
    if (got >= sizeof(kSzddMagic) && std::memcmp(head, kSzddMagic, sizeof(kSzddMagic)) == 0) {
        // A file with the magic but fewer than 14 bytes is a cut-off compressed file, not a plain
        // one.
        if (got < sizeof(head)) return LZERROR_READ;
        if (head[offsetof(SzddHeader, mode)] != 'A') return LZERROR_UNKNOWNALG;
        const uint8_t* l = head + offsetof(SzddHeader, length);
        // Lowest byte first: 00 10 00 00 is 4096. The top byte is made unsigned so that its shift
        // cannot reach a sign bit.
        uint32_t length = l[0] | l[1] << 8 | l[2] << 16 | uint32_t(l[3]) << 24;
        // The answer is a signed LONG whose negative values are errors, so a larger length could
        // not be reported.
        if (length > 0x7FFFFFFFu) return LZERROR_BADVALUE;
        return Expand(in, out, length);
    }
    // Not compressed: copied as it is.
    for (size_t i = 0; i < got; i++)
        if (!out.Put(head[i])) return LZERROR_WRITE;
    uint8_t c;
    while (in.Get(c)) {
        if (!out.Put(c)) return LZERROR_WRITE;
        if (out.total > 0x7FFFFFFFu) return LZERROR_BADVALUE;
    }
    if (in.failed) return LZERROR_READ;
    return out.Flush() ? LONG(out.total) : LZERROR_WRITE;
}

void LZClose(INT handle) {
    LzFile* f = Find(handle);
    if (!f) return;
    close(f->fd);
    *f = LzFile{-1, false};
}
