// The set-up's number forms: single-precision floats turned into the chip's fixed-point words on the
// bits of the float, with no conversion instruction, and the small helpers the set-up shares.
#pragma once
#include "platform/ddk.h"

DWORD FloatBits(float v);
// Float-to-fixed converters: on the bits of a single-precision float, truncating toward zero and
// saturating by sign (NaN and infinity included); magnitudes below the smallest step give 0.
DWORD FloatToFixed14(float v);
DWORD FloatToFixed15(float v);
DWORD FloatToFixed16(float v);
DWORD FloatToFixed20(float v);
DWORD FloatToFixed22(float v);
void FloatToFixed32Pair(float v, DWORD out[2]); // integer word, fraction word (low 16 bits clear)
void DivideFloat(float a, float b, float* out);
DWORD CeilLog2(DWORD n);
// A texture weight Q times 2^30, truncated toward zero; the low 32 bits of the result, so values of
// magnitude 2 and more arrive modulo 2^32 rather than saturated. NaN and infinity give 0.
DWORD FloatToQWord(float v);
