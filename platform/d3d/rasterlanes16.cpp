// The span sixteen pixels at a time, on AVX-512 (the build compiles this file for it, and for nothing
// more): unkeyed 16-bit texels into 5:6:5, a short block by masked loads and stores instead of copies.
#include "platform/d3d/rasterspan.h"

namespace {

#define LANE static inline __attribute__((always_inline))

struct Lanes16 {
    static constexpr int kCount = 16;
    static constexpr bool kEveryKind = false;
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    using W = __m256i; // sixteen 16-bit words

    LANE F SetF(float x) { return _mm512_set1_ps(x); }
    LANE F ZeroF() { return _mm512_setzero_ps(); }
    LANE F AddF(F a, F b) { return _mm512_add_ps(a, b); }
    LANE F SubF(F a, F b) { return _mm512_sub_ps(a, b); }
    LANE F MulF(F a, F b) { return _mm512_mul_ps(a, b); }
    LANE F DivF(F a, F b) { return _mm512_div_ps(a, b); }
    LANE F MinF(F a, F b) { return _mm512_min_ps(a, b); }
    LANE F MaxF(F a, F b) { return _mm512_max_ps(a, b); }
    LANE I Trunc(F a) { return _mm512_cvttps_epi32(a); }
    LANE F ToF(I a) { return _mm512_cvtepi32_ps(a); }
    // floor() of each lane, as the one-pixel span takes it: truncate, then one lower where that rose.
    LANE I Floor(F t) {
        const I i = _mm512_cvttps_epi32(t);
        const M above = _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(i), t, _CMP_GT_OQ);
        return _mm512_mask_sub_epi32(i, above, i, _mm512_set1_epi32(1));
    }
    // Both halves of sixteen pixels transposed, and each attribute's halves joined.
    LANE void Columns(const __m256* r, F* out) {
        __m256 lo[8], hi[8];
        Transpose(r, lo);
        Transpose(r + 8, hi);
        for (int k = 0; k < 8; k++) out[k] = _mm512_insertf32x8(_mm512_zextps256_ps512(lo[k]), hi[k], 1);
    }

    LANE I Set1(int x) { return _mm512_set1_epi32(x); }
    LANE I Set1x16(short x) { return _mm512_set1_epi16(x); }
    LANE I Zero() { return _mm512_setzero_si512(); }
    LANE I Add(I a, I b) { return _mm512_add_epi32(a, b); }
    LANE I Sub(I a, I b) { return _mm512_sub_epi32(a, b); }
    LANE I And(I a, I b) { return _mm512_and_si512(a, b); }
    LANE I AndNot(I a, I b) { return _mm512_andnot_si512(a, b); } // ~a & b
    LANE I Or(I a, I b) { return _mm512_or_si512(a, b); }
    LANE I MulLo(I a, I b) { return _mm512_mullo_epi32(a, b); }
    LANE I Min(I a, I b) { return _mm512_min_epi32(a, b); }
    LANE I Max(I a, I b) { return _mm512_max_epi32(a, b); }
    LANE I Srl(I a, int n) { return _mm512_srli_epi32(a, unsigned(n)); }
    LANE I Sll(I a, int n) { return _mm512_slli_epi32(a, unsigned(n)); }
    LANE I Srlv(I a, I n) { return _mm512_srlv_epi32(a, n); }
    LANE I Srl16(I a, int n) { return _mm512_srli_epi16(a, unsigned(n)); }
    LANE I Sll16(I a, int n) { return _mm512_slli_epi16(a, unsigned(n)); }
    LANE I Sra16(I a, int n) { return _mm512_srai_epi16(a, unsigned(n)); }
    LANE I Madd16(I a, I b) { return _mm512_madd_epi16(a, b); }

    LANE M Greater(I a, I b) { return _mm512_cmpgt_epi32_mask(a, b); }
    LANE M Equal(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b); }
    LANE M Below(int n) { return M((1u << n) - 1); }
    LANE M MaskAnd(M a, M b) { return M(a & b); }
    LANE M MaskOr(M a, M b) { return M(a | b); }
    LANE M MaskAndNot(M a, M b) { return M(~a & b); }
    LANE bool Empty(M m) { return m == 0; }
    LANE bool Within(M a, M live) { return (live & ~a) == 0; }
    LANE bool Meets(M a, M live) { return (a & live) != 0; }
    LANE I Select(M m, I no, I yes) { return _mm512_mask_blend_epi32(m, no, yes); }
    LANE unsigned LaneBits(M m) { return m; }

    LANE I Words(const uint8_t* table, I offset) { return _mm512_i32gather_epi32(offset, table, 1); }

    // A block's words are read and written under the mask of its pixels.
    LANE W ZeroWords() { return _mm256_setzero_si256(); }
    LANE W LoadWords(const uint16_t* p, M inside) { return _mm256_maskz_loadu_epi16(inside, p); }
    LANE I Widen(W w) { return _mm512_cvtepu16_epi32(w); }
    LANE void StoreWords(uint16_t* p, W, I v, M live) { _mm512_mask_cvtepi32_storeu_epi16(p, live, v); }

    struct Block {
        uint8_t* pixels;
        uint16_t* z;
    };
    LANE void Open(Block& b, uint8_t* p, uint16_t* z, int, int) { b.pixels = p, b.z = z; }
    LANE void Close(const Block&, uint8_t*, uint16_t*, int, int) {}
};

} // namespace

LaneDraw SixteenLaneSpan(const LaneSpanKind& kind) {
    return SpanOf<Lanes16>(kind);
}
