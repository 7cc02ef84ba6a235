#include "platform/d3d/rasterlanes.h"

// GCC 12 takes the AVX-512 intrinsics' deliberately undefined operands for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <cstring>
#include <type_traits>

namespace {

#define LANES __attribute__((target("avx2"))) inline

// floor() of each lane, as the one-pixel span takes it: truncate, then one lower where that rose.
LANES __m256i FloorLanes(__m256 t) {
    const __m256i i = _mm256_cvttps_epi32(t);
    const __m256 above = _mm256_cmp_ps(_mm256_cvtepi32_ps(i), t, _CMP_GT_OQ);
    return _mm256_add_epi32(i, _mm256_castps_si256(above)); // true is -1
}

LANES __m256i Clamp0(__m256i i, __m256i hi) {
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), hi);
}

template <bool kWrap> LANES __m256i Address(__m256i i, __m256i mask) {
    if constexpr (kWrap)
        return _mm256_and_si256(i, mask);
    else
        return Clamp0(i, mask);
}

// The 16-bit (or 8-bit) value at each byte offset, read as the aligned word holding it: tables
// start on a word and are whole words long, so the word never leaves the table.
template <int kBytes> LANES __m256i Fetch(const uint8_t* table, __m256i offset) {
    const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table),
                                                _mm256_andnot_si256(_mm256_set1_epi32(3), offset), 1);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(offset, _mm256_set1_epi32(4 - kBytes)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(kBytes == 2 ? 0xFFFF : 0xFF));
}

// Fetch<1> for the lanes that draw: the others may hold any colour, so they read nothing.
LANES __m256i FetchLive(const uint8_t* table, __m256i offset, __m256i live) {
    const __m256i word =
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table),
                                    _mm256_andnot_si256(_mm256_set1_epi32(3), offset), live, 1);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(offset, _mm256_set1_epi32(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(0xFF));
}

struct Rgb {
    __m256i r, g, b, a;
};

// A palettised texel's channels, from its palette entry.
LANES Rgb PaletteChannels(const uint32_t* palette, __m256i t) {
    const __m256i argb = _mm256_i32gather_epi32(reinterpret_cast<const int*>(palette), t, 4);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    return {_mm256_and_si256(_mm256_srli_epi32(argb, 16), byte),
            _mm256_and_si256(_mm256_srli_epi32(argb, 8), byte), _mm256_and_si256(argb, byte),
            _mm256_srli_epi32(argb, 24)};
}

// The four-texel blend of one channel with 8-bit fractions, rounded as the one-pixel form rounds.
LANES __m256i Lerp(__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i fx, __m256i fy) {
    const __m256i k256 = _mm256_set1_epi32(256);
    const __m256i gx = _mm256_sub_epi32(k256, fx), gy = _mm256_sub_epi32(k256, fy);
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(c00, gx), _mm256_mullo_epi32(c10, fx));
    const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(c01, gx), _mm256_mullo_epi32(c11, fx));
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(top, gy), _mm256_mullo_epi32(bottom, fy)),
                         _mm256_set1_epi32(32768));
    return _mm256_srli_epi32(sum, 16);
}

// Lane by 16-bit lane, (c << 3 | c >> 2) for a 5-bit field c, (c << 2 | c >> 4) for a 6-bit one and
// c x 17 for a 4-bit one: as the one-pixel form widens each texel kind.
LANES __m256i Bits(__m256i t, int mask) {
    return _mm256_and_si256(t, _mm256_set1_epi16(short(mask)));
}
template <int kKind> LANES __m256i WidenRed(__m256i t) {
    if constexpr (kKind == LANE_RGB565)
        return _mm256_or_si256(Bits(_mm256_srli_epi16(t, 8), 0xF8), _mm256_srli_epi16(t, 13));
    else if constexpr (kKind == LANE_RGB555)
        return _mm256_or_si256(Bits(_mm256_srli_epi16(t, 7), 0xF8), Bits(_mm256_srli_epi16(t, 12), 7));
    else
        return _mm256_or_si256(Bits(_mm256_srli_epi16(t, 4), 0xF0), Bits(_mm256_srli_epi16(t, 8), 0xF));
}
template <int kKind> LANES __m256i WidenGreen(__m256i t) {
    if constexpr (kKind == LANE_RGB565)
        return _mm256_or_si256(Bits(_mm256_srli_epi16(t, 3), 0xFC), Bits(_mm256_srli_epi16(t, 9), 3));
    else if constexpr (kKind == LANE_RGB555)
        return _mm256_or_si256(Bits(_mm256_srli_epi16(t, 2), 0xF8), Bits(_mm256_srli_epi16(t, 7), 7));
    else
        return _mm256_or_si256(Bits(t, 0xF0), Bits(_mm256_srli_epi16(t, 4), 0xF));
}
template <int kKind> LANES __m256i WidenBlue(__m256i t) {
    if constexpr (kKind == LANE_ARGB4444)
        return _mm256_or_si256(Bits(_mm256_slli_epi16(t, 4), 0xF0), Bits(t, 0xF));
    else
        return _mm256_or_si256(Bits(_mm256_slli_epi16(t, 3), 0xF8), Bits(_mm256_srli_epi16(t, 2), 7));
}

// The alpha of each 16-bit texel widened as the one-pixel form does: the top nibble x 17, or the top
// bit as 0 or 255.
template <int kKind> LANES __m256i WidenAlpha(__m256i t) {
    if constexpr (kKind == LANE_ARGB4444)
        return _mm256_or_si256(Bits(_mm256_srli_epi16(t, 8), 0xF0), _mm256_srli_epi16(t, 12));
    else
        return Bits(_mm256_srai_epi16(t, 15), 0xFF);
}

// Lerp of one channel of two rows of pairs, each row's blend across x as one multiply-add of its
// two channels by (256 - fx, fx): both fit signed 16 bits, and the sum (at most 255 x 256) 32.
LANES __m256i LerpPairs(__m256i row0, __m256i row1, __m256i weights, __m256i fy) {
    const __m256i top = _mm256_madd_epi16(row0, weights), bottom = _mm256_madd_epi16(row1, weights);
    const __m256i gy = _mm256_sub_epi32(_mm256_set1_epi32(256), fy);
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(top, gy), _mm256_mullo_epi32(bottom, fy)),
                         _mm256_set1_epi32(32768));
    return _mm256_srli_epi32(sum, 16);
}

// Lerp of the channels of 16-bit pairs (the texel at x0 in the low half, at x1 in the high half),
// both texels of a row widened at once.
// With kAlpha the alpha too, for texels that have one.
template <int kKind, bool kAlpha = false>
LANES Rgb LerpPairs16(__m256i pair0, __m256i pair1, __m256i fx, __m256i fy) {
    const __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), fx), _mm256_slli_epi32(fx, 16));
    __m256i a = _mm256_set1_epi32(255);
    if constexpr (kAlpha) a = LerpPairs(WidenAlpha<kKind>(pair0), WidenAlpha<kKind>(pair1), weights, fy);
    return {LerpPairs(WidenRed<kKind>(pair0), WidenRed<kKind>(pair1), weights, fy),
            LerpPairs(WidenGreen<kKind>(pair0), WidenGreen<kKind>(pair1), weights, fy),
            LerpPairs(WidenBlue<kKind>(pair0), WidenBlue<kKind>(pair1), weights, fy), a};
}

// (x + 127) / 255 for a blend's sums, at most 255 x 255, as the one-pixel form divides.
LANES __m256i Div255(__m256i x) {
    return _mm256_srli_epi32(
        _mm256_mullo_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(127)), _mm256_set1_epi32(0x8081)), 23);
}

// s x a + d x (255 - a), divided as the one-pixel form does.
LANES __m256i BlendChannel(__m256i s, __m256i d, __m256i a, __m256i ia) {
    return Div255(_mm256_add_epi32(_mm256_mullo_epi32(s, a), _mm256_mullo_epi32(d, ia)));
}

// a x b / 255 rounded, the scalar form's shift-and-add.
LANES __m256i Mul255(__m256i a, __m256i b) {
    const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(a, b), _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), 8);
}

// The integer part and the 8-bit fraction of a bilinear coordinate in texel units, and its two
// neighbouring texel indexes; the coordinate is held to +-1e9 before the floor as in the scalar form.
template <bool kWrap> LANES void Pair(__m256 scaled, __m256i mask, __m256i& i0, __m256i& i1, __m256i& frac) {
    const __m256 f = _mm256_sub_ps(scaled, _mm256_set1_ps(0.5f));
    const __m256 held = _mm256_min_ps(_mm256_set1_ps(1e9f), _mm256_max_ps(_mm256_set1_ps(-1e9f), f));
    const __m256i fl = FloorLanes(held);
    const __m256 part = _mm256_mul_ps(_mm256_sub_ps(f, _mm256_cvtepi32_ps(fl)), _mm256_set1_ps(256.f));
    frac =
        _mm256_cvttps_epi32(_mm256_min_ps(_mm256_set1_ps(255.f), _mm256_max_ps(_mm256_setzero_ps(), part)));
    i0 = Address<kWrap>(fl, mask);
    i1 = Address<kWrap>(_mm256_add_epi32(fl, _mm256_set1_epi32(1)), mask);
}

// The live lanes whose raw texel lies outside the key's inclusive range.
LANES __m256i Unkeyed(__m256i raw, __m256i keyLow, __m256i keyHigh, __m256i live) {
    const __m256i keyed =
        _mm256_andnot_si256(_mm256_cmpgt_epi32(keyLow, raw),
                            _mm256_cmpgt_epi32(_mm256_add_epi32(keyHigh, _mm256_set1_epi32(1)), raw));
    return _mm256_andnot_si256(keyed, live);
}

// Lanes of 0..65535 to eight 16-bit values, and masks (0 or -1) to eight 16-bit masks.
LANES __m128i Narrow(__m256i v) {
    return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
LANES __m128i NarrowMask(__m256i m) {
    return _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
}

// Stand in for a missing palette or nearest-colour table: black, and index 0.
alignas(4) constexpr uint32_t kNoPalette[256] = {};
alignas(4) constexpr uint8_t kNoNearest[32768] = {};

// min() and max() above take their operands in the order that gives std::min/std::max's answer
// (the second operand when unordered), so even a NaN lane ends as the scalar form's.
template <bool kPerspective, bool kWrap, bool kKey, int kTexel, bool kPalTarget, bool kBlend, bool kLinear>
__attribute__((target("avx2"))) void Span(const LaneSpan& span, const LaneRow* rows, int rowCount,
                                          const float* da, const float* dt, float alphaStep) {
    static_assert(!kBlend || !kPalTarget, "blending reads 5:6:5 targets only");
    const LaneTexture& tex = span.texture;
    const uint8_t* nearest = span.pNearest;
    constexpr bool kPalTexel = kTexel == LANE_PAL8;
    constexpr int bytes = kPalTarget ? 1 : 2, texelBytes = kPalTexel ? 1 : 2, texelShift = texelBytes - 1;
    const __m256 step = _mm256_setr_ps(da[0], da[1], da[2], da[3], dt[0], dt[1], kPerspective ? dt[2] : 0.f,
                                       kBlend ? alphaStep : 0.f);
    // The texel's alpha matters only where the source alpha takes it.
    const int source = span.nSource;
    const bool texelAlpha = kBlend && source != LANE_ALPHA_VERTEX;
    const __m256i maskU = _mm256_set1_epi32(tex.nMaskU), maskV = _mm256_set1_epi32(tex.nMaskV);
    const __m256i pitch = _mm256_set1_epi32(tex.nPitch);
    const __m256 sizeU = _mm256_set1_ps(tex.fSizeU), sizeV = _mm256_set1_ps(tex.fSizeV);
    // Raw texels are 0..65535, so bounds past that range act as 65536.
    const __m256i keyLow = _mm256_set1_epi32(int(tex.nKeyLow < 65536u ? tex.nKeyLow : 65536u));
    const __m256i keyHigh = _mm256_set1_epi32(int(tex.nKeyHigh < 65536u ? tex.nKeyHigh : 65536u));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // The last texel a word can start at and still hold whole texels of its row.
    const __m256i lastFirst = _mm256_set1_epi32(tex.nMaskU - (4 / texelBytes - 1));
    const __m256i texelMask = _mm256_set1_epi32(kPalTexel ? 0xFF : 0xFFFF);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(1);
    const uint8_t* texels = tex.pTexels;
    const uint32_t* palette = tex.pPalette ? tex.pPalette : kNoPalette;
    for (int row = 0; row < rowCount; row++) {
        const LaneRow& line = rows[row];
        const int count = line.nCount;
        uint8_t* p = line.pPixels;
        uint16_t* const zp = line.pZ;
        // Without a depth buffer every pixel passes and no depth is kept.
        const bool depth = zp != nullptr;
        // One pixel's attributes in one register, stepped by one vector add a pixel: lane by lane the
        // same float additions as the one-pixel span, in the same order.
        const float* a = line.afDepthColour;
        const float* t = line.afTexel;
        __m256 at = _mm256_setr_ps(a[0], a[1], a[2], a[3], t[0], t[1], kPerspective ? t[2] : 0.f,
                                   kBlend ? line.fAlpha : 0.f);
        for (int i = 0; i < count; i += 8, p += 8 * bytes) {
            const int n = count - i < 8 ? count - i : 8;
            uint16_t* const zs = depth ? zp + i : nullptr;
            __m256 r[8];
            for (int k = 0; k < 8; k++) {
                r[k] = at;
                at = _mm256_add_ps(at, step);
            }
            // Transposed: one attribute of eight pixels per register.
            const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
            const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
            const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
            const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
            const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
            const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
            const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
            const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
            const __m256 Z = _mm256_permute2f128_ps(s0, s4, 0x20), R = _mm256_permute2f128_ps(s1, s5, 0x20);
            const __m256 G = _mm256_permute2f128_ps(s2, s6, 0x20), B = _mm256_permute2f128_ps(s3, s7, 0x20);
            const __m256 U = _mm256_permute2f128_ps(s0, s4, 0x31), V = _mm256_permute2f128_ps(s1, s5, 0x31);
            const __m256 W = _mm256_permute2f128_ps(s2, s6, 0x31), A = _mm256_permute2f128_ps(s3, s7, 0x31);

            // The last block of a span works on copies, so that nothing past it is read or written.
            uint8_t tailPixels[16];
            uint16_t tailZ[8];
            uint8_t* pp = p;
            uint16_t* zz = zs;
            if (n < 8) {
                std::memset(tailPixels, 0, sizeof tailPixels);
                std::memcpy(tailPixels, p, size_t(n) * bytes);
                pp = tailPixels;
                if (depth) {
                    std::memset(tailZ, 0, sizeof tailZ);
                    std::memcpy(tailZ, zs, size_t(n) * 2);
                    zz = tailZ;
                }
            }
            __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane);
            __m128i storedZ = _mm_setzero_si128();
            __m256i z = _mm256_setzero_si256();
            if (depth) {
                storedZ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zz));
                z = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_add_ps(
                                         _mm256_mul_ps(Z, _mm256_set1_ps(65535.f)), _mm256_set1_ps(0.5f))),
                                     _mm256_set1_epi32(0xFFFF));
                live = _mm256_andnot_si256(_mm256_cmpgt_epi32(z, _mm256_cvtepu16_epi32(storedZ)), live);
                if (_mm256_testz_si256(live, live)) continue;
            }

            __m256 u = U, v = V;
            if constexpr (kPerspective) {
                const __m256 inv =
                    _mm256_div_ps(_mm256_set1_ps(1.f), _mm256_max_ps(_mm256_set1_ps(1e-30f), W));
                u = _mm256_mul_ps(u, inv), v = _mm256_mul_ps(v, inv);
            }
            u = _mm256_mul_ps(u, sizeU), v = _mm256_mul_ps(v, sizeV);
            Rgb q;
            if constexpr (!kLinear) {
                // The nearest texel, widened as the one-pixel form widens it.
                const __m256i nx = Address<kWrap>(FloorLanes(u), maskU),
                              ny = Address<kWrap>(FloorLanes(v), maskV);
                const __m256i raw =
                    Fetch<texelBytes>(texels, _mm256_add_epi32(_mm256_mullo_epi32(ny, pitch),
                                                               _mm256_slli_epi32(nx, texelShift)));
                if constexpr (kKey) {
                    live = Unkeyed(raw, keyLow, keyHigh, live);
                    if (_mm256_testz_si256(live, live)) continue;
                }
                if constexpr (kPalTexel) {
                    q = PaletteChannels(palette, raw);
                } else {
                    q = {WidenRed<kTexel>(raw), WidenGreen<kTexel>(raw), WidenBlue<kTexel>(raw),
                         _mm256_set1_epi32(255)};
                    if constexpr (kTexel == LANE_ARGB4444 || kTexel == LANE_RGB555)
                        if (texelAlpha && (kTexel == LANE_ARGB4444 || tex.bAlphaBit))
                            q.a = WidenAlpha<kTexel>(raw);
                }
            } else {
                __m256i x0, x1, fx, y0, y1, fy;
                Pair<kWrap>(u, maskU, x0, x1, fx);
                Pair<kWrap>(v, maskV, y0, y1, fy);
                const __m256i row0 = _mm256_mullo_epi32(y0, pitch), row1 = _mm256_mullo_epi32(y1, pitch);
                // Both texels of a row from one word read at the first texel it can hold.
                const __m256i first = _mm256_min_epi32(x0, lastFirst);
                const __m256i col = _mm256_slli_epi32(first, texelShift);
                const __m256i word0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels),
                                                             _mm256_add_epi32(row0, col), 1);
                const __m256i word1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels),
                                                             _mm256_add_epi32(row1, col), 1);
                // Each row as a pair, its texel at x0 in the low half and at x1 in the high half. Usually a
                // 16-bit texel word holds just that.
                __m256i pair0 = word0, pair1 = word1;
                const __m256i usual = _mm256_and_si256(_mm256_cmpeq_epi32(x0, first),
                                                       _mm256_cmpeq_epi32(x1, _mm256_add_epi32(first, one)));
                if (kPalTexel || !_mm256_testc_si256(usual, live)) {
                    const __m256i shift0 = _mm256_slli_epi32(_mm256_sub_epi32(x0, first), texelShift + 3);
                    const __m256i shift1 = _mm256_slli_epi32(_mm256_sub_epi32(x1, first), texelShift + 3);
                    const __m256i t00 = _mm256_and_si256(_mm256_srlv_epi32(word0, shift0), texelMask);
                    __m256i t10 = _mm256_and_si256(_mm256_srlv_epi32(word0, shift1), texelMask);
                    const __m256i t01 = _mm256_and_si256(_mm256_srlv_epi32(word1, shift0), texelMask);
                    __m256i t11 = _mm256_and_si256(_mm256_srlv_epi32(word1, shift1), texelMask);
                    if constexpr (kWrap) {
                        // Across the seam the second texel is the row's first, outside the word.
                        const __m256i seam = _mm256_cmpgt_epi32(first, x1);
                        if (!_mm256_testz_si256(seam, live)) {
                            const __m256i col1 = _mm256_slli_epi32(x1, texelShift);
                            t10 = _mm256_blendv_epi8(
                                t10, Fetch<texelBytes>(texels, _mm256_add_epi32(row0, col1)), seam);
                            t11 = _mm256_blendv_epi8(
                                t11, Fetch<texelBytes>(texels, _mm256_add_epi32(row1, col1)), seam);
                        }
                    }
                    pair0 = _mm256_or_si256(t00, _mm256_slli_epi32(t10, 16));
                    pair1 = _mm256_or_si256(t01, _mm256_slli_epi32(t11, 16));
                }
                if constexpr (kKey) {
                    // The nearest texel is one of the four wherever its indexes are; elsewhere it is read.
                    const __m256i nx = Address<kWrap>(FloorLanes(u), maskU),
                                  ny = Address<kWrap>(FloorLanes(v), maskV);
                    const __m256i left = _mm256_cmpeq_epi32(nx, x0), top = _mm256_cmpeq_epi32(ny, y0);
                    const __m256i row = _mm256_blendv_epi8(pair1, pair0, top);
                    __m256i raw =
                        _mm256_blendv_epi8(_mm256_srli_epi32(row, 16), _mm256_and_si256(row, low16), left);
                    const __m256i found = _mm256_and_si256(_mm256_or_si256(left, _mm256_cmpeq_epi32(nx, x1)),
                                                           _mm256_or_si256(top, _mm256_cmpeq_epi32(ny, y1)));
                    if (!_mm256_testc_si256(found, live))
                        raw = _mm256_blendv_epi8(
                            Fetch<texelBytes>(texels, _mm256_add_epi32(_mm256_mullo_epi32(ny, pitch),
                                                                       _mm256_slli_epi32(nx, texelShift))),
                            raw, found);
                    live = Unkeyed(raw, keyLow, keyHigh, live);
                    if (_mm256_testz_si256(live, live)) continue;
                }
                if constexpr (kPalTexel) {
                    const Rgb c00 = PaletteChannels(palette, _mm256_and_si256(pair0, low16));
                    const Rgb c10 = PaletteChannels(palette, _mm256_srli_epi32(pair0, 16));
                    const Rgb c01 = PaletteChannels(palette, _mm256_and_si256(pair1, low16));
                    const Rgb c11 = PaletteChannels(palette, _mm256_srli_epi32(pair1, 16));
                    q = {Lerp(c00.r, c10.r, c01.r, c11.r, fx, fy), Lerp(c00.g, c10.g, c01.g, c11.g, fx, fy),
                         Lerp(c00.b, c10.b, c01.b, c11.b, fx, fy), _mm256_set1_epi32(255)};
                    if (texelAlpha) q.a = Lerp(c00.a, c10.a, c01.a, c11.a, fx, fy);
                } else if constexpr (kBlend && (kTexel == LANE_ARGB4444 || kTexel == LANE_RGB555)) {
                    if (texelAlpha && (kTexel == LANE_ARGB4444 || tex.bAlphaBit))
                        q = LerpPairs16<kTexel, true>(pair0, pair1, fx, fy);
                    else
                        q = LerpPairs16<kTexel>(pair0, pair1, fx, fy);
                } else {
                    q = LerpPairs16<kTexel>(pair0, pair1, fx, fy);
                }
            }
            // The one-pixel span scales colour by 1 before rounding, which leaves it as it is.
            const __m256 half = _mm256_set1_ps(0.5f);
            __m256i red = Mul255(q.r, _mm256_cvttps_epi32(_mm256_add_ps(R, half)));
            __m256i green = Mul255(q.g, _mm256_cvttps_epi32(_mm256_add_ps(G, half)));
            __m256i blue = Mul255(q.b, _mm256_cvttps_epi32(_mm256_add_ps(B, half)));
            const __m128i keep = NarrowMask(live);
            if constexpr (kBlend) {
                const __m256i vertexAlpha = _mm256_cvttps_epi32(_mm256_add_ps(A, half));
                const __m256i sa = source == LANE_ALPHA_VERTEX  ? vertexAlpha
                                   : source == LANE_ALPHA_TEXEL ? q.a
                                                                : Mul255(q.a, vertexAlpha);
                const __m256i inverse = _mm256_sub_epi32(_mm256_set1_epi32(255), sa);
                const __m256i d =
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pp)));
                const __m256i dr = _mm256_srli_epi32(d, 11),
                              dg = _mm256_and_si256(_mm256_srli_epi32(d, 5), _mm256_set1_epi32(63)),
                              db = _mm256_and_si256(d, _mm256_set1_epi32(31));
                const __m256i wr = _mm256_or_si256(_mm256_slli_epi32(dr, 3), _mm256_srli_epi32(dr, 2));
                const __m256i wg = _mm256_or_si256(_mm256_slli_epi32(dg, 2), _mm256_srli_epi32(dg, 4));
                const __m256i wb = _mm256_or_si256(_mm256_slli_epi32(db, 3), _mm256_srli_epi32(db, 2));
                red = BlendChannel(red, wr, sa, inverse);
                green = BlendChannel(green, wg, sa, inverse);
                blue = BlendChannel(blue, wb, sa, inverse);
            }
            if constexpr (kPalTarget) {
                // The nearest-colour cell of each colour, indexed as the one-pixel form indexes it.
                const __m256i cell =
                    _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(red, 3), 10),
                                                    _mm256_slli_epi32(_mm256_srli_epi32(green, 3), 5)),
                                    _mm256_srli_epi32(blue, 3));
                const __m128i index =
                    _mm_packus_epi16(Narrow(FetchLive(nearest, cell, live)), _mm_setzero_si128());
                const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pp));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(pp),
                                 _mm_blendv_epi8(old, index, _mm_packs_epi16(keep, _mm_setzero_si128())));
            } else {
                const __m256i packed =
                    _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(red, 3), 11),
                                                    _mm256_slli_epi32(_mm256_srli_epi32(green, 2), 5)),
                                    _mm256_srli_epi32(blue, 3));
                const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pp));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pp), _mm_blendv_epi8(old, Narrow(packed), keep));
            }
            if (depth)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(zz), _mm_blendv_epi8(storedZ, Narrow(z), keep));
            if (line.pMark) {
                const int written = _mm_movemask_epi8(keep);
                for (int k = 0; k < n; k++)
                    if (written >> (2 * k) & 1) line.pMark[i + k] = 0;
            }
            if (n < 8) {
                std::memcpy(p, tailPixels, size_t(n) * bytes);
                if (depth) std::memcpy(zs, tailZ, size_t(n) * 2);
            }
        }
    }
}

#define WIDE __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"))) inline

// Eight pixels' attributes (one pixel a register) to one attribute a register.
LANES void Transpose(const __m256* r, __m256* out) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    out[0] = _mm256_permute2f128_ps(s0, s4, 0x20), out[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    out[2] = _mm256_permute2f128_ps(s2, s6, 0x20), out[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    out[4] = _mm256_permute2f128_ps(s0, s4, 0x31), out[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    out[6] = _mm256_permute2f128_ps(s2, s6, 0x31), out[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

WIDE __m512i Floor16(__m512 t) {
    const __m512i i = _mm512_cvttps_epi32(t);
    const __mmask16 above = _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(i), t, _CMP_GT_OQ);
    return _mm512_mask_sub_epi32(i, above, i, _mm512_set1_epi32(1));
}
template <bool kWrap> WIDE __m512i Address16(__m512i i, __m512i mask) {
    if constexpr (kWrap)
        return _mm512_and_si512(i, mask);
    else
        return _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), mask);
}
WIDE __m512i Mul16x(__m512i a, __m512i b) {
    const __m512i x = _mm512_add_epi32(_mm512_mullo_epi32(a, b), _mm512_set1_epi32(128));
    return _mm512_srli_epi32(_mm512_add_epi32(x, _mm512_srli_epi32(x, 8)), 8);
}
WIDE __m512i Blend16x(__m512i s, __m512i d, __m512i a, __m512i ia) {
    const __m512i x = _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(s, a), _mm512_mullo_epi32(d, ia)),
                                       _mm512_set1_epi32(127));
    return _mm512_srli_epi32(_mm512_mullo_epi32(x, _mm512_set1_epi32(0x8081)), 23);
}
WIDE __m512i Bits16(__m512i t, int mask) {
    return _mm512_and_si512(t, _mm512_set1_epi16(short(mask)));
}

// Each 16-bit half of t's lanes widened as the one-pixel form widens the texel kind, the alpha
// only with alpha (else 255).
struct WideRgb {
    __m512i r, g, b, a;
};
template <int kTexel> WIDE WideRgb WideChannels(__m512i t, bool alpha) {
    WideRgb q{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_set1_epi32(255)};
    if constexpr (kTexel == LANE_RGB565) {
        q.r = _mm512_or_si512(Bits16(_mm512_srli_epi16(t, 8), 0xF8), _mm512_srli_epi16(t, 13));
        q.g = _mm512_or_si512(Bits16(_mm512_srli_epi16(t, 3), 0xFC), Bits16(_mm512_srli_epi16(t, 9), 3));
        q.b = _mm512_or_si512(Bits16(_mm512_slli_epi16(t, 3), 0xF8), Bits16(_mm512_srli_epi16(t, 2), 7));
    } else if constexpr (kTexel == LANE_RGB555) {
        q.r = _mm512_or_si512(Bits16(_mm512_srli_epi16(t, 7), 0xF8), Bits16(_mm512_srli_epi16(t, 12), 7));
        q.g = _mm512_or_si512(Bits16(_mm512_srli_epi16(t, 2), 0xF8), Bits16(_mm512_srli_epi16(t, 7), 7));
        q.b = _mm512_or_si512(Bits16(_mm512_slli_epi16(t, 3), 0xF8), Bits16(_mm512_srli_epi16(t, 2), 7));
        if (alpha) q.a = Bits16(_mm512_srai_epi16(t, 15), 0xFF);
    } else {
        q.r = _mm512_or_si512(Bits16(_mm512_srli_epi16(t, 4), 0xF0), Bits16(_mm512_srli_epi16(t, 8), 0xF));
        q.g = _mm512_or_si512(Bits16(t, 0xF0), Bits16(_mm512_srli_epi16(t, 4), 0xF));
        q.b = _mm512_or_si512(Bits16(_mm512_slli_epi16(t, 4), 0xF0), Bits16(t, 0xF));
        if (alpha) q.a = _mm512_or_si512(Bits16(_mm512_srli_epi16(t, 8), 0xF0), _mm512_srli_epi16(t, 12));
    }
    return q;
}

// The bilinear counterparts of Pair and LerpPairs.
template <bool kWrap> WIDE void Pair16(__m512 scaled, __m512i mask, __m512i& i0, __m512i& i1, __m512i& frac) {
    const __m512 f = _mm512_sub_ps(scaled, _mm512_set1_ps(0.5f));
    const __m512 held = _mm512_min_ps(_mm512_set1_ps(1e9f), _mm512_max_ps(_mm512_set1_ps(-1e9f), f));
    const __m512i fl = Floor16(held);
    const __m512 part = _mm512_mul_ps(_mm512_sub_ps(f, _mm512_cvtepi32_ps(fl)), _mm512_set1_ps(256.f));
    frac =
        _mm512_cvttps_epi32(_mm512_min_ps(_mm512_set1_ps(255.f), _mm512_max_ps(_mm512_setzero_ps(), part)));
    i0 = Address16<kWrap>(fl, mask);
    i1 = Address16<kWrap>(_mm512_add_epi32(fl, _mm512_set1_epi32(1)), mask);
}
WIDE __m512i LerpPairs512(__m512i row0, __m512i row1, __m512i weights, __m512i fy) {
    const __m512i top = _mm512_madd_epi16(row0, weights), bottom = _mm512_madd_epi16(row1, weights);
    const __m512i gy = _mm512_sub_epi32(_mm512_set1_epi32(256), fy);
    const __m512i sum =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(top, gy), _mm512_mullo_epi32(bottom, fy)),
                         _mm512_set1_epi32(32768));
    return _mm512_srli_epi32(sum, 16);
}
// The 16-bit texel at each byte offset, from the aligned word holding it.
WIDE __m512i Fetch16(const uint8_t* table, __m512i offset) {
    const __m512i word = _mm512_i32gather_epi32(_mm512_andnot_si512(_mm512_set1_epi32(3), offset), table, 1);
    return _mm512_and_si512(
        _mm512_srlv_epi32(word, _mm512_slli_epi32(_mm512_and_si512(offset, _mm512_set1_epi32(2)), 3)),
        _mm512_set1_epi32(0xFFFF));
}

// Nearest unkeyed 16-bit texels over a 5:6:5 target sixteen pixels at a time, with AVX-512: Span's
// operations lane by lane, the tail by masked loads and stores instead of copies.
template <bool kPerspective, bool kWrap, int kTexel, bool kBlend, bool kLinear>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"))) void
WideSpan(const LaneSpan& span, const LaneRow* rows, int rowCount, const float* da, const float* dt,
         float alphaStep) {
    const LaneTexture& tex = span.texture;
    const __m256 step = _mm256_setr_ps(da[0], da[1], da[2], da[3], dt[0], dt[1], kPerspective ? dt[2] : 0.f,
                                       kBlend ? alphaStep : 0.f);
    const int source = span.nSource;
    const bool texelAlpha = kBlend && source != LANE_ALPHA_VERTEX;
    const bool withAlpha =
        texelAlpha && (kTexel == LANE_ARGB4444 || (kTexel == LANE_RGB555 && tex.bAlphaBit));
    const __m512i lastFirst = _mm512_set1_epi32(tex.nMaskU - 1);
    const __m512i low16 = _mm512_set1_epi32(0xFFFF), one = _mm512_set1_epi32(1);
    const __m512i maskU = _mm512_set1_epi32(tex.nMaskU), maskV = _mm512_set1_epi32(tex.nMaskV);
    const __m512i pitch = _mm512_set1_epi32(tex.nPitch);
    const __m512 sizeU = _mm512_set1_ps(tex.fSizeU), sizeV = _mm512_set1_ps(tex.fSizeV);
    const uint8_t* texels = tex.pTexels;
    for (int row = 0; row < rowCount; row++) {
        const LaneRow& line = rows[row];
        const int count = line.nCount;
        uint8_t* p = line.pPixels;
        uint16_t* const zp = line.pZ;
        const bool depth = zp != nullptr;
        const float* a = line.afDepthColour;
        const float* t = line.afTexel;
        __m256 at = _mm256_setr_ps(a[0], a[1], a[2], a[3], t[0], t[1], kPerspective ? t[2] : 0.f,
                                   kBlend ? line.fAlpha : 0.f);
        for (int i = 0; i < count; i += 16, p += 32) {
            const int n = count - i < 16 ? count - i : 16;
            const __mmask16 inside = __mmask16((1u << n) - 1);
            __m256 r[16], lo[8], hi[8];
            for (int k = 0; k < 16; k++) {
                r[k] = at;
                at = _mm256_add_ps(at, step);
            }
            Transpose(r, lo);
            Transpose(r + 8, hi);
            __m512 x[8];
            for (int k = 0; k < 8; k++) x[k] = _mm512_insertf32x8(_mm512_zextps256_ps512(lo[k]), hi[k], 1);
            const __m512 Z = x[0], R = x[1], G = x[2], B = x[3], U = x[4], V = x[5], W = x[6], A = x[7];
            uint16_t* const zz = depth ? zp + i : nullptr;
            __mmask16 live = inside;
            __m256i storedZ = _mm256_setzero_si256();
            __m512i z = _mm512_setzero_si512();
            if (depth) {
                storedZ = _mm256_maskz_loadu_epi16(inside, zz);
                z = _mm512_and_si512(_mm512_cvttps_epi32(_mm512_add_ps(
                                         _mm512_mul_ps(Z, _mm512_set1_ps(65535.f)), _mm512_set1_ps(0.5f))),
                                     _mm512_set1_epi32(0xFFFF));
                live &= ~_mm512_cmpgt_epi32_mask(z, _mm512_cvtepu16_epi32(storedZ));
                if (!live) continue;
            }
            __m512 u = U, v = V;
            if constexpr (kPerspective) {
                const __m512 inv =
                    _mm512_div_ps(_mm512_set1_ps(1.f), _mm512_max_ps(_mm512_set1_ps(1e-30f), W));
                u = _mm512_mul_ps(u, inv), v = _mm512_mul_ps(v, inv);
            }
            u = _mm512_mul_ps(u, sizeU), v = _mm512_mul_ps(v, sizeV);
            WideRgb q;
            if constexpr (!kLinear) {
                const __m512i nx = Address16<kWrap>(Floor16(u), maskU),
                              ny = Address16<kWrap>(Floor16(v), maskV);
                q = WideChannels<kTexel>(Fetch16(texels, _mm512_add_epi32(_mm512_mullo_epi32(ny, pitch),
                                                                          _mm512_slli_epi32(nx, 1))),
                                         withAlpha);
            } else {
                __m512i x0, x1, fx, y0, y1, fy;
                Pair16<kWrap>(u, maskU, x0, x1, fx);
                Pair16<kWrap>(v, maskV, y0, y1, fy);
                const __m512i row0 = _mm512_mullo_epi32(y0, pitch), row1 = _mm512_mullo_epi32(y1, pitch);
                // Both texels of a row from one word read at the first texel it can hold.
                const __m512i first = _mm512_min_epi32(x0, lastFirst);
                const __m512i col = _mm512_slli_epi32(first, 1);
                __m512i pair0 = _mm512_i32gather_epi32(_mm512_add_epi32(row0, col), texels, 1);
                __m512i pair1 = _mm512_i32gather_epi32(_mm512_add_epi32(row1, col), texels, 1);
                const __mmask16 usual = _mm512_cmpeq_epi32_mask(x0, first) &
                                        _mm512_cmpeq_epi32_mask(x1, _mm512_add_epi32(first, one));
                if ((live & ~usual) != 0) {
                    const __m512i shift0 = _mm512_slli_epi32(_mm512_sub_epi32(x0, first), 4);
                    const __m512i shift1 = _mm512_slli_epi32(_mm512_sub_epi32(x1, first), 4);
                    const __m512i t00 = _mm512_and_si512(_mm512_srlv_epi32(pair0, shift0), low16);
                    __m512i t10 = _mm512_and_si512(_mm512_srlv_epi32(pair0, shift1), low16);
                    const __m512i t01 = _mm512_and_si512(_mm512_srlv_epi32(pair1, shift0), low16);
                    __m512i t11 = _mm512_and_si512(_mm512_srlv_epi32(pair1, shift1), low16);
                    if constexpr (kWrap) {
                        const __mmask16 seam = _mm512_cmpgt_epi32_mask(first, x1);
                        if (seam & live) {
                            const __m512i col1 = _mm512_slli_epi32(x1, 1);
                            t10 = _mm512_mask_blend_epi32(seam, t10,
                                                          Fetch16(texels, _mm512_add_epi32(row0, col1)));
                            t11 = _mm512_mask_blend_epi32(seam, t11,
                                                          Fetch16(texels, _mm512_add_epi32(row1, col1)));
                        }
                    }
                    pair0 = _mm512_or_si512(t00, _mm512_slli_epi32(t10, 16));
                    pair1 = _mm512_or_si512(t01, _mm512_slli_epi32(t11, 16));
                }
                const __m512i weights =
                    _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(256), fx), _mm512_slli_epi32(fx, 16));
                const WideRgb c0 = WideChannels<kTexel>(pair0, withAlpha),
                              c1 = WideChannels<kTexel>(pair1, withAlpha);
                q = {LerpPairs512(c0.r, c1.r, weights, fy), LerpPairs512(c0.g, c1.g, weights, fy),
                     LerpPairs512(c0.b, c1.b, weights, fy),
                     withAlpha ? LerpPairs512(c0.a, c1.a, weights, fy) : _mm512_set1_epi32(255)};
            }
            const __m512i qr = q.r, qg = q.g, qb = q.b, qa = q.a;
            const __m512 half = _mm512_set1_ps(0.5f);
            __m512i red = Mul16x(qr, _mm512_cvttps_epi32(_mm512_add_ps(R, half)));
            __m512i green = Mul16x(qg, _mm512_cvttps_epi32(_mm512_add_ps(G, half)));
            __m512i blue = Mul16x(qb, _mm512_cvttps_epi32(_mm512_add_ps(B, half)));
            uint16_t* const pp = reinterpret_cast<uint16_t*>(p);
            const __m256i old = _mm256_maskz_loadu_epi16(inside, pp);
            if constexpr (kBlend) {
                const __m512i vertexAlpha = _mm512_cvttps_epi32(_mm512_add_ps(A, half));
                const __m512i sa = source == LANE_ALPHA_VERTEX  ? vertexAlpha
                                   : source == LANE_ALPHA_TEXEL ? qa
                                                                : Mul16x(qa, vertexAlpha);
                const __m512i inverse = _mm512_sub_epi32(_mm512_set1_epi32(255), sa);
                const __m512i d = _mm512_cvtepu16_epi32(old);
                const __m512i dr = _mm512_srli_epi32(d, 11),
                              dg = _mm512_and_si512(_mm512_srli_epi32(d, 5), _mm512_set1_epi32(63)),
                              db = _mm512_and_si512(d, _mm512_set1_epi32(31));
                red = Blend16x(red, _mm512_or_si512(_mm512_slli_epi32(dr, 3), _mm512_srli_epi32(dr, 2)), sa,
                               inverse);
                green = Blend16x(green, _mm512_or_si512(_mm512_slli_epi32(dg, 2), _mm512_srli_epi32(dg, 4)),
                                 sa, inverse);
                blue = Blend16x(blue, _mm512_or_si512(_mm512_slli_epi32(db, 3), _mm512_srli_epi32(db, 2)), sa,
                                inverse);
            }
            const __m512i packed =
                _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(_mm512_srli_epi32(red, 3), 11),
                                                _mm512_slli_epi32(_mm512_srli_epi32(green, 2), 5)),
                                _mm512_srli_epi32(blue, 3));
            _mm512_mask_cvtepi32_storeu_epi16(pp, live, packed);
            if (depth) _mm512_mask_cvtepi32_storeu_epi16(zz, live, z);
            if (line.pMark)
                for (int k = 0; k < n; k++)
                    if (live >> k & 1) line.pMark[i + k] = 0;
        }
    }
}

std::atomic<int> gWideAllowed{1};

int WideSpansAvailable() {
    static const int available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
                   ? 1
                   : 0;
    }();
    return available && gWideAllowed.load(std::memory_order_relaxed);
}

} // namespace

int LaneSpansAvailable() {
    static const int available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? 1 : 0;
    }();
    return available;
}

void SetWideLaneSpans(int allowed) {
    gWideAllowed.store(allowed ? 1 : 0, std::memory_order_relaxed);
}

int ChooseLaneSpan(const LaneTexture& texture, const LaneTarget& target, int perspective,
                   const LaneBlend* blend, int linear, LaneSpan& span) {
    if (!LaneSpansAvailable()) return 0;
    span.texture = texture;
    span.pNearest = target.pNearest ? target.pNearest : kNoNearest;
    span.nSource = blend ? blend->nSource : LANE_ALPHA_VERTEX;
    auto choose = [&](auto... tags) { span.pDraw = Span<decltype(tags)::value...>; };
    using Yes = std::true_type;
    using No = std::false_type;
    auto targets = [&](auto... tags) {
        if (!blend && linear)
            target.bPalettised ? choose(tags..., Yes{}, No{}, Yes{}) : choose(tags..., No{}, No{}, Yes{});
        else if (!blend)
            target.bPalettised ? choose(tags..., Yes{}, No{}, No{}) : choose(tags..., No{}, No{}, No{});
        else
            blend->bLinear ? choose(tags..., No{}, Yes{}, Yes{}) : choose(tags..., No{}, Yes{}, No{});
    };
    auto texels = [&](auto... tags) {
        switch (texture.nKind) {
        case LANE_PAL8:
            return targets(tags..., std::integral_constant<int, LANE_PAL8>{});
        case LANE_RGB555:
            return targets(tags..., std::integral_constant<int, LANE_RGB555>{});
        case LANE_ARGB4444:
            return targets(tags..., std::integral_constant<int, LANE_ARGB4444>{});
        default:
            return targets(tags..., std::integral_constant<int, LANE_RGB565>{});
        }
    };
    auto keyed = [&](auto... tags) { texture.bKey ? texels(tags..., Yes{}) : texels(tags..., No{}); };
    auto wrapped = [&](auto... tags) { texture.bWrap ? keyed(tags..., Yes{}) : keyed(tags..., No{}); };
    perspective ? wrapped(Yes{}) : wrapped(No{});
    if (WideSpansAvailable() && !target.bPalettised && !texture.bKey && texture.nKind != LANE_PAL8) {
        const bool filtered = blend ? blend->bLinear : linear;
        auto wide = [&](auto... tags) {
            auto k = [&](auto... t2) {
                if (blend)
                    span.pDraw = filtered ? WideSpan<decltype(t2)::value..., true, true>
                                          : WideSpan<decltype(t2)::value..., true, false>;
                else
                    span.pDraw = filtered ? WideSpan<decltype(t2)::value..., false, true>
                                          : WideSpan<decltype(t2)::value..., false, false>;
            };
            switch (texture.nKind) {
            case LANE_RGB555:
                return k(tags..., std::integral_constant<int, LANE_RGB555>{});
            case LANE_ARGB4444:
                return k(tags..., std::integral_constant<int, LANE_ARGB4444>{});
            default:
                return k(tags..., std::integral_constant<int, LANE_RGB565>{});
            }
        };
        auto wwrap = [&](auto... tags) { texture.bWrap ? wide(tags..., Yes{}) : wide(tags..., No{}); };
        perspective ? wwrap(Yes{}) : wwrap(No{});
    }
    return 1;
}
