#include "game/frontend/frontendbegin.h"

#include "game/frontend/blend.h"
#include "game/frontend/champsaves.h"
#include "game/frontend/feimages.h"
#include "game/frontend/fepack.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/startrace.h"
#include "game/frontend/startup.h"

void BeginFrontEnd() {
    ResetFrontEndStart();
    ResetMainMenuPages();
    ResetTitleScreens();
    ResetChampSaves();
    ForgetFrontEndHeap();
}

void ForgetFrontEndHeap() {
    CloseFrontEndPack();
    ResetFrontEndImages();
    ResetPageRoll();
    ResetBlendModule();
}
