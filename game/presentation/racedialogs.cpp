#include "game/presentation/racedialogs.h"

#include "game/presentation/calllog.h"

// No dialog is shown or answered; each call is only noted.
void RunStageEndDialog() {
    NotePresentationCall("RunStageEndDialog");
}
void ReadRaceDialogInput() {
    NotePresentationCall("ReadRaceDialogInput");
}

// The dialog draws nothing over the frame; its input is read by ReadRaceDialogInput.
void DrawRaceDialog() {}
