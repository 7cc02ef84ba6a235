#include "game/frontend/textfield.h"

#include "game/frontend/fepack.h"

void SetUpNameTextField() {
    SkipFrontEndItems(1);
}

void ResetTextEntry() {}
