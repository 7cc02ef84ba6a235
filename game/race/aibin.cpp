#include "game/race/aibin.h"

int32_t gAiGrip;

void SetAiGrip(int32_t grip) {
    gAiGrip = grip;
}
