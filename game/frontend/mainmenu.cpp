#include "game/frontend/mainmenu.h"

#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"

int32_t RunMainMenu(GameInfo*) {
    ShowStandingBackdrop();
    return SCREEN_MAIN_MENU;
}

void ShowShowdownItem(const GameInfo*) {}
