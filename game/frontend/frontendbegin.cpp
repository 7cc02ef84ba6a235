#include "game/frontend/frontendbegin.h"

#include "game/frontend/champsaves.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/startrace.h"
#include "game/frontend/startup.h"

void BeginFrontEnd() {
    ResetFrontEndStart();
    ResetMainMenuPages();
    ResetTitleScreens();
    ResetChampSaves();
}
