// Impact classification and panel damage: the part nodes of each car's models.
#pragma once
#include <cstdint>

struct CarBody;
struct SceneNode;

// Finds the car's part nodes in its three models and hides the damaged alternatives; a model that
// lacks a part leaves it out.
void FindCarParts(int32_t car, SceneNode* high, SceneNode* medium, SceneNode* low);
// The strength (0-1.0) and sound event of the car's impact from its impulse and impact point.
void ClassifyImpact(CarBody* body, int32_t* event, int32_t* strength);
