// The triangle set-up frame: the variant flags that index a context's routine tables, the selector
// that fills them, the float-to-fixed converters, the reciprocal and stipple tables, the generated
// family of solid triangle routines, untextured and textured, and the z-visibility test.
#pragma once
#include "carddriver/contextrecord.h"
#include "carddriver/converters.h"

#include <array>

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

constexpr int kReciprocalEntries = 2049;
extern const std::array<float, kReciprocalEntries> ReciprocalTable; // 0, then -1/n
extern const BYTE StipplePatterns[16][8];

// The colour a vertex shows with specular on: each colour byte the saturating sum at seven bits.
DWORD AddSpecular(DWORD diffuse, DWORD specular);
// Alpha, blue, green, red from the high byte down.
inline DWORD SwapRedBlue(DWORD c) {
    return (c & 0xFF00FF00) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
}

void SetupSolidFlat(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidFlatFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidFlatZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidFlatZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidGouraud(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidGouraudFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidGouraudZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidGouraudZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
// The textured members: S and T (and Q in the perspective set) after the depth packet, the specular
// colour as a fog factor instead of added to the colour, no write after the last record.
void SetupSolidAffineFlat(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidAffineFlatFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidAffineFlatZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidAffineFlatZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidAffineGouraud(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidAffineGouraudFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidAffineGouraudZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidAffineGouraudZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspFlat(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspFlatFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspFlatZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspFlatZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspGouraud(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspGouraudFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspGouraudZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupSolidPerspGouraudZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void BeginZVisibilityTest(RenderContext* ctx);
DWORD EndZVisibilityTest(RenderContext* ctx);
