// The C runtime of the original platform where it differs from the host's: its random numbers
// (a 32-bit linear congruential generator answering 0-32767) its millisecond clock and its calendar time.
#pragma once
#include <cstdint>

namespace crt {
constexpr int RAND_MAX_ = 0x7FFF;
void srand(unsigned int seed);
int rand();
// Milliseconds since the process started, from the same source as the performance counter.
long clock();
// The calendar time in seconds since 1970 (a test may set it).
long time();
constexpr long CLOCKS_PER_SEC_ = 1000;
} // namespace crt
