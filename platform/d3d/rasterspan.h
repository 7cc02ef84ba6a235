// The lane span written once over its lane width: a record of lane operations (eight lanes on AVX2,
// sixteen on AVX-512) carries the width, and each step below does the one-pixel span's IEEE and integer
// operations lane by lane in its order. Included only by the file of each width, which the build
// compiles for that width's instructions alone; nothing of it runs before ChooseLaneSpan has seen the
// processor has them.
#pragma once
#include <cstdint>
#include <cstring>

// GCC 12 takes the AVX-512 intrinsics' deliberately undefined operands for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "platform/d3d/rasterlanes.h"

// What a span is chosen by; one instantiation of the span for each.
struct LaneSpanKind {
    int bPerspective, bWrap, bKey;
    int nTexel; // LaneTexelKind
    int bPalTarget, bBlend, bLinear;
};

// The span of a kind on each width. The sixteen lanes take unkeyed 16-bit texels into 5:6:5 only.
LaneDraw EightLaneSpan(const LaneSpanKind& kind);
LaneDraw SixteenLaneSpan(const LaneSpanKind& kind);

namespace {

#define LANE_STEP inline __attribute__((always_inline))

// Eight pixels' attributes (one pixel a register) to one attribute a register.
LANE_STEP void Transpose(const __m256* r, __m256* out) {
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

template <class L> LANE_STEP typename L::I Clamp0(typename L::I i, typename L::I hi) {
    return L::Min(L::Max(i, L::Zero()), hi);
}

template <class L, bool kWrap> LANE_STEP typename L::I Address(typename L::I i, typename L::I mask) {
    if constexpr (kWrap)
        return L::And(i, mask);
    else
        return Clamp0<L>(i, mask);
}

// The 16-bit (or 8-bit) value at each byte offset, read as the aligned word holding it: tables
// start on a word and are whole words long, so the word never leaves the table.
template <class L, int kBytes> LANE_STEP typename L::I Fetch(const uint8_t* table, typename L::I offset) {
    const typename L::I word = L::Words(table, L::AndNot(L::Set1(3), offset));
    const typename L::I shift = L::Sll(L::And(offset, L::Set1(4 - kBytes)), 3);
    return L::And(L::Srlv(word, shift), L::Set1(kBytes == 2 ? 0xFFFF : 0xFF));
}

// Fetch<1> for the lanes that draw: the others may hold any colour, so they read nothing.
template <class L>
LANE_STEP typename L::I FetchLive(const uint8_t* table, typename L::I offset, typename L::M live) {
    const typename L::I word = L::WordsLive(table, L::AndNot(L::Set1(3), offset), live);
    const typename L::I shift = L::Sll(L::And(offset, L::Set1(3)), 3);
    return L::And(L::Srlv(word, shift), L::Set1(0xFF));
}

template <class L> struct Rgb { typename L::I r, g, b, a; };

// A palettised texel's channels, from its palette entry.
template <class L> LANE_STEP Rgb<L> PaletteChannels(const uint32_t* palette, typename L::I t) {
    const typename L::I argb = L::Entries(palette, t);
    const typename L::I byte = L::Set1(0xFF);
    return {L::And(L::Srl(argb, 16), byte), L::And(L::Srl(argb, 8), byte), L::And(argb, byte),
            L::Srl(argb, 24)};
}

// The four-texel blend of one channel with 8-bit fractions, rounded as the one-pixel form rounds.
template <class L>
LANE_STEP typename L::I Lerp(typename L::I c00, typename L::I c10, typename L::I c01, typename L::I c11,
                             typename L::I fx, typename L::I fy) {
    const typename L::I k256 = L::Set1(256);
    const typename L::I gx = L::Sub(k256, fx), gy = L::Sub(k256, fy);
    const typename L::I top = L::Add(L::MulLo(c00, gx), L::MulLo(c10, fx));
    const typename L::I bottom = L::Add(L::MulLo(c01, gx), L::MulLo(c11, fx));
    const typename L::I sum = L::Add(L::Add(L::MulLo(top, gy), L::MulLo(bottom, fy)), L::Set1(32768));
    return L::Srl(sum, 16);
}

// Lane by 16-bit lane, (c << 3 | c >> 2) for a 5-bit field c, (c << 2 | c >> 4) for a 6-bit one and
// c x 17 for a 4-bit one: as the one-pixel form widens each texel kind.
template <class L> LANE_STEP typename L::I Bits(typename L::I t, int mask) {
    return L::And(t, L::Set1x16(short(mask)));
}
template <class L, int kKind> LANE_STEP typename L::I WidenRed(typename L::I t) {
    if constexpr (kKind == LANE_RGB565)
        return L::Or(Bits<L>(L::Srl16(t, 8), 0xF8), L::Srl16(t, 13));
    else if constexpr (kKind == LANE_RGB555)
        return L::Or(Bits<L>(L::Srl16(t, 7), 0xF8), Bits<L>(L::Srl16(t, 12), 7));
    else
        return L::Or(Bits<L>(L::Srl16(t, 4), 0xF0), Bits<L>(L::Srl16(t, 8), 0xF));
}
template <class L, int kKind> LANE_STEP typename L::I WidenGreen(typename L::I t) {
    if constexpr (kKind == LANE_RGB565)
        return L::Or(Bits<L>(L::Srl16(t, 3), 0xFC), Bits<L>(L::Srl16(t, 9), 3));
    else if constexpr (kKind == LANE_RGB555)
        return L::Or(Bits<L>(L::Srl16(t, 2), 0xF8), Bits<L>(L::Srl16(t, 7), 7));
    else
        return L::Or(Bits<L>(t, 0xF0), Bits<L>(L::Srl16(t, 4), 0xF));
}
template <class L, int kKind> LANE_STEP typename L::I WidenBlue(typename L::I t) {
    if constexpr (kKind == LANE_ARGB4444)
        return L::Or(Bits<L>(L::Sll16(t, 4), 0xF0), Bits<L>(t, 0xF));
    else
        return L::Or(Bits<L>(L::Sll16(t, 3), 0xF8), Bits<L>(L::Srl16(t, 2), 7));
}

// The alpha of each 16-bit texel widened as the one-pixel form does: the top nibble x 17, or the top
// bit as 0 or 255.
template <class L, int kKind> LANE_STEP typename L::I WidenAlpha(typename L::I t) {
    if constexpr (kKind == LANE_ARGB4444)
        return L::Or(Bits<L>(L::Srl16(t, 8), 0xF0), L::Srl16(t, 12));
    else
        return Bits<L>(L::Sra16(t, 15), 0xFF);
}

// Lerp of one channel of two rows of pairs, each row's blend across x as one multiply-add of its
// two channels by (256 - fx, fx): both fit signed 16 bits, and the sum (at most 255 x 256) 32.
template <class L>
LANE_STEP typename L::I LerpPairs(typename L::I row0, typename L::I row1, typename L::I weights,
                                  typename L::I fy) {
    const typename L::I top = L::Madd16(row0, weights), bottom = L::Madd16(row1, weights);
    const typename L::I gy = L::Sub(L::Set1(256), fy);
    const typename L::I sum = L::Add(L::Add(L::MulLo(top, gy), L::MulLo(bottom, fy)), L::Set1(32768));
    return L::Srl(sum, 16);
}

// Lerp of the channels of 16-bit pairs (the texel at x0 in the low half, at x1 in the high half),
// both texels of a row widened at once.
// With kAlpha the alpha too, for texels that have one.
template <class L, int kKind, bool kAlpha = false>
LANE_STEP Rgb<L> LerpPairs16(typename L::I pair0, typename L::I pair1, typename L::I fx, typename L::I fy) {
    const typename L::I weights = L::Or(L::Sub(L::Set1(256), fx), L::Sll(fx, 16));
    typename L::I a = L::Set1(255);
    if constexpr (kAlpha)
        a = LerpPairs<L>(WidenAlpha<L, kKind>(pair0), WidenAlpha<L, kKind>(pair1), weights, fy);
    return {LerpPairs<L>(WidenRed<L, kKind>(pair0), WidenRed<L, kKind>(pair1), weights, fy),
            LerpPairs<L>(WidenGreen<L, kKind>(pair0), WidenGreen<L, kKind>(pair1), weights, fy),
            LerpPairs<L>(WidenBlue<L, kKind>(pair0), WidenBlue<L, kKind>(pair1), weights, fy), a};
}

// (x + 127) / 255 for a blend's sums, at most 255 x 255, as the one-pixel form divides.
template <class L> LANE_STEP typename L::I Div255(typename L::I x) {
    return L::Srl(L::MulLo(L::Add(x, L::Set1(127)), L::Set1(0x8081)), 23);
}

// s x a + d x (255 - a), divided as the one-pixel form does.
template <class L>
LANE_STEP typename L::I BlendChannel(typename L::I s, typename L::I d, typename L::I a, typename L::I ia) {
    return Div255<L>(L::Add(L::MulLo(s, a), L::MulLo(d, ia)));
}

// a x b / 255 rounded, the scalar form's shift-and-add.
template <class L> LANE_STEP typename L::I Mul255(typename L::I a, typename L::I b) {
    const typename L::I x = L::Add(L::MulLo(a, b), L::Set1(128));
    return L::Srl(L::Add(x, L::Srl(x, 8)), 8);
}

// The integer part and the 8-bit fraction of a bilinear coordinate in texel units, and its two
// neighbouring texel indexes; the coordinate is held to +-1e9 before the floor as in the scalar form.
template <class L, bool kWrap>
LANE_STEP void Pair(typename L::F scaled, typename L::I mask, typename L::I& i0, typename L::I& i1,
                    typename L::I& frac) {
    const typename L::F f = L::SubF(scaled, L::SetF(0.5f));
    const typename L::F held = L::MinF(L::SetF(1e9f), L::MaxF(L::SetF(-1e9f), f));
    const typename L::I fl = L::Floor(held);
    const typename L::F part = L::MulF(L::SubF(f, L::ToF(fl)), L::SetF(256.f));
    frac = L::Trunc(L::MinF(L::SetF(255.f), L::MaxF(L::ZeroF(), part)));
    i0 = Address<L, kWrap>(fl, mask);
    i1 = Address<L, kWrap>(L::Add(fl, L::Set1(1)), mask);
}

// The live lanes whose raw texel lies outside the key's inclusive range.
template <class L>
LANE_STEP typename L::M Unkeyed(typename L::I raw, typename L::I keyLow, typename L::I keyHigh,
                                typename L::M live) {
    const typename L::M keyed =
        L::MaskAndNot(L::Greater(keyLow, raw), L::Greater(L::Add(keyHigh, L::Set1(1)), raw));
    return L::MaskAndNot(keyed, live);
}

// What every block of a span's rows reads of its texture, set once for the span.
template <class L> struct SpanTexels {
    typename L::I maskU, maskV, pitch;
    typename L::F sizeU, sizeV;
    typename L::I keyLow, keyHigh;
    typename L::I lastFirst; // the last texel a word can start at and still hold whole texels of its row
    typename L::I texelMask, low16, one;
    const uint8_t* texels;
    const uint32_t* palette;
    int source;      // LaneAlpha
    bool texelAlpha; // the texel's alpha matters: the source alpha takes it
    bool bAlphaBit;
};

template <class L, int kTexel, bool kBlend> LANE_STEP SpanTexels<L> TexelsOf(const LaneSpan& span) {
    constexpr int texelBytes = kTexel == LANE_PAL8 ? 1 : 2;
    const LaneTexture& tex = span.texture;
    SpanTexels<L> s;
    s.maskU = L::Set1(tex.nMaskU), s.maskV = L::Set1(tex.nMaskV);
    s.pitch = L::Set1(tex.nPitch);
    s.sizeU = L::SetF(tex.fSizeU), s.sizeV = L::SetF(tex.fSizeV);
    // Raw texels are 0..65535, so bounds past that range act as 65536.
    s.keyLow = L::Set1(int(tex.nKeyLow < 65536u ? tex.nKeyLow : 65536u));
    s.keyHigh = L::Set1(int(tex.nKeyHigh < 65536u ? tex.nKeyHigh : 65536u));
    s.lastFirst = L::Set1(tex.nMaskU - (4 / texelBytes - 1));
    s.texelMask = L::Set1(texelBytes == 1 ? 0xFF : 0xFFFF);
    s.low16 = L::Set1(0xFFFF), s.one = L::Set1(1);
    s.texels = tex.pTexels;
    s.palette = tex.pPalette; // never null: ChooseLaneSpan stands in for a missing one
    s.source = span.nSource;
    s.texelAlpha = kBlend && s.source != LANE_ALPHA_VERTEX;
    s.bAlphaBit = tex.bAlphaBit != 0;
    return s;
}

// One attribute of a block's pixels a register, in the order the rows carry them.
template <class L> struct BlockAttributes { typename L::F Z, R, G, B, U, V, W, A; };

// The block's pixels' attributes from the row's running ones, stepped pixel by pixel: lane by lane the
// same float additions as the one-pixel span, in the same order.
template <class L> LANE_STEP BlockAttributes<L> StepAttributes(__m256& at, __m256 step) {
    __m256 r[L::kCount];
    for (int k = 0; k < L::kCount; k++) {
        r[k] = at;
        at = _mm256_add_ps(at, step);
    }
    typename L::F x[8];
    L::Columns(r, x);
    return {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]};
}

// The block's depths, and the live lanes left by LESSEQUAL against those stored.
template <class L>
LANE_STEP typename L::I TestDepth(typename L::F Z, typename L::W stored, typename L::M& live) {
    const typename L::I z =
        L::And(L::Trunc(L::AddF(L::MulF(Z, L::SetF(65535.f)), L::SetF(0.5f))), L::Set1(0xFFFF));
    live = L::MaskAndNot(L::Greater(z, L::Widen(stored)), live);
    return z;
}

// Texture coordinates in texel units: divided by 1/w with perspective, scaled by the texture's size.
template <class L, bool kPerspective>
LANE_STEP void TexelCoordinates(const SpanTexels<L>& s, const BlockAttributes<L>& x, typename L::F& u,
                                typename L::F& v) {
    u = x.U, v = x.V;
    if constexpr (kPerspective) {
        const typename L::F inv = L::DivF(L::SetF(1.f), L::MaxF(L::SetF(1e-30f), x.W));
        u = L::MulF(u, inv), v = L::MulF(v, inv);
    }
    u = L::MulF(u, s.sizeU), v = L::MulF(v, s.sizeV);
}

// The nearest texel, widened as the one-pixel form widens it; keyed texels leave their lanes.
// False when no lane is left.
template <class L, bool kWrap, bool kKey, int kTexel>
LANE_STEP bool NearestTexels(const SpanTexels<L>& s, typename L::F u, typename L::F v, typename L::M& live,
                             Rgb<L>& q) {
    constexpr bool kPalTexel = kTexel == LANE_PAL8;
    constexpr int texelBytes = kPalTexel ? 1 : 2, texelShift = texelBytes - 1;
    const typename L::I nx = Address<L, kWrap>(L::Floor(u), s.maskU),
                        ny = Address<L, kWrap>(L::Floor(v), s.maskV);
    const typename L::I raw =
        Fetch<L, texelBytes>(s.texels, L::Add(L::MulLo(ny, s.pitch), L::Sll(nx, texelShift)));
    if constexpr (kKey) {
        live = Unkeyed<L>(raw, s.keyLow, s.keyHigh, live);
        if (L::Empty(live)) return false;
    }
    if constexpr (kPalTexel) {
        q = PaletteChannels<L>(s.palette, raw);
    } else {
        q = {WidenRed<L, kTexel>(raw), WidenGreen<L, kTexel>(raw), WidenBlue<L, kTexel>(raw), L::Set1(255)};
        if constexpr (kTexel == LANE_ARGB4444 || kTexel == LANE_RGB555)
            if (s.texelAlpha && (kTexel == LANE_ARGB4444 || s.bAlphaBit)) q.a = WidenAlpha<L, kTexel>(raw);
    }
    return true;
}

// Each row of the four texels as a pair, its texel at x0 in the low half and at x1 in the high half.
template <class L, bool kWrap, int kTexel>
LANE_STEP void TexelPairs(const SpanTexels<L>& s, typename L::I x0, typename L::I x1, typename L::I row0,
                          typename L::I row1, typename L::M live, typename L::I& pair0,
                          typename L::I& pair1) {
    constexpr bool kPalTexel = kTexel == LANE_PAL8;
    constexpr int texelBytes = kPalTexel ? 1 : 2, texelShift = texelBytes - 1;
    // Both texels of a row from one word read at the first texel it can hold.
    const typename L::I first = L::Min(x0, s.lastFirst);
    const typename L::I col = L::Sll(first, texelShift);
    const typename L::I word0 = L::Words(s.texels, L::Add(row0, col));
    const typename L::I word1 = L::Words(s.texels, L::Add(row1, col));
    // Usually a 16-bit texel word holds just that.
    pair0 = word0, pair1 = word1;
    const typename L::M usual = L::MaskAnd(L::Equal(x0, first), L::Equal(x1, L::Add(first, s.one)));
    if (kPalTexel || !L::Within(usual, live)) {
        const typename L::I shift0 = L::Sll(L::Sub(x0, first), texelShift + 3);
        const typename L::I shift1 = L::Sll(L::Sub(x1, first), texelShift + 3);
        const typename L::I t00 = L::And(L::Srlv(word0, shift0), s.texelMask);
        typename L::I t10 = L::And(L::Srlv(word0, shift1), s.texelMask);
        const typename L::I t01 = L::And(L::Srlv(word1, shift0), s.texelMask);
        typename L::I t11 = L::And(L::Srlv(word1, shift1), s.texelMask);
        if constexpr (kWrap) {
            // Across the seam the second texel is the row's first, outside the word.
            const typename L::M seam = L::Greater(first, x1);
            if (L::Meets(seam, live)) {
                const typename L::I col1 = L::Sll(x1, texelShift);
                t10 = L::Select(seam, t10, Fetch<L, texelBytes>(s.texels, L::Add(row0, col1)));
                t11 = L::Select(seam, t11, Fetch<L, texelBytes>(s.texels, L::Add(row1, col1)));
            }
        }
        pair0 = L::Or(t00, L::Sll(t10, 16));
        pair1 = L::Or(t01, L::Sll(t11, 16));
    }
}

// The key of a filtered texel is the nearest texel's: one of the four wherever its indexes are,
// elsewhere read. Keyed lanes leave; false when no lane is left.
template <class L, bool kWrap, int kTexel>
LANE_STEP bool UnkeyedFiltered(const SpanTexels<L>& s, typename L::F u, typename L::F v, typename L::I x0,
                               typename L::I x1, typename L::I y0, typename L::I y1, typename L::I pair0,
                               typename L::I pair1, typename L::M& live) {
    constexpr int texelBytes = kTexel == LANE_PAL8 ? 1 : 2, texelShift = texelBytes - 1;
    const typename L::I nx = Address<L, kWrap>(L::Floor(u), s.maskU),
                        ny = Address<L, kWrap>(L::Floor(v), s.maskV);
    const typename L::M left = L::Equal(nx, x0), top = L::Equal(ny, y0);
    const typename L::I row = L::Select(top, pair1, pair0);
    typename L::I raw = L::Select(left, L::Srl(row, 16), L::And(row, s.low16));
    const typename L::M found =
        L::MaskAnd(L::MaskOr(left, L::Equal(nx, x1)), L::MaskOr(top, L::Equal(ny, y1)));
    if (!L::Within(found, live))
        raw = L::Select(found,
                        Fetch<L, texelBytes>(s.texels, L::Add(L::MulLo(ny, s.pitch), L::Sll(nx, texelShift))),
                        raw);
    live = Unkeyed<L>(raw, s.keyLow, s.keyHigh, live);
    return !L::Empty(live);
}

// The bilinear blend of the four texels around each lane's coordinate. False when the key left no lane.
template <class L, bool kWrap, bool kKey, int kTexel, bool kBlend>
LANE_STEP bool BilinearTexels(const SpanTexels<L>& s, typename L::F u, typename L::F v, typename L::M& live,
                              Rgb<L>& q) {
    typename L::I x0, x1, fx, y0, y1, fy;
    Pair<L, kWrap>(u, s.maskU, x0, x1, fx);
    Pair<L, kWrap>(v, s.maskV, y0, y1, fy);
    const typename L::I row0 = L::MulLo(y0, s.pitch), row1 = L::MulLo(y1, s.pitch);
    typename L::I pair0, pair1;
    TexelPairs<L, kWrap, kTexel>(s, x0, x1, row0, row1, live, pair0, pair1);
    if constexpr (kKey)
        if (!UnkeyedFiltered<L, kWrap, kTexel>(s, u, v, x0, x1, y0, y1, pair0, pair1, live)) return false;
    if constexpr (kTexel == LANE_PAL8) {
        const Rgb<L> c00 = PaletteChannels<L>(s.palette, L::And(pair0, s.low16));
        const Rgb<L> c10 = PaletteChannels<L>(s.palette, L::Srl(pair0, 16));
        const Rgb<L> c01 = PaletteChannels<L>(s.palette, L::And(pair1, s.low16));
        const Rgb<L> c11 = PaletteChannels<L>(s.palette, L::Srl(pair1, 16));
        q = {Lerp<L>(c00.r, c10.r, c01.r, c11.r, fx, fy), Lerp<L>(c00.g, c10.g, c01.g, c11.g, fx, fy),
             Lerp<L>(c00.b, c10.b, c01.b, c11.b, fx, fy), L::Set1(255)};
        if (s.texelAlpha) q.a = Lerp<L>(c00.a, c10.a, c01.a, c11.a, fx, fy);
    } else if constexpr (kBlend && (kTexel == LANE_ARGB4444 || kTexel == LANE_RGB555)) {
        if (s.texelAlpha && (kTexel == LANE_ARGB4444 || s.bAlphaBit))
            q = LerpPairs16<L, kTexel, true>(pair0, pair1, fx, fy);
        else
            q = LerpPairs16<L, kTexel>(pair0, pair1, fx, fy);
    } else {
        q = LerpPairs16<L, kTexel>(pair0, pair1, fx, fy);
    }
    return true;
}

// The texels modulated by the Gouraud colour. The one-pixel span scales colour by 1 before rounding,
// which leaves it as it is.
template <class L> LANE_STEP Rgb<L> Modulate(const Rgb<L>& q, const BlockAttributes<L>& x) {
    const typename L::F half = L::SetF(0.5f);
    return {Mul255<L>(q.r, L::Trunc(L::AddF(x.R, half))), Mul255<L>(q.g, L::Trunc(L::AddF(x.G, half))),
            Mul255<L>(q.b, L::Trunc(L::AddF(x.B, half))), q.a};
}

// The colour blended by its source alpha (SRCALPHA over INVSRCALPHA) over the 5:6:5 pixels it covers.
template <class L>
LANE_STEP void BlendOver(const SpanTexels<L>& s, typename L::F A, typename L::I old, Rgb<L>& c) {
    const typename L::I vertexAlpha = L::Trunc(L::AddF(A, L::SetF(0.5f)));
    const typename L::I sa = s.source == LANE_ALPHA_VERTEX  ? vertexAlpha
                             : s.source == LANE_ALPHA_TEXEL ? c.a
                                                            : Mul255<L>(c.a, vertexAlpha);
    const typename L::I inverse = L::Sub(L::Set1(255), sa);
    const typename L::I dr = L::Srl(old, 11), dg = L::And(L::Srl(old, 5), L::Set1(63)),
                        db = L::And(old, L::Set1(31));
    const typename L::I wr = L::Or(L::Sll(dr, 3), L::Srl(dr, 2));
    const typename L::I wg = L::Or(L::Sll(dg, 2), L::Srl(dg, 4));
    const typename L::I wb = L::Or(L::Sll(db, 3), L::Srl(db, 2));
    c.r = BlendChannel<L>(c.r, wr, sa, inverse);
    c.g = BlendChannel<L>(c.g, wg, sa, inverse);
    c.b = BlendChannel<L>(c.b, wb, sa, inverse);
}

// The nearest-colour cell of each colour, indexed as the one-pixel form indexes it, into an 8-bit target.
template <class L>
LANE_STEP void WriteIndexes(const uint8_t* nearest, const Rgb<L>& c, uint8_t* pixels, typename L::M live) {
    const typename L::I cell =
        L::Or(L::Or(L::Sll(L::Srl(c.r, 3), 10), L::Sll(L::Srl(c.g, 3), 5)), L::Srl(c.b, 3));
    L::StoreBytes(pixels, FetchLive<L>(nearest, cell, live), live);
}

template <class L> LANE_STEP typename L::I Pack565(const Rgb<L>& c) {
    return L::Or(L::Or(L::Sll(L::Srl(c.r, 3), 11), L::Sll(L::Srl(c.g, 2), 5)), L::Srl(c.b, 3));
}

// One row after another, each in blocks of the width's count of pixels. MinF and MaxF above take their
// operands in the order that gives std::min/std::max's answer (the second operand when unordered), so
// even a NaN lane ends as the scalar form's.
template <class L, bool kPerspective, bool kWrap, bool kKey, int kTexel, bool kPalTarget, bool kBlend,
          bool kLinear>
void Span(const LaneSpan& span, const LaneRow* rows, int rowCount, const float* da, const float* dt,
          float alphaStep) {
    static_assert(!kBlend || !kPalTarget, "blending reads 5:6:5 targets only");
    constexpr int kCount = L::kCount, bytes = kPalTarget ? 1 : 2;
    const SpanTexels<L> s = TexelsOf<L, kTexel, kBlend>(span);
    const __m256 step = _mm256_setr_ps(da[0], da[1], da[2], da[3], dt[0], dt[1], kPerspective ? dt[2] : 0.f,
                                       kBlend ? alphaStep : 0.f);
    for (int row = 0; row < rowCount; row++) {
        const LaneRow& line = rows[row];
        const int count = line.nCount;
        uint8_t* p = line.pPixels;
        uint16_t* const zp = line.pZ;
        // Without a depth buffer every pixel passes and no depth is kept.
        const bool depth = zp != nullptr;
        // One pixel's attributes in one register, stepped by one vector add a pixel.
        const float* a = line.afDepthColour;
        const float* t = line.afTexel;
        __m256 at = _mm256_setr_ps(a[0], a[1], a[2], a[3], t[0], t[1], kPerspective ? t[2] : 0.f,
                                   kBlend ? line.fAlpha : 0.f);
        for (int i = 0; i < count; i += kCount, p += kCount * bytes) {
            const int n = count - i < kCount ? count - i : kCount;
            uint16_t* const zs = depth ? zp + i : nullptr;
            const BlockAttributes<L> x = StepAttributes<L>(at, step);
            typename L::Block block;
            L::Open(block, p, zs, n, bytes);
            const typename L::M inside = L::Below(n);
            typename L::M live = inside;
            typename L::W storedZ = L::ZeroWords();
            typename L::I z = L::Zero();
            if (depth) {
                storedZ = L::LoadWords(block.z, inside);
                z = TestDepth<L>(x.Z, storedZ, live);
                if (L::Empty(live)) continue;
            }
            typename L::F u, v;
            TexelCoordinates<L, kPerspective>(s, x, u, v);
            Rgb<L> q;
            if constexpr (!kLinear) {
                if (!NearestTexels<L, kWrap, kKey, kTexel>(s, u, v, live, q)) continue;
            } else {
                if (!BilinearTexels<L, kWrap, kKey, kTexel, kBlend>(s, u, v, live, q)) continue;
            }
            Rgb<L> c = Modulate<L>(q, x);
            if constexpr (kPalTarget) {
                WriteIndexes<L>(span.pNearest, c, block.pixels, live);
            } else {
                uint16_t* const pixels = reinterpret_cast<uint16_t*>(block.pixels);
                const typename L::W old = L::LoadWords(pixels, inside);
                if constexpr (kBlend) BlendOver<L>(s, x.A, L::Widen(old), c);
                L::StoreWords(pixels, old, Pack565<L>(c), live);
            }
            if (depth) L::StoreWords(block.z, storedZ, z, live);
            if (line.pMark) {
                const unsigned written = L::LaneBits(live);
                for (int k = 0; k < n; k++)
                    if (written >> k & 1) line.pMark[i + k] = 0;
            }
            L::Close(block, p, zs, n, bytes);
        }
    }
}

template <auto v> struct Flag { static constexpr auto value = v; };

// The span of a kind on width L, its choices as template arguments in the order Span takes them.
template <class L> LaneDraw SpanOf(const LaneSpanKind& kind) {
    auto choose = [](auto... flags) -> LaneDraw { return Span<L, decltype(flags)::value...>; };
    auto targets = [&](auto... flags) -> LaneDraw {
        if (kind.bBlend)
            return kind.bLinear ? choose(flags..., Flag<false>{}, Flag<true>{}, Flag<true>{})
                                : choose(flags..., Flag<false>{}, Flag<true>{}, Flag<false>{});
        if constexpr (L::kEveryKind)
            if (kind.bPalTarget)
                return kind.bLinear ? choose(flags..., Flag<true>{}, Flag<false>{}, Flag<true>{})
                                    : choose(flags..., Flag<true>{}, Flag<false>{}, Flag<false>{});
        return kind.bLinear ? choose(flags..., Flag<false>{}, Flag<false>{}, Flag<true>{})
                            : choose(flags..., Flag<false>{}, Flag<false>{}, Flag<false>{});
    };
    auto texels = [&](auto... flags) -> LaneDraw {
        switch (kind.nTexel) {
        case LANE_PAL8:
            if constexpr (L::kEveryKind) return targets(flags..., Flag<int(LANE_PAL8)>{});
            return nullptr;
        case LANE_RGB555:
            return targets(flags..., Flag<int(LANE_RGB555)>{});
        case LANE_ARGB4444:
            return targets(flags..., Flag<int(LANE_ARGB4444)>{});
        default:
            return targets(flags..., Flag<int(LANE_RGB565)>{});
        }
    };
    auto keyed = [&](auto... flags) -> LaneDraw {
        if constexpr (L::kEveryKind)
            if (kind.bKey) return texels(flags..., Flag<true>{});
        return texels(flags..., Flag<false>{});
    };
    auto wrapped = [&](auto... flags) -> LaneDraw {
        return kind.bWrap ? keyed(flags..., Flag<true>{}) : keyed(flags..., Flag<false>{});
    };
    return kind.bPerspective ? wrapped(Flag<true>{}) : wrapped(Flag<false>{});
}

} // namespace
