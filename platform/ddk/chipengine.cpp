#include "platform/ddk/chipengine.h"
#include "platform/ddk/chipmodel.h"
#include "platform/ddk/chipregs.h"

#include <cmath>

namespace {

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
double Pair(DWORD hi, DWORD lo) {
    return double(int32_t(hi)) + double(lo) / 4294967296.0;
}
DWORD R(int tag) {
    return ChipModelRegister(tag);
}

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

BYTE* FrameBytes(DWORD byteOffset, DWORD size) {
    BYTE* fb = ChipModelFrameBuffer();
    if (!fb || uint64_t(byteOffset) + size > ChipModelFrameBufferBytes()) {
        gPixelFaults++;
        return nullptr;
    }
    return fb + byteOffset;
}

void Pixel(int x, int y, double rowsUp, double xLong) {
    DWORD clip = R(kTagScreenSize);
    if (x < 0 || y < 0 || DWORD(x) >= (clip & 0xFFFF) || DWORD(y) >= (clip >> 16)) return;
    DWORD cmd = gTri.command;
    if ((cmd & RC_STIPPLE) && !(R(kTagStippleRow0 + (y & 7)) >> (x & 7) & 1)) return;
    const double across = std::fabs(x + 0.5 - xLong);
    auto plane = [&](double start, double pixel, double line) {
        return start + line * rowsUp + pixel * across;
    };

    if ((R(kTagZMode) & ZM_TEST) == ZM_TEST && (R(kTagZPitch) & ZP_TEST)) {
        const int d = kTagDepthPlane;
        double zf = plane(Pair(R(d), R(d + 1)), Pair(R(d + 2), R(d + 3)), Pair(R(d + 4), R(d + 5)));
        DWORD z = zf <= 0 ? 0 : zf >= 65535 ? 65535 : DWORD(zf);
        DWORD pitch = PitchPixels(R(kTagZPitch));
        BYTE* zp = FrameBytes(R(kTagZBase) * 2 + (DWORD(y) * pitch + DWORD(x)) * 2, 2);
        if (!zp) return;
        DWORD stored = DWORD(zp[0] | zp[1] << 8);
        if (!Compare((R(kTagZMode) & ZM_COMPARE_MASK) >> ZM_COMPARE_SHIFT, z, stored)) return;
        if (R(kTagZWrite) & ZW_ON) {
            zp[0] = BYTE(z);
            zp[1] = BYTE(z >> 8);
        }
    }
    ChipModelNotePixelPassed();
    if (!(R(kTagColorWrite) & CW_ON)) return;

    double c[3];
    if (R(kTagColorMode) & CM_GOURAUD) {
        for (int i = 0; i < 3; i++) {
            const int g = kTagGouraudPlanes + 3 * i;
            c[i] = plane(Fixed15(R(g)), Fixed15(R(g + 1)), Fixed15(R(g + 2)));
        }
    } else {
        DWORD flat = R(kTagFlatColor); // A B G R
        c[0] = flat & 0xFF;
        c[1] = flat >> 8 & 0xFF;
        c[2] = flat >> 16 & 0xFF;
    }
    if (cmd & RC_FOG) {
        const int f0 = kTagFogPlane;
        double f =
            plane(double(int32_t(R(f0))), double(int32_t(R(f0 + 1))), double(int32_t(R(f0 + 2)))) / 4194304.0;
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        DWORD fog = R(kTagFogColor);
        const double fc[3] = {double(fog & 0xFF), double(fog >> 8 & 0xFF), double(fog >> 16 & 0xFF)};
        for (int i = 0; i < 3; i++) c[i] = c[i] * f + fc[i] * (1 - f);
    }
    DWORD rgb[3];
    for (int i = 0; i < 3; i++) rgb[i] = c[i] <= 0 ? 0 : c[i] >= 255 ? 255 : DWORD(c[i]);
    DWORD size = R(kTagPixelSize);
    DWORD bytes = size == PS_8 ? 1 : size == PS_555 ? 2 : 4;
    DWORD pitch = PitchPixels(R(kTagTargetPitch));
    BYTE* p = FrameBytes((R(kTagTargetBase) + DWORD(y) * pitch + DWORD(x)) * bytes, bytes);
    if (!p) return;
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

void DrawHalf(DWORD lines) {
    for (DWORD k = 0; k < lines && k < 4096; k++) {
        double up = k + 0.5;
        double xl = gTri.xl + gTri.dxl * up, xs = gTri.xs + gTri.dxs * up;
        double yLine = gTri.y - 1 - k;
        if (yLine < 0) break;
        double lo = xl < xs ? xl : xs, hi = xl < xs ? xs : xl;
        int first = int(std::ceil(lo - 0.5)), last = int(std::ceil(hi - 0.5)) - 1;
        if (first < 0) first = 0;
        if (last > 4095) last = 4095;
        for (int x = first; x <= last; x++) Pixel(x, int(yLine), gTri.linesDone + up, xl);
    }
    gTri.y -= lines;
    gTri.xl += gTri.dxl * lines;
    gTri.xs += gTri.dxs * lines;
    gTri.linesDone += lines;
}

} // namespace

int ChipModelPixelFaults() {
    return gPixelFaults;
}

void ChipEngineRun(int tag) {
    if (tag == kTagRenderCommand) {
        gTri.command = R(kTagRenderCommand);
        if (!(gTri.command & RC_TRIANGLE)) return; // lines and points are not drawn by the model
        gTri.y = double(int32_t(R(kTagStartLine))) / 65536.0;
        gTri.xl = Fixed16(R(kTagLongEdgeX));
        gTri.dxl = Fixed16(R(kTagLongEdgeStep));
        gTri.xs = Fixed16(R(kTagShortEdgeX));
        gTri.dxs = Fixed16(R(kTagShortEdgeStep));
        gTri.linesDone = 0;
        DrawHalf(R(kTagFirstHalfLines));
    } else if (tag == kTagSecondHalfLines && (gTri.command & RC_TRIANGLE)) {
        gTri.xs = Fixed16(R(kTagShortEdgeX));
        gTri.dxs = Fixed16(R(kTagShortEdgeStep));
        DrawHalf(R(kTagSecondHalfLines));
    }
}
