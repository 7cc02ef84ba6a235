// In-race dialogs: the end-of-round dialog and its input.
#pragma once

void RunStageEndDialog();
void ReadRaceDialogInput();
