// Win32 files calls: declared here by the module that implements them.
#pragma once
#include "platform/win32/types.h"
