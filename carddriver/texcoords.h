// Texture coordinates of a triangle's three vertices as the textured set-up routines send them: the
// wrap rule of WRAPU and WRAPV, the perspective weights, the specular highlight as a fog factor and
// the texture packet. The solid and the wireframe textured routines share them.
#pragma once
#include "platform/ddk.h"

// Three coordinates in the routine's vertex order: the odd one of a pair far apart (more than 0.5)
// from both others is moved by one texture across the seam, then each gets 1.0.
void WrapTexCoords(float& c1, float& c2, float& c3);
// The largest of the three rhw gets Q 1.0 exactly, the others their rhw divided by it. A largest rhw
// that is not a positive finite number gives every vertex 1.0: the triangle is drawn affine.
void NormaliseQ(float w1, float w2, float w3, float q[3]);
// 1 - luminance / 255 of a specular colour (red 16-23, green 8-15, blue 0-7), summed in double.
float SpecularFogFactor(DWORD specular);

// One attribute of a triangle: its value at vertex P and its steps per pixel and per line.
struct SetupPlane {
    float start, pixel, line;
};
constexpr DWORD kTexturePacketWordsAffine = 7;
constexpr DWORD kTexturePacketWordsPersp = 10;
// Tags 113-118 (S, T in 12.20) and, with q, tags 119-121 (Q in 2.30), as one group packet.
void TexturePacket(DWORD& next, const SetupPlane& s, const SetupPlane& t, const SetupPlane* q);
