#include "platform/d3d/raster.h"

#include <cmath>
#include <cstring>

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

inline int ToByte(float v) {
    if (!(v > 0.f)) return 0;
    if (v >= 255.f) return 255;
    return int(v + 0.5f);
}

inline int Mul255(int a, int b) {
    return (a * b + 127) / 255;
}

inline int Min255(int v) {
    return v > 255 ? 255 : v;
}

inline int Expand5(uint32_t c) {
    return int((c << 3) | (c >> 2));
}
inline int Expand6(uint32_t c) {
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

// A coordinate in [0, 1] under the addressing mode; NaN lands on 0.
inline float Address(float t, uint32_t address) {
    if (!(t == t)) return 0.f;
    if (address == D3DTADDRESS_WRAP) {
        if (t >= 0.f && t < 1.f) return t;
        if (!(std::fabs(t) < 8388608.f)) return 0.f;
        return t - std::floor(t);
    }
    return t < 0.f ? 0.f : (t > 1.f ? 1.f : t);
}

inline int NearestIndex(float t, int n) {
    int i = int(t * float(n));
    return i >= n ? n - 1 : i;
}

inline void LinearPair(float t, int n, uint32_t address, int& i0, int& i1, int& frac) {
    float f = t * float(n) - 0.5f;
    float fl = std::floor(f);
    i0 = int(fl);
    frac = int((f - fl) * 256.f);
    if (frac > 255) frac = 255;
    if (address == D3DTADDRESS_WRAP) {
        if (i0 < 0) i0 += n;
        i1 = i0 + 1 >= n ? 0 : i0 + 1;
    } else {
        i1 = i0 + 1 >= n ? n - 1 : i0 + 1;
        if (i0 < 0) i0 = 0;
    }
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

struct Context {
    const RasterTarget* target;
    const RasterState* state;
    const RasterTexture* texture;
    int bLinear;
    int bFlat;
    uint32_t flatColor, flatSpecular;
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

inline uint32_t ReadPixel(const RasterTarget& t, uint8_t* p) {
    if (t.nKind == RASTER_PAL8) return t.pPalette ? t.pPalette[*p] & 0xFFFFFF : 0;
    uint16_t v;
    std::memcpy(&v, p, 2);
    if (t.nKind == RASTER_RGB565)
        return uint32_t(Expand5(v >> 11)) << 16 | uint32_t(Expand6(v >> 5 & 63)) << 8 |
               uint32_t(Expand5(v & 31));
    return uint32_t(Expand5(v >> 10 & 31)) << 16 | uint32_t(Expand5(v >> 5 & 31)) << 8 |
           uint32_t(Expand5(v & 31));
}

inline void WritePixel(const RasterTarget& t, uint8_t* p, int r, int g, int b) {
    if (t.nKind == RASTER_PAL8) {
        *p = t.pNearest ? t.pNearest[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)] : 0;
        return;
    }
    uint16_t v = t.nKind == RASTER_RGB565 ? PackRgb565(r, g, b) : PackRgb555(r, g, b);
    std::memcpy(p, &v, 2);
}

// Shades and stores one pixel; p points at its colour, zp at its depth (or null).
template <bool kTextured, bool kPerspective>
inline void ShadePixel(const Context& c, int x, int y, const Attrs& at, uint8_t* p, uint16_t* zp) {
    const RasterState& s = *c.state;
    uint16_t z = 0;
    if (zp) {
        z = DepthToZ(at.z);
        if (!DepthTest(s.nZFunc, z, *zp)) return;
    }
    int r, g, b, a;
    if (c.bFlat) {
        a = int(c.flatColor >> 24), r = int(c.flatColor >> 16 & 0xFF);
        g = int(c.flatColor >> 8 & 0xFF), b = int(c.flatColor & 0xFF);
    } else {
        r = ToByte(at.r), g = ToByte(at.g), b = ToByte(at.b), a = ToByte(at.a);
    }
    if constexpr (kTextured) {
        const RasterTexture& t = *c.texture;
        float u = at.u, v = at.v;
        if constexpr (kPerspective) {
            float inv = at.w > 1e-30f ? 1.f / at.w : 0.f;
            u *= inv, v *= inv;
        }
        u = Address(u, s.nAddress), v = Address(v, s.nAddress);
        int nx = NearestIndex(u, t.nWidth), ny = NearestIndex(v, t.nHeight);
        uint32_t raw = RawTexel(t, nx, ny);
        if (s.bColorKey && t.bHasKey && raw >= t.nKeyLow && raw <= t.nKeyHigh) return;
        uint32_t texel;
        if (c.bLinear) {
            int x0, x1, y0, y1, fx, fy;
            LinearPair(u, t.nWidth, s.nAddress, x0, x1, fx);
            LinearPair(v, t.nHeight, s.nAddress, y0, y1, fy);
            texel = Lerp4(ExpandTexel(t, RawTexel(t, x0, y0)), ExpandTexel(t, RawTexel(t, x1, y0)),
                          ExpandTexel(t, RawTexel(t, x0, y1)), ExpandTexel(t, RawTexel(t, x1, y1)), fx, fy);
        } else {
            texel = ExpandTexel(t, raw);
        }
        int ta = int(texel >> 24), tr = int(texel >> 16 & 0xFF), tg = int(texel >> 8 & 0xFF),
            tb = int(texel & 0xFF);
        switch (s.nMapBlend) {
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
    if (s.bSpecular) {
        if (c.bFlat) {
            r = Min255(r + int(c.flatSpecular >> 16 & 0xFF));
            g = Min255(g + int(c.flatSpecular >> 8 & 0xFF));
            b = Min255(b + int(c.flatSpecular & 0xFF));
        } else {
            r = Min255(r + ToByte(at.sr)), g = Min255(g + ToByte(at.sg)), b = Min255(b + ToByte(at.sb));
        }
    }
    if (s.bStipple) {
        if (a < kStippleThreshold[y & 3][x & 3]) return;
    } else if (s.bAlphaBlend) {
        uint32_t d = ReadPixel(*c.target, p);
        int dr = int(d >> 16 & 0xFF), dg = int(d >> 8 & 0xFF), db = int(d & 0xFF);
        r = Min255((r * BlendFactor(s.nSrcBlend, r, a, dr) + dr * BlendFactor(s.nDestBlend, r, a, dr) + 127) /
                   255);
        g = Min255((g * BlendFactor(s.nSrcBlend, g, a, dg) + dg * BlendFactor(s.nDestBlend, g, a, dg) + 127) /
                   255);
        b = Min255((b * BlendFactor(s.nSrcBlend, b, a, db) + db * BlendFactor(s.nDestBlend, b, a, db) + 127) /
                   255);
    }
    WritePixel(*c.target, p, r, g, b);
    if (zp && s.bZWrite) *zp = z;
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
    for (int i = 0; i < kAttrCount; i++)
        if (!std::isfinite(out[i])) out[i] = 0.f;
}

inline double EdgeX(const RasterVertex& a, const RasterVertex& b, double y) {
    return double(a.x) + (y - double(a.y)) * (double(b.x) - double(a.x)) / (double(b.y) - double(a.y));
}

template <bool kTextured, bool kPerspective>
void FillTriangle(const Context& c, const RasterVertex* sorted[3], const float* base, const float* dx,
                  const float* dy, const RasterVertex& origin, bool midOnLeft) {
    const RasterTarget& t = *c.target;
    const RasterState& s = *c.state;
    const RasterVertex& top = *sorted[0];
    const RasterVertex& mid = *sorted[1];
    const RasterVertex& bottom = *sorted[2];
    double yStart = std::ceil(double(top.y)), yEnd = std::ceil(double(bottom.y));
    if (yStart < s.nClipY0) yStart = s.nClipY0;
    if (yEnd > s.nClipY1) yEnd = s.nClipY1;
    const int bytes = t.nKind == RASTER_PAL8 ? 1 : 2;
    for (int y = int(yStart); y < int(yEnd); y++) {
        double fy = y;
        double xLong = EdgeX(top, bottom, fy);
        double xShort = fy < double(mid.y) ? EdgeX(top, mid, fy) : EdgeX(mid, bottom, fy);
        double xl = midOnLeft ? xShort : xLong, xr = midOnLeft ? xLong : xShort;
        xl = std::ceil(xl), xr = std::ceil(xr);
        if (xl < s.nClipX0) xl = s.nClipX0;
        if (xr > s.nClipX1) xr = s.nClipX1;
        if (!(xl < xr)) continue;
        int x0 = int(xl), x1 = int(xr);
        Attrs at;
        float* a = &at.z;
        float ox = float(x0 - double(origin.x)), oy = float(fy - double(origin.y));
        for (int i = 0; i < kAttrCount; i++) a[i] = base[i] + ox * dx[i] + oy * dy[i];
        uint8_t* p = t.pPixels + ptrdiff_t(y) * t.nPitch + ptrdiff_t(x0) * bytes;
        uint16_t* zp = nullptr;
        if (t.pZ && s.bZEnable)
            zp =
                reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(t.pZ) + ptrdiff_t(y) * t.nZPitch) + x0;
        for (int x = x0; x < x1; x++) {
            ShadePixel<kTextured, kPerspective>(c, x, y, at, p, zp);
            for (int i = 0; i < kAttrCount; i++) a[i] += dx[i];
            p += bytes;
            if (zp) zp++;
        }
    }
}

Context MakeContext(const RasterTarget& target, const RasterState& state, const RasterVertex& first) {
    Context c{};
    c.target = &target;
    c.state = &state;
    c.texture =
        state.pTexture && state.pTexture->pTexels && state.pTexture->nWidth > 0 && state.pTexture->nHeight > 0
            ? state.pTexture
            : nullptr;
    c.bFlat = state.nShade == D3DSHADE_FLAT;
    c.flatColor = first.color;
    c.flatSpecular = first.specular;
    c.bLinear = 0;
    return c;
}

} // namespace

uint16_t PackRgb565(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
uint16_t PackRgb555(int r, int g, int b) {
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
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

int RasterTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                   const RasterVertex& v1, const RasterVertex& v2) {
    if (!target.pPixels || !Finite(v0) || !Finite(v1) || !Finite(v2)) return 0;
    double area =
        (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
    if (area == 0.0) return 0;
    if (state.nCull == D3DCULL_CCW && area < 0.0) return 0;
    if (state.nCull == D3DCULL_CW && area > 0.0) return 0;

    Context c = MakeContext(target, state, v0);
    const bool perspective = c.texture && state.bPerspective;
    float at[3][kAttrCount];
    LoadAttrs(v0, perspective, at[0]);
    LoadAttrs(v1, perspective, at[1]);
    LoadAttrs(v2, perspective, at[2]);
    const double e1x = double(v1.x) - v0.x, e1y = double(v1.y) - v0.y;
    const double e2x = double(v2.x) - v0.x, e2y = double(v2.y) - v0.y;
    float dx[kAttrCount], dy[kAttrCount];
    for (int i = 0; i < kAttrCount; i++) {
        double d1 = double(at[1][i]) - at[0][i], d2 = double(at[2][i]) - at[0][i];
        dx[i] = float((d1 * e2y - d2 * e1y) / area);
        dy[i] = float((d2 * e1x - d1 * e2x) / area);
        if (!std::isfinite(dx[i])) dx[i] = 0.f;
        if (!std::isfinite(dy[i])) dy[i] = 0.f;
    }
    if (c.texture) {
        // Texels per pixel decide between the magnification and minification filters.
        double du_dx = double(v1.u - v0.u) * e2y - double(v2.u - v0.u) * e1y;
        double du_dy = double(v2.u - v0.u) * e1x - double(v1.u - v0.u) * e2x;
        double dv_dx = double(v1.v - v0.v) * e2y - double(v2.v - v0.v) * e1y;
        double dv_dy = double(v2.v - v0.v) * e1x - double(v1.v - v0.v) * e2x;
        double texels =
            std::fabs(du_dx * dv_dy - du_dy * dv_dx) / (area * area) * c.texture->nWidth * c.texture->nHeight;
        uint32_t filter = texels > 1.0 ? state.nMin : state.nMag;
        c.bLinear = filter == D3DFILTER_LINEAR || filter == D3DFILTER_MIPLINEAR ||
                    filter == D3DFILTER_LINEARMIPNEAREST || filter == D3DFILTER_LINEARMIPLINEAR;
    }

    const RasterVertex* sorted[3] = {&v0, &v1, &v2};
    if (sorted[1]->y < sorted[0]->y) std::swap(sorted[0], sorted[1]);
    if (sorted[2]->y < sorted[1]->y) std::swap(sorted[1], sorted[2]);
    if (sorted[1]->y < sorted[0]->y) std::swap(sorted[0], sorted[1]);
    // The middle vertex lies left of the long edge when top->mid turns anticlockwise from top->bottom.
    double cross = (double(sorted[2]->x) - sorted[0]->x) * (double(sorted[1]->y) - sorted[0]->y) -
                   (double(sorted[1]->x) - sorted[0]->x) * (double(sorted[2]->y) - sorted[0]->y);
    bool midOnLeft = cross > 0.0;

    if (!c.texture)
        FillTriangle<false, false>(c, sorted, at[0], dx, dy, v0, midOnLeft);
    else if (perspective)
        FillTriangle<true, true>(c, sorted, at[0], dx, dy, v0, midOnLeft);
    else
        FillTriangle<true, false>(c, sorted, at[0], dx, dy, v0, midOnLeft);
    return 1;
}

void RasterLine(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                const RasterVertex& v1) {
    if (!target.pPixels || !Finite(v0) || !Finite(v1)) return;
    Context c = MakeContext(target, state, v0);
    const bool perspective = c.texture && state.bPerspective;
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
        if (fx < state.nClipX0 || fx >= state.nClipX1 || fy < state.nClipY0 || fy >= state.nClipY1) continue;
        int x = int(fx), y = int(fy);
        Attrs at;
        float* a = &at.z;
        for (int k = 0; k < kAttrCount; k++) a[k] = float(a0[k] + (double(a1[k]) - a0[k]) * f);
        uint8_t* p = target.pPixels + ptrdiff_t(y) * target.nPitch + ptrdiff_t(x) * bytes;
        uint16_t* zp = nullptr;
        if (target.pZ && state.bZEnable)
            zp = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(target.pZ) +
                                             ptrdiff_t(y) * target.nZPitch) +
                 x;
        if (!c.texture)
            ShadePixel<false, false>(c, x, y, at, p, zp);
        else if (perspective)
            ShadePixel<true, true>(c, x, y, at, p, zp);
        else
            ShadePixel<true, false>(c, x, y, at, p, zp);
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
