// LZ32: opens the setup toolkit's compressed files and expands them. A file in the "SZDD" form (the
// 14-byte header below, then LZSS over a 4096-byte ring) is expanded; any other file is copied as it
// is. Handles come from a small fixed table; a failed open answers a negative value, which LZCopy
// refuses with a negative answer of its own and LZClose ignores.
#pragma once
#include "platform/win32/types.h"
#include "platform/win32/directories.h"

#define LZERROR_BADINHANDLE (-1)
#define LZERROR_BADOUTHANDLE (-2)
#define LZERROR_READ (-3)
#define LZERROR_WRITE (-4)
#define LZERROR_GLOBALLOC (-5)
#define LZERROR_GLOBLOCK (-6)
#define LZERROR_BADVALUE (-7)
#define LZERROR_UNKNOWNALG (-8)

struct SzddHeader { // 14 bytes at the start of a compressed file
    BYTE magic[8];  // "SZDD" 88 F0 27 33
    BYTE mode;      // 'A', the only method
    BYTE lastChar;  // the original name's last character, replaced by '_'
    BYTE length[4]; // expanded length, little-endian
};
static_assert(sizeof(SzddHeader) == 14);
static_assert(offsetof(SzddHeader, mode) == 8);
static_assert(offsetof(SzddHeader, length) == 10);

constexpr BYTE kSzddMagic[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
constexpr int kSzddRingSize = 4096;
constexpr int kSzddRingStart = kSzddRingSize - 16; // the first write position; the ring starts as blanks
constexpr int kSzddMinMatch = 3;
constexpr int kSzddMaxMatch = 18;

// OF_READ opens for expanding, OF_CREATE creates (or empties) a target; OF_EXIST, OF_PARSE and
// OF_DELETE do what OpenFile does. A handle (0 or more) or a negative LZERROR_ value.
INT LZOpenFileA(LPSTR name, LPOFSTRUCT record, WORD style);
// Expands (or copies) the whole source into the target: the bytes written, or a negative LZERROR_
// value: a bad handle, a read error or input that ends before the header's length, a write error,
// an unknown method.
LONG LZCopy(INT source, INT target);
void LZClose(INT handle);
