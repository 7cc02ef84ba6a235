/*
 * Drives the LZ expander through LZOpenFileA, LZCopy and LZClose on real files in a folder made
 * for the running test. Inputs are packed by SzddCompress, put together by hand from Header and a
 * stream, or left plain. Put stores them, Copy opens source and target and runs LZCopy, and Get
 * reads the target back for a byte comparison. LZCopy's answer is checked as well: the length
 * written on success, a negative LZERROR code on refusal.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lz32/lz32.h"
#include "tests/fixtures/not_regular.h"
#include "tools/makedisc/discfile.h"
#include "tools/makedisc/szddwriter.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class Lz32 : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name, so tests share no files. It is emptied before the
        // test and not after, so a failed run leaves its files to look at and old output cannot
        // satisfy a new run.
        folder = fs::path(BREVANOX_BUILD_DIR) / "state" / "lz32-tests" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    std::string Path(const char* name) { return (folder / name).string(); }
    void Put(const char* name, const Bytes& bytes) {
        // A failed ASSERT leaves Put alone; the calling test is marked as failed but runs on.
        ASSERT_TRUE(WriteDiscFile(folder.string(), name, bytes.data(), bytes.size()));
    }
    Bytes Get(const char* name) {
        std::ifstream f(folder / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // LZCopy's answer for source name -> target name, as the launcher calls it.
    LONG Copy(const char* from, const char* to) {
        std::string src = Path(from), dst = Path(to);
        OFSTRUCT a{}, b{};
        // Neither open is checked. A negative answer goes on into LZCopy, whose own error code
        // then reports it, and the failed-open tests count on that.
        INT in = LZOpenFileA(src.data(), &a, OF_READ);
        INT out = LZOpenFileA(dst.data(), &b, OF_CREATE);
        LONG n = LZCopy(in, out);
        LZClose(in);
        LZClose(out);
        return n;
    }
    fs::path folder;
};

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Header(uint32_t length, uint8_t mode = 'A') {
    // Fourteen bytes: eight of magic, the mode, one letter, then the length with its low byte
    // first. Header(11) ends in 0B 00 00 00.
    Bytes h = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, mode, 'E'};
    for (int i = 0; i < 4; i++) h.push_back(uint8_t(length >> (8 * i)));
    return h;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bytes from a fixed linear congruential sequence: nothing repeats, so almost all are literals.
Bytes Noise(size_t n) {
    Bytes b(n);
    uint32_t x = 12345;
    for (uint8_t& c : b) {
        // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same bytes on each
        // run. The byte is taken from bits 16 to 23 because the low bits of such a sequence repeat
        // after short periods.
        x = x * 1103515245u + 12345u;
        c = uint8_t(x >> 16);
    }
    return b;
}

Bytes Lines(int count) {
    std::string s;
    // The number starts over after 37 lines, which is 878 bytes, so a repeat lies well inside the
    // 4096-byte ring.
    for (int i = 0; i < count; i++) s += "line " + std::to_string(i % 37) + " of the toolkit\r\n";
    return Text(s);
}

TEST_F(Lz32, RoundTripsCompressedFiles) {
    struct Case {
        const char* what;
        Bytes data;
        bool shrinks; // back-references carry most of it, so the expander's copies are exercised
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"one byte", {0x7F}, false},
        {"leading blanks reuse the ring's start", Text("                    blanks first"), true},
        {"one long run copies over itself", Bytes(1000, 'a'), true},
        {"text wrapping the ring many times", Lines(2000), true},
        {"noise", Noise(9000), false},
        {"noise then text", Cat(Noise(5000), Lines(300)), true},
        {"every byte value",
         [] {
             // The first 256 bytes hold no repeat and go out as literals; the other 39 rounds can
             // be copied from 256 bytes back.
             Bytes b;
             for (int r = 0; r < 40; r++)
                 for (int v = 0; v < 256; v++) b.push_back(uint8_t(v));
             return b;
         }(),
         true},
    };
    for (const Case& c : cases) {
        Bytes packed = SzddCompress(c.data.data(), c.data.size(), 'T');
        if (c.shrinks) {
            // The 14 header bytes are taken off so that the bare stream is compared. Literals
            // alone cannot shrink: a single byte needs a control byte as well, so it doubles.
            EXPECT_LT(packed.size() - 14, c.data.size()) << c.what;
        }
        Put("IN.DA_", packed);
        // Both names are used again for each case. The 9000 bytes of noise follow a longer text,
        // so a target that was not emptied would show its old tail here.
        EXPECT_EQ(Copy("IN.DA_", "OUT.DAT"), LONG(c.data.size())) << c.what;
        EXPECT_EQ(Get("OUT.DAT"), c.data) << c.what;
    }
}

// Streams written by hand: 03 = two literals then two pairs. F0 F2 copies 5 bytes from ring index
// 0xFF0, which overlaps the write position at 0xFF2; 00 01 copies 4 of the ring's starting blanks.
TEST_F(Lz32, ExpandsHandWrittenStreams) {
    // Control bits are read from the lowest up. In F0 F2 the index is F0 with the high F above it,
    // and the length is the low 2 plus 3. The copy reads the a and b just stored and then its own
    // output, giving ababa; 00 01 then adds 1 + 3 blanks, 11 bytes in all.
    const Bytes stream = {0x03, 'a', 'b', 0xF0, 0xF2, 0x00, 0x01};
    struct Case {
        const char* what;
        Bytes file;
        std::string want;
    };
    const Case cases[] = {
        {"whole", Cat(Header(11), stream), "abababa    "},
        {"the header's length ends it inside a copy", Cat(Header(4), stream), "abab"},
        {"bytes after the length are ignored", Cat(Cat(Header(11), stream), Text("junk")), "abababa    "},
        {"zero length", Cat(Header(0), stream), ""},
    };
    for (const Case& c : cases) {
        Put("HAND.DA_", c.file);
        EXPECT_EQ(Copy("HAND.DA_", "HAND.DAT"), LONG(c.want.size())) << c.what;
        EXPECT_EQ(Get("HAND.DAT"), Text(c.want)) << c.what;
    }
}

TEST_F(Lz32, CopiesOtherFilesUnchanged) {
    // Without the full eight-byte magic a file counts as plain. The cases end before it, leave it
    // after four bytes, or leave it at the eighth.
    const Bytes cases[] = {
        {},
        Text("MZ"),
        Text("SZDD but not the rest of the magic"),
        Cat(Bytes{0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27}, Text("one short")),
        Noise(20000),
    };
    for (const Bytes& data : cases) {
        Put("PLAIN.DLL", data);
        EXPECT_EQ(Copy("PLAIN.DLL", "COPY.DLL"), LONG(data.size())) << data.size();
        EXPECT_EQ(Get("COPY.DLL"), data) << data.size();
    }
}

TEST_F(Lz32, RefusesBrokenInput) {
    // The two Lines(200) calls build separate but equal vectors, and both live until SzddCompress
    // returns.
    Bytes whole = SzddCompress(Lines(200).data(), Lines(200).size(), 'L');
    struct Case {
        const char* what;
        Bytes file;
        LONG want;
    };
    // Each file is wrong in one chosen way. Eleven bytes keep the magic whole, so the file is not
    // taken for a plain one, but cut the length. Mode 'B' stands before a stream that is otherwise
    // complete. The huge length does not fit a positive LONG, and since its stream is short too,
    // LZERROR_BADVALUE shows that the length is judged first.
    const Case cases[] = {
        {"cut in the middle", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)), LZERROR_READ},
        {"cut inside a pair", Cat(Header(11), {0x03, 'a', 'b', 0xF0}), LZERROR_READ},
        {"no control byte", Header(5), LZERROR_READ},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 11), LZERROR_READ},
        {"unknown method", Cat(Header(3, 'B'), {0x07, 'x', 'y', 'z'}), LZERROR_UNKNOWNALG},
        {"a length no file can have", Cat(Header(0xFFFFFFF0u), {0xFF, 'x'}), LZERROR_BADVALUE},
    };
    for (const Case& c : cases) {
        Put("BAD.DA_", c.file);
        EXPECT_EQ(Copy("BAD.DA_", "BAD.DAT"), c.want) << c.what;
    }
}

TEST_F(Lz32, FailedOpensGiveNegativeAnswers) {
    Put("HERE.DLL", Text("x"));
    EXPECT_EQ(Copy("MISSING.DL_", "OUT.DLL"), LZERROR_BADINHANDLE);
    EXPECT_EQ(Copy("HERE.DLL", "NO/SUCH/FOLDER/OUT.DLL"), LZERROR_BADOUTHANDLE);

    std::string src = Path("HERE.DLL"), dst = Path("OUT.DLL");
    INT in = LZOpenFileA(src.data(), nullptr, OF_READ);
    INT out = LZOpenFileA(dst.data(), nullptr, OF_CREATE);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(LZCopy(out, in), LZERROR_BADINHANDLE); // the handles the wrong way round
    // The same handle passes as a source and fails as a target, so a handle keeps the direction it
    // was opened with.
    EXPECT_EQ(LZCopy(in, in), LZERROR_BADOUTHANDLE);
    LZClose(in);
    LZClose(out);
    EXPECT_EQ(LZCopy(in, out), LZERROR_BADINHANDLE); // closed
    // Closing a negative handle or one already closed has to come back quietly; no answer is
    // checked.
    LZClose(-1);
    LZClose(in);
}

TEST_F(Lz32, NeverCopiesAFileOntoItself) {
    Put("SETUP.INF", Text("[Setup95]\r\n"));
    // The names differ in case alone, yet must be seen as one file. Creating the target would
    // otherwise empty the source before it was read, which the next check rules out.
    EXPECT_EQ(Copy("SETUP.INF", "setup.inf"), LZERROR_BADOUTHANDLE);
    EXPECT_EQ(Get("SETUP.INF"), Text("[Setup95]\r\n"));
}

TEST_F(Lz32, CreatingEmptiesTheTargetAndHandlesComeBack) {
    Put("SHORT.DLL", Text("new"));
    Put("TARGET.DLL", Noise(5000));
    EXPECT_EQ(Copy("SHORT.DLL", "TARGET.DLL"), 3);
    EXPECT_EQ(Get("TARGET.DLL"), Text("new"));
    // A hundred rounds open 200 handles, so any that LZClose failed to give back would pile up.
    for (int i = 0; i < 100; i++) ASSERT_EQ(Copy("SHORT.DLL", "TARGET.DLL"), 3) << i;
}

TEST_F(Lz32, WriterNamesTheFileAsTheToolkitDoes) {
    Bytes data = Text("program");
    ASSERT_TRUE(WriteSzddFile(folder.string(), "SETUP95.EXE", data.data(), data.size()));
    Bytes packed = Get("SETUP95.EX_");
    ASSERT_GE(packed.size(), 14u);
    // Byte 9 holds the letter that the underscore replaced in the name, here the E of EXE; 7 is
    // the length of "program".
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 14), [] {
        Bytes h = Header(7);
        h[9] = 'E';
        return h;
    }());
    EXPECT_FALSE(fs::exists(folder / "SETUP95.EXE"));
}

} // namespace

// The launcher's source that is no regular file (a FIFO, a folder, a device) does not open, and
// nothing waits on it.
TEST_F(Lz32, ASourceThatIsNoFileDoesNotOpen) {
    for (const NotRegularEntry& e : kNotRegularEntries) {
        NotRegularFile entry(e.kind, Path("SOURCE.EX_"), {'S', 'Z', 'D', 'D'});
        std::string src = Path("SOURCE.EX_");
        OFSTRUCT record{};
        // Opening a FIFO for reading normally waits for a writer, so the kind of entry has to be
        // found out without such an open.
        EXPECT_EQ(LZOpenFileA(src.data(), &record, OF_READ), LZERROR_BADINHANDLE) << e.what;
        EXPECT_EQ(record.nErrCode, 5) << e.what;
    }
}
