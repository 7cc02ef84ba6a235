// The span eight pixels at a time, on AVX2 (the build compiles this file for it, and for nothing more).
#include "platform/d3d/rasterspan.h"

namespace {

#define LANE static inline __attribute__((always_inline))

struct Lanes8 {
    static constexpr int kCount = 8;
    static constexpr bool kEveryKind = true;
    using F = __m256;
    using I = __m256i;
    using M = __m256i; // each lane 0 or -1
    using W = __m128i; // eight 16-bit words

    LANE F SetF(float x) { return _mm256_set1_ps(x); }
    LANE F ZeroF() { return _mm256_setzero_ps(); }
    LANE F AddF(F a, F b) { return _mm256_add_ps(a, b); }
    LANE F SubF(F a, F b) { return _mm256_sub_ps(a, b); }
    LANE F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
    LANE F DivF(F a, F b) { return _mm256_div_ps(a, b); }
    LANE F MinF(F a, F b) { return _mm256_min_ps(a, b); }
    LANE F MaxF(F a, F b) { return _mm256_max_ps(a, b); }
    LANE I Trunc(F a) { return _mm256_cvttps_epi32(a); }
    LANE F ToF(I a) { return _mm256_cvtepi32_ps(a); }
    // floor() of each lane, as the one-pixel span takes it: truncate, then one lower where that rose.
    LANE I Floor(F t) {
        const I i = _mm256_cvttps_epi32(t);
        const F above = _mm256_cmp_ps(_mm256_cvtepi32_ps(i), t, _CMP_GT_OQ);
        return _mm256_add_epi32(i, _mm256_castps_si256(above)); // true is -1
    }
    LANE void Columns(const __m256* r, F* out) { Transpose(r, out); }

    LANE I Set1(int x) { return _mm256_set1_epi32(x); }
    LANE I Set1x16(short x) { return _mm256_set1_epi16(x); }
    LANE I Zero() { return _mm256_setzero_si256(); }
    LANE I Add(I a, I b) { return _mm256_add_epi32(a, b); }
    LANE I Sub(I a, I b) { return _mm256_sub_epi32(a, b); }
    LANE I And(I a, I b) { return _mm256_and_si256(a, b); }
    LANE I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); } // ~a & b
    LANE I Or(I a, I b) { return _mm256_or_si256(a, b); }
    LANE I MulLo(I a, I b) { return _mm256_mullo_epi32(a, b); }
    LANE I Min(I a, I b) { return _mm256_min_epi32(a, b); }
    LANE I Max(I a, I b) { return _mm256_max_epi32(a, b); }
    LANE I Srl(I a, int n) { return _mm256_srli_epi32(a, n); }
    LANE I Sll(I a, int n) { return _mm256_slli_epi32(a, n); }
    LANE I Srlv(I a, I n) { return _mm256_srlv_epi32(a, n); }
    LANE I Srl16(I a, int n) { return _mm256_srli_epi16(a, n); }
    LANE I Sll16(I a, int n) { return _mm256_slli_epi16(a, n); }
    LANE I Sra16(I a, int n) { return _mm256_srai_epi16(a, n); }
    LANE I Madd16(I a, I b) { return _mm256_madd_epi16(a, b); }

    LANE M Greater(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    LANE M Equal(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    LANE M Below(int n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    LANE M MaskAnd(M a, M b) { return _mm256_and_si256(a, b); }
    LANE M MaskOr(M a, M b) { return _mm256_or_si256(a, b); }
    LANE M MaskAndNot(M a, M b) { return _mm256_andnot_si256(a, b); } // ~a & b
    LANE bool Empty(M m) { return _mm256_testz_si256(m, m); }
    LANE bool Within(M a, M live) { return _mm256_testc_si256(a, live); } // every live lane in a
    LANE bool Meets(M a, M live) { return !_mm256_testz_si256(a, live); }
    LANE I Select(M m, I no, I yes) { return _mm256_blendv_epi8(no, yes, m); }
    LANE unsigned LaneBits(M m) { return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }

    // The 32-bit words at byte offsets of a table, of the live lanes only (the others 0), and the
    // entries of a table of 32-bit words.
    LANE I Words(const uint8_t* table, I offset) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), offset, 1);
    }
    LANE I WordsLive(const uint8_t* table, I offset, M live) {
        return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table),
                                           offset, live, 1);
    }
    LANE I Entries(const uint32_t* table, I index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
    }

    // Lanes of 0..65535 to eight 16-bit values, and masks (0 or -1) to eight 16-bit masks.
    LANE __m128i Narrow(I v) {
        return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    }
    LANE __m128i NarrowMask(M m) {
        return _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
    }
    // A block's eight words are read and written whole (a short block's are copies, see Open).
    LANE W ZeroWords() { return _mm_setzero_si128(); }
    LANE W LoadWords(const uint16_t* p, M) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    LANE I Widen(W w) { return _mm256_cvtepu16_epi32(w); }
    LANE void StoreWords(uint16_t* p, W old, I v, M live) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_blendv_epi8(old, Narrow(v), NarrowMask(live)));
    }
    LANE void StoreBytes(uint8_t* p, I v, M live) {
        const __m128i bytes = _mm_packus_epi16(Narrow(v), _mm_setzero_si128());
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         _mm_blendv_epi8(old, bytes, _mm_packs_epi16(NarrowMask(live), _mm_setzero_si128())));
    }

    // Where a block's pixels and depths are read and written: in place, and the last block of a span
    // on copies, so that nothing past it is read or written.
    struct Block {
        uint8_t* pixels;
        uint16_t* z;
        uint8_t tailPixels[16];
        uint16_t tailZ[8];
    };
    LANE void Open(Block& b, uint8_t* p, uint16_t* z, int n, int bytes) {
        b.pixels = p, b.z = z;
        if (n == kCount) return;
        std::memset(b.tailPixels, 0, sizeof b.tailPixels);
        std::memcpy(b.tailPixels, p, size_t(n) * size_t(bytes));
        b.pixels = b.tailPixels;
        if (z) {
            std::memset(b.tailZ, 0, sizeof b.tailZ);
            std::memcpy(b.tailZ, z, size_t(n) * 2);
            b.z = b.tailZ;
        }
    }
    LANE void Close(const Block& b, uint8_t* p, uint16_t* z, int n, int bytes) {
        if (n == kCount) return;
        std::memcpy(p, b.tailPixels, size_t(n) * size_t(bytes));
        if (z) std::memcpy(z, b.tailZ, size_t(n) * 2);
    }
};

} // namespace

LaneDraw EightLaneSpan(const LaneSpanKind& kind) {
    return SpanOf<Lanes8>(kind);
}
