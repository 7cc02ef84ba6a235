// Crash debris: panels thrown off cars as flying parts, and shards of shattered trackside objects.
#pragma once
#include <cstdint>

struct CarBody;

constexpr int32_t kFlyingParts = 10;

void DetachCarPart(int32_t panelSlot, CarBody* body);
void ShatterTrackObject(void* object, int32_t pushX, int32_t pushY, int32_t pushZ);
int32_t GetFlyingPartCount();
// Resting flag and rest timer of live part i; 0 when i is not live.
int32_t GetFlyingPartRest(int32_t i, int32_t* resting, int32_t* restTimer);
// The frame's sparks and shards handed to the effect sprites.
void ExportSparks();
void ExportDebrisShards();

// Until parts fly: the live count GetFlyingPartCount answers (0 at start), for tests.
void SetFlyingPartCount(int32_t count);
