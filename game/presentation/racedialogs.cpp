#include "game/presentation/racedialogs.h"

#include "game/presentation/calllog.h"

// Not built yet: no dialog is shown or answered.
void RunStageEndDialog() {
    NotePresentationCall("RunStageEndDialog");
}
void ReadRaceDialogInput() {
    NotePresentationCall("ReadRaceDialogInput");
}
