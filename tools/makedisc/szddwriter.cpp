/*
 * Compresses data into the SZDD format and builds a driver disc from files packed that way.
 * SzddCompress keeps a copy of the ring as the expander will have it at the same point, and finds
 * earlier occurrences through hash chains of input positions. At each step it takes the longest
 * match found, or one literal byte, then moves the ring, the chains and the input on together.
 * WriteDriverDisc passes the setup program and the generated libraries through WriteSzddFile, and
 * writes SETUP.INF as it is.
 */
#include "tools/makedisc/szddwriter.h"

#include <array>

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"

namespace {

constexpr uint8_t kMagic[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
constexpr unsigned kRing = 4096;
constexpr unsigned kRingStart = kRing - 16;
// A match costs two bytes, so three is the shortest that saves anything. Its length is stored less
// 3 in four bits, which puts the longest at 18.
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 18;
constexpr unsigned kHashSize = 1u << 12;
constexpr int kChainLimit = 64;

// Reads three bytes, so callers must have that many left. Different triples may share a value;
// that costs time only, since MatchLength compares the real bytes.
unsigned Hash(const uint8_t* p) {
    return ((p[0] << 8) ^ (p[1] << 4) ^ p[2]) & (kHashSize - 1);
}

// How many bytes of data[at..] a copy from ring index src would give back, as the expander runs it:
// the copy writes each byte at the write position, so a source overlapping it reads fresh bytes.
unsigned MatchLength(const std::array<uint8_t, kRing>& ring, unsigned wpos, unsigned src, const uint8_t* data,
                     size_t left) {
    unsigned limit = left < kMaxMatch ? unsigned(left) : kMaxMatch;
    unsigned n = 0;
    for (; n < limit; n++) {
        unsigned idx = (src + n) & (kRing - 1);
        // Distance of the source from the write position. Once it is below n, the copy has already
        // overwritten that cell with data[ahead]. This lets a run of one letter be coded as a
        // literal and then a match that starts one byte back.
        unsigned ahead = (idx - wpos) & (kRing - 1);
        uint8_t c = ahead < n ? data[ahead] : ring[idx];
        if (c != data[n]) break;
    }
    return n;
}

} // namespace

std::vector<uint8_t> SzddCompress(const uint8_t* data, size_t size, char lastChar) {
    ByteWriter out;
    out.Bytes(kMagic, sizeof kMagic);
    out.U8('A');
    out.U8(uint8_t(lastChar));
    out.U32(uint32_t(size));

    std::array<uint8_t, kRing> ring;
    ring.fill(0x20);
    unsigned wpos = kRingStart;
    std::vector<int32_t> head(kHashSize, -1), prev(size, -1);
    size_t control = 0;
    int bit = 8;
    size_t i = 0;
    auto insert = [&](size_t at) {
        // The last two positions have no full triple to hash and are never match starts.
        if (at + kMinMatch > size) return;
        unsigned h = Hash(data + at);
        prev[at] = head[h];
        head[h] = int32_t(at);
    };
    while (i < size) {
        if (bit == 8) {
            // Kept as an offset because the output may move in memory as it grows. The byte is
            // reserved now and its bits are filled in over the next eight items.
            control = out.size();
            out.U8(0);
            bit = 0;
        }
        unsigned bestLen = 0, bestSrc = 0;
        size_t left = size - i;
        // Blanks the ring still holds from its start.
        if (i + kMaxMatch < kRingStart) {
            // The chains know only input positions, so the initial blanks need a candidate of
            // their own. Data starting with exactly five blanks matches at ring index 2 and is
            // coded as 02 02.
            unsigned src = (wpos + kMaxMatch) & (kRing - 1);
            bestLen = MatchLength(ring, wpos, src, data + i, left);
            bestSrc = src;
        }
        if (left >= kMinMatch) {
            int chain = 0;
            for (int32_t q = head[Hash(data + i)]; q >= 0 && chain < kChainLimit;
                 q = prev[size_t(q)], chain++) {
                // A chain runs from newest to oldest, so once one position is a full ring behind,
                // the rest are too.
                if (i - size_t(q) >= kRing) break;
                // Input byte q was written at this ring index, as writing starts at kRingStart.
                unsigned src = (kRingStart + unsigned(q)) & (kRing - 1);
                unsigned len = MatchLength(ring, wpos, src, data + i, left);
                if (len > bestLen) {
                    bestLen = len;
                    bestSrc = src;
                    if (len == kMaxMatch) break;
                }
            }
        }
        unsigned take = 1;
        if (bestLen >= kMinMatch) {
            // Low eight bits of the ring index first, then its high four bits above the length:
            // index 0xABC with length 5 gives BC A2.
            out.U8(uint8_t(bestSrc & 0xFF));
            out.U8(uint8_t(((bestSrc >> 4) & 0xF0) | (bestLen - kMinMatch)));
            take = bestLen;
        } else {
            // A set bit marks a literal; a match leaves its bit at 0.
            out.out[control] |= uint8_t(1u << bit);
            out.U8(data[i]);
        }
        bit++;
        for (unsigned k = 0; k < take; k++) {
            ring[wpos] = data[i];
            wpos = (wpos + 1) & (kRing - 1);
            // Positions inside a match are entered too, so later matches can start in the middle
            // of it.
            insert(i);
            i++;
        }
    }
    return out.out;
}

int WriteSzddFile(const std::string& root, const std::string& relative, const void* data, size_t size) {
    // back() needs at least one character.
    if (relative.empty()) return 0;
    std::vector<uint8_t> packed = SzddCompress(static_cast<const uint8_t*>(data), size, relative.back());
    std::string name = relative;
    name.back() = '_';
    return WriteDiscFile(root, name, packed.data(), packed.size());
}

// Entry 0 must stay the setup program: WriteDriverDisc gives it the caller's bytes and fills the
// others with generated text.
const char* const kDriverToolkitNames[kDriverToolkitFiles] = {
    "SETUP95.EXE",  "MSCOMSTF.DLL", "MSCUISTF.DLL", "MSDETSTF.DLL",
    "MSINSSTF.DLL", "MSSHLSTF.DLL", "MSUILSTF.DLL",
};

std::vector<uint8_t> DriverToolkitLibrary(const char* name) {
    // Repeating lines with a counter: long enough to wrap the ring, with matches near and far.
    std::string text;
    // With a 12-letter name this makes 18290 bytes, more than four times round the ring.
    for (int line = 0; line < 400; line++)
        text += std::string(name) + " setup toolkit library, line " + std::to_string(line) + "\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

int WriteDriverDisc(const std::string& root, const std::string& folder,
                    const std::vector<uint8_t>& setupProgram, const std::string& setupInf) {
    std::string base = folder.empty() ? std::string() : folder + "/";
    if (!WriteSzddFile(root, base + kDriverToolkitNames[0], setupProgram.data(), setupProgram.size()))
        return 0;
    for (int i = 1; i < kDriverToolkitFiles; i++) {
        std::vector<uint8_t> library = DriverToolkitLibrary(kDriverToolkitNames[i]);
        if (!WriteSzddFile(root, base + kDriverToolkitNames[i], library.data(), library.size())) return 0;
    }
    if (setupInf.empty()) return 1;
    return WriteDiscFile(root, base + "SETUP.INF", setupInf.data(), setupInf.size());
}

int WriteSampleDriverDisc(const std::string& root) {
    // The setup program itself belongs to the toolkit's vendor; the sample carries a stand-in.
    std::string program = "SETUP95.EXE: the setup toolkit's program\r\n";
    const std::string inf = "[Setup95]\r\n"
                            "TmpDir=C:\\TARRASEK.01~\\\r\n"
                            "SkipMorvix=No\r\n";
    return WriteDriverDisc(root, "driverdisc", std::vector<uint8_t>(program.begin(), program.end()), inf);
}
