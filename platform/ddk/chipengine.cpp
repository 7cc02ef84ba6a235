/*
 * Draws what a write to the render command or to the second-half line count asks for.
 * ChipEngineRun decodes the registers into gUnit, then hands the command to the 2D path, the line
 * path or DrawHalf. DrawHalf walks a triangle's lines upwards and gives each covered pixel to
 * ChipEnginePixel, which goes through clip, stipple, texture, depth, colour, fog and blending
 * before it stores. gTri keeps the edges between the two register writes, so a second half
 * continues the triangle the last render command started. Accesses outside the frame buffer are
 * dropped and counted, not treated as errors.
 */
#include "platform/ddk/chipengine.h"
#include "platform/ddk/chipmodel.h"
#include "platform/ddk/chipregs.h"

#include <algorithm>
#include <cmath>

namespace {

// DrawHalf moves these values on by the lines it was given, so after the first half they describe
// the split line, where the second half begins.
struct Triangle {
    double y;         // line the current half starts above
    double xl, dxl;   // long edge at y, per line going up
    double xs, dxs;   // short edge at y, per line going up
    double linesDone; // lines from the long edge's start to y
    DWORD command;
};
Triangle gTri;
int gPixelFaults = 0;

double Fixed16(DWORD w) {
    return double(int32_t(w)) / 65536.0;
}
double Fixed15(DWORD w) {
    return double(int32_t(w)) / 32768.0;
}
// Only the high word has a sign; the low word is a fraction that is added even to a negative
// number: high -1 with low 0x80000000 is -0.5.
double Pair(DWORD hi, DWORD lo) {
    return double(int32_t(hi)) + double(lo) / 4294967296.0;
}
DWORD R(int tag) {
    return ChipModelRegister(tag);
}

// Each 3-bit code from 1 to 5 adds 32, 64, 128, 256 or 512 pixels; 0, 6 and 7 add nothing. Codes 5
// and 3 (0x1D) make 512 + 128 = 640.
DWORD PitchPixels(DWORD codes) {
    DWORD pitch = 0;
    for (int i = 0; i < 3; i++) {
        DWORD c = codes >> (3 * i) & 7;
        if (c >= 1 && c <= 5) pitch += 16u << c;
    }
    return pitch;
}

bool Compare(DWORD code, DWORD z, DWORD stored) {
    switch (code) {
    case 0:
        return false;
    case 1:
        return z < stored;
    case 2:
        return z == stored;
    case 3:
        return z <= stored;
    case 4:
        return z > stored;
    case 5:
        return z != stored;
    case 6:
        return z >= stored;
    }
    return true;
}

struct Rgba {
    double c[4]; // red, green, blue, alpha, 0..255
};

// Field of n bits at shift, widened to 0..255 by repeating its bits.
double Widen(DWORD v, int shift, int n) {
    DWORD f = v >> shift & ((1u << n) - 1);
    DWORD out = 0;
    // The field is moved to the top of the byte and then repeated below itself until eight bits
    // are filled: the 5-bit value 17 gives 136 | 4 = 140, and 31 gives 255, so full intensity
    // stays full.
    for (int filled = 0; filled < 8; filled += n) out |= (f << 8 >> n) >> filled;
    return double(out & 0xFF);
}

// floor for a value the caller keeps well inside int's range: the library's floor is a call on the
// 32-bit build and was most of a textured pixel's time.
int FloorInt(double v) {
    // The cast cuts towards zero, which is one too high for negative fractions: -1.25 becomes -1,
    // is found greater than v, and is lowered to -2.
    const int i = int(v);
    return double(i) > v ? i - 1 : i;
}

double Fixed(DWORD w, int fraction) {
    return double(int32_t(w)) / double(1u << fraction);
}

// The texture unit's registers, decoded once per primitive.
struct TextureUnit {
    DWORD pitch, bytes, base, format;
    bool keyOn;
    DWORD key;
    DWORD mode; // tag 206
    int width, height;
};

// Everything a pixel of one primitive reads: the registers cannot change while the primitive is drawn
// (the chip takes the next write only after it), so they are read when it starts, not at every pixel.
struct PixelUnit {
    BYTE* fb;
    DWORD fbBytes;
    DWORD clipWidth, clipHeight;
    DWORD stipple[8];
    bool textured, perspective;
    double s[3], t[3], q[3];
    TextureUnit tex;
    bool depthTest, depthWrite;
    double z[3];
    DWORD zPitch, zBase, zCompare;
    bool colourWrite, gouraud, diffuse;
    double gouraudPlanes[4][3];
    DWORD flat, texBlend;
    double fog[3];
    DWORD fogColour;
    DWORD bytes, pitch, targetBase;
    bool alphaBlend;
    DWORD srcFactor, destFactor;
};
// Filled by LoadUnit at each ChipEngineRun and read by ChipEnginePixel, which must not be called
// before it. ChipEngineTexel refreshes only the frame buffer fields.
PixelUnit gUnit;

// The sum is made in 64 bits so that an offset near 2^32 cannot pass the test by wrapping. Callers
// must test for null.
BYTE* FrameBytes(DWORD byteOffset, DWORD size) {
    if (!gUnit.fb || uint64_t(byteOffset) + size > gUnit.fbBytes) {
        gPixelFaults++;
        return nullptr;
    }
    return gUnit.fb + byteOffset;
}

TextureUnit LoadTexture() {
    TextureUnit u;
    u.pitch = PitchPixels(R(kTagTexPitch));
    const DWORD depth = (R(kTagTexPitch) & TXP_DEPTH_MASK) >> TXP_DEPTH_SHIFT;
    u.bytes = depth == 0 ? 1 : depth == 1 ? 2 : 4;
    u.base = R(kTagTexelBase);
    u.format = R(kTagTexelFormat) & 0xF;
    u.keyOn = R(kTagColorKeyMode) == 3;
    u.key = R(kTagColorKey);
    u.mode = R(kTagTexAddress);
    // The size is a power of two from a 4-bit exponent, 1 to 32768, so it is never zero and
    // Address can divide by it.
    u.width = 1 << (u.mode >> TXA_LOG2_WIDTH_SHIFT & 0xF);
    u.height = 1 << (u.mode >> TXA_LOG2_HEIGHT_SHIFT & 0xF);
    return u;
}

void LoadUnit() {
    PixelUnit& u = gUnit;
    u.fb = ChipModelFrameBuffer();
    u.fbBytes = ChipModelFrameBufferBytes();
    const DWORD clip = R(kTagScreenSize);
    u.clipWidth = clip & 0xFFFF;
    u.clipHeight = clip >> 16;
    for (int i = 0; i < 8; i++) u.stipple[i] = R(kTagStippleRow0 + i);
    u.textured = (R(kTagTextureMode) & TXM_ON) && (R(kTagTexBlend) & TXB_ON);
    u.perspective = R(kTagTextureMode) & TXM_PERSPECTIVE;
    for (int i = 0; i < 3; i++) {
        // Each plane is three registers in the order start, step per pixel across, step per line
        // up; S, T and Q follow one another. ChipEnginePixel's plane relies on this order.
        u.s[i] = Fixed(R(kTagTexPlanes + i), 20);
        u.t[i] = Fixed(R(kTagTexPlanes + 3 + i), 20);
        u.q[i] = Fixed(R(kTagTexPlanes + 6 + i), 30);
        u.z[i] = Pair(R(kTagDepthPlane + 2 * i), R(kTagDepthPlane + 2 * i + 1));
        u.fog[i] = double(int32_t(R(kTagFogPlane + i)));
    }
    u.tex = LoadTexture();
    // All bits of ZM_TEST must be set, not just one of them, and the pitch register must allow the
    // test too.
    u.depthTest = (R(kTagZMode) & ZM_TEST) == ZM_TEST && (R(kTagZPitch) & ZP_TEST);
    u.depthWrite = R(kTagZWrite) & ZW_ON;
    u.zPitch = PitchPixels(R(kTagZPitch));
    u.zBase = R(kTagZBase);
    u.zCompare = (R(kTagZMode) & ZM_COMPARE_MASK) >> ZM_COMPARE_SHIFT;
    u.colourWrite = R(kTagColorWrite) & CW_ON;
    u.gouraud = R(kTagColorMode) & CM_GOURAUD;
    u.diffuse = R(kTagColorMode) & CM_DIFFUSE;
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) u.gouraudPlanes[i][k] = Fixed15(R(kTagGouraudPlanes + 3 * i + k));
    u.flat = R(kTagFlatColor);
    u.texBlend = (R(kTagTexBlend) & TXB_BLEND_MASK) >> TXB_BLEND_SHIFT;
    u.fogColour = R(kTagFogColor);
    const DWORD size = R(kTagPixelSize);
    u.bytes = size == PS_8 ? 1 : size == PS_555 ? 2 : 4;
    u.pitch = PitchPixels(R(kTagTargetPitch));
    u.targetBase = R(kTagTargetBase);
    u.alphaBlend = R(kTagAlphaBlend) & AB_ON;
    u.srcFactor = (R(kTagAlphaBlend) & AB_SRC_MASK) >> AB_SRC_SHIFT;
    u.destFactor = (R(kTagAlphaBlend) & AB_DEST_MASK) >> AB_DEST_SHIFT;
}

// One texel of the texture at whole texel (s, t); keyed answers the colour-key match.
Rgba Texel(const TextureUnit& u, int s, int t, bool& keyed) {
    // s and t are taken as they come; a negative one wraps in unsigned arithmetic and so steps
    // back from the base. Sample brings its coordinates into range first, the keyed copy does not.
    const BYTE* p = FrameBytes((u.base + DWORD(t) * u.pitch + DWORD(s)) * u.bytes, u.bytes);
    Rgba out{{0, 0, 0, 255}};
    keyed = false;
    // A texel outside the frame buffer reads as opaque black and is not keyed, so its pixel is
    // still drawn.
    if (!p) return out;
    DWORD v = 0;
    for (DWORD i = 0; i < u.bytes; i++) v |= DWORD(p[i]) << (8 * i);
    DWORD layout = v; // the texel in tag 180's layout
    switch (u.format) {
    case TEXEL_555:
        out = {{Widen(v, 10, 5), Widen(v, 5, 5), Widen(v, 0, 5), 255}};
        // Each field goes to the top of its byte in the key's layout: full red, 0x7C00, becomes
        // 0xF80000.
        layout = (v >> 15 & 1) << 31 | (v >> 10 & 31) << 19 | (v >> 5 & 31) << 11 | (v & 31) << 3;
        break;
    case TEXEL_332:
        out = {{Widen(v, 5, 3), Widen(v, 2, 3), Widen(v, 0, 2), 255}};
        layout = (v >> 5 & 7) << 21 | (v >> 2 & 7) << 13 | (v & 3) << 6;
        break;
    case TEXEL_INDEX8:
        out = {{double(v), double(v), double(v), 255}};
        break;
    case TEXEL_8BIT_OTHER:
        out = {{Widen(v, 5, 2), Widen(v, 2, 3), Widen(v, 0, 2), (v & 0x80) ? 255.0 : 0.0}};
        layout = (v >> 7 & 1) << 31 | (v >> 5 & 3) << 22 | (v >> 2 & 7) << 13 | (v & 3) << 6;
        break;
    default:
        out = {{double(v >> 16 & 0xFF), double(v >> 8 & 0xFF), double(v & 0xFF), double(v >> 24)}};
        break;
    }
    if (u.keyOn && u.format == TEXEL_INDEX8) {
        keyed = (v & 0xFF) == (u.key & 0xFF);
    } else if (u.keyOn) {
        // The low three bits of each byte are ignored, so keys 0xFF0000 and 0xF80000 match the
        // same texels. The alpha byte counts only when the key's own top byte is not zero.
        const DWORD mask = u.key >> 24 ? 0xF8F8F8F8 : 0x00F8F8F8;
        keyed = (layout & mask) == (u.key & mask);
    }
    return out;
}

// Wrap, mirror or clamp one texel coordinate into 0..size-1.
int Address(int c, int size, bool wrap, bool mirror) {
    // C++'s remainder keeps the sign of c, hence the added size: -1 in a size of 8 gives 7. Wrap
    // wins when both mode bits are set.
    if (wrap) return ((c % size) + size) % size;
    if (mirror) {
        // The pattern repeats every two sizes, its second half running backwards: with size 4,
        // coordinate 5 reads texel 2 and -1 reads texel 0.
        int period = ((c % (2 * size)) + 2 * size) % (2 * size);
        return period < size ? period : 2 * size - 1 - period;
    }
    return c < 0 ? 0 : c >= size ? size - 1 : c;
}

// The texture's colour at texel coordinates (s, t), both within +-1e6: the nearest texel, or the four
// nearest weighted.
Rgba Sample(const TextureUnit& u, double s, double t, bool& keyed) {
    const DWORD mode = u.mode;
    auto at = [&](double fs, double ft, bool& k) {
        int is = FloorInt(fs), it = FloorInt(ft);
        return Texel(u, Address(is, u.width, mode & TXA_WRAP_S, mode & TXA_MIRROR_S),
                     Address(it, u.height, mode & TXA_WRAP_T, mode & TXA_MIRROR_T), k);
    };
    if (!(mode & TXA_BILINEAR)) return at(s, t, keyed);
    // Texel centres lie at halves, so the coordinate is moved back by 0.5 to find the left and
    // upper neighbour: s = 2.75 gives s0 = 2 and fs = 0.25, three quarters of texel 2 and one
    // quarter of texel 3.
    const double s0 = FloorInt(s - 0.5), t0 = FloorInt(t - 0.5), fs = s - 0.5 - s0, ft = t - 0.5 - t0;
    Rgba out{{0, 0, 0, 0}};
    keyed = true;
    const double weights[4] = {(1 - fs) * (1 - ft), fs * (1 - ft), (1 - fs) * ft, fs * ft};
    for (int k = 0; k < 4; k++) {
        bool one;
        Rgba texel = at(s0 + 0.5 + (k & 1), t0 + 0.5 + (k >> 1), one);
        // When only some of the four are keyed, their colours still take part in the mix with
        // their full weights.
        keyed = keyed && one; // a pixel is keyed only when all four are
        for (int i = 0; i < 4; i++) out.c[i] += texel.c[i] * weights[k];
    }
    return out;
}

// The blend unit's factor by its code: the source's codes 0-8 (ZERO .. SRCALPHASAT), the
// destination's 0-7 (ZERO .. INVDESTALPHA).
double Factor(DWORD code, bool source, const Rgba& src, const Rgba& dst, int i) {
    const double sa = src.c[3] / 255, da = dst.c[3] / 255;
    // Factors 2 and 3 take the other side's colour; saturation (8) is a source factor only.
    const Rgba& other = source ? dst : src;
    switch (code) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return other.c[i] / 255;
    case 3:
        return 1 - other.c[i] / 255;
    case 4:
        return sa;
    case 5:
        return 1 - sa;
    case 6:
        return da;
    case 7:
        return 1 - da;
    case 8:
        if (source) return i == 3 ? 1 : std::min(sa, 1 - da);
        break;
    }
    // Reached by codes without a case of their own: the source counts in full, the destination by
    // 1 - da.
    return source ? 1 : 1 - da;
}

} // namespace

DWORD ChipPitchPixels(DWORD codes) {
    return PitchPixels(codes);
}

// Reads the registers again at each call, so it does not depend on LoadUnit having run. The
// coordinates are not wrapped or clamped.
void ChipEngineTexel(int s, int t, double rgba[4], bool& keyed) {
    gUnit.fb = ChipModelFrameBuffer();
    gUnit.fbBytes = ChipModelFrameBufferBytes();
    Rgba c = Texel(LoadTexture(), s, t, keyed);
    for (int i = 0; i < 4; i++) rgba[i] = c.c[i];
}

void ChipEnginePixel(int x, int y, double rowsUp, double across, DWORD cmd) {
    const PixelUnit& u = gUnit;
    if (x < 0 || y < 0 || DWORD(x) >= u.clipWidth || DWORD(y) >= u.clipHeight) return;
    if ((cmd & RC_STIPPLE) && !(u.stipple[y & 7] >> (x & 7) & 1)) return;
    auto plane = [&](const double(&p)[3]) { return p[0] + p[2] * rowsUp + p[1] * across; };

    // The texture first: a keyed texel draws nothing, not even depth.
    Rgba texel{{0, 0, 0, 255}};
    if (u.textured) {
        double s = plane(u.s);
        double t = plane(u.t);
        if (u.perspective) {
            double q = plane(u.q);
            // A Q of zero or less has no usable quotient, so the pixel is dropped before the
            // division.
            if (!(q > 0)) return;
            s /= q;
            t /= q;
        }
        // The limit keeps the casts in FloorInt inside int's range; a larger double converted to
        // int would be undefined behaviour.
        if (!std::isfinite(s) || !std::isfinite(t) || std::fabs(s) > 1e6 || std::fabs(t) > 1e6) return;
        bool keyed;
        texel = Sample(u.tex, s, t, keyed);
        if (keyed) return;
    }

    if (u.depthTest) {
        double zf = plane(u.z);
        // Clamped before the cast, which then drops the fraction: 1000.9 is compared and stored as
        // 1000.
        DWORD z = zf <= 0 ? 0 : zf >= 65535 ? 65535 : DWORD(zf);
        BYTE* zp = FrameBytes(u.zBase * 2 + (DWORD(y) * u.zPitch + DWORD(x)) * 2, 2);
        if (!zp) return;
        DWORD stored = DWORD(zp[0] | zp[1] << 8);
        if (!Compare(u.zCompare, z, stored)) return;
        // Depth is written only inside the test, so with the test off the z-buffer stays as it was
        // whatever the write bit says. It is also written when colour writes are off.
        if (u.depthWrite) {
            zp[0] = BYTE(z);
            zp[1] = BYTE(z >> 8);
        }
    }
    // Counted before the colour-write check, so a pixel that changes no colour still shows in the
    // count, as does one drawn without a depth test.
    ChipModelNotePixelPassed();
    if (!u.colourWrite) return;

    double c[4];
    if (u.gouraud) {
        // The planes may run outside 0..255 at a pixel; the values are kept as they are and
        // limited only when blended or stored.
        for (int i = 0; i < 4; i++) c[i] = plane(u.gouraudPlanes[i]);
    } else {
        DWORD flat = u.flat; // A B G R
        c[0] = flat & 0xFF;
        c[1] = flat >> 8 & 0xFF;
        c[2] = flat >> 16 & 0xFF;
        c[3] = flat >> 24;
    }
    if (u.textured) {
        if (!u.diffuse) {
            for (int i = 0; i < 4; i++) c[i] = texel.c[i]; // the vertex colour plays no part
        } else if (u.texBlend == TXB_MODULATE) {
            for (int i = 0; i < 4; i++) c[i] = texel.c[i] * c[i] / 255;
        } else {
            for (int i = 0; i < 3; i++) c[i] = texel.c[i]; // DECAL: the vertex alpha stays
        }
    }
    if (cmd & RC_FOG) {
        // The plane is scaled so that 2^22 is 1: at 2097152 the fraction is 0.5, and a colour of
        // 200 in fog of 100 becomes 150. Alpha is left alone.
        double f = plane(u.fog) / 4194304.0;
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        const DWORD fog = u.fogColour;
        const double fc[3] = {double(fog & 0xFF), double(fog >> 8 & 0xFF), double(fog >> 16 & 0xFF)};
        for (int i = 0; i < 3; i++) c[i] = c[i] * f + fc[i] * (1 - f);
    }
    const DWORD bytes = u.bytes;
    BYTE* p = FrameBytes((u.targetBase + DWORD(y) * u.pitch + DWORD(x)) * bytes, bytes);
    if (!p) return;
    if (u.alphaBlend) {
        // src is a copy, so the loop below can overwrite c while the factors still read the colour
        // from before blending. Alpha is clamped here to keep its factors within 0..1.
        Rgba src{{c[0], c[1], c[2], c[3] < 0 ? 0 : c[3] > 255 ? 255 : c[3]}}, dst{{0, 0, 0, 255}};
        if (bytes == 1) {
            dst.c[0] = p[0];
        } else if (bytes == 2) {
            DWORD v = DWORD(p[0] | p[1] << 8);
            dst = {{Widen(v, 10, 5), Widen(v, 5, 5), Widen(v, 0, 5), 255}};
        } else {
            dst = {{double(p[2]), double(p[1]), double(p[0]), 255}};
        }
        // With SRCALPHA and INVSRCALPHA and a source alpha of 51, a source of 200 over 100 gives
        // 200 * 0.2 + 100 * 0.8 = 120.
        for (int i = 0; i < 3; i++)
            c[i] = src.c[i] * Factor(u.srcFactor, true, src, dst, i) +
                   dst.c[i] * Factor(u.destFactor, false, src, dst, i);
    }
    DWORD rgb[3];
    // Sums beyond the range, as from ONE and ONE, saturate here instead of wrapping in the byte.
    for (int i = 0; i < 3; i++) rgb[i] = c[i] <= 0 ? 0 : c[i] >= 255 ? 255 : DWORD(c[i]);
    if (bytes == 1) {
        p[0] = BYTE(rgb[0]);
    } else if (bytes == 2) {
        DWORD v = (rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3;
        p[0] = BYTE(v);
        p[1] = BYTE(v >> 8);
    } else {
        p[0] = BYTE(rgb[2]);
        p[1] = BYTE(rgb[1]);
        p[2] = BYTE(rgb[0]);
        p[3] = 0;
    }
}

namespace {

void DrawHalf(DWORD lines) {
    for (DWORD k = 0; k < lines && k < 4096; k++) {
        double up = k + 0.5;
        double xl = gTri.xl + gTri.dxl * up, xs = gTri.xs + gTri.dxs * up;
        double yLine = gTri.y - 1 - k;
        // Lines run upwards, so once one is above the target all later ones are too.
        if (yLine < 0) break;
        double lo = xl < xs ? xl : xs, hi = xl < xs ? xs : xl;
        // A pixel is taken when its centre is at or right of the left edge and strictly left of
        // the right edge. Edges at 2.5 and 5.5 light pixels 2 to 4, so two triangles sharing an
        // edge do not both draw the pixel on it.
        int first = int(std::ceil(lo - 0.5)), last = int(std::ceil(hi - 0.5)) - 1;
        if (first < 0) first = 0;
        if (last > 4095) last = 4095;
        // The distance from the long edge is taken without its sign, so the per-pixel steps work
        // the same whether the short edge lies to its left or right.
        for (int x = first; x <= last; x++)
            ChipEnginePixel(x, int(yLine), gTri.linesDone + up, std::fabs(x + 0.5 - xl), gTri.command);
    }
    // Moves on by the full count even when the loop stopped early, so the second half still starts
    // at the right line.
    gTri.y -= lines;
    gTri.xl += gTri.dxl * lines;
    gTri.xs += gTri.dxs * lines;
    gTri.linesDone += lines;
}

} // namespace

// Clearing the command also clears its triangle bit, so a second-half write before the next render
// command draws nothing.
void ChipEngineReset() {
    gTri = Triangle{};
    gPixelFaults = 0;
    ChipBlitReset();
}

int ChipModelPixelFaults() {
    return gPixelFaults + ChipBlitFaults();
}

void ChipEngineRun(int tag) {
    // Done for the second half as well, since registers may have been written between the two
    // halves.
    LoadUnit();
    if (tag == kTagRenderCommand) {
        gTri.command = R(kTagRenderCommand);
        // The triangle bit alone does not tell a triangle from a rectangle; a line step of one
        // down marks the 2D path and must be tested before the triangle set-up.
        if ((gTri.command & RC_TRIANGLE) && R(kTagLineYStep) == kLineStepDown) {
            ChipBlitRun(gTri.command);
            return;
        }
        if (!(gTri.command & RC_TRIANGLE)) {
            ChipLineRun(gTri.command);
            return;
        }
        gTri.y = double(int32_t(R(kTagStartLine))) / 65536.0;
        gTri.xl = Fixed16(R(kTagLongEdgeX));
        gTri.dxl = Fixed16(R(kTagLongEdgeStep));
        gTri.xs = Fixed16(R(kTagShortEdgeX));
        gTri.dxs = Fixed16(R(kTagShortEdgeStep));
        gTri.linesDone = 0;
        DrawHalf(R(kTagFirstHalfLines));
    } else if (tag == kTagSecondHalfLines && (gTri.command & RC_TRIANGLE)) {
        // Only the short edge is read anew, as it bends at the split line; the long edge goes on
        // from where the first half left it.
        gTri.xs = Fixed16(R(kTagShortEdgeX));
        gTri.dxs = Fixed16(R(kTagShortEdgeStep));
        DrawHalf(R(kTagSecondHalfLines));
    }
}
