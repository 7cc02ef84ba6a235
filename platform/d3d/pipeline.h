// Direct3D's own vertex pipeline for untransformed vertices: world, view and projection transform,
// lighting in world space (point, spot, directional and parallel-point lights, ambient, materials),
// homogeneous clipping against 0 <= z <= w and |x|, |y| <= w, and the viewport mapping to screen.
#pragma once
#include "platform/d3d/raster.h"
#include "platform/d3d/records.h"

constexpr int kMaxPipelineLights = 16;
constexpr int kMaxClippedVertices = 12; // a triangle cut by six planes

struct PipelineVertex {
    float x, y, z, w; // clip space
    float r, g, b, a; // 0..1
    float sr, sg, sb; // specular 0..1
    float u, v;
};

struct LightingSetup {
    D3DMATERIAL material;
    D3DCOLORVALUE ambient; // the ambient light state
    int nLights;
    D3DLIGHT aLights[kMaxPipelineLights];
    int bSpecular;
    D3DVECTOR eye; // world-space eye position, for specular highlights
};

D3DMATRIX IdentityMatrix();
D3DMATRIX MultiplyMatrix(const D3DMATRIX& a, const D3DMATRIX& b);
// The inverse of an affine matrix (rows 0-2 a rotation and scale, row 3 the translation).
D3DMATRIX InverseAffine(const D3DMATRIX& m);
D3DVECTOR TransformPoint(const D3DVECTOR& p, const D3DMATRIX& m);  // w taken as 1, result not divided
D3DVECTOR TransformNormal(const D3DVECTOR& n, const D3DMATRIX& m); // rows 0-2 only, then normalised

// Lit colour of a point of the material (colour and alpha 0..1, specular 0..1), all clamped.
void LightPoint(const LightingSetup& setup, const D3DVECTOR& position, const D3DVECTOR& normal,
                float colour[4], float specular[3]);

// Clips a convex polygon; answers the vertex count left (0 when wholly outside).
int ClipPolygon(const PipelineVertex* in, int count, PipelineVertex* out, float maxX, float maxY);
// Clips a segment in place; answers 0 when wholly outside.
int ClipSegment(PipelineVertex& a, PipelineVertex& b, float maxX, float maxY);

RasterVertex ToScreen(const PipelineVertex& v, const D3DVIEWPORT& viewport);
