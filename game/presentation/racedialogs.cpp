#include "game/presentation/racedialogs.h"

// Not built yet: no dialog is shown or answered.
void RunStageEndDialog() {}
void ReadRaceDialogInput() {}
