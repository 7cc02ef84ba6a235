// The module's resources: string tables in English (1033) and Traditional Chinese (1028) with the
// same ids, and the dialog templates of the pages it creates.
#pragma once
#include "platform/shell.h"

void RegisterModuleResources(HINSTANCE module);
