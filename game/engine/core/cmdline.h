// The command line: at most five words, split at blanks, with double quotes grouping a word that
// holds blanks. Word 0 is the hard-drive folder, 1 the CD folder, 2 the render-mode number.
#pragma once
#include <cstdint>

constexpr int32_t kCommandTokens = 5;
constexpr int32_t kCommandWordChars = 259;

// The count of words (every word counts, only the first five are kept); pushes FreeCommandTokens.
// A word longer than 259 characters makes the whole line invalid: -1, nothing kept or pushed.
int32_t SplitCommandLine(const char* text);
int32_t FreeCommandTokens();
// Null when index is 5 or more or not below the count.
const char* GetCommandToken(int32_t index);
// The render-mode number of word 2; 0 without it.
int32_t GetRenderMode();
