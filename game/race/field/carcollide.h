// Car-to-car collision, once a tick after every car has moved: the pairs of cars that share a grid
// cell are tested with bounding spheres and then with their boxes, pushed apart (a car held by a
// wall is not moved), their velocities exchanged along the contact normal, twisted and, when they
// meet fast, one lifted off the ground; the first tick of a contact makes the crash (damage, impact
// sounds, debris), the following ticks the scrape (sound and sparks). The pair table remembers which
// pairs touch from one tick to the next; the computer drivers read it.
#pragma once
#include <cstdint>

struct CarBody;

constexpr int32_t kPairRows = 16;
constexpr int32_t kCellGroups = 64;
constexpr int32_t kLiftOffsets = 14;

struct CarPairEntry {
    int32_t nScrapeChannel; // -1 for none
    int32_t bTouching;      // the two cars were in contact when last tested
};
// Which pairs touched when last tested; the race's begin clears it to no scrape and no contact.
struct CarPairTable {
    CarPairEntry pairs[kPairRows][kPairRows]{}; // [car][other car]; [a][b] and [b][a] always hold the same
};
extern const CarPairTable& gCarPairTable;

struct CarCellGroup {
    int16_t nCell;
    uint8_t nMembers;
    uint8_t anMember[kPairRows];
};

extern const int32_t kLiftOffset[kLiftOffsets];

// The pass's working values: the cells of the tick, the cars it runs over and the contact of the
// pair under test. Never reset: the lift cycle runs on from race to race.
struct CollidePass {
    CarCellGroup cellGroups[kCellGroups]{};
    int32_t cellGroupCount = 0;
    int32_t contactNormal[3]{}; // a unit row of the second car's orientation
    int32_t contactTangent[3]{};
    int32_t endContact = 0; // on a car's front or back face
    int32_t liftCycle = 0;  // 0-12
    CarBody* cars = nullptr;
    int32_t carCount = 0;
};
extern const CollidePass& gCollidePass;

void ClearCarPairs();
// All car-to-car contacts of one tick among the first count cars of the car table.
void CollideCars(CarBody* cars, int32_t count);
// Holds the car's impact point in the box the spark corners span.
void ClampImpactPoint(CarBody* body);

// The steps of one tick.
void GroupCarsByCell(int32_t count);
int32_t CollideCarPair(CarBody* a, CarBody* b);
int32_t SpheresOverlap(const CarBody* a, const CarBody* b);
int32_t BoxesTouch(CarBody* a, CarBody* b);
int32_t TestCornersInBox(CarBody* a, CarBody* b, int32_t mode);
// The distance along the unit direction at which p (in b's frame) leaves b's box, and the face it
// leaves by: 1 top or bottom, 2 side, 3 front or back, 0 none.
int32_t ExitDistance(const CarBody* b, const int32_t* p, const int32_t* direction, int32_t* face);
// push in b's frame; mode 1 moves a, 2 moves b back, 3 both by half, with the cars each touched.
void SeparateCars(CarBody* a, CarBody* b, const int32_t* push, int32_t mode);
int32_t TestAxisPoints(CarBody* a, CarBody* b);
void ResolveCarHit(CarBody* a, CarBody* b);
void LiftOnImpact(CarBody* a, CarBody* b);
