/*
 * Runs the sound, graphics and controller pages and the screen that asks for new keys and buttons.
 * Each Run function does one frame and returns the id of the screen to run next. The menu pages
 * fill their items from GameInfo in a Build function, and their value handlers write changes
 * straight back to it. The redefinition draws its own prompts and steps through the phases kept in
 * sSetup.keys. sPages holds the items and highlights, sSetup the rest; the highlight of the player
 * list decides whose controls the setup page and the redefinition change.
 */
#include "game/frontend/setupscreens.h"

#include <bit>
#include <cctype>
#include <cstdio>

#include "game/engine/core/cmdline.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/fonts.h"
#include "game/engine/input/controls.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "platform/win32.h"

// Indexed by driving action, in the order of kActionNames: action 2 is CTRL_LEFT here and
// TEXT_TURN_LEFT in the prompt. Both tables have to change together.
const uint32_t kActionControlBits[kDrivingActions] = {0x10,   0x80, CTRL_LEFT, CTRL_RIGHT, 0x1000,
                                                      0x2000, 0x8,  0x20,      0x40};

namespace {

constexpr int32_t kBackIcon = 16;
constexpr int32_t kLevels = 10;
constexpr int32_t kMouseKind = 3;
constexpr int32_t kLastFunctionKey = 135; // F24
// A mouse is asked only from gear up (4) on; its actions 0-3 keep the masks that
// FinishRedefinition writes.
constexpr int32_t kFirstMouseAction = 4;
constexpr int32_t kOkPauseFrames = 6;
constexpr int32_t kChoiceBlinkFrames = 8;
constexpr int32_t kPromptY = 120;
constexpr int32_t kActionY = 150;
constexpr int32_t kOkY = 360;
constexpr int32_t kYesY = 240;
constexpr int32_t kNoY = 278;
constexpr int32_t kChoiceY = 200;
constexpr int32_t kDigitalX = 150;
constexpr int32_t kAnalogueX = 350;
// Only the low 16 bits of an entry's held word take part when a button is chosen.
constexpr uint32_t kHeldBits = 0xFFFF;

constexpr TextRow kActionNames[kDrivingActions] = {TEXT_ACCELERATE,  TEXT_BRAKE,         TEXT_TURN_LEFT,
                                                   TEXT_TURN_RIGHT,  TEXT_GEAR_UP,       TEXT_GEAR_DOWN,
                                                   TEXT_REAR_CAMERA, TEXT_CHANGE_CAMERA, TEXT_PLAY_HORN};
constexpr TextRow kResolutionNames[3] = {TEXT_LOW_RESOLUTION, TEXT_MEDIUM_RESOLUTION, TEXT_HIGH_RESOLUTION};
constexpr TextRow kDetailNames[4] = {TEXT_LOW_DETAIL, TEXT_MEDIUM_DETAIL, TEXT_HIGH_DETAIL,
                                     TEXT_VERY_HIGH_DETAIL};
constexpr TextRow kSensitivityNames[3] = {TEXT_LOW, TEXT_MEDIUM, TEXT_HIGH};

enum GraphicsItem : int32_t { GI_RESOLUTION = 0, GI_DETAIL, GI_DEVICE, GI_SPLIT, GI_BACK };
enum SoundItem : int32_t { SI_EFFECTS = 0, SI_CD, SI_MUSIC, SI_STEREO, SI_BACK };
enum SetupItem : int32_t { CI_DEVICE = 0, CI_CONFIGURE, CI_SENSITIVITY, CI_PANEL, CI_BACK };

// The redefinition's steps, one a frame.
enum RedefinePhase : int32_t {
    // A joystick or wheel passes RP_JOYSTICK_TYPE once. Each action then goes through
    // RP_NEXT_ACTION, RP_PROMPT, RP_WAIT_INPUT and RP_OK_PAUSE and back to the first. On an
    // analogue device RP_ANALOGUE_QUESTION comes before the prompt of the two pedals.
    // RP_RELEASE_RETURN follows an answered question and leads on to afterRelease.
    RP_ENTRY = 0,
    RP_JOYSTICK_TYPE,
    RP_NEXT_ACTION,
    RP_ANALOGUE_QUESTION,
    RP_PROMPT,
    RP_WAIT_INPUT,
    RP_OK_PAUSE,
    RP_RELEASE_RETURN,
};

// Made afresh by StartRedefinition for each run. Choices gather in chosenKey and chosenMask, where
// 0 means nothing taken, and reach the bindings and the player's row only in FinishRedefinition.
// The joystick type and the pedal answers go into the row at once.
struct Redefinition {
    int32_t phase = RP_ENTRY;
    // Stays 1 from the first frame of the roll-in until the page stands, so a run is set up once
    // and not on every frame of the roll.
    int32_t rolling = 0;
    int32_t player = 0;
    int32_t kind = REDEFINE_KEYBOARD;
    int32_t startAction = 0;
    int32_t action = 0;
    int32_t askType = 0;
    int32_t choice = 0; // the question's highlighted answer: analogue / yes
    int32_t blinkColour = kBlinkColourA;
    int32_t blinkCount = 0;
    int32_t pause = 0;
    int32_t afterRelease = RP_NEXT_ACTION;
    int32_t chosenKey[kDrivingActions] = {};
    uint32_t chosenMask[kDrivingActions] = {};
};

struct SetupState {
    int32_t effectsLevel = 0;
    int32_t cdLevel = 0;
    // The presence masks the two controller pages were built from. A different mask on a later
    // frame means that a device came or went.
    uint32_t selectMask = 0;
    uint32_t setupMask = 0;
    int32_t setupLayout = -1; // the device and shown items the page was last drawn with
    int32_t redrawRow = 0;
    // Tells DecideGraphicsItems that the graphics page is the one on show, so that a change of its
    // items must bring it up afresh.
    int32_t graphicsStanding = 0;
    int32_t resolutionShown = 1; // as the display allows
    int32_t deviceShown = 1;
    // The device item's pszHelp points into this buffer, so the text has to outlast the function
    // that writes it.
    char deviceHelp[kDisplayDeviceNameSize] = {};
    Redefinition keys;
};
SetupState sSetup;

// The page record without texts: own id, back id and item count.
constexpr MenuPage EmptyPage(int32_t screen, int32_t back, int32_t items) {
    MenuPage page{};
    page.nScreen = screen;
    page.nBackScreen = back;
    page.nItems = uint8_t(items);
    return page;
}

// The pages keep their highlights from front end to front end; the process starts them afresh.
struct SetupPages {
    MenuPage sound = EmptyPage(SCREEN_SOUND, SCREEN_GAME_OPTIONS, 5);
    MenuPage graphics = EmptyPage(SCREEN_GRAPHICS, SCREEN_GAME_OPTIONS, 5);
    MenuPage select = EmptyPage(SCREEN_CONTROLLERS, SCREEN_GAME_OPTIONS, 5);
    MenuPage setup = EmptyPage(SCREEN_CONTROLLER_SETUP, SCREEN_CONTROLLERS, 5);
    // It has no items and names itself as its back page: it serves the roll-in only, and
    // RunKeyRedefinition leaves through its own return value.
    MenuPage keys = EmptyPage(SCREEN_REDEFINE_KEYS, SCREEN_REDEFINE_KEYS, 0);
};
SetupPages sPages;

void SetText(char* out, const char* text) {
    std::snprintf(out, kMenuTextSize, "%s", text);
}

void PlainItem(MenuItem& item, int32_t icon, const char* label, int32_t target, TextRow help) {
    // The whole item is reset first, so visibility and arrows have to be set after this call or
    // they are lost. The label is copied and the caller's buffer may be reused, but the help is
    // kept as a pointer and must stay valid.
    item = MenuItem{};
    SetText(item.szLabel, label);
    item.bEnabled = 1;
    item.bVisible = 1;
    item.nTarget = target;
    item.nIcon = icon;
    item.pszHelp = GetLocalisedText(help);
}

void ValueItem(MenuItem& item, int32_t icon, const char* label, MenuValueHandler left, MenuValueHandler right,
               TextRow help) {
    PlainItem(item, icon, label, SCREEN_NONE, help);
    item.pLeft = left;
    item.pRight = right;
    // Both arrows start lit; items with a bounded range correct them after this call.
    item.bLeftArrow = 1;
    item.bRightArrow = 1;
}

void BackItem(MenuItem& item, int32_t target) {
    PlainItem(item, kBackIcon, GetLocalisedText(TEXT_BACK), target, TEXT_GO_BACK_TO_PREVIOUS_SCREEN);
}

// A step past one end lands on the other end, whatever the overshoot: in 0-3, 0 with step -1 gives
// 3 and 3 with step 1 gives 0.
int32_t Wrap(int32_t value, int32_t step, int32_t lo, int32_t hi) {
    const int32_t next = value + step;
    if (next < lo) return hi;
    if (next > hi) return lo;
    return next;
}

// Highlights the first shown item from `from` on when the highlighted one is hidden.
void KeepHighlightShown(MenuPage& page, int32_t from) {
    if (page.nSelected >= 0 && page.nSelected < page.nItems && page.aItems[page.nSelected].bVisible) return;
    for (int32_t i = 0; i < page.nItems; i++) {
        // The search goes once round the page: from 1 with five items it tries 1, 2, 3, 4 and 0.
        // Items without an icon are passed over, and the highlight stays where it is when nothing
        // qualifies.
        const int32_t at = (from + i) % page.nItems;
        if (page.aItems[at].bVisible && page.aItems[at].nIcon) {
            page.nSelected = int8_t(at);
            return;
        }
    }
}

// --- Sound ---

void VolumeLabel(char* out, TextRow name, int32_t volume) {
    if (volume == 0)
        std::snprintf(out, kMenuTextSize, "%s %s", GetLocalisedText(name), GetLocalisedText(TEXT_OFF));
    else
        std::snprintf(out, kMenuTextSize, "%s %s %d", GetLocalisedText(name), GetLocalisedText(TEXT_VOLUME),
                      volume);
}

void SetLevelArrows(MenuItem& item, int32_t level) {
    item.bLeftArrow = level > 0;
    item.bRightArrow = level < kLevels;
}

void SoundLabels(GameInfo* info) {
    VolumeLabel(sPages.sound.aItems[SI_EFFECTS].szLabel, TEXT_EFFECTS, info->nEffectsVolume);
    VolumeLabel(sPages.sound.aItems[SI_CD].szLabel, TEXT_CD_MUSIC, info->nCdVolume);
}

// The page counts in levels 0-10 and the stored volume in 0-100: level 4 stepped up is stored as
// 50. At either end the clamp holds the level and the same volume is written again.
void ChangeLevel(GameInfo* info, int32_t which, int32_t step) {
    int32_t& level = which == SOUND_EFFECTS ? sSetup.effectsLevel : sSetup.cdLevel;
    level += step;
    if (level < 0) level = 0;
    if (level > kLevels) level = kLevels;
    // Both arrows follow the level: one reached 10 and stepped down can be raised again.
    SetLevelArrows(sPages.sound.aItems[which == SOUND_EFFECTS ? SI_EFFECTS : SI_CD], level);
    SetSoundLevel(info, which, level * 10);
    SoundLabels(info);
}

void EffectsDown(MenuPage*, GameInfo* info) {
    ChangeLevel(info, SOUND_EFFECTS, -1);
}
void EffectsUp(MenuPage*, GameInfo* info) {
    ChangeLevel(info, SOUND_EFFECTS, 1);
}
void CdDown(MenuPage*, GameInfo* info) {
    ChangeLevel(info, SOUND_CD, -1);
}
void CdUp(MenuPage*, GameInfo* info) {
    ChangeLevel(info, SOUND_CD, 1);
}

void MusicText(const GameInfo* info, char* out) {
    std::snprintf(out, kMenuTextSize, "%s %s", GetLocalisedText(TEXT_GAME_MUSIC),
                  GetLocalisedText(info->bGameMusic ? TEXT_ON : TEXT_OFF));
}

void ToggleMusic(MenuPage* page, GameInfo* info) {
    info->bGameMusic = !info->bGameMusic;
    MusicText(info, page->aItems[SI_MUSIC].szLabel);
}

void ToggleStereo(MenuPage* page, GameInfo* info) {
    info->bStereoEffects = !info->bStereoEffects;
    SetText(page->aItems[SI_STEREO].szLabel,
            GetLocalisedText(info->bStereoEffects ? TEXT_STEREO_SFX : TEXT_MONO_SFX));
}

void EnterSound(GameInfo* info) {
    BuildSoundSetupTexts(info);
}

// --- Graphics ---

void ResolutionText(const GameInfo* info, char* out) {
    // A stored value outside 0-2 is shown under the first name, so the table is not read out of
    // bounds; the stored value itself is left alone.
    const int32_t r = info->nResolution >= 0 && info->nResolution < 3 ? info->nResolution : 0;
    SetText(out, GetLocalisedText(kResolutionNames[r]));
}

void DetailText(const GameInfo* info, char* out) {
    const int32_t d = info->nDetail >= 0 && info->nDetail < 4 ? info->nDetail : 0;
    SetText(out, GetLocalisedText(kDetailNames[d]));
}

void DeviceText(const GameInfo* info, char* out) {
    std::snprintf(out, kMenuTextSize, "%s %d", GetLocalisedText(TEXT_DISPLAY_DEVICE),
                  info->nDisplayDevice + 1);
}

void SplitText(const GameInfo* info, char* out) {
    std::snprintf(out, kMenuTextSize, "%s: %s", GetLocalisedText(TEXT_SPLIT),
                  GetLocalisedText(info->nSplitLayout == 1 ? TEXT_HORIZONTAL : TEXT_VERTICAL));
}

// The device's name in capitals as the device item's help.
void SetDeviceHelp(const GameInfo* info) {
    const char* name = GetDisplayDeviceName(info->nDisplayDevice);
    size_t i = 0;
    // One byte is held back for the terminator, so a long name is cut, and a null name gives an
    // empty help text. The cast matters because toupper is undefined for negative values, which a
    // plain char above 127 can have.
    for (; name && name[i] && i + 1 < sizeof sSetup.deviceHelp; i++)
        sSetup.deviceHelp[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    sSetup.deviceHelp[i] = 0;
    sPages.graphics.aItems[GI_DEVICE].pszHelp = sSetup.deviceHelp;
}

void SetDeviceArrows(const GameInfo* info) {
    MenuItem& item = sPages.graphics.aItems[GI_DEVICE];
    // The device number counts from 0: with two devices, 0 lights only the right arrow and 1 only
    // the left.
    item.bLeftArrow = info->nDisplayDevice > 0;
    item.bRightArrow = info->nDisplayDevice < info->nDisplayDevices - 1;
}

// Down once and up once, so the stored value names a mode the device offers; with none the item goes.
void SettleResolution(GameInfo* info) {
    // A mode that is offered comes back to itself, and another moves to the next one offered: with
    // only 0 and 2 available, 1 steps down to 0 and then up to 2.
    const int32_t down = StepResolution(info, -1);
    const int32_t up = StepResolution(info, 1);
    if (!down && !up) sPages.graphics.aItems[GI_RESOLUTION].bVisible = 0;
}

void ResolutionDown(MenuPage* page, GameInfo* info) {
    StepResolution(info, -1);
    ResolutionText(info, page->aItems[GI_RESOLUTION].szLabel);
}
void ResolutionUp(MenuPage* page, GameInfo* info) {
    StepResolution(info, 1);
    ResolutionText(info, page->aItems[GI_RESOLUTION].szLabel);
}

void DetailDown(MenuPage* page, GameInfo* info) {
    info->nDetail = Wrap(info->nDetail, -1, 0, 3);
    DetailText(info, page->aItems[GI_DETAIL].szLabel);
}
void DetailUp(MenuPage* page, GameInfo* info) {
    info->nDetail = Wrap(info->nDetail, 1, 0, 3);
    DetailText(info, page->aItems[GI_DETAIL].szLabel);
}

// The order matters. DecideGraphicsItems first works out which items the new device has and may
// force resolution 0; the resolution is then fitted to the device's modes, and only after that is
// its label written.
void DeviceChanged(MenuPage* page, GameInfo* info) {
    SetDeviceArrows(info);
    DeviceText(info, page->aItems[GI_DEVICE].szLabel);
    SetDeviceHelp(info);
    DecideGraphicsItems(info);
    if (sSetup.resolutionShown) SettleResolution(info);
    ResolutionText(info, page->aItems[GI_RESOLUTION].szLabel);
    RedrawMenuPage(page);
}

void DeviceDown(MenuPage* page, GameInfo* info) {
    if (info->nDisplayDevice <= 0) return;
    info->nDisplayDevice--;
    DeviceChanged(page, info);
}
void DeviceUp(MenuPage* page, GameInfo* info) {
    // Going up from the last device returns to device 0, while DeviceDown stops at 0.
    info->nDisplayDevice = info->nDisplayDevice + 1 < info->nDisplayDevices ? info->nDisplayDevice + 1 : 0;
    DeviceChanged(page, info);
}

void ToggleSplit(MenuPage* page, GameInfo* info) {
    // Any stored value other than 1 counts as vertical, so the first toggle from it gives 1,
    // horizontal.
    info->nSplitLayout = info->nSplitLayout == 1 ? 0 : 1;
    SplitText(info, page->aItems[GI_SPLIT].szLabel);
}

void EnterGraphics(GameInfo* info) {
    BuildGraphicsSetupTexts(info);
}

// --- Controllers ---

int32_t ClampPlayer(int32_t player) {
    return player >= 0 && player < kPlayerRows ? player : 0;
}

void RebuildControlTable(GameInfo* info) {
    // This comes first because both later steps work on the table it builds: ApplyAnalogueFlags
    // reads each device's kind from it.
    InitControls(4);
    // The rebuilt table has the default keys and digital joysticks: the players' own go back in.
    ApplyKeyBindings();
    ApplyAnalogueFlags(info);
}

int32_t ControllerIcon(int32_t kind) {
    if (kind == CONTROL_KEYBOARD) return 51;
    return kind == kMouseKind ? 35 : 21;
}

// The entry's place among the usable entries of its kind, from 1.
int32_t DeviceOrdinal(int32_t entry) {
    // With keyboards at entries 0 and 1 and a joystick at 2, entry 1 gives 2 and entry 2 gives 1.
    // A mouse is not a usable device and would count as 0, which is why its label carries no
    // number.
    const int32_t kind = GetControlKind(entry);
    int32_t n = 0;
    for (int32_t e = 0; e <= entry && e < kControlEntries; e++)
        if (IsUsableDevice(e) && GetControlKind(e) == kind) n++;
    return n;
}

void ControllerDeviceText(int32_t entry, char* out) {
    const int32_t kind = GetControlKind(entry);
    if (kind == CONTROL_KEYBOARD)
        std::snprintf(out, kMenuTextSize, "%s %d", GetLocalisedText(TEXT_KEYBOARD), DeviceOrdinal(entry));
    else if (kind == kMouseKind)
        SetText(out, GetLocalisedText(TEXT_MOUSE));
    else if (kind == CONTROL_ANALOGUE_OTHER)
        SetText(out, GetLocalisedText(TEXT_WHEEL));
    else if (kind == CONTROL_DIGITAL_JOYSTICK || kind == CONTROL_ANALOGUE_JOYSTICK)
        std::snprintf(out, kMenuTextSize, "%s %d", GetLocalisedText(TEXT_JOYSTICK), DeviceOrdinal(entry));
    else
        SetText(out, GetLocalisedText(TEXT_UNSUPPORTED));
}

int32_t IsSupportedKind(int32_t kind) {
    return kind == CONTROL_KEYBOARD || kind == kMouseKind || kind == CONTROL_DIGITAL_JOYSTICK ||
           kind == CONTROL_ANALOGUE_JOYSTICK || kind == CONTROL_ANALOGUE_OTHER;
}

int32_t OtherSelectableExists(int32_t entry, int32_t player) {
    // Keyboards of other players do not count, since IsSelectableDevice turns them down. With no
    // other device to step to, the setup page hides its device item.
    for (int32_t e = 0; e < kControlEntries; e++)
        if (e != entry && IsSelectableDevice(e, player)) return 1;
    return 0;
}

void SensitivityText(const ControlConfig& row, char* out) {
    // Stored values 1-3 map to names 0-2, and anything else reads as medium.
    std::snprintf(
        out, kMenuTextSize, "%s: %s", GetLocalisedText(TEXT_SENSITIVITY),
        GetLocalisedText(
            kSensitivityNames[row.nSensitivity >= 1 && row.nSensitivity <= 3 ? row.nSensitivity - 1 : 1]));
}

void ChangeSensitivity(GameInfo* info, int32_t step) {
    ControlConfig& row = info->aControlConfig[GetSetupPlayer()];
    // A value outside 1-3 counts as 2, so one step up from it gives 3; from 3 the next step wraps
    // to 1.
    row.nSensitivity =
        Wrap(row.nSensitivity >= 1 && row.nSensitivity <= 3 ? row.nSensitivity : 2, step, 1, 3);
    // The row keeps the new value for every kind, but only analogue devices and the mouse have it
    // passed on to their control entry.
    const int32_t kind = GetControlKind(row.nDevice);
    if (kind == CONTROL_ANALOGUE_JOYSTICK || kind == kMouseKind || kind == CONTROL_ANALOGUE_OTHER)
        SetControlSensitivity(row.nDevice, row.nSensitivity);
    SensitivityText(row, sPages.setup.aItems[CI_SENSITIVITY].szLabel);
}

void SensitivityDown(MenuPage*, GameInfo* info) {
    ChangeSensitivity(info, -1);
}
void SensitivityUp(MenuPage*, GameInfo* info) {
    ChangeSensitivity(info, 1);
}

void DeviceBack(MenuPage*, GameInfo* info) {
    StepControllerDevice(info, GetSetupPlayer(), -1);
}
void DeviceForward(MenuPage*, GameInfo* info) {
    StepControllerDevice(info, GetSetupPlayer(), 1);
}

int32_t SetupLayout(const GameInfo* info) {
    // The device takes the low 8 bits and item i's visibility bit 8 + i, so bVisible has to be 0
    // or 1. Device 2 with items 0-4 shown gives 0x1F02; hiding the device item turns that into
    // 0x1E02.
    int32_t layout = info->aControlConfig[GetSetupPlayer()].nDevice & 0xFF;
    for (int32_t i = 0; i < kMenuItems; i++) layout |= sPages.setup.aItems[i].bVisible << (8 + i);
    return layout;
}

void EnterControllerSelect(GameInfo* info) {
    sSetup.selectMask = GetControlPresenceMask();
    // Old marks go first, so a player whose device has come back loses the mark; those left
    // without a usable device are marked again.
    ClearItemMarks();
    for (int32_t p = 0; p < kPlayerRows; p++)
        if (!IsUsableDevice(info->aControlConfig[p].nDevice)) SetItemMarked(p, 1);
    BuildControllerSelectTexts(info);
}

void EnterControllerSetup(GameInfo* info) {
    const int32_t player = GetSetupPlayer();
    // A player whose device cannot be selected is moved to the next one that can before the texts
    // are built. The layout is taken last, because it reads the visibility that
    // BuildControllerSetupTexts sets.
    if (!IsSelectableDevice(info->aControlConfig[player].nDevice, player))
        StepControllerDevice(info, player, 1);
    sSetup.setupMask = GetControlPresenceMask();
    BuildControllerSetupTexts(info);
    sSetup.setupLayout = SetupLayout(info);
}

// --- Key redefinition ---

Font* PromptFont() {
    return gFrontEndFonts.pLabel;
}

// Centred on the page, colour 40 with its shadow.
void DrawPromptLine(const char* text, int32_t y) {
    SurfaceRecord* surface = GetMenuSurface();
    if (!surface || !PromptFont()) return;
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    DrawBlitTextFitted(int16_t(kPageCentreLeft + ox), int16_t(kPageCentreRight + ox), int16_t(y + oy), text,
                       PromptFont(), gFrontEndFonts.pNarrow, surface, kPlainColour, 1 | 2);
}

void DrawChoiceAt(const char* text, int32_t x, int32_t y, int32_t colour, int32_t centred) {
    SurfaceRecord* surface = GetMenuSurface();
    Font* font = PromptFont();
    if (!surface || !font) return;
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    // A centred text ignores x and takes its place from PageCentredX; otherwise x is counted from
    // the menu origin.
    const int32_t at = centred ? PageCentredX(text, font) : x + ox;
    DrawBlitTextShadowed(int16_t(at), int16_t(y + oy), text, font, surface, colour);
}

int32_t ChoiceColour(int32_t chosen) {
    // Only the highlighted answer changes colour; the other one stays in kBlinkColourB.
    return chosen ? sSetup.keys.blinkColour : kBlinkColourB;
}

void StepChoiceBlink() {
    Redefinition& k = sSetup.keys;
    // The colour swaps on every eighth call, so a full blink takes 16 frames. The callers step
    // this once for each frame in which a question stays open.
    if (++k.blinkCount >= kChoiceBlinkFrames) {
        k.blinkCount = 0;
        k.blinkColour = k.blinkColour == kBlinkColourA ? kBlinkColourB : kBlinkColourA;
    }
}

// The back buffer cleared to the standing roll frame, for the next prompt.
void ClearToRollFrame() {
    if (!gpDisplayState) return;
    DrawRollFrame(&gpDisplayState->Back);
    // The surface and origin are set again because the roll-in may have drawn on the incoming
    // page; the prompt functions take both from the menu.
    SetMenuSurface(&gpDisplayState->Back);
    SetMenuOrigin(0);
}

void Present() {
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
}

void DrawJoystickTypeQuestion() {
    const Redefinition& k = sSetup.keys;
    DrawPromptLine(GetLocalisedText(TEXT_SELECT_JOYSTICK_TYPE), kPromptY);
    DrawChoiceAt(GetLocalisedText(TEXT_DIGITAL), kDigitalX, kChoiceY, ChoiceColour(!k.choice), 0);
    DrawChoiceAt(GetLocalisedText(TEXT_ANALOGUE), kAnalogueX, kChoiceY, ChoiceColour(k.choice), 0);
}

void DrawAnalogueQuestion() {
    const Redefinition& k = sSetup.keys;
    DrawPromptLine(GetLocalisedText(k.action == 0 ? TEXT_ANALOGUE_ACCELERATION : TEXT_ANALOGUE_BRAKING),
                   kPromptY);
    DrawChoiceAt(GetLocalisedText(TEXT_YES), 0, kYesY, ChoiceColour(k.choice), 1);
    DrawChoiceAt(GetLocalisedText(TEXT_NO), 0, kNoY, ChoiceColour(!k.choice), 1);
}

void DrawActionPrompt() {
    const Redefinition& k = sSetup.keys;
    DrawPromptLine(
        GetLocalisedText(k.kind == REDEFINE_KEYBOARD ? TEXT_CHOOSE_KEY_FOR : TEXT_CHOOSE_BUTTON_OR_KEY_FOR),
        kPromptY);
    DrawPromptLine(GetLocalisedText(kActionNames[k.action]), kActionY);
}

int32_t IsAnalogueEntry(int32_t entry) {
    const int32_t kind = GetControlKind(entry);
    return kind == CONTROL_ANALOGUE_JOYSTICK || kind == CONTROL_ANALOGUE_OTHER;
}

void StartRedefinition(GameInfo* info) {
    Redefinition& k = sSetup.keys;
    // This clears the rolling flag too, so RunKeyRedefinition can set it only after this call.
    k = Redefinition{};
    k.player = GetSetupPlayer();
    ControlConfig& row = info->aControlConfig[k.player];
    SetDefaultButtonMasks(&row);
    // The row is the saved file's record and keeps no device kind or keyboard marker: the kind is
    // read from the row's control-table entry (a joystick's analogue reading kept in
    // bAnalogueJoystick), and a joystick's keys go to the keyboard set of the player's own number.
    const int32_t kind = GetControlKind(row.nDevice);
    if (kind == CONTROL_KEYBOARD) {
        k.kind = REDEFINE_KEYBOARD;
    } else if (kind == kMouseKind) {
        k.kind = REDEFINE_MOUSE;
        k.startAction = kFirstMouseAction;
    } else {
        // Provisional: AnswerJoystickType replaces the kind once the type is chosen. The highlight
        // starts on the reading the device has now.
        k.kind = REDEFINE_KEYBOARD;
        k.askType = 1;
        k.choice = IsAnalogueEntry(row.nDevice);
    }
    k.action = k.startAction;
}

void FinishRedefinition(GameInfo* info) {
    const Redefinition& k = sSetup.keys;
    ControlConfig& row = info->aControlConfig[k.player];
    if (k.kind == REDEFINE_KEYBOARD) {
        // The keys go to the player's own keyboard entry. An action whose chosenKey is still 0
        // keeps the binding it had.
        for (int32_t a = k.startAction; a < kDrivingActions; a++)
            if (k.chosenKey[a]) SetKeyBindingForAction(k.chosenKey[a], a, row.nDevice);
        return;
    }
    // The first four masks are put back before the choices are applied, so a pedal answered as
    // analogue, or steering that was never asked for, ends with its standard mask and not with an
    // older choice.
    row.anButtonMask[0] = 0x10;
    row.anButtonMask[1] = 0x80;
    row.anButtonMask[2] = CTRL_LEFT;
    row.anButtonMask[3] = CTRL_RIGHT;
    for (int32_t a = k.startAction; a < kDrivingActions; a++) {
        // A key chosen during a joystick or mouse run belongs to the keyboard numbered like the
        // player. SetKeyBindingForAction drops it when that entry is not a keyboard.
        if (k.chosenKey[a]) SetKeyBindingForAction(k.chosenKey[a], a, k.player);
        if (k.chosenMask[a]) row.anButtonMask[a] = int32_t(k.chosenMask[a]);
    }
    // Players on the same device get the whole row, so the sensitivity and the analogue answers
    // travel with the button masks.
    for (int32_t p = 0; p < kPlayerRows; p++)
        if (p != k.player && info->aControlConfig[p].nDevice == row.nDevice) info->aControlConfig[p] = row;
}

int32_t LeaveRedefinition(GameInfo* info) {
    // The choices are stored first, while the run's state still holds them. Clearing the ready
    // flag at the end makes the setup page come in by a fresh roll.
    FinishRedefinition(info);
    // The prompts are the screen's own drawing: the roll carries an empty page away.
    ClearPageSurface(1);
    SetTransitionDirection(-1);
    sSetup.keys.phase = RP_ENTRY;
    sSetup.keys.rolling = 0;
    SetMenuPageReady(0);
    return SCREEN_CONTROLLER_SETUP;
}

// The next action that wants a key, a button or an answer; 1 once the last one is done.
int32_t NextAction(GameInfo* info) {
    Redefinition& k = sSetup.keys;
    const ControlConfig& row = info->aControlConfig[k.player];
    // An analogue device steers by its axis, so actions 2 and 3 are passed over, and actions 0 and
    // 1 first ask whether the pedal is analogue, with the row's present answer highlighted. Other
    // devices go straight to the prompt.
    const int32_t analogue = k.kind != REDEFINE_KEYBOARD && IsAnalogueEntry(row.nDevice);
    while (k.action < kDrivingActions) {
        if (analogue && (k.action == 2 || k.action == 3)) {
            k.action++;
            continue;
        }
        if (analogue && k.action < 2) {
            k.choice = k.action == 0 ? row.bAnalogueAccelerate != 0 : row.bAnalogueBrake != 0;
            k.blinkColour = kBlinkColourA;
            k.blinkCount = 0;
            k.phase = RP_ANALOGUE_QUESTION;
            return 0;
        }
        k.phase = RP_PROMPT;
        return 0;
    }
    return 1;
}

int32_t HeldReturn() {
    // The snapshot is refreshed so that the test sees the key as it is now. Waiting for the
    // release keeps the Return that answered a question from being taken as the key for the next
    // action.
    UpdateKeySnapshot();
    return TestKey(VK_RETURN, KEY_HELD);
}

int32_t AnswerJoystickType(GameInfo* info) {
    Redefinition& k = sSetup.keys;
    ControlConfig& row = info->aControlConfig[k.player];
    const int32_t input = ReadMenuInput(info, k.player);
    // Left stands for digital and right for analogue. A press towards the answer already
    // highlighted does nothing and plays no sound.
    if ((input == MENU_LEFT && k.choice) || (input == MENU_RIGHT && !k.choice)) {
        k.choice = input == MENU_RIGHT;
        PlayFrontEndSound(FE_SOUND_OPTION, nullptr, kFrontEndPan, info);
    } else if (input == MENU_SELECT) {
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        // The control entry and the saved row both take the answer here, before NextAction asks
        // the table whether the device is analogue.
        SetControlAnalogue(row.nDevice, k.choice);
        row.bAnalogueJoystick = k.choice;
        // The button count only matters for a digital device: four buttons give
        // REDEFINE_DIGITAL_MANY, three give REDEFINE_DIGITAL_FEW.
        k.kind = k.choice                                 ? REDEFINE_ANALOGUE
                 : GetControlButtonCount(row.nDevice) > 3 ? REDEFINE_DIGITAL_MANY
                                                          : REDEFINE_DIGITAL_FEW;
        k.phase = RP_RELEASE_RETURN;
        k.afterRelease = RP_NEXT_ACTION;
        return SCREEN_REDEFINE_KEYS;
    }
    StepChoiceBlink();
    ClearToRollFrame();
    DrawJoystickTypeQuestion();
    Present();
    return SCREEN_REDEFINE_KEYS;
}

void AnswerAnalogueQuestion(GameInfo* info) {
    Redefinition& k = sSetup.keys;
    ControlConfig& row = info->aControlConfig[k.player];
    const int32_t input = ReadMenuInput(info, k.player);
    // Up stands for yes and down for no, matching the places of the two answers on the page.
    if ((input == MENU_UP && !k.choice) || (input == MENU_DOWN && k.choice)) {
        k.choice = input == MENU_UP;
        PlayFrontEndSound(FE_SOUND_OPTION, nullptr, kFrontEndPan, info);
    } else if (input == MENU_SELECT) {
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        (k.action == 0 ? row.bAnalogueAccelerate : row.bAnalogueBrake) = k.choice;
        // An analogue pedal takes no button.
        if (k.choice) k.action++;
        k.phase = RP_RELEASE_RETURN;
        // After a no the same action goes straight to its prompt; through RP_NEXT_ACTION the
        // question would come up again.
        k.afterRelease = k.choice ? RP_NEXT_ACTION : RP_PROMPT;
        return;
    }
    StepChoiceBlink();
    ClearToRollFrame();
    DrawAnalogueQuestion();
    Present();
}

void Accepted(GameInfo* info) {
    PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
    SurfaceRecord* surface = GetMenuSurface();
    Font* font = PromptFont();
    if (surface && font) {
        int32_t ox = 0, oy = 0;
        GetMenuOrigin(&ox, &oy);
        const char* ok = GetLocalisedText(TEXT_OK);
        // The OK goes onto the prompt that is still on the surface, which is not cleared until the
        // next prompt is drawn.
        DrawBlitText(int16_t(PageCentredX(ok, font)), int16_t(kOkY + oy), ok, font, surface, kBlinkColourA);
    }
    Present();
    sSetup.keys.pause = 0;
    sSetup.keys.phase = RP_OK_PAUSE;
}

void WaitForInput(GameInfo* info) {
    Redefinition& k = sSetup.keys;
    const ControlConfig& row = info->aControlConfig[k.player];
    // A held key is tried before the buttons, so with both down the key is taken, and a refused
    // key still lets a button through. A keyboard run ends before the button test. When nothing is
    // accepted the phase stays and the next frame looks again.
    PollAllControls();
    UpdateKeySnapshot();
    const int32_t key = GetFirstHeldKey();
    if (key >= 0 && IsKeyAccepted(key, k.action, k.chosenKey)) {
        k.chosenKey[k.action] = key;
        Accepted(info);
        return;
    }
    if (k.kind == REDEFINE_KEYBOARD) return;
    const ControlEntry* entry = GetControlEntry(row.nDevice);
    if (!entry) return;
    const uint32_t held = entry->dwHeld & kHeldBits;
    if (held && IsButtonAccepted(held, k.action, k.kind == REDEFINE_ANALOGUE, row, k.chosenMask)) {
        // Only one of chosenKey and chosenMask is filled for an action. With a key chosen, the
        // mask stays 0 and FinishRedefinition leaves the row's button mask as it is.
        k.chosenMask[k.action] = held;
        Accepted(info);
    }
}

} // namespace

// --- Sound ---

void SetSoundLevel(GameInfo* info, int32_t which, int32_t value) {
    // The on flag follows the value, so volume 0 also switches the channel off. A selector other
    // than these two changes nothing.
    if (which == SOUND_EFFECTS) {
        info->nEffectsVolume = value;
        SetEffectsVolume(value);
        info->bEffectsOn = value != 0;
    } else if (which == SOUND_CD) {
        info->nCdVolume = value;
        SetCdVolume(value);
        info->bCdMusicOn = value != 0;
    }
}

void AdjustVolume(GameInfo* info, int32_t which, int32_t delta) {
    // Works on the stored volume, not on the page's levels: 95 raised by 10 is held at 100. The
    // sound page picks up the change when BuildSoundSetupTexts next derives its levels.
    const int32_t now = which == SOUND_EFFECTS ? info->nEffectsVolume : info->nCdVolume;
    int32_t value = now + delta;
    if (value < 0) value = 0;
    if (value > 100) value = 100;
    SetSoundLevel(info, which, value);
}

void BuildSoundSetupTexts(GameInfo* info) {
    MenuPage& p = sPages.sound;
    SetText(p.szTitle, GetLocalisedText(TEXT_SOUND_SETUP));
    // The division drops the units: volume 45 gives level 4, and the stored 45 stays until a step
    // replaces it with 50 or 30.
    sSetup.effectsLevel = info->nEffectsVolume / 10;
    sSetup.cdLevel = info->nCdVolume / 10;
    ValueItem(p.aItems[SI_EFFECTS], 19, "", EffectsDown, EffectsUp, TEXT_ADJUST_THE_SOUND_EFFECTS_VOLUME);
    SetLevelArrows(p.aItems[SI_EFFECTS], sSetup.effectsLevel);
    ValueItem(p.aItems[SI_CD], 18, "", CdDown, CdUp, TEXT_ADJUST_THE_MUSIC_VOLUME);
    SetLevelArrows(p.aItems[SI_CD], sSetup.cdLevel);
    // The volume labels can only be written now, because ValueItem has just emptied both items.
    SoundLabels(info);
    char label[kMenuTextSize];
    MusicText(info, label);
    ValueItem(p.aItems[SI_MUSIC], 18, label, ToggleMusic, ToggleMusic, TEXT_TOGGLE_IN_GAME_MUSIC);
    ValueItem(p.aItems[SI_STEREO], 14,
              GetLocalisedText(info->bStereoEffects ? TEXT_STEREO_SFX : TEXT_MONO_SFX), ToggleStereo,
              ToggleStereo, TEXT_SELECT_STEREO_OR_MONO_SOUND);
    BackItem(p.aItems[SI_BACK], SCREEN_GAME_OPTIONS);
}

int32_t RunSoundSetup(GameInfo* info) {
    return RunMenuScreen(&sPages.sound, info, EnterSound);
}

// --- Graphics ---

GraphicsItems GraphicsItemsFor(int32_t renderMode, int32_t device, int32_t devices, int32_t memoryClass) {
    // Render mode 1 keeps the resolution and never shows the device item. In other modes, device 0
    // with memory class 0, 1, 3 or 4 hides the resolution and asks for the lowest one; with class
    // 2, or on another device, the resolution stays open.
    GraphicsItems items{1, renderMode != 1 && devices > 1, 0};
    if (renderMode == 1 || device != 0) return items;
    if (memoryClass == 0 || memoryClass == 1 || memoryClass == 3 || memoryClass == 4) {
        items.bResolutionShown = 0;
        items.bLowestResolution = 1;
    }
    return items;
}

int32_t StepResolution(GameInfo* info, int32_t step) {
    int32_t r = info->nResolution >= 0 && info->nResolution < 3 ? info->nResolution : 0;
    // Three tries cover every mode: a device offering none leaves the value as it is.
    for (int32_t tries = 0; tries < 3; tries++) {
        // The third try comes back to the starting value, so a device that offers only the present
        // mode still returns 1.
        r = Wrap(r, step < 0 ? -1 : 1, 0, 2);
        if (FindDisplayModeSlot(r) >= 0) {
            info->nResolution = r;
            return 1;
        }
    }
    return 0;
}

void DecideGraphicsItems(GameInfo* info) {
    MenuPage& p = sPages.graphics;
    const GraphicsItems items =
        GraphicsItemsFor(GetRenderMode(), info->nDisplayDevice, info->nDisplayDevices, GetVideoMemoryClass());
    sSetup.resolutionShown = items.bResolutionShown;
    sSetup.deviceShown = items.bDeviceShown;
    p.aItems[GI_RESOLUTION].bVisible = items.bResolutionShown;
    p.aItems[GI_DEVICE].bVisible = items.bDeviceShown;
    if (items.bLowestResolution) {
        // The resolution item is about to be hidden, so a highlight resting on it moves to the
        // detail item.
        if (p.nSelected == GI_RESOLUTION) p.nSelected = GI_DETAIL;
        info->nResolution = 0;
    }
    // Clearing the ready flag brings the standing page in afresh with its new set of items; before
    // the page stands there is nothing to bring back.
    if (sSetup.graphicsStanding && gMenuPageReady) SetMenuPageReady(0);
}

void BuildGraphicsSetupTexts(GameInfo* info) {
    MenuPage& p = sPages.graphics;
    char label[kMenuTextSize];
    SetText(p.szTitle, GetLocalisedText(TEXT_GRAPHICS_SETUP));
    ValueItem(p.aItems[GI_RESOLUTION], 59, "", ResolutionDown, ResolutionUp,
              TEXT_ADJUST_THE_SCREEN_RESOLUTION);
    // ValueItem has just made the item visible, so the decision kept in sSetup is put back.
    // SettleResolution has to follow, as it may hide the item again when the device offers no
    // mode.
    p.aItems[GI_RESOLUTION].bVisible = sSetup.resolutionShown;
    if (sSetup.resolutionShown) SettleResolution(info);
    ResolutionText(info, p.aItems[GI_RESOLUTION].szLabel);
    DetailText(info, label);
    ValueItem(p.aItems[GI_DETAIL], 53, label, DetailDown, DetailUp, TEXT_ADJUST_THE_GRAPHICAL_DETAIL);
    DeviceText(info, label);
    ValueItem(p.aItems[GI_DEVICE], 60, label, DeviceDown, DeviceUp,
              TEXT_SELECT_GRAPHICS_CARD_TO_USE_FOR_GAME);
    p.aItems[GI_DEVICE].bVisible = sSetup.deviceShown && info->nDisplayDevices > 1;
    // The arrows and the device name replace what ValueItem set, so both calls must come after it.
    SetDeviceArrows(info);
    SetDeviceHelp(info);
    SplitText(info, label);
    ValueItem(p.aItems[GI_SPLIT], 6, label, ToggleSplit, ToggleSplit,
              TEXT_CHANGE_THE_SPLIT_SCREEN_TYPE_IN_2P_MODE);
    BackItem(p.aItems[GI_BACK], SCREEN_GAME_OPTIONS);
    KeepHighlightShown(p, GI_DETAIL);
}

int32_t RunGraphicsSetup(GameInfo* info) {
    sSetup.graphicsStanding = gMenuPageReady;
    const int32_t next = RunMenuScreen(&sPages.graphics, info, EnterGraphics);
    // The flag carries over to the next frame only while this screen goes on and its page stands.
    sSetup.graphicsStanding = next == SCREEN_GRAPHICS && gMenuPageReady;
    return next;
}

// --- Controllers ---

void ApplyAnalogueFlags(const GameInfo* info) {
    // Rows are applied in player order, so for a joystick shared by two players the later row's
    // flag is the one that stands.
    for (int32_t p = 0; p < kPlayerRows; p++) {
        const ControlConfig& row = info->aControlConfig[p];
        const int32_t kind = GetControlKind(row.nDevice);
        if (kind == CONTROL_DIGITAL_JOYSTICK || kind == CONTROL_ANALOGUE_JOYSTICK ||
            kind == CONTROL_ANALOGUE_OTHER)
            SetControlAnalogue(row.nDevice, row.bAnalogueJoystick);
    }
}

int32_t IsUsableDevice(int32_t entry) {
    const int32_t kind = GetControlKind(entry);
    // The mouse has a kind of its own but is not offered as a player's device, so stepping passes
    // it by.
    return kind != CONTROL_NONE && kind != kMouseKind;
}

int32_t IsSelectableDevice(int32_t entry, int32_t player) {
    if (!IsUsableDevice(entry)) return 0;
    // A keyboard entry belongs to the player with the same number: player 1 can take entry 1 but
    // not entry 0. Other usable devices are open to every player.
    return GetControlKind(entry) != CONTROL_KEYBOARD || entry == player;
}

int32_t StepControllerDevice(GameInfo* info, int32_t player, int32_t step) {
    ControlConfig& row = info->aControlConfig[ClampPlayer(player)];
    const int32_t start = row.nDevice >= 0 && row.nDevice < kControlEntries ? row.nDevice : 0;
    int32_t entry = start;
    // Walks the entries in one direction, wrapping at the ends, and stops on coming back to the
    // start. With nothing else to select it returns 0 and leaves the row as it was. A new device
    // brings its own analogue flag, so the former device's reading does not carry over.
    for (int32_t tries = 0; tries < kControlEntries; tries++) {
        entry = Wrap(entry, step < 0 ? -1 : 1, 0, kControlEntries - 1);
        if (entry == start && tries > 0) break;
        if (IsSelectableDevice(entry, player)) {
            row.nDevice = entry;
            const int32_t kind = GetControlKind(entry);
            row.bAnalogueJoystick = kind == CONTROL_ANALOGUE_JOYSTICK || kind == CONTROL_ANALOGUE_OTHER;
            return 1;
        }
    }
    return 0;
}

void SetKeyBindingForAction(int32_t key, int32_t action, int32_t entry) {
    if (action < 0 || action >= kDrivingActions || GetControlKind(entry) != CONTROL_KEYBOARD) return;
    // Both records are written: the control entry by the action's bit and the key binding by the
    // action's number. They have to stay in step.
    SetControlKey(entry, int32_t(kActionControlBits[action]), key);
    SetKeyBinding(entry, action, key);
}

void SetUpControllerPages(GameInfo* info) {
    ApplyAnalogueFlags(info);
}

void RequestControllerRedraw() {
    sSetup.redrawRow = 1;
}

int32_t GetSetupPlayer() {
    // The highlight of the player list is the only record of who is being set up. When it rests
    // outside the player rows, player 0 is meant.
    return ClampPlayer(sPages.select.nSelected);
}

void BuildControllerSelectTexts(GameInfo* info) {
    MenuPage& p = sPages.select;
    char label[kMenuTextSize];
    SetText(p.szTitle, GetLocalisedText(TEXT_CONTROLLER_SETUP));
    for (int32_t i = 0; i < kPlayerRows; i++) {
        std::snprintf(label, sizeof label, "%s %d %s", GetLocalisedText(TEXT_PLAYER), i + 1,
                      GetLocalisedText(TEXT_CONTROLS));
        PlainItem(p.aItems[i], ControllerIcon(GetControlKind(info->aControlConfig[i].nDevice)), label,
                  SCREEN_CONTROLLER_SETUP, TEXT_CONFIGURE_YOUR_CONTROLLER);
    }
    BackItem(p.aItems[4], SCREEN_GAME_OPTIONS);
}

void BuildControllerSetupTexts(GameInfo* info) {
    MenuPage& p = sPages.setup;
    const int32_t player = GetSetupPlayer();
    ControlConfig& row = info->aControlConfig[player];
    // Repaired in the row itself, so the text below and later steps start from medium.
    if (row.nSensitivity < 1 || row.nSensitivity > 3) row.nSensitivity = 2;
    const int32_t kind = GetControlKind(row.nDevice);
    char label[kMenuTextSize];
    std::snprintf(p.szTitle, sizeof p.szTitle, "%s %d %s", GetLocalisedText(TEXT_PLAYER), player + 1,
                  GetLocalisedText(TEXT_CONTROLS));
    ControllerDeviceText(row.nDevice, label);
    ValueItem(p.aItems[CI_DEVICE], kind == CONTROL_KEYBOARD ? 51 : 21, label, DeviceBack, DeviceForward,
              TEXT_SELECT_YOUR_CONTROLLER);
    // Visibility is set after each item is built, because building an item shows it.
    p.aItems[CI_DEVICE].bVisible = OtherSelectableExists(row.nDevice, player);
    const TextRow configure = kind == CONTROL_KEYBOARD         ? TEXT_CONFIGURE_KEYBOARD
                              : kind == CONTROL_ANALOGUE_OTHER ? TEXT_CONFIGURE_WHEEL
                                                               : TEXT_CONFIGURE_JOYSTICK;
    PlainItem(p.aItems[CI_CONFIGURE], kind == CONTROL_KEYBOARD ? 57 : 20, GetLocalisedText(configure),
              SCREEN_REDEFINE_KEYS, TEXT_CONFIGURE_YOUR_CONTROLLER);
    SensitivityText(row, label);
    ValueItem(p.aItems[CI_SENSITIVITY], 20, label, SensitivityDown, SensitivityUp,
              TEXT_SET_THE_SENSITIVITY_FOR_THIS_CONTROLLER);
    // An unsupported device has nothing to configure; the items come back with a supported one.
    const int32_t supported = IsSupportedKind(kind);
    p.aItems[CI_CONFIGURE].bVisible = supported;
    p.aItems[CI_SENSITIVITY].bVisible = supported;
    PlainItem(p.aItems[CI_PANEL], 56, GetLocalisedText(TEXT_JOYSTICK_PANEL), SCREEN_JOYSTICK_PANEL,
              TEXT_LAUNCH_WINDOWS_95_JOYSTICK_PANEL);
    BackItem(p.aItems[CI_BACK], SCREEN_CONTROLLERS);
    // A hidden item may still hold the highlight, for instance the device item once no second
    // device is left; it then moves to the first shown item from CI_CONFIGURE on.
    KeepHighlightShown(p, CI_CONFIGURE);
}

int32_t RunControllerSelect(GameInfo* info) {
    if (gMenuPageReady && GetControlPresenceMask() != sSetup.selectMask) {
        // A device came or went: the table is built again and the page shown afresh.
        RebuildControlTable(info);
        ResetPageSelection(&sPages.setup);
        // This also stores the new presence mask, without which the next standing frame would find
        // the same difference and rebuild again.
        EnterControllerSelect(info);
        SetMenuPageReady(0);
        return SCREEN_CONTROLLERS;
    }
    const int32_t next = RunMenuScreen(&sPages.select, info, EnterControllerSelect);
    if (next != SCREEN_CONTROLLERS) ClearItemMarks();
    return next;
}

int32_t RunControllerSetup(GameInfo* info) {
    const int32_t player = GetSetupPlayer();
    // Serves RequestControllerRedraw: the texts are built once more and the flag is dropped, so
    // one request leads to one rebuild.
    if (sSetup.redrawRow) {
        sSetup.redrawRow = 0;
        BuildControllerSetupTexts(info);
        sSetup.setupLayout = SetupLayout(info);
    }
    if (gMenuPageReady && GetControlPresenceMask() != sSetup.setupMask) {
        RebuildControlTable(info);
        sSetup.setupMask = GetControlPresenceMask();
        ResetPageSelection(&sPages.setup);
        // The player's device may be the one that went away, so a selectable one is found before
        // the texts are built from the row.
        if (!IsSelectableDevice(info->aControlConfig[player].nDevice, player))
            StepControllerDevice(info, player, 1);
        BuildControllerSetupTexts(info);
        sSetup.setupLayout = SetupLayout(info);
        RedrawMenuPage(&sPages.setup);
        return SCREEN_CONTROLLER_SETUP;
    }
    const int32_t next = RunMenuScreen(&sPages.setup, info, EnterControllerSetup);
    if (next != SCREEN_CONTROLLER_SETUP || !gMenuPageReady) return next;
    // DeviceBack and DeviceForward change only the row; building the texts again after the menu
    // has run puts the new device on the page. The page is redrawn only when the device or the set
    // of shown items differs from the last drawing.
    BuildControllerSetupTexts(info);
    const int32_t layout = SetupLayout(info);
    if (layout != sSetup.setupLayout) {
        sSetup.setupLayout = layout;
        RedrawMenuPage(&sPages.setup);
    }
    return next;
}

int32_t OpenJoystickPanel(GameInfo*) {
    OpenJoystickControlPanel();
    // The page is still standing, so the setup screen simply carries on after the call.
    return SCREEN_CONTROLLER_SETUP;
}

// --- Key redefinition ---

int32_t IsKeyAccepted(int32_t key, int32_t action, const int32_t* chosen) {
    // Function keys and Num Lock are refused for every action, whatever has been chosen so far.
    if (key >= VK_F1 && key <= kLastFunctionKey) return 0;
    if (key == VK_NUMLOCK) return 0;
    for (int32_t a = 0; a < action && a < kDrivingActions; a++)
        if (chosen[a] == key) return 0;
    // An arrow steers or pedals only as its own driving action; the other actions may take any.
    const int32_t arrowAction = key == VK_UP      ? 0
                                : key == VK_DOWN  ? 1
                                : key == VK_LEFT  ? 2
                                : key == VK_RIGHT ? 3
                                                  : -1;
    // Left is refused for accelerate (0) and taken for turn left (2). Gear up (4) may take it too,
    // but only if turn left took another key, since the loop above refuses a key already chosen.
    if (arrowAction >= 0 && action <= 3 && arrowAction != action) return 0;
    return 1;
}

int32_t IsButtonAccepted(uint32_t held, int32_t action, int32_t analogue, const ControlConfig& row,
                         const uint32_t* chosen) {
    held &= kHeldBits;
    // Exactly one bit may be down: 0x20 passes, 0x30 is two buttons at once and is refused, as is
    // 0.
    if (std::popcount(held) != 1) return 0;
    // On an analogue device the direction bits come from the axes, so steering is never a button,
    // nor is a pedal direction while that pedal is read as analogue.
    if (analogue) {
        if (held & (CTRL_LEFT | CTRL_RIGHT)) return 0;
        if (held == CTRL_UP && row.bAnalogueAccelerate) return 0;
        if (held == CTRL_DOWN && row.bAnalogueBrake) return 0;
    }
    // Actions that took a key have 0 here, which cannot equal held, as it has one bit set by now.
    for (int32_t a = 0; a < action && a < kDrivingActions; a++)
        if (chosen[a] == held) return 0;
    return 1;
}

int32_t GetRedefinitionKind() {
    return sSetup.keys.kind;
}

int32_t RunKeyRedefinition(GameInfo* info) {
    Redefinition& k = sSetup.keys;
    if (!gMenuPageReady) {
        // The run is set up on the first frame of the roll-in only. For a joystick the question's
        // heading is drawn on the incoming page, so it rolls in with the page and does not appear
        // only at the end.
        if (!k.rolling) {
            StartRedefinition(info);
            k.rolling = 1;
            FrontEndImages* images = GetFrontEndImages();
            if (k.askType && images->pIncomingPage) {
                SetMenuSurface(images->pIncomingPage);
                SetMenuOrigin(1);
                DrawPromptLine(GetLocalisedText(TEXT_SELECT_JOYSTICK_TYPE), kPromptY);
            }
        }
        if (ShowMenuPage(&sPages.keys)) {
            SetMenuPageReady(1);
            k.rolling = 0;
            // The ready flag is set by now, so from the next frame on the phases below take over
            // from the roll.
            k.phase = k.askType ? RP_JOYSTICK_TYPE : RP_NEXT_ACTION;
            ClearToRollFrame();
            if (k.askType) DrawJoystickTypeQuestion();
            Present();
        }
        return SCREEN_REDEFINE_KEYS;
    }
    // These phases draw and show their own frame and return. The phases of the second switch leave
    // the picture alone and share one Present between the two.
    switch (k.phase) {
    case RP_JOYSTICK_TYPE:
        return AnswerJoystickType(info);
    case RP_ANALOGUE_QUESTION:
        AnswerAnalogueQuestion(info);
        return SCREEN_REDEFINE_KEYS;
    case RP_PROMPT:
        ClearToRollFrame();
        DrawActionPrompt();
        Present();
        // The prompt is drawn once; while waiting, the frame is shown again without drawing.
        k.phase = RP_WAIT_INPUT;
        return SCREEN_REDEFINE_KEYS;
    default:
        break;
    }
    // The frame is shown whether or not anything changed on it, as every front-end frame is.
    Present();
    switch (k.phase) {
    case RP_RELEASE_RETURN:
        if (!HeldReturn()) k.phase = k.afterRelease;
        return SCREEN_REDEFINE_KEYS;
    case RP_OK_PAUSE:
        // Any held input ends the pause early. The key or button just chosen may still be down
        // then, but the checks against earlier choices keep it from being taken for the next
        // action.
        if (++k.pause >= kOkPauseFrames || IsAnyInputHeld()) {
            k.action++;
            k.phase = RP_NEXT_ACTION;
        }
        return SCREEN_REDEFINE_KEYS;
    case RP_WAIT_INPUT:
        WaitForInput(info);
        return SCREEN_REDEFINE_KEYS;
    default:
        // Reached in RP_NEXT_ACTION. Either the next action's phase is set, or every action is
        // done and the choices are stored on the way out.
        if (NextAction(info)) return LeaveRedefinition(info);
        return SCREEN_REDEFINE_KEYS;
    }
}

MenuPage* GetSoundSetupPage() {
    return &sPages.sound;
}
MenuPage* GetGraphicsSetupPage() {
    return &sPages.graphics;
}
MenuPage* GetControllerSelectPage() {
    return &sPages.select;
}
MenuPage* GetControllerSetupPage() {
    return &sPages.setup;
}

void ResetSetupState() {
    // Drops a half-finished redefinition and marks both the resolution and the device item as
    // shown until DecideGraphicsItems decides again. The pages in sPages keep their highlights.
    sSetup = SetupState{};
}

void ResetSetupPages() {
    // Empties the items and highlights of all five pages; the texts come back when each page is
    // next built.
    sPages = SetupPages{};
}
