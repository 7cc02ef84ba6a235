// The game's own vertex pipeline and the mesh drawing routines built on it: static meshes, mesh nodes
// and the sky.
// Least form: every mesh is handed to Direct3D as lit vertices that the device transforms with the
// current world matrix (gWorldMatrix); the own transform, lighting and clipping come with the pipeline.
#pragma once
#include <cstdint>

#include "game/engine/meshpools.h"
#include "game/engine/render3d.h"

void SetScreenMapping(const ViewRecord& view);

void DrawStaticMesh(const MeshRecord& mesh);
void DrawMeshNode(const MeshHeader& header);
void DrawSkyMesh(const MeshHeader& header);
