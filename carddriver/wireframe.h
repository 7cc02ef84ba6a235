// Triangles drawn as their edges or as their vertices, and lines. The chip draws a line from its first
// end point, one pixel a step along the major axis, with every attribute as its value there and its
// change per step in the per-line slots of its registers. The wireframe family (untextured, affine and
// perspective) draws the enabled edges of each triangle; SetupLines is every entry of the line table and
// SetupPointFill every point-fill entry of the triangle table.
#pragma once
#include "carddriver/contextrecord.h"

// The step of a line: the X and Y change per step (one of them +1.0 or -1.0), the number of steps and
// r, which turns an attribute's change from end to end into its change per step.
struct LineStep {
    float xStep, yStep, r;
    DWORD count;
};
// Answers 0 for a line that has no length, or whose ends are not finite numbers: it is not drawn.
int MakeLineStep(float x1, float y1, float x2, float y2, LineStep* out);

// The wireframe member of a triangle-table index that has neither VF_SOLID nor VF_POINT.
SetupRoutine WireframeRoutine(DWORD index);

void SetupLines(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupPointFill(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);

void SetupWireFlat(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireFlatFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireFlatZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireFlatZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireGouraud(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireGouraudFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireGouraudZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireGouraudZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
// The textured members: S, T (and Q in the perspective set) per line, the specular colour as a fog
// factor instead of added to the colour; they never write the caller's vertices.
void SetupWireAffineFlat(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireAffineFlatFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireAffineFlatZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireAffineFlatZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireAffineGouraud(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireAffineGouraudFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireAffineGouraudZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWireAffineGouraudZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspFlat(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspFlatFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspFlatZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspFlatZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspGouraud(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspGouraudFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspGouraudZ(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
void SetupWirePerspGouraudZFog(RenderContext*, const D3DINSTRUCTION*, D3DTLVERTEX*, const BYTE*);
