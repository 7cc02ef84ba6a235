/*
 * Runs the save dialog at the end of a championship round as a state machine kept in
 * sDialogs.round. ReadRaceDialogInput turns keys and buttons into a new answer, a new slot or a
 * pending bConfirm; RunStageEndDialog uses up bConfirm and moves nState; DrawRaceDialog draws what
 * the state calls for. Cancelling the list or refusing an overwrite leads back to the first
 * question, so the way out is a save or a "no" there. The drawing helpers pass the next text's
 * height along in nY and so must be called from top to bottom.
 */
#include "game/presentation/dialogs/racedialogs.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/input/controls.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/sound/enginesounds.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/field/playercontrols.h"
#include "game/race/session/frontendhooks.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racestate.h"
#include "platform/bytes.h"

namespace {

constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyDown = 40;
constexpr uint32_t kButtonSix = 0x200;

constexpr int32_t kClickMove = 0;
constexpr int32_t kClickConfirm = 2;

// One past the last slot, so nSlot runs 0 to 5 and 5 is the cancel line.
constexpr int32_t kCancelSlot = kDialogSlots;
constexpr int32_t kCentred = -1;
// Heights and gaps are 16.16 fractions, cut to whole numbers: 0.3 x 65536 = 19660.8 gives 19660.
constexpr int32_t kTextY = 19660;         // 0.3
constexpr int32_t kSlotListY = 16384;     // 0.25
constexpr int32_t kSlotListYSmall = 3276; // 0.05, on a 512-pixel-wide screen
constexpr int32_t kPanelGap = 1310;       // 0.02
constexpr int32_t kTextGap = 655;         // 0.01
constexpr int32_t kChoiceStep = 3932;     // 0.06
constexpr int32_t kCancelGap = 2621;      // 0.04

// Lines of the race text.
constexpr int32_t kLineYes = 36, kLineNo = 37, kLineSaved = 45, kLineSaveQuestion = 46, kLineSlotTitle = 43;
constexpr int32_t kLineSlot = 68, kLineCancel = 92, kLineEmptySlot = 93, kLineConfirm = 94;
constexpr int32_t kLineNotSaved = 96, kLineOpening = 97, kLineOverwrite = 105, kLineSaving = 106;

// The fields of a slot's 396 bytes the list shows (saves.dat, little-endian).
constexpr int32_t kSlotBytes = 396;
constexpr int32_t kSlotNameAt = 8, kSlotNameBytes = 12;
constexpr int32_t kSlotRaceAt = 29;
constexpr int32_t kSlotPointsAt = 32, kSlotPoints = 16;
constexpr int32_t kSlotCarAt = 96;
constexpr int32_t kSlotLastCar = 7; // the points of car c are at index 2c
// The sixteen 32-bit points end at byte 32 + 64 = 96, just where the car byte sits; the next check
// keeps the last car's index, 2 x 7 = 14, inside them.
static_assert(kSlotPointsAt + 4 * kSlotPoints <= kSlotCarAt && kSlotCarAt < kSlotBytes);
static_assert(2 * kSlotLastCar < kSlotPoints);

struct Dialog {
    int32_t nState;
    int32_t nTextLine;
    int32_t bEmphasis;
    // Updates a timed message still has to run; -1 makes it wait for bConfirm instead.
    int32_t nCountdown;
    int32_t nNextState;
    int32_t nYesLine, nNoLine, nYesState, nNoState, nAnswer;
    int32_t nSlot;
    // Set by the input and kept until an update clears it. A state that leaves it set hands the
    // press on to the next state.
    int32_t bConfirm;
    // Whether the control was down at the last input read, so that holding it acts once.
    int32_t bSelectHeld, bMoveHeld;
    // The state seen by the last draw; -1 matches no state, so a freshly armed dialog skips its
    // first frame too.
    int32_t nDrawnState;
    int32_t nBaseY; // where the update puts the first text
    // Starts at nBaseY in a drawn frame and moves down with the texts; at the end it is the
    // panel's bottom edge.
    int32_t nY;
    int32_t nPanelTop;
};

// A button still held from the race acts only once it has been let go.
constexpr Dialog ArmedDialog() {
    Dialog d{};
    d.nAnswer = 1;
    d.nDrawnState = -1;
    d.bSelectHeld = 1;
    d.bMoveHeld = 1;
    d.nBaseY = kTextY;
    return d;
}

struct DialogState {
    Dialog round = ArmedDialog(); // armed afresh for each round
    int32_t widest = 0;           // pixels; outlives every race, so a panel never narrows
};
DialogState sDialogs;

// Ready for the next round; the slot chosen last stays chosen.
void ArmDialog() {
    const int32_t slot = sDialogs.round.nSlot;
    sDialogs.round = ArmedDialog();
    sDialogs.round.nSlot = slot;
}

const char* Line(int32_t n) {
    return GetRaceTextLine(n);
}

// Answers 0 without a display, which turns off the width cap in GrowWidest and the panel in
// DrawPanel.
int32_t ScreenWidth() {
    return gpDisplayState ? gpDisplayState->nWidth : 0;
}

// The rounds that lead to the stage results; after the others DIALOG_LEAVE asks for the next
// meeting.
bool IsStageEnd(int32_t race) {
    return race == 7 || race == 13 || race == 19 || race == 25;
}

// Keeps the widest text measured so far as the panel's width. A width that reaches the screen's is
// cut to nine tenths of it: on a 640-pixel screen, 700 becomes 576.
void GrowWidest(const char* text, Font* font) {
    const int32_t width = MeasureOverlayText(text, font);
    if (width > sDialogs.widest) sDialogs.widest = width;
    const int32_t screen = ScreenWidth();
    if (screen > 0 && sDialogs.widest >= screen) sDialogs.widest = screen * 9 / 10;
}

// A centred line at y, lit or dimmed; answers the y below it.
int32_t DrawCentred(int32_t y, const char* text, Font* font, int32_t lit) {
    GrowWidest(text, font);
    return DrawOverlayText(kCentred, y, text, font, nullptr, lit ? 1 : 0);
}

// Call after the texts, since their drawing sets the widest width, nPanelTop and nY. The width
// becomes a 16.16 share of the screen: 320 of 640 pixels gives 32768, and the left edge is then
// (65536 - 32768) / 2 = 16384.
void DrawPanel() {
    const int32_t screen = ScreenWidth();
    if (screen <= 0) return;
    const int32_t width = static_cast<int32_t>(int64_t{sDialogs.widest} * 65536 / screen);
    const int32_t position[2] = {(65536 - width) / 2, sDialogs.round.nPanelTop};
    const int32_t size[2] = {width, sDialogs.round.nY - sDialogs.round.nPanelTop};
    FillScreenRect(position, size, GetPanelColour());
}

// Turns the chosen line into the next step: cancel shows a message and returns to the first
// question, a used slot asks before it is overwritten, and an empty one goes on to the save.
void ConfirmSlot() {
    if (sDialogs.round.nSlot >= kCancelSlot) {
        ShowDialogMessage(DIALOG_START, 2, kLineNotSaved, 1);
    } else if (FrontEnd().IsSaveSlotUsed(sDialogs.round.nSlot, gpGameInfo->nChampKind)) {
        // The last argument preselects "no", so a second press of select by itself does not
        // overwrite the slot.
        AskDialogQuestion(DIALOG_OVERWRITE, kLineYes, DIALOG_NOT_SAVED, kLineNo, kLineOverwrite, 1, 0);
    } else {
        ShowDialogMessage(DIALOG_SAVE, 2, kLineSaving, 1);
    }
}

} // namespace

void ResetRaceDialog() {
    sDialogs.round = ArmedDialog();
}

// Two seconds become 60 updates; zero or less gives -1, a message that stays until confirmed.
// bConfirm is left alone, so a caller that may have one pending clears it.
void ShowDialogMessage(int32_t next, int32_t seconds, int32_t line, int32_t emphasis) {
    sDialogs.round.nTextLine = line;
    sDialogs.round.bEmphasis = emphasis;
    sDialogs.round.nCountdown = seconds > 0 ? seconds * kDialogUpdatesPerSecond : -1;
    sDialogs.round.nNextState = next;
    StartPhaseTimer(0);
    sDialogs.round.nState = DIALOG_MESSAGE;
}

// Stores both ways out as states, so one question state serves the save and the overwrite
// question. A bConfirm still set here would answer the question at the next update, which is why
// the callers clear it.
void AskDialogQuestion(int32_t yesState, int32_t yesLine, int32_t noState, int32_t noLine, int32_t question,
                       int32_t emphasis, int32_t answer) {
    sDialogs.round.nYesState = yesState;
    sDialogs.round.nYesLine = yesLine;
    sDialogs.round.nNoState = noState;
    sDialogs.round.nNoLine = noLine;
    sDialogs.round.nTextLine = question;
    sDialogs.round.bEmphasis = emphasis;
    sDialogs.round.nAnswer = answer;
    StartPhaseTimer(0);
    sDialogs.round.nState = DIALOG_QUESTION;
}

// Handles one state per update; a state set here runs at the next one. gpGameInfo must be set, as
// several states read it unchecked.
void RunStageEndDialog() {
    Dialog& d = sDialogs.round;
    d.nBaseY = kTextY;
    switch (d.nState) {
    case DIALOG_START:
        StopSpeechStreams();
        StopRaceSounds();
        SilenceEngineSounds(0);
        AskDialogQuestion(DIALOG_OPEN_SLOTS, kLineYes, DIALOG_LEAVE, kLineNo, kLineSaveQuestion, 1, 1);
        d.bConfirm = 0;
        break;
    case DIALOG_LEAVE:
        // The phase is only requested, then the dialog is armed again, which puts it at
        // DIALOG_START for the next round.
        RequestRacePhase(IsStageEnd(gpGameInfo->nChampRace) ? STAGE_RESULTS : NEXT_MEETING);
        ArmDialog();
        break;
    case DIALOG_MESSAGE: {
        bool over = false;
        // A timed message ignores select and ends when its count reaches 0, so a count of 60 ends
        // at the 60th update.
        if (d.nCountdown == -1)
            over = d.bConfirm != 0;
        else
            over = --d.nCountdown <= 0;
        if (over) {
            StartPhaseTimer(0);
            // Drops a press made while the timed message ran; otherwise it would confirm whatever
            // state comes next.
            d.bConfirm = 0;
            d.nState = d.nNextState;
        }
        break;
    }
    case DIALOG_QUESTION:
        if (d.bConfirm) {
            StartPhaseTimer(0);
            d.nState = d.nAnswer ? d.nYesState : d.nNoState;
            d.bConfirm = 0;
        }
        break;
    case DIALOG_OPEN_SLOTS:
        // The message gets a second of its own before the load, because DIALOG_LOAD_SLOTS draws
        // nothing.
        ShowDialogMessage(DIALOG_LOAD_SLOTS, 1, kLineOpening, 1);
        d.bConfirm = 0;
        break;
    case DIALOG_LOAD_SLOTS:
        FrontEnd().LoadSaveSlots();
        StartPhaseTimer(0);
        d.nState = DIALOG_SLOT_LIST;
        d.bConfirm = 0;
        break;
    case DIALOG_SLOT_LIST:
        // Set again at each update of the list, since the top of this function puts back the
        // normal height.
        d.nBaseY = ScreenWidth() == 512 ? kSlotListYSmall : kSlotListY;
        if (d.bConfirm) {
            d.bConfirm = 0;
            ConfirmSlot();
        }
        break;
    case DIALOG_SAVE:
        FrontEnd().SaveChampionshipToSlot(d.nSlot, gpGameInfo);
        ShowDialogMessage(DIALOG_LEAVE, 3, kLineSaved, 1);
        d.bConfirm = 0;
        break;
    case DIALOG_OVERWRITE:
        ShowDialogMessage(DIALOG_SAVE, 2, kLineSaving, 1);
        d.bConfirm = 0;
        break;
    case DIALOG_NOT_SAVED:
        ShowDialogMessage(DIALOG_START, 2, kLineNotSaved, 1);
        d.bConfirm = 0;
        break;
    default:
        ArmDialog();
        break;
    }
}

// Merges keyboard and the first player's device into up, down and select, then acts on the change
// from released to held. On the keyboard down goes before up, and up before select.
void ReadRaceDialogInput() {
    Dialog& d = sDialogs.round;
    int32_t down = TestKey(kKeyDown, KEY_PRESSED);
    int32_t up = !down && TestKey(kKeyUp, KEY_PRESSED);
    int32_t select = !down && !up && TestKey(kKeyReturn, KEY_PRESSED);
    const ControlEntry* first = gPlayerControls.playerDevice[0];
    if (first && first->nKind != CONTROL_KEYBOARD) {
        if (TestPlayerButtonsHeld(CTRL_BUTTON1 | kButtonSix, 0) || TestPlayerButtonsPressed(CTRL_EXTRA, 0))
            select = 1;
        if (TestPlayerButtonsHeld(CTRL_UP, 0)) up = 1;
        if (TestPlayerButtonsHeld(CTRL_DOWN, 0)) down = 1;
    }
    if (select && !d.bSelectHeld) {
        // Set in whatever state the dialog is in; the click is kept for the two states where the
        // player chooses something.
        d.bConfirm = 1;
        if (d.nState == DIALOG_QUESTION || d.nState == DIALOG_SLOT_LIST) PlayDialogClick(kClickConfirm);
    }
    d.bSelectHeld = select ? 1 : 0;
    if (!d.bMoveHeld && (up || down)) {
        if (d.nState == DIALOG_QUESTION) {
            // Up and down both flip the answer, as there are just two.
            d.nAnswer = d.nAnswer ? 0 : 1;
            PlayDialogClick(kClickMove);
        } else if (d.nState == DIALOG_SLOT_LIST) {
            // The list stops at its ends, 0 and 5, without wrapping. A device may report both
            // directions at once, and then up wins.
            if (up && d.nSlot > 0) d.nSlot--;
            if (down && !up && d.nSlot < kCancelSlot) d.nSlot++;
            PlayDialogClick(kClickMove);
        }
    }
    d.bMoveHeld = up || down ? 1 : 0;
}

void DrawRaceDialog() {
    Dialog& d = sDialogs.round;
    // The first draw after a change of state is skipped. A switch into or out of the slot list can
    // leave nBaseY at the old state's height until the next update, so drawing at once could put
    // the text in the wrong place.
    if (d.nDrawnState != d.nState) {
        d.nDrawnState = d.nState;
        return;
    }
    d.nY = d.nBaseY;
    switch (d.nState) {
    case DIALOG_MESSAGE:
        DrawDialogLine(Line(d.nTextLine), d.bEmphasis);
        // The prompt to confirm goes with messages that wait for it, not with timed ones.
        if (d.nCountdown == -1) DrawDialogLine(Line(kLineConfirm), 0);
        break;
    case DIALOG_QUESTION:
        DrawDialogLine(Line(d.nTextLine), d.bEmphasis);
        DrawDialogChoices(d.nAnswer, Line(d.nYesLine), Line(d.nNoLine), d.nY);
        DrawPanel();
        break;
    case DIALOG_SLOT_LIST:
        DrawDialogLine(Line(kLineSlotTitle), 1);
        DrawSaveSlotList(d.nSlot);
        DrawPanel();
        break;
    default:
        break;
    }
}

// Leaves the panel's top and the next text below the line: if the text ends at 22000, nPanelTop is
// 23310 and nY 23965.
void DrawDialogLine(const char* text, int32_t emphasis) {
    const int32_t below = DrawCentred(sDialogs.round.nY, text, emphasis ? gRaceFontMain : gRaceFontSecond, 1);
    sDialogs.round.nPanelTop = below + kPanelGap;
    sDialogs.round.nY = sDialogs.round.nPanelTop + kTextGap;
}

// "No" stands a fixed step below "yes", whatever height the font has; nY ends below "no" so that
// DrawPanel encloses both.
void DrawDialogChoices(int32_t answer, const char* yes, const char* no, int32_t y) {
    DrawCentred(y, yes, gRaceFontSecond, answer == 1);
    sDialogs.round.nY = DrawCentred(y + kChoiceStep, no, gRaceFontSecond, answer == 0);
}

// Writes the number from 1 up, so slot 0 reads as 1. A null record is treated like an unused slot.
void FormatSaveSlotLine(int32_t n, char* out, int32_t size) {
    if (!out || size <= 0) return;
    const RaceFrontEndHooks& fe = FrontEnd();
    const int32_t kind = gpGameInfo->nChampKind;
    const uint8_t* slot = fe.GetSaveSlot(n, kind);
    if (!slot || !fe.IsSaveSlotUsed(n, kind)) {
        std::snprintf(out, static_cast<size_t>(size), " %d %s", n + 1, Line(kLineEmptySlot));
        return;
    }
    // The file is the user's: the name may fill its twelve bytes, the car may be any byte.
    char name[kSlotNameBytes + 1];
    std::memcpy(name, slot + kSlotNameAt, kSlotNameBytes);
    name[kSlotNameBytes] = 0;
    const int32_t race = static_cast<int8_t>(slot[kSlotRaceAt]);
    const int32_t car = static_cast<int8_t>(slot[kSlotCarAt]);
    // A car outside 0 to 7 shows 0 points instead of reading past the table. Car 3 uses index 6,
    // the four bytes from 32 + 24 = 56.
    const int32_t points =
        car >= 0 && car <= kSlotLastCar ? LoadI32(slot + kSlotPointsAt + 4 * (2 * car)) : 0;
    const TextArg args[4] = {
        {'d', n + 1, nullptr}, {'s', 0, name}, {'d', race, nullptr}, {'d', points, nullptr}};
    FormatRaceText(out, static_cast<size_t>(size), Line(kLineSlot), args, 4);
}

// Starts from nY, so the title has to be drawn first; each slot's line begins where the one before
// it ended.
void DrawSaveSlotList(int32_t chosen) {
    sDialogs.round.nY += kPanelGap;
    char text[kRaceMessageSize * 2];
    for (int32_t n = 0; n < kDialogSlots; ++n) {
        FormatSaveSlotLine(n, text, sizeof text);
        sDialogs.round.nY = DrawCentred(sDialogs.round.nY, text, gRaceFontSecond, chosen == n);
    }
    std::snprintf(text, sizeof text, " %s", Line(kLineCancel));
    sDialogs.round.nY =
        DrawCentred(sDialogs.round.nY + kCancelGap, text, gRaceFontSecond, chosen == kCancelSlot);
}

// Answers a copy, filled by position: the values must stay in the order of RaceDialogView's
// fields.
RaceDialogView GetRaceDialog() {
    const Dialog& d = sDialogs.round;
    return {d.nState, d.nTextLine,     d.nCountdown, d.nNextState, d.nAnswer,
            d.nSlot,  sDialogs.widest, d.nBaseY,     d.nY,         d.nPanelTop};
}
