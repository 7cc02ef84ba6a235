// Headless presentation: the frames stay in memory (PlatformLastFrame) and in the shots folder.
#include "platform/ddraw/standin.h"

void NullShowFrame(const PlatformFrame&) {}
