/*
 * Gathers the pause-menu and race-dialog functions into one constant table and hands its address
 * to the race's dialog hooks. The table has static storage, so the pointer stays valid for the
 * whole run.
 */
#include "game/presentation/dialogs/dialogservice.h"

#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/dialogs/racedialogs.h"
#include "game/race/field/dialoghooks.h"

namespace {

const DialogServiceHooks kDialogService = {
    .GetPauseQuit = GetPauseQuit,
    .ClearPauseQuit = ClearPauseQuit,
    .GetPausePage = GetPausePage,
    .RequestPause = RequestPause,
    .ApplyPauseRequest = ApplyPauseRequest,
    .OpenPauseMenu = OpenPauseMenu,
    .RunPauseMenu = RunPauseMenu,
    .ResumeRace = ResumeRace,
    .DrawPauseMenu = DrawPauseMenu,
    .RunStageEndDialog = RunStageEndDialog,
    .ReadRaceDialogInput = ReadRaceDialogInput,
    .SetPauseRestore = SetPauseRestore,
};

} // namespace

void RegisterDialogService() {
    SetDialogServiceHooks(&kDialogService);
}
