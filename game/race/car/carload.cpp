/*
 * Builds the cars of a race in the scene and in the physics records. LoadChampionshipCars fills
 * the whole grid pair by pair, LoadRaceCars only the cars that are raced. Both load or clone a
 * car's models, then add name strips, then run SetUpCar and SetLowDetailWheelOffsets, because the
 * later steps read the nodes and the type that the earlier ones store. FinishLoadedCars closes
 * either load. The results collect in sLoader, which other code reads through gCarLoader until
 * ResetCarLoader clears it.
 */
#include "game/race/car/carload.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/carstrips.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/damage.h"
#include "game/race/car/ghost.h"
#include "game/race/track/gridslots.h"
#include "game/race/car/hudhooks.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/state/racestate.h"

namespace {
// What the loader holds of a race's cars; the race's begin and the heap's clean-up reset it.
struct CarLoaderState {
    CarLoaderShared shared;
    // Per local player: 1 when the championship loader moved the player to a special vehicle.
    uint8_t specialCarMark[4]{};
    // Set by LoadPlateFont at the start of each load; while it is null, DrawNameStrip returns
    // blank strips.
    Font* plateFont = nullptr;
};
CarLoaderState sLoader;
} // namespace
// A read-only view of the shared part, so changes go through the functions of this file. constinit
// binds the reference before any dynamic initialiser runs, and it stays valid because a reset
// assigns to sLoader in place.
constinit const CarLoaderShared& gCarLoader = sLoader.shared;

namespace {

constexpr const char* kCarPack = "DATA\\ALLCARS.BFP";
constexpr int32_t kCarRootId = 2000;
constexpr int32_t kCarModelClass = 4;
constexpr int32_t kPlateFontPalette = 48;
constexpr int32_t kSet10Palette = 47;
constexpr size_t kPlayerNameSize = 10;

// First and second car's race numbers of each team pair; pair 2's second car has its own models.
constexpr int32_t kPairNumbers[8][2] = {{10, 20}, {1, 7},  {0, 0},   {3, 11},
                                        {9, 15},  {4, 23}, {12, 14}, {2, 22}};

// The columns follow CarDetailLevel: high, medium, low. The last two makes name the same file in
// all three.
constexpr const char* kModelNames[kCarMakes][3] = {
    {"KESTA\\HIGHPC\\KESTA.Q3M", "KESTA\\MEDIUM\\MKESTA.Q3M", "KESTA\\LOW\\LKESTA.Q3M"},
    {"ORLA\\HIGHPC\\ORLA.Q3M", "ORLA\\MEDIUM\\MORLA.Q3M", "ORLA\\LOW\\LORLA.Q3M"},
    {"VANTA\\HIGHPC\\VANTA.Q3M", "VANTA\\MEDIUM\\MVANTA.Q3M", "VANTA\\LOW\\LVANTA.Q3M"},
    {"HALDE\\HIGHPC\\H40.Q3M", "HALDE\\MEDIUM\\MH40.Q3M", "HALDE\\LOW\\LH40.Q3M"},
    {"ROVEL\\HIGHPC\\MER.Q3M", "ROVEL\\MEDIUM\\MMER.Q3M", "ROVEL\\LOW\\LMER.Q3M"},
    {"TAKARI\\HIGHPC\\TAKARI.Q3M", "TAKARI\\MEDIUM\\MTAKARI.Q3M", "TAKARI\\LOW\\LTAKARI.Q3M"},
    {"C512\\HIGHPC\\C512.Q3M", "C512\\MEDIUM\\CM512.Q3M", "C512\\LOW\\CL512.Q3M"},
    {"DEL\\HIGHPC\\DEL.Q3M", "DEL\\MEDIUM\\MDEL.Q3M", "DEL\\LOW\\LDEL.Q3M"},
    {"QUIB\\HIGH\\QUIB.Q3M", "QUIB\\HIGH\\QUIB.Q3M", "QUIB\\HIGH\\QUIB.Q3M"},
    {"DRAN\\HIGH\\DRAN.Q3M", "DRAN\\HIGH\\DRAN.Q3M", "DRAN\\HIGH\\DRAN.Q3M"},
};

// True when each car has a texture palette of its own; otherwise the two cars of a pair use the
// same one.
bool MultiCarRace() {
    const GameInfo* info = gpGameInfo;
    return info->nGameMode == LINK_UP || info->nGameMode == TIME_TRIAL || info->nLocalPlayers > 1;
}

// Bounded to 1-4, so a stored 0 still counts as one player and 7 counts as four.
int32_t LocalPlayers() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > 4 ? 4 : n;
}

// Without a display state the display counts as wide, so names are still drawn.
bool NarrowDisplay() {
    return gpDisplayState && gpDisplayState->nWidth == 320;
}

// The node with the id in the model's own subtree.
SceneNode* FindInModel(SceneNode* model, int32_t id) {
    if (!model) return nullptr;
    // The model's own id is tested here because the search below starts at its first child.
    // Starting FindNode at the model itself could lead it on to the sibling detail models.
    if (model->nId == id) return model;
    return model->pChild ? FindNode(model->pChild, id) : nullptr;
}

// Accepts null, so the result of a failed conversion or clone can be passed on unchecked.
void HideNode(SceneNode* node) {
    if (!node) return;
    node->byViewTemplate = 0;
    node->byViewMask = 0;
}

// The font is the pack's first item, ahead of the models, which is why CarModelItem starts at 1.
// The entry size is asked for after the item is read, since it goes with that item.
void LoadPlateFont() {
    OpenRacePack(kCarPack, 1);
    void* item = NextRacePackItem(kCarPack);
    SelectTexturePalette(kPlateFontPalette);
    sLoader.plateFont = AddPlateFont(item, GetPackEntrySize());
    CloseRacePack();
}

constexpr int32_t kPlateGlyphColours = -1; // no palette colour: the glyph pictures, black keyed out

// A 128 x 16 strip with the name in the plate font; the blank strip on a 320-wide display.
SurfaceRecord* DrawNameStrip(const char* name) {
    SurfaceRecord* strip = CreateSurfaceRecord(kStripWidth, kStripHeight, 16, SURFACE_SYSTEM);
    if (!strip) return nullptr;
    ClearSurface(strip);
    if (!NarrowDisplay() && sLoader.plateFont) {
        char text[kPlayerNameSize + 1] = {};
        // The length stops at 10, so a name that fills its field without a terminator is read no
        // further; the zeroed 11-byte buffer ends the text.
        const size_t length = strnlen(name, kPlayerNameSize);
        std::memcpy(text, name, length);
        // Plate letters are spaced out by the name's length, so short names fill the strip too.
        BeginPlateText(static_cast<int32_t>(length));
        // The glyphs are blitted in the plate font's own colours: a palette colour would go through
        // the front end's 8-bit mask blend, which leaves a 16-bit strip blank.
        DrawBlitText(CentreBlitText(text, sLoader.plateFont, 0, kStripWidth), 0, text, sLoader.plateFont,
                     strip, kPlateGlyphColours);
        // Ends the spacing set for this name. Centring and drawing both lie between the two calls,
        // so they work with the same letter spacing.
        EndPlateText();
    }
    return strip;
}

// Gives a team-mate a root of its own with copies of the three detail models. Its body, wheel and
// steering pointers start null and are found by SetUpCar in the copies, so they do not point into
// the first car's models.
void CloneDetailNodes(int32_t from, int32_t to) {
    CarNodes& second = sLoader.shared.carNodes[to];
    second = CarNodes{};
    second.pRoot = CreateNode(GetSceneRoot());
    // Each move puts the clone first under the root, so the low model goes first and the high ends first.
    for (int32_t level = 2; level >= 0; --level) {
        SceneNode* clone = sLoader.shared.carNodes[from].apDetail[level]
                               ? CloneSubtree(sLoader.shared.carNodes[from].apDetail[level])
                               : nullptr;
        if (clone && second.pRoot) ReparentNode(clone, second.pRoot);
        second.apDetail[level] = clone;
        HideNode(clone);
    }
}

// Runs once, after the last car is set up. Slots without a root are skipped, so the grid may have
// gaps.
void FinishLoadedCars(int32_t cars) {
    ResetDrivetrainList();
    for (int32_t car = 0; car < cars && car < kRaceCarSlots; ++car)
        if (sLoader.shared.carNodes[car].pRoot) MakeBoxGroup(sLoader.shared.carNodes[car].pRoot);
}

} // namespace

void ResetCarLoader() {
    sLoader = CarLoaderState{};
}

void SetCarNodes(int32_t car, const CarNodes& nodes) {
    if (car >= 0 && car < kRaceCarSlots) sLoader.shared.carNodes[car] = nodes;
}

void SetSpecialCarPairs(uint8_t heavy, uint8_t open) {
    sLoader.shared.specialCarPair[0] = heavy;
    sLoader.shared.specialCarPair[1] = open;
}

// Only the detail, body and wheel pointers change; the root, the steering nodes and nType keep
// what the load left. A null model clears the replaced pointers.
void UseFinaleModel(int32_t car, SceneNode* model) {
    if (car < 0 || car >= kRaceCarSlots) return;
    CarNodes& nodes = sLoader.shared.carNodes[car];
    for (SceneNode*& detail : nodes.apDetail) detail = model;
    nodes.pBody = model && model->pChild ? FindNode(model->pChild, kCarBodyNodeId) : nullptr;
    for (int32_t w = 0; w < 4; ++w)
        nodes.apWheel[w] = model && model->pChild ? FindNode(model->pChild, w + 1) : nullptr;
}

int32_t CarModelItem(int32_t make) {
    if (make == kCarModelSet10) return 10;
    if (make < 0 || make >= kCarMakes) return -1;
    // Each make takes three items in a row after the font at item 0, and items 10 to 12 hold the
    // extra set, so makes from 3 on start three items later. Make 2 starts at 7, make 3 at 13 and
    // make 9 at 31, whose low model is item 33, the last of the 34.
    return make < 3 ? 1 + 3 * make : 4 + 3 * make;
}

int32_t CarTexturePalette(int32_t car, int32_t make) {
    if (make == kCarModelSet10) return kSet10Palette;
    // In a paired field cars 6 and 7 both get palette 11; in a multi-car race they get 14 and 15.
    return MultiCarRace() ? 8 + car : 8 + car / 2;
}

// Answers 0, full-size textures, for the car of a time trial's player, for the own car in a
// link-up, and otherwise for the whole pair a local player drives in: with player 0 in car 6, both
// 6 and 7. With three or four local players the cars of a split-screen race are all halved.
int32_t IsCarTextureHalved(int32_t car) {
    const GameInfo* info = gpGameInfo;
    if (info->nGameMode == TIME_TRIAL) return car != 0;
    if (info->nGameMode == LINK_UP) return gRace.playerCar[0] != car;
    const int32_t players = LocalPlayers();
    if (players > 2) return 1;
    for (int32_t p = 0; p < players; ++p)
        if (gRace.playerCar[p] >= 0 && gRace.playerCar[p] / 2 == car / 2) return 0;
    return 1;
}

void AppendCarModelName(int32_t make, int32_t level, char* text, size_t size) {
    if (make < 0 || make >= kCarMakes || level < 0 || level > 2 || !text || !size) return;
    const size_t used = strnlen(text, size);
    // strncat adds a terminator of its own, hence the byte held back: with 64 bytes and 10 used,
    // at most 53 characters are added. A text without a terminator inside size is left alone.
    if (used < size) std::strncat(text, kModelNames[make][level], size - used - 1);
}

// In a time trial player 1 is the ghost when there is one; the others take player 0's choice. In
// the remaining modes a player outside the rows falls back to make 0. The make is returned even
// when no name could be appended.
int32_t GetPlayerCarModelName(int32_t player, char* text, size_t size, int32_t level) {
    const GameInfo* info = gpGameInfo;
    int32_t make;
    if (info->nGameMode == LINK_UP)
        make = LinkRoster().GetPlayerCar(player);
    else if (info->nGameMode == TIME_TRIAL)
        make = player == 1 && info->bGhost ? GetGhostMake() : info->aCarChoice[0].nCar;
    else
        make = player >= 0 && player < kPlayerRows ? info->aCarChoice[player].nCar : 0;
    AppendCarModelName(make, level, text, size);
    return make;
}

// The car must be a valid slot and the make one that CarModelItem knows, as neither is checked
// here. The three models are read in pack order: high, medium, low.
void LoadCarModels(int32_t car, int32_t make, int32_t flag) {
    // Halving is a switch that stays on for later loads, so it is set before the models are
    // converted and put back to 0 afterwards.
    SetTextureHalving(IsCarTextureHalved(car));
    CarNodes& nodes = sLoader.shared.carNodes[car];
    nodes = CarNodes{};
    nodes.pRoot = CreateNode(GetSceneRoot());
    OpenRacePack(kCarPack, 1);
    const int32_t first = CarModelItem(make);
    // The pack is read in sequence, so the items ahead must be stepped over: 13 of them for make
    // 3.
    for (int32_t i = 0; i < first; ++i) SkipPackEntry();
    SelectTexturePalette(CarTexturePalette(car, make));
    for (int32_t level = 0; level < 3; ++level) {
        void* item = NextRacePackItem(kCarPack);
        SceneNode* model = ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), nodes.pRoot, flag);
        if (model) model->nDrawClass = kCarModelClass;
        HideNode(model);
        nodes.apDetail[level] = model;
    }
    SetTextureHalving(0);
    CloseRacePack();
}

void LoadChampionshipCars() {
    GameInfo* info = gpGameInfo;
    for (uint8_t& mark : sLoader.specialCarMark) mark = 0;
    LoadPlateFont();
    const int32_t choice = info->aCarChoice[0].nCar;
    for (int32_t a = 0; a < kRaceCarSlots; a += 2) {
        int32_t make = a / 2;
        // A player who chose a special make takes over cars 8 and 9, which otherwise carry make 4.
        // The player's car is set before the load because IsCarTextureHalved and SetUpCar both
        // look it up.
        if (a == 8 && (choice == MAKE_HEAVY_SPECIAL || choice == MAKE_OPEN_SPECIAL)) {
            make = choice;
            SetPlayerCar(0, 8);
            sLoader.specialCarMark[0] = 1;
        }
        LoadCarModels(a, make, 1);
        // Has to be noted before SetUpCar runs, which reads it to give both cars of the pair the
        // special type.
        if (make >= MAKE_HEAVY_SPECIAL)
            sLoader.shared.specialCarPair[make - MAKE_HEAVY_SPECIAL] = static_cast<uint8_t>(a);
        // Car 5 has models of its own in the pack, so it is loaded rather than cloned and needs no
        // number swap below.
        if (a == 4)
            LoadCarModels(a + 1, kCarModelSet10, 1);
        else
            CloneDetailNodes(a, a + 1);
        // A cloned pair is told apart by its numbers, for example 3 and 11 on cars 6 and 7.
        // Special makes get neither numbers nor name strips.
        if (make < MAKE_HEAVY_SPECIAL) {
            if (a != 4)
                SwapCarTextureSet(sLoader.shared.carNodes[a].pRoot, sLoader.shared.carNodes[a + 1].pRoot,
                                  kPairNumbers[a / 2][0], kPairNumbers[a / 2][1], STRIPS_SECOND_OWN);
            for (int32_t p = 0; p < LocalPlayers(); ++p) {
                // The human car is the first of the pair with the chosen make: choice 3 matches a
                // = 6, and the strip goes to slot 6.
                if (info->aCarChoice[p].nCar * 2 != a) continue;
                SurfaceRecord* strip = DrawNameStrip(info->aszPlayerName[p]);
                const uint32_t slot = uint32_t(a);
                CopyCarStrips(&strip, 1, &slot);
            }
        }
        for (int32_t car = a; car <= a + 1; ++car) {
            SetUpCar(car);
            SetLowDetailWheelOffsets(car);
        }
        HudService().StepLoadProgress();
    }
    FinishLoadedCars(kRaceCarSlots);
}

void LoadRaceCars() {
    const GameInfo* info = gpGameInfo;
    ClearCarStripState();
    LoadPlateFont();
    const bool link = info->nGameMode == LINK_UP, trial = info->nGameMode == TIME_TRIAL;
    // In a time trial row 0 is the player's car, row 1 is for the ghost and row 2 repeats the
    // player's make and name.
    int32_t cars = link ? LinkRoster().GetPlayerCount() : trial ? 3 : info->nLocalPlayers;
    if (cars > kPlayerCarRows) cars = kPlayerCarRows;
    for (int32_t i = 0; i < cars; ++i) {
        int32_t car = i;
        if (link) {
            // In a link-up the car index is the player's grid position, not the roster row; a row
            // without a usable slot is left out.
            car = LinkRoster().GetPlayerGridIndex(i);
            if (car < 0 || car >= kRaceCarSlots) continue;
            SetCarPlayer(car, i);
        }
        char name[64] = {};
        const int32_t make = GetPlayerCarModelName(i, name, sizeof name, CAR_HIGH);
        if (make < 0 || make >= kCarMakes) continue;
        LoadCarModels(car, make, trial && i > 0 ? 0 : 1);
        const int32_t halved = IsCarTextureHalved(car);
        // The ghost's car always has halved textures in a time trial; it still carries the ghost
        // driver's name, as a car of the field carries its own driver's.
        const char* driver = link                              ? LinkRoster().GetPlayerName(i)
                             : trial && i == 1 && info->bGhost ? GetGhostDriverName()
                             : trial                           ? info->aszPlayerName[0]
                             : i < kPlayerRows                 ? info->aszPlayerName[i]
                                                               : "";
        if (make < MAKE_HEAVY_SPECIAL) {
            SurfaceRecord* strip = DrawNameStrip(driver ? driver : "");
            // Either the plain count 1 or a strip code passed in its place: a restart code for car
            // 2 of a time trial, kStripCodeOne for other halved cars.
            const int32_t count = trial && i == 2 ? (halved ? kStripCodeRestart2 : kStripCodeRestart)
                                  : halved        ? kStripCodeOne
                                                  : 1;
            BuildCarStripTextures(&strip, uint32_t(count), &make, sLoader.shared.carNodes[car].pRoot);
        }
        SetUpCar(car);
        SetLowDetailWheelOffsets(car);
        HudService().StepLoadProgress();
    }
    for (int32_t i = 0; i < cars; ++i) SetPlayerCar(i, link ? LinkRoster().GetPlayerGridIndex(i) : i);
    // Link-up cars can sit in any slot, so the whole grid is walked; in the other modes the loaded
    // cars are the first ones.
    FinishLoadedCars(link ? kRaceCarSlots : cars);
}

// Expects the detail models to be in place. All node lookups and the choice of type come before
// SetUpCarPhysics, which receives their results.
void SetUpCar(int32_t car) {
    if (car < 0 || car >= kRaceCarSlots) return;
    const GameInfo* info = gpGameInfo;
    CarNodes& nodes = sLoader.shared.carNodes[car];
    const GridSlot& slot = gGridSlots.slots[car];
    const int32_t position[3] = {slot.x, 0, slot.z};
    if (SceneNode* root = nodes.pRoot) {
        root->nDrawClass = 3;
        const int16_t angles[3] = {0, slot.nHeading, 0};
        SetNodeOrientation(root, angles);
        SetNodePosition(root, position);
        root->nId = kCarRootId;
    }
    nodes.pBody = FindInModel(nodes.apDetail[CAR_HIGH], kCarBodyNodeId);
    // The medium model uses the ids 1 to 4 as well, so the order of the detail models under the
    // root bears on whose wheels are found here.
    for (int32_t w = 0; w < 4; ++w)
        nodes.apWheel[w] =
            nodes.pRoot && nodes.pRoot->pChild ? FindNode(nodes.pRoot->pChild, w + 1) : nullptr;
    for (int32_t s = 0; s < 2; ++s) nodes.apSteer[s] = FindInModel(nodes.apDetail[CAR_MEDIUM], s + 1);

    // Later rules override earlier ones. Car 7 starts as type 3 from its pair; a time trial or the
    // single player's own car takes the chosen make; then come special pairs, and last the link-up
    // roster or the split-screen choices.
    int32_t type = car / 2;
    if (info->nGameMode == TIME_TRIAL || (info->nLocalPlayers <= 1 && car == gRace.playerCar[0]))
        type = info->aCarChoice[0].nCar;
    // Index 0 is the pair with make 8, index 1 the pair with make 9. Comparing halves matches both
    // cars: with 8 stored, cars 8 and 9 qualify.
    for (int32_t k = 0; k < 2; ++k)
        if (sLoader.shared.specialCarPair[k] != kNoSpecialPair &&
            car / 2 == sLoader.shared.specialCarPair[k] / 2)
            type = 8 + k;
    if (info->nGameMode == LINK_UP) {
        for (int32_t row = 0; row < LinkRoster().GetPlayerCount(); ++row)
            if (LinkRoster().GetPlayerGridIndex(row) == car) type = LinkRoster().GetPlayerCar(row);
    } else if (info->nLocalPlayers > 1 && car < info->nLocalPlayers && car < kPlayerRows) {
        type = info->aCarChoice[car].nCar;
    }
    nodes.nType = type;

    SetUpCarPhysics(&gCarBody[car], &gCarDrivetrain[car], nodes.pRoot, nodes.apDetail[CAR_HIGH],
                    nodes.apDetail[CAR_MEDIUM], nodes.apDetail[CAR_LOW], nodes.pBody, type, position, car);
    FindCarParts(&gCarBody[car]);
    SetCarPlayer(car, FindPlayerOfCar(car));
}

// As fractions, type 1 gets about 0.01 in front and 0.066 at the rear, type 2 gets 0.09 and
// -0.004, type 7 gets 0.054 for both, and the rest 0.03.
void GetLowDetailWheelOffsets(int32_t type, int32_t* front, int32_t* rear) {
    switch (type) {
    case 1:
        *front = 654, *rear = 4324;
        break;
    case 2:
        *front = 5898, *rear = -262;
        break;
    case 7:
        *front = *rear = 3538;
        break;
    default:
        *front = *rear = 1966;
        break;
    }
}

// Must follow SetUpCar, whose type and steering nodes it reads. It acts only when nDetail is 0 or
// 1.
void SetLowDetailWheelOffsets(int32_t car) {
    if (car < 0 || car >= kRaceCarSlots || gpGameInfo->nDetail > 1 || gpGameInfo->nDetail < 0) return;
    const CarNodes& nodes = sLoader.shared.carNodes[car];
    int32_t f, r;
    GetLowDetailWheelOffsets(nodes.nType, &f, &r);
    SceneNode* medium = nodes.apDetail[CAR_MEDIUM];
    const int32_t front[3] = {0, 0, f}, back[3] = {0, 0, r}, frontOut[3] = {0, 0, -f},
                  backOut[3] = {0, 0, -r};
    // Nodes 1 and 3 take the offset as it is and nodes 2 and 4 take it negated, so the two wheels
    // of an axle move in opposite directions: 0.03 and -0.03 for a default type.
    if (nodes.apSteer[0]) MoveNode(nodes.apSteer[0], front);
    if (SceneNode* w = FindInModel(medium, 3)) MoveNode(w, back);
    if (nodes.apSteer[1]) MoveNode(nodes.apSteer[1], frontOut);
    if (SceneNode* w = FindInModel(medium, 4)) MoveNode(w, backOut);
}
