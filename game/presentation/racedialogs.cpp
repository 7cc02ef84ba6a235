#include "game/presentation/racedialogs.h"

#include "game/presentation/calllog.h"

// Not built yet: no dialog is shown or answered.
void RunStageEndDialog() {
    NotePresentationCall("RunStageEndDialog");
}
void ReadRaceDialogInput() {
    NotePresentationCall("ReadRaceDialogInput");
}

// The dialog draws nothing over the frame; its input is read by ReadRaceDialogInput.
void DrawRaceDialog() {}
