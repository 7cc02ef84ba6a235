// The module's resources: string tables in English (1033) and Traditional Chinese (1028) with the
// same ids, and the dialog templates of the pages it creates.
#pragma once
#include "platform/win32/types.h"

void RegisterModuleResources(HINSTANCE module);
