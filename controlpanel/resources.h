// The module's resources: string tables in English (1033) and Traditional Chinese (1028) with the
// same ids, the dialog templates of the pages it creates, and its bitmaps (BMP pictures the build
// generates with tools/panelpictures into kModuleBitmaps).
#pragma once
#include "platform/shell.h"

void RegisterModuleResources(HINSTANCE module);

extern const ShellBitmap kModuleBitmaps[];
extern const int kModuleBitmapCount;
