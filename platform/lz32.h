// The setup toolkit's compressed-file calls (LZOpenFileA, LZCopy, LZClose) under their Windows names.
#pragma once
#include "platform/lz32/lz32.h"
