/*
 * Keeps the sky model around the camera and draws the sun with its lens flare. LoadSkyDome takes
 * the model from the race pack once; KeepSkyOnCamera then moves it to the viewing camera, so the
 * horizon never comes nearer, and in a storm swaps its normal and lit parts with the lightning.
 * The sun works in three steps that depend on their order: SetSunScreenPoint stores the place,
 * IsSunOnScreen copies it to the working point and queues the sun, and DrawLensFlare spaces its
 * sprites from that working point.
 */
#include "game/presentation/views/sky.h"

#include <cmath>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/display.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/effects/weather.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racestate.h"
#include "game/race/track/circuits.h"

namespace {

constexpr int32_t kSkyModelCheat = 12;
constexpr uint8_t kAllViews = 15;
constexpr int32_t kFlareStep = 0x6666; // 0.4
constexpr int32_t kNearFlares = 2;
// Per circuit 0-8, then every other circuit.
constexpr int32_t kSkyDrop[10] = {0x18000, 0x14CCC, 0x14CCC, 0x14CCC, 0x1B333,
                                  0x18000, 0x16666, 0x20000, 0x16666, 0x14CCC};

// The race's dome; its reset and its load start it afresh.
struct SkyState {
    SkyDome dome{};
};
SkyState sSky;
// The sun's flare: its place is set each frame, its colour at the race's start.
struct SunState {
    SunFlare flare{};
    // Kept apart from the screen points so that ResetFlareColour can restore the colour alone by
    // assigning a fresh value.
    struct Race {
        uint8_t colour[4] = {255, 255, 255, 80};
    } race;
};
SunState sSun;

// A missing texture or surface answers 0, which QueueFlareSprite takes as nothing to draw.
int32_t TextureSide(const TextureEntry* texture, int32_t height) {
    if (!texture || !texture->pTextureSurface) return 0;
    return height ? texture->pTextureSurface->Rect.height : texture->pTextureSurface->Rect.width;
}

} // namespace

void ResetSkyDome() {
    sSky = SkyState{};
}

void LoadSkyDome() {
    const int32_t circuit = gpGameInfo->nTrack;
    void* item = NextRacePackItem(GetHorizonPackName(circuit));
    // Cleared before loading, so a failed load leaves null nodes and not those of the last race.
    sSky = SkyState{};
    SceneNode* node =
        LoadSkyModel(static_cast<uint8_t*>(item), GetPackEntrySize(), gpGameInfo->abCheat[kSkyModelCheat]);
    sSky.dome.pNode = node;
    sSky.dome.nDrop = GetSkyDrop(circuit);
    sSky.dome.fDrop = static_cast<float>(sSky.dome.nDrop) * (1.0f / 65536.0f);
    if (!node) return;
    // A storm's model carries two skies as its first and second child. In other weather both
    // pointers stay null, and UpdateStormSky has nothing to swap.
    if (GetWeatherStorm()) {
        sSky.dome.pNormal = node->pChild;
        sSky.dome.pLit = node->pChild ? node->pChild->pNext : nullptr;
    }
    const int32_t origin[3] = {};
    const int16_t angles[3] = {};
    PlaceNode(node, origin, angles);
    SetTextureHalving(0);
    node->byViewTemplate = kAllViews;
    if (sSky.dome.pNormal) sSky.dome.pNormal->byViewTemplate = kAllViews;
    // The lit sky starts hidden, so just one of the two shows until the first flash.
    if (sSky.dome.pLit) sSky.dome.pLit->byViewTemplate = 0;
    // Comes last because it overrides the view mask given above when the detail setting turns the
    // sky off.
    if (!GetRaceDetailLimits().bSky) node->byViewTemplate = 0;
}

void ResetFlareColour() {
    sSun.race = {};
}

// The heap's wipe takes the renderer's sky with it; a node of an earlier race is never answered.
SceneNode* GetSkyNode() {
    return sSky.dome.pNode && sSky.dome.pNode == SkyModelNode() ? sSky.dome.pNode : nullptr;
}

const SkyDome& GetSkyDome() {
    return sSky.dome;
}

const SunFlare& GetSunFlare() {
    return sSun.flare;
}

int32_t GetSkyDrop(int32_t circuit) {
    return kSkyDrop[circuit >= 0 && circuit < 9 ? circuit : 9];
}

void SetSunScreenPoint(const int32_t* screen) {
    sSun.flare.anScreen[0] = screen[0];
    sSun.flare.anScreen[1] = screen[1];
}

// Centres the texture on x, y, cuts it to clip and answers 1 if something was queued. A sprite
// that only touches the clip's edge counts as outside. A 64-wide texture at x 10 with the clip
// starting at 0 spans -22 to 42, so it is drawn 42 wide from texel column 22.
int32_t QueueFlareSprite(TextureEntry* texture, int32_t x, int32_t y, const Rect16* clip, int32_t flag) {
    const int32_t w = TextureSide(texture, 0), h = TextureSide(texture, 1);
    if (!clip || w <= 0 || h <= 0) return 0;
    int32_t left = x - w / 2, right = x + w / 2, top = y - h / 2, bottom = y + h / 2;
    const int32_t clipRight = clip->x + clip->width, clipBottom = clip->y + clip->height;
    if (right <= clip->x || left >= clipRight || bottom <= clip->y || top >= clipBottom) return 0;
    // What is cut off moves the texel rectangle with it: the picture keeps its scale.
    int32_t u = 0, v = 0;
    if (left < clip->x) u = clip->x - left, left = clip->x;
    if (top < clip->y) v = clip->y - top, top = clip->y;
    if (right > clipRight) right = clipRight;
    if (bottom > clipBottom) bottom = clipBottom;
    const Rect16 texel{static_cast<int16_t>(u), static_cast<int16_t>(v), static_cast<int16_t>(right - left),
                       static_cast<int16_t>(bottom - top)};
    const Rect16 screen{static_cast<int16_t>(left), static_cast<int16_t>(top),
                        static_cast<int16_t>(right - left), static_cast<int16_t>(bottom - top)};
    QueueTopSprite(&texel, &screen, texture, sSun.race.colour, flag);
    return 1;
}

// More than a test: it queues the sun sprite, and it sets the working point even when the sun
// turns out to be off screen.
int32_t IsSunOnScreen(const Rect16* clip) {
    sSun.flare.anWork[0] = sSun.flare.anScreen[0];
    sSun.flare.anWork[1] = sSun.flare.anScreen[1];
    return QueueFlareSprite(gSunTexture, sSun.flare.anWork[0], sSun.flare.anWork[1], clip, 1);
}

void DrawLensFlare(const Rect16* clip) {
    if (!clip) return;
    const int32_t sx = sSun.flare.anWork[0], sy = sSun.flare.anWork[1];
    const int32_t mx = clip->x + clip->width / 2, my = clip->y + clip->height / 2;
    // The step is 0.4 of the way from the clip's centre to the sun, with a 64-bit product so it
    // cannot overflow. With the centre at 320 and the sun at 420 it is 39: the near sprites land
    // at 459 and 498, the far ones at 381, 342, 303 and so on.
    const int32_t stepX = static_cast<int32_t>(static_cast<int64_t>(sx - mx) * kFlareStep >> 16);
    const int32_t stepY = static_cast<int32_t>(static_cast<int64_t>(sy - my) * kFlareStep >> 16);
    for (int32_t i = 0; i < kFlareSprites; ++i) {
        // The near ones lie beyond the sun, the far ones run through the centre to its mirror point.
        const int32_t k = i < kNearFlares ? i + 1 : -(i - kNearFlares + 1);
        QueueFlareSprite(gFlareTextures[i], sx + k * stepX, sy + k * stepY, clip, 0);
    }
}

void UpdateStormSky(int32_t player) {
    if (!GetWeatherStorm()) return;
    // The flash is decided and queued on player 0's call only; other views reuse the flag, so
    // player 0 must come first in a frame. The round-end and stage-failed phases show no
    // lightning.
    if (player == 0) {
        sSky.dome.bLightningSky = 0;
        const int16_t phase = gpGameInfo->ChampInfo.nState;
        if (GetLightning().bFlash && phase != ROUND_END && phase != STAGE_FAILED) {
            QueueLightningFlash(nullptr);
            if (GetLightningAlpha() > 0) sSky.dome.bLightningSky = 1;
        }
    }
    SceneNode* normal = sSky.dome.pNormal;
    SceneNode* lit = sSky.dome.pLit;
    // The children are touched only while the renderer still holds this very sky; after its heap
    // is wiped these pointers are stale.
    if (!normal || !lit || !GetSkyNode()) return;
    // The masks are written only when the visible sky disagrees with the flag, so between changes
    // nothing is touched.
    if (sSky.dome.bLightningSky && lit->byViewTemplate == 0) {
        normal->byViewTemplate = 0;
        lit->byViewTemplate = kAllViews;
    } else if (!sSky.dome.bLightningSky && normal->byViewTemplate == 0) {
        normal->byViewTemplate = kAllViews;
        lit->byViewTemplate = 0;
    }
}

void KeepSkyOnCamera(SceneNode* camera, int32_t player) {
    // Runs before the checks below, so the lightning flash is queued even when there is no sky or
    // camera.
    UpdateStormSky(player);
    SceneNode* sky = GetSkyNode();
    if (!sky || !camera) return;
    const float at[3] = {camera->WorldMatrix[12], camera->WorldMatrix[13] - sSky.dome.fDrop,
                         camera->WorldMatrix[14]};
    const int32_t fixed[3] = {RoundFloatToFixed(at[0]), RoundFloatToFixed(at[1]), RoundFloatToFixed(at[2])};
    SetNodePosition(sky, fixed); // marks the node and its ancestors
    // The call above took values rounded to 16.16; the exact floats are written back over them so
    // the dome follows the camera without that rounding.
    for (int32_t k = 0; k < 3; ++k) sky->LocalMatrix[12 + k] = sky->WorldMatrix[12 + k] = at[k];
    UpdateWorldMatrices(sky);
}
