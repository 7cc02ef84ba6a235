/*
 * Turns untransformed vertices into screen vertices by plain arithmetic, with no state kept
 * between calls. Points are row vectors, so matrices multiply on the right and the translation
 * sits in row 3. LightPoint subtracts the point from the light and eye positions, so all three
 * must be given in one space. The clippers work on homogeneous vertices before any division, and
 * ToScreen then divides by w; clipping has to come first, because ToScreen checks w only for zero
 * and bounds nothing but the colours.
 */
#include "platform/d3d/pipeline.h"

#include <cmath>

namespace {

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Length(const D3DVECTOR& v) {
    return std::sqrt(Dot(v, v));
}
D3DVECTOR Scale(const D3DVECTOR& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
// NaN fails the first comparison and becomes 0, so the byte conversion in ToScreen never sees one.
float Clamp01(float v) {
    return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

// Distance of a vertex inside plane p (>= 0 inside): 0 z >= 0, 1 z <= w, 2-5 |x|, |y| <= w * max.
float PlaneDistance(const PipelineVertex& v, int plane, float maxX, float maxY) {
    // These values are scaled by w, not true lengths. They are linear in the vertex, though, so
    // the ratio da / (da - db) used by both clippers gives the exact crossing point.
    switch (plane) {
    case 0:
        return v.z;
    case 1:
        return v.w - v.z;
    case 2:
        return v.w * maxX + v.x;
    case 3:
        return v.w * maxX - v.x;
    case 4:
        return v.w * maxY + v.y;
    default:
        return v.w * maxY - v.y;
    }
}

// Walks the struct as a flat float array, so PipelineVertex must hold nothing but floats, with x
// first. A new float member is interpolated without a change here.
PipelineVertex Lerp(const PipelineVertex& a, const PipelineVertex& b, float t) {
    const float* pa = &a.x;
    const float* pb = &b.x;
    PipelineVertex out;
    float* po = &out.x;
    for (int i = 0; i < int(sizeof(PipelineVertex) / sizeof(float)); i++) po[i] = pa[i] + (pb[i] - pa[i]) * t;
    return out;
}

} // namespace

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; i++) m.m[i][i] = 1.f;
    return m;
}

// With row vectors the product applies a first, then b.
D3DMATRIX MultiplyMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float s = 0.f;
            for (int k = 0; k < 4; k++) s += a.m[r][k] * b.m[k][c];
            out.m[r][c] = s;
        }
    return out;
}

// Divides the cofactors of the upper 3x3 by its determinant. Column 3 of the input is ignored, and
// a singular or non-finite matrix yields the identity.
D3DMATRIX InverseAffine(const D3DMATRIX& m) {
    const float(*a)[4] = m.m;
    float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    D3DMATRIX out = IdentityMatrix();
    if (det == 0.f || !std::isfinite(det)) return out;
    float inv = 1.f / det;
    out.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
    out.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    out.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    out.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
    out.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    out.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    out.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
    out.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    out.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    // Since p' = p R + t, the way back is p = p' R^-1 - t R^-1, so the new translation needs the
    // inverted rows written above.
    for (int c = 0; c < 3; c++)
        out.m[3][c] = -(a[3][0] * out.m[0][c] + a[3][1] * out.m[1][c] + a[3][2] * out.m[2][c]);
    return out;
}

D3DVECTOR TransformPoint(const D3DVECTOR& p, const D3DMATRIX& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

D3DVECTOR TransformNormal(const D3DVECTOR& n, const D3DMATRIX& m) {
    D3DVECTOR out = {n.x * m.m[0][0] + n.y * m.m[1][0] + n.z * m.m[2][0],
                     n.x * m.m[0][1] + n.y * m.m[1][1] + n.z * m.m[2][1],
                     n.x * m.m[0][2] + n.y * m.m[1][2] + n.z * m.m[2][2]};
    // A normal that collapses to zero length stays zero. LightPoint then finds a lambert of 0 for
    // it and adds no light beyond emissive and ambient.
    float length = Length(out);
    return length > 0.f ? Scale(out, 1.f / length) : D3DVECTOR{0, 0, 0};
}

// Starts from emissive plus ambient and adds each light's share unclamped, so sums may pass 1
// until the end. The normal is used as given and should have unit length; alpha is the material's
// diffuse alpha, untouched by the lights.
void LightPoint(const LightingSetup& setup, const D3DVECTOR& position, const D3DVECTOR& normal,
                float colour[4], float specular[3]) {
    const D3DMATERIAL& m = setup.material;
    float r = m.emissive.r + setup.ambient.r * m.ambient.r;
    float g = m.emissive.g + setup.ambient.g * m.ambient.g;
    float b = m.emissive.b + setup.ambient.b * m.ambient.b;
    float sr = 0.f, sg = 0.f, sb = 0.f;
    for (int i = 0; i < setup.nLights && i < kMaxPipelineLights; i++) {
        const D3DLIGHT& l = setup.aLights[i];
        D3DVECTOR toLight;
        float attenuation = 1.f;
        if (l.dltType == D3DLIGHT_DIRECTIONAL) {
            float length = Length(l.dvDirection);
            // Written as a negated test so that a NaN length skips the light as well as a zero
            // one.
            if (!(length > 0.f)) continue;
            toLight = Scale(l.dvDirection, -1.f / length);
        } else {
            D3DVECTOR d = Sub(l.dvPosition, position);
            float distance = Length(d);
            if (!(distance > 0.f)) continue;
            toLight = Scale(d, 1.f / distance);
            // A parallel-point light takes only its direction from its position: neither range nor
            // attenuation applies.
            if (l.dltType != D3DLIGHT_PARALLELPOINT) {
                if (l.dvRange > 0.f && distance > l.dvRange) continue;
                // With factors 1, 0 and 0.01 at distance 10 the denominator is 2 and the light
                // arrives at half strength. A denominator of zero or less leaves it at full
                // strength.
                float denominator =
                    l.dvAttenuation0 + l.dvAttenuation1 * distance + l.dvAttenuation2 * distance * distance;
                attenuation = denominator > 0.f ? 1.f / denominator : 1.f;
            }
            if (l.dltType == D3DLIGHT_SPOT) {
                float length = Length(l.dvDirection);
                if (!(length > 0.f) || !(l.dvPhi > 0.f)) continue;
                // toLight runs from the point to the light, against the beam, hence the minus
                // sign. Phi and theta are full cone angles, so their halves are compared.
                float cosAngle = -Dot(toLight, l.dvDirection) / length;
                float cosOuter = std::cos(l.dvPhi * 0.5f), cosInner = std::cos(l.dvTheta * 0.5f);
                if (cosAngle <= cosOuter) continue;
                if (cosAngle < cosInner) {
                    // Reached only with cosOuter < cosAngle < cosInner, so the divisor is
                    // positive. For cosines 0.5 outer, 0.9 inner and 0.7 here, t is 0.5, and a
                    // falloff of 2 gives 0.25.
                    float t = (cosAngle - cosOuter) / (cosInner - cosOuter);
                    attenuation *= l.dvFalloff > 0.f ? std::pow(t, l.dvFalloff) : 1.f;
                }
            }
        }
        float lambert = Dot(normal, toLight);
        if (lambert > 0.f) {
            float k = lambert * attenuation;
            r += l.dcvColor.r * m.diffuse.r * k;
            g += l.dcvColor.g * m.diffuse.g * k;
            b += l.dcvColor.b * m.diffuse.b * k;
            if (setup.bSpecular && m.dvPower > 0.f) {
                D3DVECTOR toEye = Sub(setup.eye, position);
                float eyeLength = Length(toEye);
                if (eyeLength > 0.f) {
                    // The half vector between the light and eye directions is left unnormalised;
                    // the division by halfLength below makes up for it.
                    D3DVECTOR half = {toLight.x + toEye.x / eyeLength, toLight.y + toEye.y / eyeLength,
                                      toLight.z + toEye.z / eyeLength};
                    float halfLength = Length(half);
                    float nh = halfLength > 0.f ? Dot(normal, half) / halfLength : 0.f;
                    if (nh > 0.f) {
                        float s = std::pow(nh, m.dvPower) * attenuation;
                        sr += l.dcvColor.r * m.specular.r * s;
                        sg += l.dcvColor.g * m.specular.g * s;
                        sb += l.dcvColor.b * m.specular.b * s;
                    }
                }
            }
        }
    }
    colour[0] = Clamp01(r), colour[1] = Clamp01(g), colour[2] = Clamp01(b), colour[3] = Clamp01(m.diffuse.a);
    specular[0] = Clamp01(sr), specular[1] = Clamp01(sg), specular[2] = Clamp01(sb);
}

// Cuts the polygon by one plane after another, each pass reading the last one's result. A convex
// polygon gains at most one vertex per plane, so a triangle ends with at most 9. Only the final
// copy writes out, which needs room for kMaxClippedVertices.
int ClipPolygon(const PipelineVertex* in, int count, PipelineVertex* out, float maxX, float maxY) {
    PipelineVertex buffers[2][kMaxClippedVertices];
    const PipelineVertex* source = in;
    int n = count;
    for (int plane = 0; plane < 6; plane++) {
        // Alternating buffers keep a pass from overwriting the vertices it still reads.
        PipelineVertex* dest = buffers[plane & 1];
        int m = 0;
        for (int i = 0; i < n; i++) {
            const PipelineVertex& a = source[i];
            const PipelineVertex& b = source[(i + 1) % n];
            float da = PlaneDistance(a, plane, maxX, maxY), db = PlaneDistance(b, plane, maxX, maxY);
            if (da >= 0.f && m < kMaxClippedVertices) dest[m++] = a;
            // The signs differ here, so da - db cannot be zero. With da = 3 and db = -1 the new
            // vertex lies at t = 0.75 from a.
            if ((da >= 0.f) != (db >= 0.f) && m < kMaxClippedVertices) dest[m++] = Lerp(a, b, da / (da - db));
        }
        n = m;
        source = dest;
        if (n < 3) return 0;
    }
    for (int i = 0; i < n; i++) out[i] = source[i];
    return n;
}

// Narrows the visible part [t0, t1] plane by plane: an outside start raises t0, an outside end
// lowers t1. With da = -1 and db = 3, t0 becomes at least 0.25.
int ClipSegment(PipelineVertex& a, PipelineVertex& b, float maxX, float maxY) {
    float t0 = 0.f, t1 = 1.f;
    for (int plane = 0; plane < 6; plane++) {
        float da = PlaneDistance(a, plane, maxX, maxY), db = PlaneDistance(b, plane, maxX, maxY);
        if (da < 0.f && db < 0.f) return 0;
        if (da < 0.f)
            t0 = std::fmax(t0, da / (da - db));
        else if (db < 0.f)
            t1 = std::fmin(t1, da / (da - db));
    }
    // The segment can miss the volume without both ends lying outside one plane; then it enters
    // one plane after leaving another.
    if (t0 > t1) return 0;
    // Both ends are computed before either is stored, since t0 and t1 refer to the original
    // segment.
    PipelineVertex na = Lerp(a, b, t0), nb = Lerp(a, b, t1);
    a = na, b = nb;
    return 1;
}

// Maps x / w = 0 to the viewport's centre and 1 to dvScaleX pixels right of it; y is subtracted
// because screen rows count downwards. A w of 0 gives an inverse of 0, which puts the vertex at
// the centre instead of at infinity.
RasterVertex ToScreen(const PipelineVertex& v, const D3DVIEWPORT& vp) {
    float inv = v.w != 0.f ? 1.f / v.w : 0.f;
    // Rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    auto byte = [](float c) { return uint32_t(Clamp01(c) * 255.f + 0.5f); };
    RasterVertex out;
    out.x = float(vp.dwX) + float(vp.dwWidth) * 0.5f + vp.dvScaleX * v.x * inv;
    out.y = float(vp.dwY) + float(vp.dwHeight) * 0.5f - vp.dvScaleY * v.y * inv;
    out.z = v.z * inv;
    out.rhw = inv;
    out.color = byte(v.a) << 24 | byte(v.r) << 16 | byte(v.g) << 8 | byte(v.b);
    out.specular = byte(v.sr) << 16 | byte(v.sg) << 8 | byte(v.sb);
    out.u = v.u;
    out.v = v.v;
    return out;
}
