/*
 * Splits the command line at spaces or double quotes into heap copies that later calls read by
 * index. Each split first frees the words of the one before, and a finished split pushes that same
 * freeing function for shutdown. Pointers handed out last only until then.
 */
#include "game/engine/core/cmdline.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "platform/win32.h"

namespace {

struct CommandTokens {
    std::array<char*, kCommandTokens> words;
    int32_t count;
};
CommandTokens sTokens;

// Word copies live in the process heap: the game heap is wiped at every race start.
char* TakeWordBlock(size_t bytes) {
    return static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
}
void GiveBackWordBlock(char* block) {
    HeapFree(GetProcessHeap(), 0, block);
}

} // namespace

int32_t SplitCommandLine(const char* text) {
    FreeCommandTokens();
    if (!text || !*text) return 0;
    const char* p = text;
    int32_t count = 0;
    bool end = false;
    while (!end) {
        char word[kCommandWordChars + 1] = {};
        size_t length = 0;
        bool tooLong = false;
        while (*p == ' ') p++;
        char stop = ' ';
        if (*p == '"') {
            stop = '"';
            p++;
        }
        while (*p && *p != stop) {
            if (length < kCommandWordChars)
                word[length++] = *p;
            else
                tooLong = true;
            p++;
        }
        // The closing quote is stepped over here, otherwise the next pass would take it for the
        // opening of another word.
        if (stop == '"' && *p == '"') p++;
        if (!*p) end = true;
        if (tooLong) {
            FreeCommandTokens();
            return -1;
        }
        // Words past the table are counted but not stored, so a caller that compares the count
        // still notices the surplus.
        if (count < kCommandTokens) {
            char* copy = TakeWordBlock(length + 2);
            if (copy) std::memcpy(copy, word, length + 1);
            sTokens.words[count] = copy;
        }
        count++;
    }
    sTokens.count = count;
    PushCleanup(FreeCommandTokens, 0);
    return count;
}

// Nulling each word lets this run again on an empty table, as the first split does.
int32_t FreeCommandTokens() {
    for (char*& word : sTokens.words) {
        if (word) GiveBackWordBlock(word);
        word = nullptr;
    }
    sTokens.count = 0;
    return 1;
}

int32_t GetRenderMode() {
    const char* word = GetCommandToken(2);
    return word ? static_cast<int32_t>(std::strtol(word, nullptr, 10)) : 0;
}

const char* GetCommandToken(int32_t index) {
    // Both upper limits are needed, because the count can exceed the table size.
    if (index < 0 || index >= kCommandTokens || index >= sTokens.count) return nullptr;
    return sTokens.words[index];
}
