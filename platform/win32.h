// The Win32 calls the programs make, under their Windows names, implemented for Linux.
#pragma once
#include "platform/win32/types.h"
#include "platform/win32/core.h"
#include "platform/win32/memory.h"
#include "platform/win32/window.h"
#include "platform/win32/gdi.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"
#include "platform/win32/process.h"
#include "platform/win32/directories.h"
#include "platform/win32/registry.h"
#include "platform/win32/version.h"
