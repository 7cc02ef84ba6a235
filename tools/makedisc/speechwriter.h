// The commentary's speech files: per language a phrase index SPEECH\PC\<language>\FILELEN.DAT in the
// CD folder (a signed 16-bit count, then rows of a 3-byte code hash and the length in tenths of a
// second, sorted by the hash bytes) and the phrases as headerless 8-bit mono 22050 Hz .raw files, each
// in its kind's folder, under the CD folder or the installation folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSpeechSampleRate = 22050;

struct SamplePhrase {
    std::string code;
    std::string folder;
    bool installed; // under the installation folder, else the CD folder
    int tenths;     // the file's length
    bool indexed;   // listed in FILELEN.DAT
    bool recorded;  // its file is written
};

// The phrases of a language 0-4 (English has every code family, the others the introductions).
std::vector<SamplePhrase> SamplePhrases(int language);
// The 3-byte hash of a phrase code, as the index lists it.
void SamplePhraseHash(const std::string& code, uint8_t hash[3]);
// An index image of the rows (code, tenths), sorted here.
std::vector<uint8_t> EncodePhraseIndex(const std::vector<std::pair<std::string, int>>& rows);
// Path of a phrase below the disc root, e.g. "cd/SPEECH/PC/ENGLISH/rndintro/SRDO3.raw".
std::string SamplePhrasePath(int language, const SamplePhrase& phrase);
std::string PhraseIndexPath(int language);

// Every language's index and recorded phrases below root; 1 on success.
int WriteSpeechFiles(const std::string& root);
