// The triangle set-up frame: the variant flags that index a context's routine tables, the selector
// that fills them, the float-to-fixed converters, the reciprocal and stipple tables, the generated
// family of solid untextured triangle routines and the z-visibility test.
#pragma once
#include "carddriver/contexts.h"

constexpr DWORD VF_GOURAUD = 0x1;
constexpr DWORD VF_ZBUFFER = 0x2;
constexpr DWORD VF_SPECULAR = 0x4;
constexpr DWORD VF_FOG = 0x8;
constexpr DWORD VF_PERSPECTIVE = 0x10;
constexpr DWORD VF_TEXTURED = 0x20;
constexpr DWORD VF_BLEND = 0x40;
constexpr DWORD VF_SOLID = 0x100;
constexpr DWORD VF_POINT = 0x200;
constexpr DWORD VF_WRAPU = 0x400;
constexpr DWORD VF_WRAPV = 0x800;
constexpr DWORD VF_STIPPLED_ALPHA = 0x1000;
constexpr DWORD kVariantIndexMask = 0x3FF;

void FillSetupTables(RenderContext* ctx);
void SelectSetupRoutines(RenderContext* ctx); // the current routines at dwVariantFlags & 0x3FF
int TestZVisibility(RenderContext* ctx, const D3DINSTRUCTION* instruction, D3DTLVERTEX* vertices,
                    const BYTE* records);
