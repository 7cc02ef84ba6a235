// In-race dialogs: the end-of-round dialog and its input.
#pragma once

void RunStageEndDialog();
void ReadRaceDialogInput();
// The end-of-round dialog over the race frame.
void DrawRaceDialog();
