/*
 * Stores the computer drivers' entries and grip, zero until written.
 */
#include "game/race/aibin.h"

AiDriverEntry gAiDrivers[kAiBlockDrivers];
int32_t gAiGrip;

void SetAiGrip(int32_t grip) {
    gAiGrip = grip;
}
