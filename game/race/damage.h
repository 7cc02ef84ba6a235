// Impact classification and panel damage: the part nodes of each car's models.
#pragma once
#include <cstdint>

struct SceneNode;

// Finds the car's part nodes in its three models and hides the damaged alternatives; a model that
// lacks a part leaves it out.
void FindCarParts(int32_t car, SceneNode* high, SceneNode* medium, SceneNode* low);
