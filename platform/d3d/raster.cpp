#include "platform/d3d/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/d3d/rasterlanes.h"
#include "platform/d3d/records.h"

namespace {

// 4x4 ordered screen door: a pixel shows when its alpha reaches its cell's threshold.
constexpr uint8_t kStippleThreshold[4][4] = {
    {8, 136, 40, 168},
    {200, 72, 232, 104},
    {56, 184, 24, 152},
    {248, 120, 216, 88},
};

struct Attrs {
    float z, w, r, g, b, a, sr, sg, sb, u, v;
};
constexpr int kAttrCount = 11;
static_assert(sizeof(Attrs) == kAttrCount * sizeof(float));

// Branch-free clamp. Attributes are finite by construction (vertices and gradients are checked),
// so no NaN reaches it.
inline float Clamp(float v, float hi) {
    return std::min(std::max(v, 0.f), hi);
}

inline int ToByte(float v) {
    return int(Clamp(v, 255.f) + 0.5f);
}

inline uint16_t FastDepth(float z) {
    return uint16_t(Clamp(z, 1.f) * 65535.f + 0.5f);
}

// floor() of a texture coordinate in texel units, held to +-1e9 so that it stays an int.
inline int FloorIndex(float t) {
    t = std::min(std::max(t, -1e9f), 1e9f);
    int i = int(t);
    return i - (float(i) > t);
}

inline float Reciprocal(float w) {
    return 1.f / std::max(w, 1e-30f);
}

// a x b / 255 rounded to nearest (never a tie), without a division.
constexpr int Mul255(int a, int b) {
    int x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}

constexpr bool Mul255IsRounded() {
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++)
            if (Mul255(a, b) != (a * b + 127) / 255) return false;
    return true;
}
static_assert(Mul255IsRounded());

inline int Min255(int v) {
    return v > 255 ? 255 : v;
}

constexpr int Expand5(uint32_t c) {
    return int((c << 3) | (c >> 2));
}
constexpr int Expand6(uint32_t c) {
    return int((c << 2) | (c >> 4));
}
inline int Expand4(uint32_t c) {
    return int(c * 17);
}
inline int Expand3(uint32_t c) {
    return int((c << 5) | (c << 2) | (c >> 1));
}
inline int Expand2(uint32_t c) {
    return int(c * 85);
}

inline uint32_t Argb(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

inline uint32_t RawTexel(const RasterTexture& t, int x, int y) {
    const uint8_t* row = t.pTexels + ptrdiff_t(y) * t.nPitch;
    if (t.nKind == TEXEL_PAL8) return row[x];
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

inline int WrapOrClamp(int i, int n, int mask, bool wrap) {
    if (wrap) {
        if (mask) return i & mask;
        i %= n;
        return i < 0 ? i + n : i;
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

inline int NearestIndex(float t, int n, int mask, bool wrap) {
    return WrapOrClamp(FloorIndex(t * float(n)), n, mask, wrap);
}

inline void LinearPair(float t, int n, int mask, bool wrap, int& i0, int& i1, int& frac) {
    float f = t * float(n) - 0.5f;
    int fl = FloorIndex(f);
    frac = int(Clamp((f - float(fl)) * 256.f, 255.f));
    i0 = WrapOrClamp(fl, n, mask, wrap);
    i1 = WrapOrClamp(fl + 1, n, mask, wrap);
}

// LinearPair for a coordinate already in texel units (t x n) and a power-of-two size.
template <bool kWrap> inline void LinearPairOf(float scaled, int n, int mask, int& i0, int& i1, int& frac) {
    const float f = scaled - 0.5f;
    const int fl = FloorIndex(f);
    frac = int(Clamp((f - float(fl)) * 256.f, 255.f));
    i0 = WrapOrClamp(fl, n, mask, kWrap);
    i1 = WrapOrClamp(fl + 1, n, mask, kWrap);
}

inline uint32_t Lerp4(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int fx, int fy) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int(c00 >> shift & 0xFF), b = int(c10 >> shift & 0xFF);
        int c = int(c01 >> shift & 0xFF), d = int(c11 >> shift & 0xFF);
        int top = a * (256 - fx) + b * fx;
        int bottom = c * (256 - fx) + d * fx;
        int v = (top * (256 - fy) + bottom * fy + 32768) >> 16;
        out |= uint32_t(v) << shift;
    }
    return out;
}

// Everything one pixel needs, copied by value so that stores into the target cannot alias it.
struct Shade {
    uint8_t* pixels;
    int32_t pitch;
    uint16_t* z;
    int32_t zPitch;
    const uint8_t* nearest;
    const uint32_t* palette;
    RasterTexture texture;
    int textured, linear, wrap, maskU, maskV;
    float sizeU, sizeV;
    int flat;
    uint32_t flatColor, flatSpecular;
    int zEnable, zWrite;
    uint32_t zFunc, mapBlend, srcBlend, destBlend;
    int alphaBlend, stipple, colorKey, specular;
    int32_t clipX0, clipY0, clipX1, clipY1;
    uint8_t* mark; // RASTER_MARK_WRITTEN's plane, else null
    int32_t markPitch;
};

inline int DepthTest(uint32_t func, uint16_t z, uint16_t stored) {
    switch (func) {
    case D3DCMP_NEVER:
        return 0;
    case D3DCMP_LESS:
        return z < stored;
    case D3DCMP_EQUAL:
        return z == stored;
    case D3DCMP_LESSEQUAL:
        return z <= stored;
    case D3DCMP_GREATER:
        return z > stored;
    case D3DCMP_NOTEQUAL:
        return z != stored;
    case D3DCMP_GREATEREQUAL:
        return z >= stored;
    default:
        return 1;
    }
}

inline int BlendFactor(uint32_t factor, int sc, int sa, int dc) {
    switch (factor) {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_ONE:
        return 255;
    case D3DBLEND_SRCCOLOR:
        return sc;
    case D3DBLEND_INVSRCCOLOR:
        return 255 - sc;
    case D3DBLEND_SRCALPHA:
        return sa;
    case D3DBLEND_INVSRCALPHA:
        return 255 - sa;
    case D3DBLEND_DESTALPHA:
        return 255; // targets keep no alpha
    case D3DBLEND_INVDESTALPHA:
        return 0;
    case D3DBLEND_DESTCOLOR:
        return dc;
    case D3DBLEND_INVDESTCOLOR:
        return 255 - dc;
    default:
        return 255;
    }
}

inline uint16_t Pack565(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
inline uint16_t Pack555(int r, int g, int b) {
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

__attribute__((always_inline)) inline uint32_t Expand(const RasterTexture& t, uint32_t raw) {
    switch (t.nKind) {
    case TEXEL_PAL8:
        return t.pPalette ? t.pPalette[raw & 0xFF] : 0xFF000000u;
    case TEXEL_RGB565:
        return Argb(255, Expand5(raw >> 11 & 31), Expand6(raw >> 5 & 63), Expand5(raw & 31));
    case TEXEL_RGB555:
        return Argb(255, Expand5(raw >> 10 & 31), Expand5(raw >> 5 & 31), Expand5(raw & 31));
    case TEXEL_ARGB1555:
        return Argb(raw & 0x8000 ? 255 : 0, Expand5(raw >> 10 & 31), Expand5(raw >> 5 & 31),
                    Expand5(raw & 31));
    case TEXEL_ARGB4444:
        return Argb(Expand4(raw >> 12 & 15), Expand4(raw >> 8 & 15), Expand4(raw >> 4 & 15),
                    Expand4(raw & 15));
    case TEXEL_ARGB8332:
        return Argb(int(raw >> 8 & 0xFF), Expand3(raw >> 5 & 7), Expand3(raw >> 2 & 7), Expand2(raw & 3));
    default:
        return 0;
    }
}

// Pack565's channel of Mul255(widened texel channel, colour), for every colour and texel channel:
// indexed colour x 32 (64 for green) + texel channel.
struct Modulate565 {
    uint16_t r[256 * 32], g[256 * 64], b[256 * 32];
};

constexpr Modulate565 MakeModulate565() {
    Modulate565 m{};
    for (int c = 0; c < 256; c++) {
        for (int t = 0; t < 32; t++) {
            m.r[c * 32 + t] = uint16_t((Mul255(Expand5(uint32_t(t)), c) >> 3) << 11);
            m.b[c * 32 + t] = uint16_t(Mul255(Expand5(uint32_t(t)), c) >> 3);
        }
        for (int t = 0; t < 64; t++) m.g[c * 64 + t] = uint16_t((Mul255(Expand6(uint32_t(t)), c) >> 2) << 5);
    }
    return m;
}

constexpr Modulate565 kModulate565 = MakeModulate565();

template <int kKind> inline uint32_t ReadPixelOf(const uint32_t* palette, const uint8_t* p) {
    if constexpr (kKind == RASTER_PAL8) {
        return palette ? palette[*p] & 0xFFFFFF : 0;
    } else {
        uint16_t v;
        std::memcpy(&v, p, 2);
        if constexpr (kKind == RASTER_RGB565)
            return uint32_t(Expand5(v >> 11)) << 16 | uint32_t(Expand6(v >> 5 & 63)) << 8 |
                   uint32_t(Expand5(v & 31));
        else
            return uint32_t(Expand5(v >> 10 & 31)) << 16 | uint32_t(Expand5(v >> 5 & 31)) << 8 |
                   uint32_t(Expand5(v & 31));
    }
}

inline uint32_t ReadPixel(const RasterTarget& t, const uint8_t* p) {
    switch (t.nKind) {
    case RASTER_PAL8:
        return ReadPixelOf<RASTER_PAL8>(t.pPalette, p);
    case RASTER_RGB555:
        return ReadPixelOf<RASTER_RGB555>(t.pPalette, p);
    default:
        return ReadPixelOf<RASTER_RGB565>(t.pPalette, p);
    }
}

template <int kKind> inline void WritePixelOf(const uint8_t* nearest, uint8_t* p, int r, int g, int b) {
    if constexpr (kKind == RASTER_PAL8) {
        *p = nearest ? nearest[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)] : 0;
    } else {
        uint16_t v = kKind == RASTER_RGB565 ? Pack565(r, g, b) : Pack555(r, g, b);
        std::memcpy(p, &v, 2);
    }
}

// Shades and stores one pixel under any state; p points at its colour, zp at its depth (or null).
template <bool kTextured, bool kPerspective, int kKind>
__attribute__((always_inline)) inline void ShadePixel(const Shade& c, int x, int y, const Attrs& at,
                                                      uint8_t* p, uint16_t* zp, uint16_t* mark) {
    uint16_t z = 0;
    if (zp) {
        z = FastDepth(at.z);
        const uint16_t stored = *zp;
        if (c.zFunc == D3DCMP_LESSEQUAL) {
            if (z > stored) return;
        } else if (!DepthTest(c.zFunc, z, stored)) {
            return;
        }
    }
    int r, g, b, a;
    if (c.flat) {
        a = int(c.flatColor >> 24), r = int(c.flatColor >> 16 & 0xFF);
        g = int(c.flatColor >> 8 & 0xFF), b = int(c.flatColor & 0xFF);
    } else {
        r = ToByte(at.r), g = ToByte(at.g), b = ToByte(at.b), a = ToByte(at.a);
    }
    if constexpr (kTextured) {
        const RasterTexture& t = c.texture;
        float u = at.u, v = at.v;
        if constexpr (kPerspective) {
            float inv = Reciprocal(at.w);
            u *= inv, v *= inv;
        }
        const bool wrap = c.wrap != 0;
        const int nx = NearestIndex(u, t.nWidth, c.maskU, wrap),
                  ny = NearestIndex(v, t.nHeight, c.maskV, wrap);
        uint32_t raw = RawTexel(t, nx, ny);
        if (c.colorKey && raw >= t.nKeyLow && raw <= t.nKeyHigh) return;
        uint32_t texel;
        if (c.linear) {
            int x0, x1, y0, y1, fx, fy;
            LinearPair(u, t.nWidth, c.maskU, wrap, x0, x1, fx);
            LinearPair(v, t.nHeight, c.maskV, wrap, y0, y1, fy);
            texel = Lerp4(Expand(t, RawTexel(t, x0, y0)), Expand(t, RawTexel(t, x1, y0)),
                          Expand(t, RawTexel(t, x0, y1)), Expand(t, RawTexel(t, x1, y1)), fx, fy);
        } else {
            texel = Expand(t, raw);
        }
        int ta = int(texel >> 24), tr = int(texel >> 16 & 0xFF), tg = int(texel >> 8 & 0xFF),
            tb = int(texel & 0xFF);
        switch (c.mapBlend) {
        case D3DTBLEND_DECAL:
        case D3DTBLEND_DECALMASK:
        case D3DTBLEND_COPY:
            r = tr, g = tg, b = tb, a = ta;
            break;
        case D3DTBLEND_MODULATEALPHA:
            r = Mul255(tr, r), g = Mul255(tg, g), b = Mul255(tb, b), a = Mul255(ta, a);
            break;
        case D3DTBLEND_DECALALPHA:
            r = (r * (255 - ta) + tr * ta + 127) / 255;
            g = (g * (255 - ta) + tg * ta + 127) / 255;
            b = (b * (255 - ta) + tb * ta + 127) / 255;
            break;
        case D3DTBLEND_ADD:
            r = Min255(r + tr), g = Min255(g + tg), b = Min255(b + tb);
            break;
        default: // MODULATE, MODULATEMASK
            r = Mul255(tr, r), g = Mul255(tg, g), b = Mul255(tb, b);
            if (t.bHasAlpha) a = ta;
            break;
        }
    }
    if (c.specular) {
        if (c.flat) {
            r = Min255(r + int(c.flatSpecular >> 16 & 0xFF));
            g = Min255(g + int(c.flatSpecular >> 8 & 0xFF));
            b = Min255(b + int(c.flatSpecular & 0xFF));
        } else {
            r = Min255(r + ToByte(at.sr)), g = Min255(g + ToByte(at.sg)), b = Min255(b + ToByte(at.sb));
        }
    }
    if (c.stipple) {
        if (a < kStippleThreshold[y & 3][x & 3]) return;
    } else if (c.alphaBlend) {
        uint32_t d = ReadPixelOf<kKind>(c.palette, p);
        int dr = int(d >> 16 & 0xFF), dg = int(d >> 8 & 0xFF), db = int(d & 0xFF);
        r = Min255((r * BlendFactor(c.srcBlend, r, a, dr) + dr * BlendFactor(c.destBlend, r, a, dr) + 127) /
                   255);
        g = Min255((g * BlendFactor(c.srcBlend, g, a, dg) + dg * BlendFactor(c.destBlend, g, a, dg) + 127) /
                   255);
        b = Min255((b * BlendFactor(c.srcBlend, b, a, db) + db * BlendFactor(c.destBlend, b, a, db) + 127) /
                   255);
    }
    WritePixelOf<kKind>(c.nearest, p, r, g, b);
    if (zp && c.zWrite) *zp = z;
    if (mark) *mark = 0;
}

inline bool Finite(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) < 1e7f && std::fabs(v.y) < 1e7f;
}

inline void LoadAttrs(const RasterVertex& v, bool perspective, float* out) {
    float w = perspective ? v.rhw : 1.f;
    out[0] = v.z;
    out[1] = v.rhw;
    out[2] = float(v.color >> 16 & 0xFF);
    out[3] = float(v.color >> 8 & 0xFF);
    out[4] = float(v.color & 0xFF);
    out[5] = float(v.color >> 24);
    out[6] = float(v.specular >> 16 & 0xFF);
    out[7] = float(v.specular >> 8 & 0xFF);
    out[8] = float(v.specular & 0xFF);
    out[9] = v.u * w;
    out[10] = v.v * w;
    // Not finite or too large, as one compare the compiler can vectorise.
    for (int i = 0; i < kAttrCount; i++)
        if (!(std::fabs(out[i]) <= 1e9f)) out[i] = 0.f;
}

// ceil(x) held to [lo, hi]: the same as clamping after the ceiling, since lo and hi are whole.
inline int CeilWithin(double x, int lo, int hi) {
    x = std::min(std::max(x, double(lo)), double(hi));
    int i = int(x);
    return i + (double(i) < x);
}

// Four floats or ints in one register. Every lane does the same IEEE operation the scalar form
// does, in the same order, so results match it bit for bit.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U8 = uint16_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));

// A texel's red, green and blue in lanes 0-2.
inline I4 Channels(uint32_t argb) {
    return I4{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF), 0};
}

// Expand's channels for one texel kind, read from its row.
template <int kTexel> inline I4 ExpandOf(const RasterTexture& t, const uint8_t* row, int x) {
    if constexpr (kTexel == TEXEL_PAL8) {
        return Channels(t.pPalette ? t.pPalette[row[x]] : 0xFF000000u);
    } else {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        if constexpr (kTexel == TEXEL_RGB565)
            return I4{Expand5(uint32_t(v) >> 11 & 31), Expand6(uint32_t(v) >> 5 & 63), Expand5(v & 31u), 0};
        else if constexpr (kTexel == TEXEL_ARGB4444)
            return I4{Expand4(uint32_t(v) >> 8 & 15), Expand4(uint32_t(v) >> 4 & 15), Expand4(v & 15u), 0};
        else
            return I4{Expand5(uint32_t(v) >> 10 & 31), Expand5(uint32_t(v) >> 5 & 31), Expand5(v & 31u), 0};
    }
}

// A texel's channels with its alpha in lane 3, for spans that blend.
inline I4 ChannelsAlpha(uint32_t argb) {
    return I4{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF), int(argb >> 24)};
}

// Lerp4 on three channels at once, with the same integer steps.
inline I4 Lerp3(I4 c00, I4 c10, I4 c01, I4 c11, int fx, int fy) {
    const I4 top = c00 * (256 - fx) + c10 * fx;
    const I4 bottom = c01 * (256 - fx) + c11 * fx;
    return (top * (256 - fy) + bottom * fy + 32768) >> 16;
}

// The source alpha of a modulated texel: the product with the vertex alpha, or the texel's own where
// MODULATE finds one.
inline int SourceAlpha(const Shade& c, int texelAlpha, int vertexAlpha) {
    if (c.mapBlend == D3DTBLEND_MODULATEALPHA) return Mul255(texelAlpha, vertexAlpha);
    return c.texture.bHasAlpha ? texelAlpha : vertexAlpha;
}

// How a common span puts its colour down: written, blended by its source alpha (SRCALPHA over
// INVSRCALPHA), or screened by the stipple.
enum SpanBlend { SPAN_WRITE = 0, SPAN_BLEND = 1, SPAN_STIPPLE = 2 };

// (x + 127) / 255 for the sums of a blend, a x s + b x (255 - s), without a division.
constexpr int Div255(int x) {
    return int((uint32_t(x + 127) * 0x8081u) >> 23);
}

constexpr bool Div255IsExact() {
    for (int x = 0; x <= 255 * 255; x++)
        if (Div255(x) != (x + 127) / 255) return false;
    return true;
}
static_assert(Div255IsExact());

// The vertex alpha a blending span starts from and its step.
struct SpanAlpha {
    float a, da;
    int x, y; // the span's first pixel, for the stipple's cells
};

// The common span: depth, colour and texel coordinates step together in vectors, and depth,
// colour and texel index are converted four at a time. Its pixels equal ShadePixel's fast form.
// Kept out of line so that its loop has the registers to itself.
template <bool kTextured, bool kPerspective, int kKind, bool kWrap, bool kTable, bool kKey, bool kLinear,
          int kTexel = -1, int kBlend = SPAN_WRITE>
__attribute__((noinline)) void CommonSpan(const Shade& c, int count, const F4& depthColour, const F4& da,
                                          const F4& texel, const F4& dtexel, uint8_t* p, uint16_t* zp,
                                          uint16_t* mark, SpanAlpha alpha = {}) {
    constexpr int bytes = kKind == RASTER_PAL8 ? 1 : 2;
    static_assert(kBlend == SPAN_WRITE || !kTable, "the table writes modulated texels unblended");
    F4 a = depthColour;
    F4 t = {texel[0], texel[1], 0.f, 0.f};
    const F4 dt = {dtexel[0], dtexel[1], 0.f, 0.f};
    float w = texel[2];
    const float dw = dtexel[2];
    const F4 scale = {65535.f, 1.f, 1.f, 1.f};
    const F4 size = {c.sizeU, c.sizeV, 0.f, 0.f};
    const I4 mask = {c.maskU, c.maskV, 0, 0};
    const I4 zero = {0, 0, 0, 0};
    const uint8_t* texels = c.texture.pTexels;
    const ptrdiff_t texelPitch = c.texture.nPitch;
    const int texelKind = c.texture.nKind;
    const uint8_t* nearest = c.nearest;
    float al = alpha.a;
    const float dal = alpha.da;
    for (int i = 0; i < count; i++, p += bytes, a += da, t += dt, w += dw, al += dal) {
        const I4 ai = __builtin_convertvector(a * scale + 0.5f, I4);
        const uint16_t z = uint16_t(ai[0]);
        if (z > zp[i]) continue;
        uint32_t r = uint32_t(ai[1]), g = uint32_t(ai[2]), b = uint32_t(ai[3]);
        int sa = kBlend != SPAN_WRITE ? int(al + 0.5f) : 255;
        if constexpr (kTextured) {
            F4 tc;
            if constexpr (kPerspective) {
                const float inv = 1.f / std::max(w, 1e-30f);
                tc = t * inv * size;
            } else {
                tc = t * size;
            }
            I4 ti = __builtin_convertvector(tc, I4);
            ti += __builtin_convertvector(ti, F4) > tc; // true is -1: floor
            if constexpr (kWrap) {
                ti &= mask;
            } else {
                ti = ti < zero ? zero : ti;
                ti = ti > mask ? mask : ti;
            }
            const uint8_t* row = texels + ptrdiff_t(uint32_t(ti[1])) * texelPitch;
            const uint32_t nx = uint32_t(ti[0]);
            uint32_t raw;
            if (!kTable && texelKind == TEXEL_PAL8) {
                raw = row[nx];
            } else {
                uint16_t v;
                std::memcpy(&v, row + 2 * size_t(nx), 2);
                raw = v;
            }
            if constexpr (kKey) {
                if (raw >= c.texture.nKeyLow && raw <= c.texture.nKeyHigh) continue;
            }
            if constexpr (kLinear) {
                // The general path's bilinear texel from the same coordinates in texel units; only
                // its colour channels matter here, as nothing blends.
                const RasterTexture& tex = c.texture;
                int x0, x1, y0, y1, fx, fy;
                LinearPairOf<kWrap>(tc[0], tex.nWidth, c.maskU, x0, x1, fx);
                LinearPairOf<kWrap>(tc[1], tex.nHeight, c.maskV, y0, y1, fy);
                const uint8_t* row0 = texels + ptrdiff_t(y0) * texelPitch;
                const uint8_t* row1 = texels + ptrdiff_t(y1) * texelPitch;
                I4 q;
                if constexpr (kBlend != SPAN_WRITE) {
                    q = Lerp3(ChannelsAlpha(Expand(tex, RawTexel(tex, x0, y0))),
                              ChannelsAlpha(Expand(tex, RawTexel(tex, x1, y0))),
                              ChannelsAlpha(Expand(tex, RawTexel(tex, x0, y1))),
                              ChannelsAlpha(Expand(tex, RawTexel(tex, x1, y1))), fx, fy);
                } else if constexpr (kTexel >= 0) {
                    q = Lerp3(ExpandOf<kTexel>(tex, row0, x0), ExpandOf<kTexel>(tex, row0, x1),
                              ExpandOf<kTexel>(tex, row1, x0), ExpandOf<kTexel>(tex, row1, x1), fx, fy);
                } else {
                    q = Lerp3(Channels(Expand(tex, RawTexel(tex, x0, y0))),
                              Channels(Expand(tex, RawTexel(tex, x1, y0))),
                              Channels(Expand(tex, RawTexel(tex, x0, y1))),
                              Channels(Expand(tex, RawTexel(tex, x1, y1))), fx, fy);
                }
                r = uint32_t(Mul255(q[0], int(r)));
                g = uint32_t(Mul255(q[1], int(g)));
                b = uint32_t(Mul255(q[2], int(b)));
                if constexpr (kBlend != SPAN_WRITE) sa = SourceAlpha(c, q[3], sa);
            } else if constexpr (kTable) {
                // Table rows of the colour, one 16-bit multiply for all three (colours are 0..255).
                const U8 rows = U8(ai) * U8{1, 0, 32, 0, 64, 0, 32, 0};
                const uint32_t rowR = rows[2], rowG = rows[4], rowB = rows[6];
                const uint16_t out =
                    uint16_t(kModulate565.r[rowR + (raw >> 11)] | kModulate565.g[rowG + (raw >> 5 & 63)] |
                             kModulate565.b[rowB + (raw & 31)]);
                std::memcpy(p, &out, 2);
                zp[i] = z;
                if (mark) mark[i] = 0;
                continue;
            } else {
                const uint32_t texel = Expand(c.texture, raw);
                r = uint32_t(Mul255(int(texel >> 16 & 0xFF), int(r)));
                g = uint32_t(Mul255(int(texel >> 8 & 0xFF), int(g)));
                b = uint32_t(Mul255(int(texel & 0xFF), int(b)));
                if constexpr (kBlend != SPAN_WRITE) sa = SourceAlpha(c, int(texel >> 24), sa);
            }
        }
        if constexpr (kBlend == SPAN_STIPPLE) {
            if (sa < kStippleThreshold[alpha.y & 3][(alpha.x + i) & 3]) continue;
        } else if constexpr (kBlend == SPAN_BLEND) {
            const uint32_t d = ReadPixelOf<kKind>(c.palette, p);
            const int ia = 255 - sa;
            r = uint32_t(Div255(int(r) * sa + int(d >> 16 & 0xFF) * ia));
            g = uint32_t(Div255(int(g) * sa + int(d >> 8 & 0xFF) * ia));
            b = uint32_t(Div255(int(b) * sa + int(d & 0xFF) * ia));
        }
        WritePixelOf<kKind>(nearest, p, int(r), int(g), int(b));
        zp[i] = z;
        if (mark) mark[i] = 0;
    }
}

// Unfiltered, a short span costs less one pixel at a time than in a block of lanes.
constexpr int kNearestLaneSpan = 8;

// The lanes read tables as aligned words.
inline bool Word(const void* table) {
    return (reinterpret_cast<uintptr_t>(table) & 3) == 0;
}

template <bool kTextured, bool kPerspective, int kKind, int kBlend>
void CommonSpanOn(const Shade& c, int count, const F4& a, const F4& da, const F4& t, const F4& dt, uint8_t* p,
                  uint16_t* zp, uint16_t* mark, const SpanAlpha& alpha) {
    auto run = [&](auto wrapTag, auto tableTag, auto keyTag, auto linearTag) {
        constexpr bool kLinear = decltype(linearTag)::value;
        auto span = [&](auto texelTag) {
            CommonSpan<kTextured, kPerspective, kKind, decltype(wrapTag)::value, decltype(tableTag)::value,
                       decltype(keyTag)::value, kLinear, decltype(texelTag)::value, kBlend>(
                c, count, a, da, t, dt, p, zp, mark, alpha);
        };
        // The filtered span reads four texels a pixel: the usual texel kinds get their own loop
        // (blended, they mostly take the lanes).
        constexpr bool kOwn = kLinear && kBlend == SPAN_WRITE;
        if (kOwn && c.texture.nKind == TEXEL_RGB565)
            span(std::integral_constant < int, kOwn ? TEXEL_RGB565 : -1 > {});
        else if (kOwn && c.texture.nKind == TEXEL_ARGB1555)
            span(std::integral_constant < int, kOwn ? TEXEL_ARGB1555 : -1 > {});
        else if (kOwn && c.texture.nKind == TEXEL_ARGB4444)
            span(std::integral_constant < int, kOwn ? TEXEL_ARGB4444 : -1 > {});
        else if (kOwn && c.texture.nKind == TEXEL_PAL8)
            span(std::integral_constant < int, kOwn ? TEXEL_PAL8 : -1 > {});
        else
            span(std::integral_constant<int, -1>{});
    };
    using No = std::false_type;
    using Yes = std::true_type;
    if constexpr (!kTextured) {
        run(No{}, No{}, No{}, No{});
    } else {
        auto keyed = [&](auto wrapTag, auto tableTag, auto linearTag) {
            c.colorKey ? run(wrapTag, tableTag, Yes{}, linearTag) : run(wrapTag, tableTag, No{}, linearTag);
        };
        auto wrapped = [&](auto tableTag, auto linearTag) {
            c.wrap ? keyed(Yes{}, tableTag, linearTag) : keyed(No{}, tableTag, linearTag);
        };
        // The filtered texel is modulated channel by channel, so it never takes the 565 table.
        const bool table = kKind == RASTER_RGB565 && c.texture.nKind == TEXEL_RGB565;
        if (c.linear)
            wrapped(No{}, Yes{});
        else if (table)
            wrapped(std::bool_constant < kKind == RASTER_RGB565 && kBlend == SPAN_WRITE > {}, No{});
        else
            wrapped(No{}, No{});
    }
}

// The lanes' span for a triangle's common spans where they apply. The usual texels have a span
// eight pixels wide where the processor has the lanes; unblended, they read only the colour of
// texels with alpha.
int ChooseRowLanes(const Shade& c, int kind, bool perspective, int blend, LaneSpan& span) {
    if (!c.textured || kind == RASTER_RGB555 || blend == SPAN_STIPPLE ||
        (blend == SPAN_BLEND && kind != RASTER_RGB565))
        return 0;
    const RasterTexture& x = c.texture;
    const bool palettised = x.nKind == TEXEL_PAL8;
    const int laneKind = palettised                                             ? LANE_PAL8
                         : x.nKind == TEXEL_RGB565                              ? LANE_RGB565
                         : x.nKind == TEXEL_RGB555 || x.nKind == TEXEL_ARGB1555 ? LANE_RGB555
                         : x.nKind == TEXEL_ARGB4444                            ? LANE_ARGB4444
                                                                                : -1;
    if (laneKind < 0 || x.nWidth * (palettised ? 1 : 2) < 4 || !Word(x.pTexels) || (x.nPitch & 3) != 0 ||
        x.nPitch <= 0 || int64_t(x.nPitch) * x.nHeight > INT32_MAX ||
        (kind == RASTER_PAL8 && !Word(c.nearest)))
        return 0;
    const LaneTexture lanes = {laneKind,
                               x.pTexels,
                               x.nPitch,
                               c.maskU,
                               c.maskV,
                               c.sizeU,
                               c.sizeV,
                               c.wrap,
                               c.colorKey,
                               x.nKeyLow,
                               x.nKeyHigh,
                               x.pPalette,
                               x.nKind == TEXEL_ARGB1555};
    const LaneTarget target = {kind == RASTER_PAL8, c.nearest};
    // SourceAlpha's choice: a texel kind without alpha widens to 255, which leaves the product the
    // vertex's.
    const bool texelHasAlpha = x.nKind == TEXEL_ARGB1555 || x.nKind == TEXEL_ARGB4444 || palettised;
    const LaneBlend lanesBlend = {c.mapBlend == D3DTBLEND_MODULATEALPHA
                                      ? (texelHasAlpha ? LANE_ALPHA_PRODUCT : LANE_ALPHA_VERTEX)
                                  : x.bHasAlpha ? LANE_ALPHA_TEXEL
                                                : LANE_ALPHA_VERTEX,
                                  c.linear};
    return ChooseLaneSpan(lanes, target, perspective, blend == SPAN_BLEND ? &lanesBlend : nullptr, c.linear,
                          span);
}

thread_local std::array<uint16_t, 4096> gOpenDepthRow;

// A row pixel by pixel, under any state.
template <bool kTextured, bool kPerspective, int kKind>
void DrawGeneralRow(const Shade& c, int x0, int x1, int y, float ox, float oy, const float* base,
                    const float* dx, const float* dy, uint8_t* p, uint16_t* zp, uint16_t* mark) {
    constexpr int bytes = kKind == RASTER_PAL8 ? 1 : 2;
    float start[kAttrCount];
    for (int i = 0; i < kAttrCount; i++) start[i] = base[i] + ox * dx[i] + oy * dy[i];
    // Attributes live in registers across the span.
    float z = start[0], w = start[1], r = start[2], g = start[3], b = start[4], al = start[5];
    float sr = start[6], sg = start[7], sb = start[8], u = start[9], v = start[10];
    const float dz = dx[0], dw = dx[1], dr = dx[2], dg = dx[3], db = dx[4], da = dx[5];
    const float dsr = dx[6], dsg = dx[7], dsb = dx[8], du = dx[9], dv = dx[10];
    for (int x = x0; x < x1; x++) {
        const Attrs at{z, w, r, g, b, al, sr, sg, sb, u, v};
        ShadePixel<kTextured, kPerspective, kKind>(c, x, y, at, p, zp, mark);
        z += dz, r += dr, g += dg, b += db;
        if constexpr (kTextured) {
            u += du, v += dv;
            if constexpr (kPerspective) w += dw;
        }
        al += da, sr += dsr, sg += dsg, sb += dsb;
        p += bytes;
        if (zp) zp++;
        if (mark) mark++;
    }
}

// The rows a triangle works out at once.
constexpr int kRowBatch = 32;

// The rows of a triangle the lanes draw, put by until the lanes take them together: rows are
// apart, so the order they are drawn in changes no pixel.
struct LaneQueue {
    LaneSpan span;
    int chosen = -1; // 1 when span holds the lanes' span, 0 when they have none, -1 before asked
    bool always;     // every row, else the rows of kNearestLaneSpan pixels or more
    int count = 0;
    std::array<LaneRow, kRowBatch> rows;
    float step[4], dtexel[3], alphaStep;
};

void DrawQueuedRows(LaneQueue& q) {
    if (q.count) DrawLaneRows(q.span, q.rows.data(), q.count, q.step, q.dtexel, q.alphaStep);
    q.count = 0;
}

// A row whose attributes stay in range, through the common span: answers 0 where it must take the
// general one.
template <bool kTextured, bool kPerspective, int kKind>
bool DrawCommonRow(const Shade& c, LaneQueue& lanes, int blend, int x0, int x1, int y, float ox, float oy,
                   const float* base, const float* dx, const float* dy, const F4& baseA, const F4& dxA,
                   const F4& dyA, const F4& baseT, const F4& dxT, const F4& dyT, uint8_t* p, uint16_t* zp,
                   uint16_t* mark) {
    const F4 a = baseA + ox * dxA + oy * dyA, t = baseT + ox * dxT + oy * dyT;
    // The vertex alpha as the general path steps it.
    const SpanAlpha alpha = {base[5] + ox * dx[5] + oy * dy[5], dx[5], x0, y};
    const int count = x1 - x0;
    const bool wide = lanes.always || count >= kNearestLaneSpan;
    if (wide && lanes.chosen < 0) lanes.chosen = ChooseRowLanes(c, kKind, kPerspective, blend, lanes.span);
    // A buffer that keeps its values is tested through a copy the span may write, drawn at once.
    if (wide && lanes.chosen > 0 && (!zp || c.zWrite || count <= int(gOpenDepthRow.size()))) {
        uint16_t* laneZ = zp;
        if (zp && !c.zWrite) {
            DrawQueuedRows(lanes);
            std::copy_n(zp, count, gOpenDepthRow.begin());
            laneZ = gOpenDepthRow.data();
        }
        lanes.rows[size_t(lanes.count++)] = {
            p, laneZ, mark, count, alpha.a, {a[0], a[1], a[2], a[3]}, {t[0], t[1], t[2]}};
        if (laneZ != zp || lanes.count == int(lanes.rows.size())) DrawQueuedRows(lanes);
        return true;
    }
    // Without a depth buffer the one-pixel span tests and writes a row that passes every pixel.
    uint16_t* spanZ = zp;
    if (!zp || !c.zWrite) {
        if (count > int(gOpenDepthRow.size())) return false;
        if (zp)
            std::copy_n(zp, count, gOpenDepthRow.begin());
        else
            std::fill_n(gOpenDepthRow.begin(), count, uint16_t(0xFFFF));
        spanZ = gOpenDepthRow.data();
    }
    if (blend == SPAN_BLEND)
        CommonSpanOn<kTextured, kPerspective, kKind, SPAN_BLEND>(c, count, a, dxA, t, dxT, p, spanZ, mark,
                                                                 alpha);
    else if (blend == SPAN_STIPPLE)
        CommonSpanOn<kTextured, kPerspective, kKind, SPAN_STIPPLE>(c, count, a, dxA, t, dxT, p, spanZ, mark,
                                                                   alpha);
    else
        CommonSpanOn<kTextured, kPerspective, kKind, SPAN_WRITE>(c, count, a, dxA, t, dxT, p, spanZ, mark,
                                                                 alpha);
    return true;
}

// Whether every row of the triangle passes FillTriangle's range test, shown once for all of them:
// each attribute is affine across the triangle (texel coordinates and 1/w before the division), so
// at any pixel it lies between its values at the corners, give or take the rounding of the rows' own
// float evaluation, which the margin bounds far above what it can reach. A triangle that fails is
// tested row by row; the decision of each row is the same either way.
template <bool kTextured, bool kPerspective>
bool TriangleInRange(const Shade& c, const RasterVertex* const sorted[3], const RasterVertex& origin,
                     const float* base, const float* dx, const float* dy, bool blend) {
    const double minX = std::min({sorted[0]->x, sorted[1]->x, sorted[2]->x});
    const double maxX = std::max({sorted[0]->x, sorted[1]->x, sorted[2]->x});
    // The furthest a row's ends lie from the origin, and a row's length, in pixels.
    const double ox = maxX - minX + 2.0, oy = double(sorted[2]->y) - sorted[0]->y + 2.0;
    auto range = [&](int i, double& lo, double& hi) {
        lo = hi = base[i];
        for (int j = 0; j < 3; j++) {
            const double v = double(base[i]) + (double(sorted[j]->x) - origin.x) * dx[i] +
                             (double(sorted[j]->y) - origin.y) * dy[i];
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        const double margin = (std::fabs(double(base[i])) + std::max(std::fabs(lo), std::fabs(hi)) +
                               2.0 * std::fabs(double(dx[i])) * ox + std::fabs(double(dy[i])) * oy) *
                              0x1p-20;
        lo -= margin, hi += margin;
    };
    auto within = [&](int i, double lowest, double highest) {
        double lo, hi;
        range(i, lo, hi);
        return lo >= lowest && hi <= highest;
    };
    if (!within(0, 0.0, 1.0)) return false;
    for (int i = 2; i <= 4; i++)
        if (!within(i, -0.25, 255.25)) return false;
    if (blend && !within(5, -0.25, 255.25)) return false;
    if constexpr (kTextured) {
        double uLo, uHi, vLo, vHi;
        range(9, uLo, uHi);
        range(10, vLo, vHi);
        double u = std::max(std::fabs(uLo), std::fabs(uHi)) * c.sizeU;
        double v = std::max(std::fabs(vLo), std::fabs(vHi)) * c.sizeV;
        if constexpr (kPerspective) {
            double wLo, wHi;
            range(1, wLo, wHi);
            if (!(wLo > 1e-29)) return false;
            u /= wLo, v /= wLo;
        }
        return u <= 9e5 && v <= 9e5;
    }
    return true;
}

template <bool kTextured, bool kPerspective, int kKind, bool kFast>
void FillTriangle(const Shade& shade, const RasterVertex* sorted[3], const float* base, const float* dxIn,
                  const float* dyIn, const RasterVertex& origin, bool midOnLeft) {
    const Shade c = shade;
    float dx[kAttrCount], dy[kAttrCount];
    for (int i = 0; i < kAttrCount; i++) dx[i] = dxIn[i], dy[i] = dyIn[i];
    const RasterVertex& top = *sorted[0];
    const RasterVertex& mid = *sorted[1];
    const RasterVertex& bottom = *sorted[2];
    double yStart = std::ceil(double(top.y)), yEnd = std::ceil(double(bottom.y));
    if (yStart < c.clipY0) yStart = c.clipY0;
    if (yEnd > c.clipY1) yEnd = c.clipY1;
    constexpr int bytes = kKind == RASTER_PAL8 ? 1 : 2;
    // The common span's attributes: depth and colour, and texel coordinates with 1/w.
    const F4 baseA = {base[0], base[2], base[3], base[4]}, dxA = {dx[0], dx[2], dx[3], dx[4]},
             dyA = {dy[0], dy[2], dy[3], dy[4]};
    const F4 baseT = {base[9], base[10], base[1], 0.f}, dxT = {dx[9], dx[10], dx[1], 0.f},
             dyT = {dy[9], dy[10], dy[1], 0.f};
    const F4 loA = {0.f, -0.25f, -0.25f, -0.25f}, hiA = {1.f, 255.25f, 255.25f, 255.25f};
    const int blend = c.stipple ? SPAN_STIPPLE : c.alphaBlend ? SPAN_BLEND : SPAN_WRITE;
    // The lanes take every row when filtered or blended, else the rows of kNearestLaneSpan pixels or
    // more; they are chosen at the first row that would take them.
    LaneQueue lanes;
    lanes.always = c.linear || blend == SPAN_BLEND;
    for (int i = 0; i < 4; i++) lanes.step[i] = dxA[i];
    for (int i = 0; i < 3; i++) lanes.dtexel[i] = dxT[i];
    lanes.alphaStep = dx[5];
    const F4 sizeUV = {c.sizeU, c.sizeV, c.sizeU, c.sizeV};
    // A row's x on the long edge (lane 0) and the short edge (lane 1), a.x + (y - a.y) x run / rise,
    // both in one division; the short edge is top-mid above the middle vertex, mid-bottom below.
    const double longDx = double(bottom.x) - double(top.x), longDy = double(bottom.y) - double(top.y);
    const D2 upperX = {double(top.x), double(top.x)}, upperY = {double(top.y), double(top.y)};
    const D2 upperDx = {longDx, double(mid.x) - double(top.x)},
             upperDy = {longDy, double(mid.y) - double(top.y)};
    const D2 lowerX = {double(top.x), double(mid.x)}, lowerY = {double(top.y), double(mid.y)};
    const D2 lowerDx = {longDx, double(bottom.x) - double(mid.x)},
             lowerDy = {longDy, double(bottom.y) - double(mid.y)};
    // Rows go in batches: first every row's ends and whether its attributes stay in range, which
    // hold the divisions and depend on no pixel, so that one row's wait overlaps the next; then
    // the spans.
    std::array<int, kRowBatch> rowX0, rowX1;
    std::array<uint8_t, kRowBatch> rowInRange;
    bool everyRowInRange = false;
    if constexpr (kFast)
        everyRowInRange =
            TriangleInRange<kTextured, kPerspective>(c, sorted, origin, base, dx, dy, blend != SPAN_WRITE);
    for (int yBatch = int(yStart); yBatch < int(yEnd); yBatch += kRowBatch) {
        const int rows = std::min(kRowBatch, int(yEnd) - yBatch);
        for (int k = 0; k < rows; k++) {
            const double fy = yBatch + k;
            const bool upper = fy < double(mid.y);
            const D2 fy2 = {fy, fy};
            const D2 edges = upper ? upperX + (fy2 - upperY) * upperDx / upperDy
                                   : lowerX + (fy2 - lowerY) * lowerDx / lowerDy;
            const double xLong = edges[0], xShort = edges[1];
            const double xl = midOnLeft ? xShort : xLong, xr = midOnLeft ? xLong : xShort;
            const int x0 = CeilWithin(xl, c.clipX0, c.clipX1), x1 = CeilWithin(xr, c.clipX0, c.clipX1);
            rowX0[size_t(k)] = x0, rowX1[size_t(k)] = x1;
            rowInRange[size_t(k)] = 0;
            if constexpr (kFast) {
                if (x0 >= x1) continue;
                if (everyRowInRange) {
                    rowInRange[size_t(k)] = 1;
                    continue;
                }
                const float ox = float(x0 - double(origin.x)), oy = float(fy - double(origin.y));
                // Colours and texel coordinates are linear (or, with perspective, monotonic) along
                // the span: when both ends are in range, every pixel between is.
                const F4 a = baseA + ox * dxA + oy * dyA, t = baseT + ox * dxT + oy * dyT;
                const float n = float(x1 - 1 - x0);
                const F4 aEnd = a + dxA * n;
                I4 ok = (a >= loA) & (a <= hiA) & (aEnd >= loA) & (aEnd <= hiA);
                if (blend != SPAN_WRITE) {
                    const float al = base[5] + ox * dx[5] + oy * dy[5], alEnd = al + dx[5] * n;
                    if (!(al >= -0.25f && al <= 255.25f && alEnd >= -0.25f && alEnd <= 255.25f))
                        ok = I4{0, 0, 0, 0};
                }
                if constexpr (kTextured) {
                    const F4 tEnd = t + dxT * n;
                    F4 q = {t[0], t[1], tEnd[0], tEnd[1]};
                    q *= sizeUV;
                    if constexpr (kPerspective) {
                        const float w0 = t[2], w1 = tEnd[2];
                        // Reciprocal of both ends in one division.
                        const F4 wv = {w0, w0, w1, w1}, lo = {1e-30f, 1e-30f, 1e-30f, 1e-30f};
                        const F4 one = {1.f, 1.f, 1.f, 1.f};
                        q *= one / (wv < lo ? lo : wv);
                        if (!(w0 > 1e-30f && w1 > 1e-30f)) ok = I4{0, 0, 0, 0};
                    }
                    q += 1e6f;
                    ok &= (q >= 0.f) & (q <= 2e6f);
                }
                rowInRange[size_t(k)] = (ok[0] & ok[1] & ok[2] & ok[3]) != 0;
            }
        }
        for (int k = 0; k < rows; k++) {
            const int y = yBatch + k;
            const double fy = y;
            const int x0 = rowX0[size_t(k)], x1 = rowX1[size_t(k)];
            if (x0 >= x1) continue;
            const float ox = float(x0 - double(origin.x)), oy = float(fy - double(origin.y));
            uint8_t* p = c.pixels + ptrdiff_t(y) * c.pitch + ptrdiff_t(x0) * bytes;
            uint16_t* zp = nullptr;
            if (c.z)
                zp = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(c.z) + ptrdiff_t(y) * c.zPitch) +
                     x0;
            uint16_t* mark = nullptr;
            if (c.mark) mark = reinterpret_cast<uint16_t*>(c.mark + ptrdiff_t(y) * c.markPitch) + x0;
            if constexpr (kFast) {
                if (rowInRange[size_t(k)] && DrawCommonRow<kTextured, kPerspective, kKind>(
                                                 c, lanes, blend, x0, x1, y, ox, oy, base, dx, dy, baseA, dxA,
                                                 dyA, baseT, dxT, dyT, p, zp, mark))
                    continue;
            }
            DrawGeneralRow<kTextured, kPerspective, kKind>(c, x0, x1, y, ox, oy, base, dx, dy, p, zp, mark);
        }
        if constexpr (kFast) DrawQueuedRows(lanes);
    }
}

template <bool kTextured, bool kPerspective>
void FillTriangleOn(const Shade& c, int kind, const RasterVertex* sorted[3], const float* base,
                    const float* dx, const float* dy, const RasterVertex& origin, bool midOnLeft) {
    // Without blending or stippling nothing reads the alpha, so a modulated alpha draws as MODULATE
    // (the overlay pass's sprites and text, drawn in the translucent pass). Blending takes the common
    // span in the source-alpha form the translucent pass uses.
    const bool blendable = !c.alphaBlend || c.stipple ||
                           (c.srcBlend == D3DBLEND_SRCALPHA && c.destBlend == D3DBLEND_INVSRCALPHA);
    const bool fast = (!c.z || c.zFunc == D3DCMP_LESSEQUAL) && (!kTextured || (c.maskU && c.maskV)) &&
                      blendable && !c.specular && !c.flat &&
                      (!kTextured || c.mapBlend == D3DTBLEND_MODULATE ||
                       c.mapBlend == D3DTBLEND_MODULATEMASK || c.mapBlend == D3DTBLEND_MODULATEALPHA);
    auto fill = [&](auto kindTag, auto fastTag) {
        FillTriangle<kTextured, kPerspective, decltype(kindTag)::value, decltype(fastTag)::value>(
            c, sorted, base, dx, dy, origin, midOnLeft);
    };
    auto on = [&](auto kindTag) {
        if (fast)
            fill(kindTag, std::true_type{});
        else
            fill(kindTag, std::false_type{});
    };
    if (kind == RASTER_PAL8)
        on(std::integral_constant<int, RASTER_PAL8>{});
    else if (kind == RASTER_RGB555)
        on(std::integral_constant<int, RASTER_RGB555>{});
    else
        on(std::integral_constant<int, RASTER_RGB565>{});
}

void LinePixel(const Shade& c, int kind, bool perspective, int x, int y, const Attrs& at, uint8_t* p,
               uint16_t* zp, uint16_t* mark) {
    auto shade = [&](auto kindTag) {
        constexpr int k = decltype(kindTag)::value;
        if (!c.textured)
            ShadePixel<false, false, k>(c, x, y, at, p, zp, mark);
        else if (perspective)
            ShadePixel<true, true, k>(c, x, y, at, p, zp, mark);
        else
            ShadePixel<true, false, k>(c, x, y, at, p, zp, mark);
    };
    if (kind == RASTER_PAL8)
        shade(std::integral_constant<int, RASTER_PAL8>{});
    else if (kind == RASTER_RGB555)
        shade(std::integral_constant<int, RASTER_RGB555>{});
    else
        shade(std::integral_constant<int, RASTER_RGB565>{});
}

bool IsLinearFilter(uint32_t filter) {
    return filter == D3DFILTER_LINEAR || filter == D3DFILTER_MIPLINEAR ||
           filter == D3DFILTER_LINEARMIPNEAREST || filter == D3DFILTER_LINEARMIPLINEAR;
}

int IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Whether the rows a triangle's fill visits, from the ceiling of its top to the ceiling of its bottom
// within the clip, are any at all.
bool HasRows(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
             const RasterVertex& v1, const RasterVertex& v2) {
    const float top = std::min(v0.y, std::min(v1.y, v2.y)), bottom = std::max(v0.y, std::max(v1.y, v2.y));
    const int32_t clipY0 = state.nClipY0 > 0 ? state.nClipY0 : 0;
    const int32_t clipY1 = state.nClipY1 < target.nHeight ? state.nClipY1 : target.nHeight;
    return std::max(std::ceil(double(top)), double(clipY0)) <
           std::min(std::ceil(double(bottom)), double(clipY1));
}

// Whether a blend writes every pixel's source colour unchanged, so that the plain path draws the same
// pixels: ONE/ZERO always; SRCALPHA/INVSRCALPHA when the source alpha is 255 everywhere. The source
// alpha is the vertex alpha, the texel's, or their product, as the texture blend takes it; texels are
// opaque when every one read is (all four of a filtered texel; a keyed nearest texel is never read).
bool BlendWritesSource(const Shade& c, const RasterVertex& v0, const RasterVertex& v1,
                       const RasterVertex& v2) {
    if (c.srcBlend == D3DBLEND_ONE && c.destBlend == D3DBLEND_ZERO) return true;
    if (c.srcBlend != D3DBLEND_SRCALPHA || c.destBlend != D3DBLEND_INVSRCALPHA) return false;
    const bool vertices = (c.flat ? c.flatColor >> 24 : (v0.color & v1.color & v2.color) >> 24) == 255;
    if (!c.textured) return vertices;
    const RasterTexture& t = c.texture;
    const bool texels = ((c.colorKey && !c.linear) ? t.bOpaqueUnkeyed : t.bOpaque) != 0;
    switch (c.mapBlend) {
    case D3DTBLEND_DECALALPHA:
    case D3DTBLEND_ADD:
        return vertices;
    case D3DTBLEND_DECAL:
    case D3DTBLEND_DECALMASK:
    case D3DTBLEND_COPY:
        return texels;
    case D3DTBLEND_MODULATEALPHA:
        return vertices && texels;
    default: // MODULATE, MODULATEMASK
        return t.bHasAlpha ? texels : vertices;
    }
}

Shade MakeShade(const RasterTarget& target, const RasterState& state, const RasterVertex& first) {
    Shade c{};
    c.pixels = target.pPixels;
    c.pitch = target.nPitch;
    c.z = state.bZEnable ? target.pZ : nullptr;
    c.zPitch = target.nZPitch;
    c.nearest = target.pNearest;
    c.palette = target.pPalette;
    const RasterTexture* t = state.pTexture;
    c.textured = t && t->pTexels && t->nWidth > 0 && t->nHeight > 0;
    if (c.textured) {
        c.texture = *t;
        c.maskU = IsPowerOfTwo(t->nWidth) ? t->nWidth - 1 : 0;
        c.maskV = IsPowerOfTwo(t->nHeight) ? t->nHeight - 1 : 0;
        c.sizeU = float(t->nWidth), c.sizeV = float(t->nHeight);
    }
    c.wrap = state.nAddress == D3DTADDRESS_WRAP;
    c.flat = state.nShade == D3DSHADE_FLAT;
    c.flatColor = first.color;
    c.flatSpecular = first.specular;
    c.zEnable = state.bZEnable;
    c.zWrite = state.bZWrite;
    c.zFunc = state.nZFunc;
    c.mapBlend = state.nMapBlend;
    c.srcBlend = state.nSrcBlend;
    c.destBlend = state.nDestBlend;
    c.alphaBlend = state.bAlphaBlend;
    c.stipple = state.bStipple;
    c.colorKey = state.bColorKey && c.textured && t->bHasKey;
    c.specular = state.bSpecular;
    c.clipX0 = state.nClipX0 > 0 ? state.nClipX0 : 0;
    c.clipY0 = state.nClipY0 > 0 ? state.nClipY0 : 0;
    c.clipX1 = state.nClipX1 < target.nWidth ? state.nClipX1 : target.nWidth;
    c.clipY1 = state.nClipY1 < target.nHeight ? state.nClipY1 : target.nHeight;
    if (state.pMark && state.nMarkUse == RASTER_MARK_WRITTEN) {
        c.mark = reinterpret_cast<uint8_t*>(state.pMark);
        c.markPitch = state.nMarkPitch;
    } else if (state.pMark && state.nMarkUse == RASTER_MARK_UNWRITTEN) {
        c.z = state.pMark;
        c.zPitch = state.nMarkPitch;
        c.zEnable = 1;
        c.zWrite = 0;
        c.zFunc = D3DCMP_LESSEQUAL;
    }
    return c;
}

} // namespace

uint16_t PackRgb565(int r, int g, int b) {
    return Pack565(r, g, b);
}
uint16_t PackRgb555(int r, int g, int b) {
    return Pack555(r, g, b);
}

uint16_t DepthToZ(float z) {
    if (!(z > 0.f)) return 0;
    if (z >= 1.f) return 0xFFFF;
    return uint16_t(z * 65535.f + 0.5f);
}

uint32_t UnpackPixel(const RasterTarget& target, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= target.nWidth || y >= target.nHeight) return 0;
    int bytes = target.nKind == RASTER_PAL8 ? 1 : 2;
    return ReadPixel(target, target.pPixels + ptrdiff_t(y) * target.nPitch + ptrdiff_t(x) * bytes);
}

uint32_t ExpandTexel(const RasterTexture& t, uint32_t raw) {
    return Expand(t, raw);
}

void MeasureTextureAlpha(RasterTexture& t) {
    t.bOpaque = t.bOpaqueUnkeyed = 1;
    if (!t.bHasAlpha || !t.pTexels) return;
    for (int32_t y = 0; y < t.nHeight; y++)
        for (int32_t x = 0; x < t.nWidth; x++) {
            const uint32_t raw = RawTexel(t, x, y);
            if (Expand(t, raw) >> 24 == 255) continue;
            t.bOpaque = 0;
            if (!t.bHasKey || raw < t.nKeyLow || raw > t.nKeyHigh) {
                t.bOpaqueUnkeyed = 0;
                return;
            }
        }
}

int FindNearestPaletteEntry(const uint32_t* palette, int count, int r, int g, int b) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < count; i++) {
        int pr = int(palette[i] >> 16 & 0xFF), pg = int(palette[i] >> 8 & 0xFF), pb = int(palette[i] & 0xFF);
        int d = std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

void BuildNearestTable(const uint32_t* palette, uint8_t* table) {
    for (int cell = 0; cell < kNearestTableSize; cell++)
        table[cell] = uint8_t(FindNearestPaletteEntry(palette, 256, Expand5(cell >> 10 & 31),
                                                      Expand5(cell >> 5 & 31), Expand5(cell & 31)));
}

RasterState DefaultRasterState(const RasterTarget& target) {
    RasterState s{};
    s.bZEnable = 1;
    s.bZWrite = 1;
    s.nZFunc = D3DCMP_LESSEQUAL;
    s.nCull = D3DCULL_CCW;
    s.nShade = D3DSHADE_GOURAUD;
    s.bPerspective = 1;
    s.nMag = s.nMin = D3DFILTER_NEAREST;
    s.nAddress = D3DTADDRESS_WRAP;
    s.nMapBlend = D3DTBLEND_MODULATE;
    s.nSrcBlend = D3DBLEND_ONE;
    s.nDestBlend = D3DBLEND_ZERO;
    s.nClipX1 = target.nWidth;
    s.nClipY1 = target.nHeight;
    return s;
}

int RasterTriangleDropped(const RasterState& state, const RasterVertex& v0, const RasterVertex& v1,
                          const RasterVertex& v2) {
    if (!Finite(v0) || !Finite(v1) || !Finite(v2)) return 1;
    const double area =
        (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
    if (area == 0.0) return 1;
    if (state.nCull == D3DCULL_CCW && area < 0.0) return 1;
    return state.nCull == D3DCULL_CW && area > 0.0;
}

int RasterTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                   const RasterVertex& v1, const RasterVertex& v2) {
    if (!target.pPixels || RasterTriangleDropped(state, v0, v1, v2)) return 0;
    const double area =
        (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v2.x) - v0.x) * (double(v1.y) - v0.y);

    // Most triangles of a far model cover no pixel row: nothing to set up for them.
    if (!HasRows(target, state, v0, v1, v2)) return 1;

    Shade c = MakeShade(target, state, v0);
    const bool perspective = c.textured && state.bPerspective;
    float at[3][kAttrCount];
    LoadAttrs(v0, perspective, at[0]);
    LoadAttrs(v1, perspective, at[1]);
    LoadAttrs(v2, perspective, at[2]);
    const double e1x = double(v1.x) - v0.x, e1y = double(v1.y) - v0.y;
    const double e2x = double(v2.x) - v0.x, e2y = double(v2.y) - v0.y;
    float dx[kAttrCount], dy[kAttrCount];
    // Attributes no pixel of this state reads keep gradients of 0: 1/w without perspective, texel
    // coordinates untextured, colour when flat (it is the first vertex's), alpha unless it blends or
    // screens, specular unless it adds per pixel.
    uint32_t read = (1u << kAttrCount) - 1;
    if (!perspective) read &= ~(1u << 1);
    if (!c.textured) read &= ~(1u << 9 | 1u << 10);
    if (c.flat) read &= ~(1u << 2 | 1u << 3 | 1u << 4 | 1u << 5);
    if (!c.alphaBlend && !c.stipple) read &= ~(1u << 5);
    if (!c.specular || c.flat) read &= ~(1u << 6 | 1u << 7 | 1u << 8);
    // Both gradients of an attribute in one division.
    const D2 eY = {e2y, e1x}, eNY = {e1y, e2x}, area2 = {area, area};
    for (int i = 0; i < kAttrCount; i++) {
        if (!(read >> i & 1)) {
            dx[i] = dy[i] = 0.f;
            continue;
        }
        double d1 = double(at[1][i]) - at[0][i], d2 = double(at[2][i]) - at[0][i];
        const D2 da = {d1, d2}, db = {d2, d1};
        const D2 g = (da * eY - db * eNY) / area2;
        dx[i] = float(g[0]);
        dy[i] = float(g[1]);
        if (!(std::fabs(dx[i]) < 1e12f)) dx[i] = 0.f;
        if (!(std::fabs(dy[i]) < 1e12f)) dy[i] = 0.f;
    }
    const bool linearMin = IsLinearFilter(state.nMin), linearMag = IsLinearFilter(state.nMag);
    c.linear = c.textured && linearMag;
    if (c.textured && linearMin != linearMag) {
        // Texels per pixel decide between the magnification and minification filters.
        double du_dx = double(v1.u - v0.u) * e2y - double(v2.u - v0.u) * e1y;
        double du_dy = double(v2.u - v0.u) * e1x - double(v1.u - v0.u) * e2x;
        double dv_dx = double(v1.v - v0.v) * e2y - double(v2.v - v0.v) * e1y;
        double dv_dy = double(v2.v - v0.v) * e1x - double(v1.v - v0.v) * e2x;
        double texels =
            std::fabs(du_dx * dv_dy - du_dy * dv_dx) / (area * area) * c.texture.nWidth * c.texture.nHeight;
        c.linear = texels > 1.0 ? linearMin : linearMag;
    }
    // Opaque triangles drawn with blending on (the colour-keyed pass of the blending render modes)
    // take the plain path, which reads no target pixel.
    if (c.alphaBlend && !c.stipple && BlendWritesSource(c, v0, v1, v2)) c.alphaBlend = 0;

    // Sorted by y, stable, through selects: which way a triangle's corners lie is no pattern a
    // branch can learn.
    const RasterVertex* sorted[3] = {&v0, &v1, &v2};
    auto order = [](const RasterVertex*& a, const RasterVertex*& b) {
        const bool swap = b->y < a->y;
        const RasterVertex *lo = swap ? b : a, *hi = swap ? a : b;
        a = lo, b = hi;
    };
    order(sorted[0], sorted[1]);
    order(sorted[1], sorted[2]);
    order(sorted[0], sorted[1]);
    // The middle vertex lies left of the long edge when top->mid turns anticlockwise from top->bottom.
    double cross = (double(sorted[2]->x) - sorted[0]->x) * (double(sorted[1]->y) - sorted[0]->y) -
                   (double(sorted[1]->x) - sorted[0]->x) * (double(sorted[2]->y) - sorted[0]->y);
    bool midOnLeft = cross > 0.0;

    if (!c.textured)
        FillTriangleOn<false, false>(c, target.nKind, sorted, at[0], dx, dy, v0, midOnLeft);
    else if (perspective)
        FillTriangleOn<true, true>(c, target.nKind, sorted, at[0], dx, dy, v0, midOnLeft);
    else
        FillTriangleOn<true, false>(c, target.nKind, sorted, at[0], dx, dy, v0, midOnLeft);
    return 1;
}

void RasterLine(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                const RasterVertex& v1) {
    if (!target.pPixels || !Finite(v0) || !Finite(v1)) return;
    const Shade c = MakeShade(target, state, v0);
    const bool perspective = c.textured && state.bPerspective;
    float a0[kAttrCount], a1[kAttrCount];
    LoadAttrs(v0, perspective, a0);
    LoadAttrs(v1, perspective, a1);
    double ddx = double(v1.x) - v0.x, ddy = double(v1.y) - v0.y;
    double length = std::fmax(std::fabs(ddx), std::fabs(ddy));
    int steps = int(std::floor(length + 0.5));
    if (steps <= 0) return;
    const int bytes = target.nKind == RASTER_PAL8 ? 1 : 2;
    for (int i = 0; i < steps; i++) {
        double f = double(i) / steps;
        double fx = std::floor(v0.x + ddx * f + 0.5), fy = std::floor(v0.y + ddy * f + 0.5);
        if (fx < c.clipX0 || fx >= c.clipX1 || fy < c.clipY0 || fy >= c.clipY1) continue;
        int x = int(fx), y = int(fy);
        Attrs at;
        float* a = &at.z;
        for (int k = 0; k < kAttrCount; k++) a[k] = float(a0[k] + (double(a1[k]) - a0[k]) * f);
        uint8_t* p = target.pPixels + ptrdiff_t(y) * target.nPitch + ptrdiff_t(x) * bytes;
        uint16_t* zp = nullptr;
        if (c.z)
            zp = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(c.z) + ptrdiff_t(y) * c.zPitch) + x;
        uint16_t* mark = nullptr;
        if (c.mark) mark = reinterpret_cast<uint16_t*>(c.mark + ptrdiff_t(y) * c.markPitch) + x;
        LinePixel(c, target.nKind, perspective, x, y, at, p, zp, mark);
    }
}

void RasterClear(const RasterTarget& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int clearColour,
                 uint32_t colour, int clearZ, uint16_t z) {
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > target.nWidth) x2 = target.nWidth;
    if (y2 > target.nHeight) y2 = target.nHeight;
    if (x1 >= x2 || y1 >= y2) return;
    int r = int(colour >> 16 & 0xFF), g = int(colour >> 8 & 0xFF), b = int(colour & 0xFF);
    if (clearColour && target.pPixels) {
        if (target.nKind == RASTER_PAL8) {
            uint8_t index = target.pNearest ? target.pNearest[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)] : 0;
            for (int y = y1; y < y2; y++)
                std::memset(target.pPixels + ptrdiff_t(y) * target.nPitch + x1, index, size_t(x2 - x1));
        } else {
            uint16_t v = target.nKind == RASTER_RGB565 ? PackRgb565(r, g, b) : PackRgb555(r, g, b);
            for (int y = y1; y < y2; y++) {
                uint16_t* row =
                    reinterpret_cast<uint16_t*>(target.pPixels + ptrdiff_t(y) * target.nPitch) + x1;
                for (int x = 0; x < x2 - x1; x++) row[x] = v;
            }
        }
    }
    if (clearZ && target.pZ) {
        for (int y = y1; y < y2; y++) {
            uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(target.pZ) +
                                                        ptrdiff_t(y) * target.nZPitch) +
                            x1;
            for (int x = 0; x < x2 - x1; x++) row[x] = z;
        }
    }
}
