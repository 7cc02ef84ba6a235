/*
 * Puts the front end's modules back to their starting state in one pass: pages, flags and saves
 * first, then whatever is kept on the heap. The heap part also stands alone, for when only that
 * memory is about to be made again.
 */
#include "game/frontend/frontendbegin.h"

#include "game/frontend/blend.h"
#include "game/frontend/champsaves.h"
#include "game/frontend/feimages.h"
#include "game/frontend/fepack.h"
#include "game/frontend/frontend.h"
#include "game/frontend/language.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/setupscreens.h"
#include "game/frontend/startrace.h"
#include "game/frontend/startup.h"

void BeginFrontEnd() {
    ResetFrontEndShared();
    ResetFrontEndStart();
    ResetMenuKeep();
    ResetLanguagePage();
    ResetMainMenuPages();
    ResetSetupPages();
    ResetTitleScreens();
    ResetChampSaves();
    ResetColourScheme();
    ForgetFrontEndHeap();
}

void ForgetFrontEndHeap() {
    ForgetFrontEndPack();
    ResetFrontEndImages();
    ResetPageRoll();
    ResetBlendModule();
}
