// The race's pause and dialogs service: the table of the pause-menu and end-of-round dialog calls the
// race makes, registered at start-up.
#pragma once

void RegisterDialogService();
