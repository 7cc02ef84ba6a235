// Little-endian bytes: one bounded reader and one growing writer for every file, record and
// message the programs read or write. A read that would pass the end answers false, leaves the
// output untouched and marks the reader failed, so a truncated or hostile input can never be read
// past its end; callers may check each read or only ok() after a run of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

struct ByteReader {
    const uint8_t* base = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool failed = false;

    ByteReader() = default;
    ByteReader(const void* data, size_t bytes)
        : base(static_cast<const uint8_t*>(data)), size(data ? bytes : 0) {}
    explicit ByteReader(std::span<const uint8_t> s) : ByteReader(s.data(), s.size()) {}

    bool ok() const { return !failed; }
    size_t left() const { return size - pos; }
    size_t offset() const { return pos; }
    const uint8_t* here() const { return base + pos; }
    bool has(size_t n) const { return n <= size - pos; }

    // Moves to an absolute offset; past the end fails.
    bool Seek(size_t at) {
        if (at > size) return Fail();
        pos = at;
        return true;
    }
    bool Skip(size_t n) {
        if (!has(n)) return Fail();
        pos += n;
        return true;
    }
    bool U8(uint8_t& out) {
        if (!has(1)) return Fail();
        out = base[pos++];
        return true;
    }
    bool U16(uint16_t& out) {
        if (!has(2)) return Fail();
        out = static_cast<uint16_t>(base[pos] | base[pos + 1] << 8);
        pos += 2;
        return true;
    }
    bool U32(uint32_t& out) {
        if (!has(4)) return Fail();
        out = base[pos] | base[pos + 1] << 8 | base[pos + 2] << 16 | uint32_t(base[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool I8(int8_t& out) { return Signed<uint8_t>(out); }
    bool I16(int16_t& out) { return Signed<uint16_t>(out); }
    bool I32(int32_t& out) { return Signed<uint32_t>(out); }
    bool Bytes(void* out, size_t n) {
        if (!has(n)) return Fail();
        if (n) std::memcpy(out, base + pos, n);
        pos += n;
        return true;
    }
    // A sub-reader over the next n bytes, which this reader then skips.
    bool Sub(size_t n, ByteReader& out) {
        if (!has(n)) return Fail();
        out = ByteReader(base + pos, n);
        pos += n;
        return true;
    }

    // Reads at an absolute offset without moving; false when the field does not fit.
    bool U16At(size_t at, uint16_t& out) const { return At(at).U16(out); }
    bool U32At(size_t at, uint32_t& out) const { return At(at).U32(out); }
    bool I32At(size_t at, int32_t& out) const { return At(at).I32(out); }

private:
    ByteReader At(size_t at) const {
        if (at > size) return ByteReader();
        ByteReader r(base, size);
        r.pos = at;
        return r;
    }
    bool Fail() {
        failed = true;
        return false;
    }
    template <typename U, typename S> bool Signed(S& out) {
        U u;
        bool got;
        if constexpr (sizeof(U) == 1)
            got = U8(u);
        else if constexpr (sizeof(U) == 2)
            got = U16(u);
        else
            got = U32(u);
        if (got) out = static_cast<S>(u); // two's complement by definition since C++20
        return got;
    }
};

// Reads one little-endian value from bytes the caller has already bounded.
inline uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t LoadU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
inline int16_t LoadI16(const uint8_t* p) {
    return static_cast<int16_t>(LoadU16(p)); // two's complement by definition since C++20
}
inline int32_t LoadI32(const uint8_t* p) {
    return static_cast<int32_t>(LoadU32(p));
}
// Writes one little-endian value into bytes the caller has already bounded.
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct ByteWriter {
    std::vector<uint8_t> out;

    size_t size() const { return out.size(); }
    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void Zeros(size_t n) { out.insert(out.end(), n, 0); }
    // A fixed-width text field: the string cut to width, padded with zeros.
    void Text(const char* s, size_t width) {
        size_t n = s ? std::strlen(s) : 0;
        if (n > width) n = width;
        Bytes(s, n);
        Zeros(width - n);
    }
    void Append(const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }
    // Patches a value written earlier (a count or an offset known only later).
    void PutU16At(size_t at, uint16_t v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void PutU32At(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};
