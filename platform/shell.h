// What a property-sheet extension uses of the shell: the Win32 calls (COM plumbing, windows, GDI
// and the driver escape ExtEscape), IShellPropSheetExt with the property-sheet pages, and dialog
// pages with their controls and module resources.
#pragma once
#include "platform/win32.h"
#include "platform/shell/dialogs.h"
#include "platform/shell/shellext.h"
