/*
 * Checks the little-endian reader and writer over byte arrays: values and signs, reads past the
 * end, which fail without moving the position, and the writer's output read back by the reader.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd) {
    const uint8_t data[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x80};
    ByteReader r(data, sizeof data);
    uint32_t u = 0;
    int16_t s = 0;
    int8_t b = 0;
    ASSERT_TRUE(r.U32(u));
    EXPECT_EQ(u, 0x12345678u);
    ASSERT_TRUE(r.I16(s));
    EXPECT_EQ(s, -2);
    ASSERT_TRUE(r.I8(b));
    EXPECT_EQ(b, -128);
    EXPECT_EQ(r.left(), 0u);
    EXPECT_TRUE(r.ok());

    uint16_t keep = 0xBEEF;
    EXPECT_FALSE(r.U16(keep));
    EXPECT_EQ(keep, 0xBEEF) << "a failed read leaves its output alone";
    EXPECT_FALSE(r.ok());
}

TEST(ByteReader, ShortReadsAndFarSeeksFailWithoutMoving) {
    const uint8_t data[] = {1, 2, 3};
    ByteReader r(data, sizeof data);
    uint32_t u = 7;
    EXPECT_FALSE(r.U32(u));
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(r.offset(), 0u);
    EXPECT_FALSE(r.Skip(4));
    EXPECT_FALSE(r.Seek(4));
    EXPECT_TRUE(r.Seek(3));
    EXPECT_EQ(r.left(), 0u);
    // From position 3, adding SIZE_MAX would wrap to 2 and seem to lie inside the data.
    EXPECT_FALSE(r.Skip(SIZE_MAX)) << "no wrap of the position";

    uint32_t at = 0;
    EXPECT_FALSE(ByteReader(data, 3).U32At(0, at));
    // SIZE_MAX - 1 + 4 wraps to 2 in the same way.
    EXPECT_FALSE(ByteReader(data, 3).U32At(SIZE_MAX - 1, at));
    uint16_t h = 0;
    EXPECT_TRUE(ByteReader(data, 3).U16At(1, h));
    EXPECT_EQ(h, 0x0302);
    EXPECT_FALSE(ByteReader(nullptr, 10).has(1)) << "no data is no bytes";
}

TEST(ByteReader, SubReaderIsBoundedToItsSlice) {
    const uint8_t data[] = {1, 2, 3, 4, 5, 6};
    ByteReader r(data, sizeof data), sub;
    ASSERT_TRUE(r.Skip(1));
    ASSERT_TRUE(r.Sub(2, sub));
    uint32_t u = 0;
    EXPECT_FALSE(sub.U32(u));
    uint16_t h = 0;
    // Reads through a copy, so sub keeps its position; bytes 1 and 2 of the data hold 2 and 3,
    // giving 0x0302.
    EXPECT_TRUE(ByteReader(sub).U16(h));
    EXPECT_EQ(h, 0x0302);
    // One byte skipped and two handed to sub make 3, leaving three, too few for a slice of 4.
    EXPECT_EQ(r.offset(), 3u);
    EXPECT_FALSE(r.Sub(4, sub));
}

TEST(ByteWriter, WritesWhatTheReaderReads) {
    ByteWriter w;
    w.U32(0xA1B2C3D4);
    w.I16(-3);
    w.Text("NAME", 6);
    w.U32(0);
    // Offset 12 is 4 + 2 + 6, where the zero written above lies.
    w.PutU32At(12, 99);
    ASSERT_EQ(w.size(), 16u);
    const uint8_t head[] = {0xD4, 0xC3, 0xB2, 0xA1, 0xFD, 0xFF, 'N', 'A', 'M', 'E', 0, 0};
    EXPECT_EQ(0, std::memcmp(w.out.data(), head, sizeof head));
    ByteReader r(w.out.data(), w.size());
    uint32_t patched = 0;
    EXPECT_TRUE(r.U32At(12, patched));
    EXPECT_EQ(patched, 99u);

    ByteWriter cut;
    cut.Text("TOOLONGNAME", 4);
    EXPECT_EQ(std::string(cut.out.begin(), cut.out.end()), "TOOL");
}
