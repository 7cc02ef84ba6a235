// Trackside objects: the loose things beside the track that cars can hit, in four fixed tables with
// their counts, filled from the FREE pack's object models when the track loads: tumbling cones,
// tipping signs, knockable boards and animated decorations that cycle through three looks. Every
// tick the race steps each table from its last record to its first, then the post-physics step lets
// the cars strike them through per-cell candidate lists that the cars of one tick share. The race
// reset puts every object back in its rest pose.
#pragma once
#include <cstdint>

#include "game/race/track/tipping.h"
#include "game/race/track/tumbling.h"

struct CarBody;
struct SceneNode;

constexpr int32_t kTumblingProps = 30;
constexpr int32_t kTippingProps = 30;
constexpr int32_t kKnockableProps = 50;
constexpr int32_t kAnimatedProps = 40;
constexpr int32_t kPropCellLists = 64; // 16 cars, up to four cells each

struct AnimatedProp {
    SceneNode* pNode; // the first node with id 1 below the model node; null: never stepped
    int32_t nTicks;   // 3 down to 0
    int32_t nLook;    // 0-2, the mesh shown
};

// The objects of one grid cell that the cars of a tick test, in table order.
struct PropCellList {
    int16_t nCell;
    uint8_t nTipping, nTumbling, nKnockable;
    uint8_t abyTipping[kTippingProps];     // not TIP_DOWN
    uint8_t abyTumbling[kTumblingProps];   // all
    uint8_t abyKnockable[kKnockableProps]; // KNOCK_STANDING
};

// Filled by the track's load; the race's begin and the race heap's release empty it, as its records
// point at nodes of that heap.
struct TrackObjects {
    TumblingProp tumbling[kTumblingProps]{};
    TippingProp tipping[kTippingProps]{};
    KnockableProp knockable[kKnockableProps]{};
    AnimatedProp animated[kAnimatedProps]{};
    int32_t tumblingCount = 0, tippingCount = 0, knockableCount = 0, animatedCount = 0;
    PropCellList cellLists[kPropCellLists]{};
    int32_t cellListCount = 0;
};
extern const TrackObjects& gTrackObjects;

// Where the cones stood when the track was loaded; kept until the next load saves them again.
struct ConeRests {
    int32_t positions[kTumblingProps][3]{};
};
extern const ConeRests& gConeRests;

// How many records of each table the load made; the race steps and strikes that many.
void SetTumblingPropCount(int32_t count);
void SetTippingPropCount(int32_t count);
void SetKnockablePropCount(int32_t count);
void SetAnimatedPropCount(int32_t count);

// The three tables the cars and the blasts strike, with their counts as the load set them.
struct StrikeableProps {
    TumblingProp* tumbling;
    TippingProp* tipping;
    KnockableProp* knockable;
    int32_t tumblingCount, tippingCount, knockableCount;
};
StrikeableProps PropsToStrike();

// Record i of its kind is made from the node; i outside the table is passed over. The first
// tumbling record also sets up the cone's shape.
void SetUpTumblingProp(int32_t i, SceneNode* node);
void SetUpTippingProp(int32_t i, SceneNode* node);
void SetUpKnockableProp(int32_t i, SceneNode* node);
void SetUpAnimatedProp(int32_t i, SceneNode* node);

void InitAnimatedProp(AnimatedProp* prop, SceneNode* node);
void StepAnimatedProp(AnimatedProp* prop);

// After the track is loaded: every cone's position is its rest position.
void SaveTumblingRestPositions();
void ResetTrackObjects();
// Empties the four tables: their records point at nodes of the race heap.
void ClearTrackObjects();
// One tick of every tumbling, tipping, knockable and animated prop, each table last to first.
void StepTrackObjects();
// The contacts of the first carCount cars with the first records of the three tables.
void CollideCarWithProps(CarBody* cars, TumblingProp* tumbling, TippingProp* tipping,
                         KnockableProp* knockable, int32_t carCount, int32_t tumblingCount,
                         int32_t tippingCount, int32_t knockableCount);
