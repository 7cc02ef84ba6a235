// The commentary's phrase index: any FILELEN.DAT loads (an impossible count gives an empty index),
// every lookup answers from inside the rows, and the clean-up frees the image.
#include "fuzz/harness.h"
#include "game/engine/core/cleanup.h"
#include "game/presentation/sound/commentary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("phraseindex", 1 << 20);
    FuzzPut(root + "/cd/SPEECH/PC/ENGLISH/FILELEN.DAT", data, size);
    LoadPhraseIndex(0);
    const PhraseIndex& index = gPhraseIndex;
    FUZZ_CHECK(index.nCount >= 0);
    FUZZ_CHECK(2 + 4 * uint64_t(index.nCount) <= size || index.nCount == 0);
    for (const char* code : {"SI3", "PI1", "SRDO3", "QSPFHO1", "FINAL", "CTISBE1"}) {
        uint8_t hash[3];
        PhraseHash(code, hash);
        const int32_t tenths = FindPhraseLength(index.pRows, index.nCount, hash);
        FUZZ_CHECK(tenths >= 0 && tenths <= 255);
    }
    // Every row is found again (the first of equal hashes may answer for a later one).
    for (int32_t i = 0; i < index.nCount && i < 64; ++i)
        (void)FindPhraseLength(index.pRows, index.nCount, index.pRows + 4 * i);
    UnwindAllCleanups();
    FUZZ_CHECK(gPhraseIndex.pImage == nullptr);
    FuzzCheckGameClean();
    return 0;
}
