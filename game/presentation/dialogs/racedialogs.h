// In-race dialogs: the end-of-round dialog of a championship, which asks whether to save, lets the
// player pick one of five save slots, asks before overwriting one, saves, and then moves the
// championship on. A state machine of timed messages, yes/no questions and the slot list.
#pragma once
#include <cstdint>

constexpr int32_t kDialogSlots = 5; // the slot list's sixth line is cancel
constexpr int32_t kDialogUpdatesPerSecond = 30;

enum DialogState : int32_t {
    DIALOG_START = 0,
    DIALOG_LEAVE = 1,
    DIALOG_MESSAGE = 2,
    DIALOG_QUESTION = 3,
    DIALOG_OPEN_SLOTS = 4,
    DIALOG_LOAD_SLOTS = 5,
    DIALOG_SLOT_LIST = 6,
    DIALOG_SAVE = 7,
    DIALOG_OVERWRITE = 8,
    DIALOG_NOT_SAVED = 9,
};

// A look at the dialog for tests and the race view.
struct RaceDialogView {
    int32_t nState;
    int32_t nTextLine;  // the message's or question's race text line
    int32_t nCountdown; // updates; -1 until confirmed
    int32_t nNextState;
    int32_t nAnswer;   // 1 yes, 0 no
    int32_t nSlot;     // 0-4, 5 cancel
    int32_t nWidest;   // pixels: the widest text drawn since the program started
    int32_t nTop;      // 16.16: where the update puts the first text
    int32_t nY;        // 16.16: where the next text goes
    int32_t nPanelTop; // 16.16
};

// Armed afresh: state 0, answer yes, both held flags set, slot 0; the widest text stays.
void ResetRaceDialog();
// One update of the state machine, and of its input; one frame of its drawing.
void RunStageEndDialog();
void ReadRaceDialogInput();
void DrawRaceDialog();

void ShowDialogMessage(int32_t next, int32_t seconds, int32_t line, int32_t emphasis);
void AskDialogQuestion(int32_t yesState, int32_t yesLine, int32_t noState, int32_t noLine, int32_t question,
                       int32_t emphasis, int32_t answer);
void DrawSaveSlotList(int32_t chosen);
void DrawDialogLine(const char* text, int32_t emphasis);
void DrawDialogChoices(int32_t answer, const char* yes, const char* no, int32_t y);
// Slot n's line of the list (n 0-4) from the slot bytes of the running championship's kind.
void FormatSaveSlotLine(int32_t n, char* out, int32_t size);

RaceDialogView GetRaceDialog();
