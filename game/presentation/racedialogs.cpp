#include "game/presentation/racedialogs.h"

// No dialog is shown or answered.
void RunStageEndDialog() {}
void ReadRaceDialogInput() {}

// The dialog draws nothing over the frame; its input is read by ReadRaceDialogInput.
void DrawRaceDialog() {}
