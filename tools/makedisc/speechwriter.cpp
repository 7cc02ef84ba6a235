/*
 * Lists the phrases of each language, then writes a sound file for each recorded one and an index
 * of the indexed ones. SamplePhrases is the one source for both: WriteSpeechFiles walks its list
 * once per language, collecting index rows and generating sound as it goes, and EncodePhraseIndex
 * then hashes and sorts the rows. The two flags of a phrase are independent, so the English set
 * also holds files without a row and rows without a file.
 */
#include "tools/makedisc/speechwriter.h"

#include <algorithm>
#include <array>

#include "tools/makedisc/discfile.h"

namespace {

constexpr const char* kLanguageFolders[5] = {"ENGLISH", "FRENCH", "GERMAN", "ITALIAN", "SPANISH"};
constexpr const char* kTeams[8] = {"HO", "AU", "VA", "VO", "FO", "NI", "PE", "RE"};
constexpr const char* kRounds[12] = {"DO", "S1", "T1", "B1", "OP", "DS", "CR", "KN", "SN", "T2", "B2", "S2"};
// Runs parallel to kRounds: entry r is how many variants round r has, so "DO" gets SRDO1 to SRDO8
// and "S2" only SRS21 to SRS23.
constexpr int kRoundVariants[12] = {8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3};
// The driver code of car 1, which the phrases that name a driver use here.
constexpr const char* kSecondDriver = "BE";

void Add(std::vector<SamplePhrase>& out, const std::string& code, const char* folder, bool installed,
         int tenths) {
    out.push_back({code, folder, installed, tenths, true, true});
}

// With everyTeam false only the first team and the first round are used, which gives 21 phrases (5
// + 2 + 1 + 5 + 8); with it true there are 114.
void Introductions(std::vector<SamplePhrase>& out, bool everyTeam) {
    for (int i = 1; i <= 5; ++i) Add(out, "SI" + std::to_string(i), "sintro", false, 12);
    for (int i = 1; i <= 2; ++i) Add(out, "SIT" + std::to_string(i), "sintro", false, 12);
    Add(out, "PI1", "pintro", false, 6);
    for (int t = 0; t < (everyTeam ? 8 : 1); ++t)
        for (int i = 1; i <= 5; ++i)
            Add(out, std::string("PI") + kTeams[t] + std::to_string(i), "pintro", false, 6);
    for (int r = 0; r < (everyTeam ? 12 : 1); ++r)
        for (int i = 1; i <= kRoundVariants[r]; ++i)
            Add(out, std::string("SR") + kRounds[r] + std::to_string(i), "rndintro", false, 8);
}

} // namespace

std::vector<SamplePhrase> SamplePhrases(int language) {
    std::vector<SamplePhrase> out;
    const bool english = language == 0;
    Introductions(out, english);
    if (!english) return out;
    const std::string ho = "HO", driver = kSecondDriver;
    for (int i = 1; i <= 9; ++i) Add(out, "QI1" + std::to_string(i), "q1intro", true, 5);
    for (int i = 1; i <= 9; ++i) Add(out, "QI2" + std::to_string(i), "q2intro", true, 5);
    // At least one element has to be a std::string object, and the plain literals are wrapped
    // because a braced list in a range-for must have a single element type.
    for (const std::string& c : {"QSPF" + ho + "1", "QSPN" + ho + "1", "QSTF" + ho + "1", "QSBF" + ho + "1",
                                 std::string("QSMC2"), "QSMC" + driver + "1", "QSMN" + driver + "1"})
        Add(out, c, "qsummary", false, 5);
    for (int i = 1; i <= 5; ++i) Add(out, "RI1" + std::to_string(i), "r1intro", true, 5);
    for (int i = 1; i <= 5; ++i) Add(out, "RI2" + std::to_string(i), "r2intro", true, 5);
    Add(out, "RIR" + ho + "1", "racereps", true, 5);
    for (const std::string& c : {"ERF" + ho + "1", "ERN" + ho + "1", std::string("ERC1"),
                                 "ERC" + driver + "1", "ERE" + driver + "1"})
        Add(out, c, "rend", false, 5);
    for (int i = 1; i <= 7; ++i) Add(out, "FPI" + std::to_string(i), "fpintro", false, 5);
    for (int i = 1; i <= 5; ++i) Add(out, "CTIN" + std::to_string(i), "champ", false, 5);
    for (const std::string& c : {std::string("CTIC1"), std::string("CTIS1"), "CTIS" + driver + "1",
                                 std::string("CTIB1"), "CTIB" + driver + "1", "CTPL" + ho + "1",
                                 std::string("CTPR1"), "CTPR" + ho + "1", "CTPB" + ho + "1"})
        Add(out, c, "champ", false, 5);
    Add(out, "ES" + ho + "1", "send", false, 5);
    Add(out, "GOC" + ho + "1", "gameover", false, 5);
    Add(out, "GO" + ho + "1", "gameover", false, 5);
    Add(out, "FINAL", "extras", false, 5);
    // A few phrases the index leaves out (their length reads 0) and a few never recorded.
    for (SamplePhrase& p : out) {
        // Runs after the whole list is built, since Add sets both flags to true. The early return
        // above keeps the other languages out of it, so all their phrases are indexed and
        // recorded.
        if (p.code == "FPI7" || p.code == "CTIN5" || p.code == "SI4") p.indexed = false;
        if (p.code == "SRDO8" || p.code == "PIHO5" || p.code == "SIT2") p.recorded = false;
    }
    return out;
}

// Mixes the code into three running bytes, each kept to 8 bits. For "SI1" they start as FC, 03,
// 03; the products p are 4C, 25 and 62, and the result is 57 D6 08. The length is part of the
// start values, and the multipliers repeat after eight characters.
void SamplePhraseHash(const std::string& code, uint8_t hash[3]) {
    static constexpr int kMultipliers[8] = {4, -3, 2, -1, 1, -2, 3, -4};
    const size_t len = code.size();
    // Characters past the code read as its terminating zero.
    auto at = [&](size_t i) { return i < len ? static_cast<uint8_t>(code[i]) : uint8_t{0}; };
    unsigned x = (255 - len) & 0xFF, y = len & 0xFF, z = (at(3) + len) & 0xFF;
    for (size_t i = 0; i < len; ++i) {
        const unsigned p = static_cast<unsigned>(kMultipliers[i % 8] * int{at(i)}) & 0xFF;
        // Takes in the next character and the next multiplier as well, so x depends on the order
        // of neighbours; at the last character at(i + 1) gives 0 instead of reading past the
        // string.
        x ^= (static_cast<unsigned>(kMultipliers[(i + 1) % 8]) + at(i + 1) + p) & 0xFF;
        z ^= p;
        y = (y + p) & 0xFF;
    }
    hash[0] = uint8_t(x);
    hash[1] = uint8_t(y);
    hash[2] = uint8_t(z);
}

std::vector<uint8_t> EncodePhraseIndex(const std::vector<std::pair<std::string, int>>& rows) {
    std::vector<std::array<uint8_t, 4>> encoded;
    for (const auto& [code, tenths] : rows) {
        std::array<uint8_t, 4> row{};
        SamplePhraseHash(code, row.data());
        // One byte holds the length, so a row can express at most 255 tenths, or 25.5 seconds.
        row[3] = uint8_t(tenths);
        encoded.push_back(row);
    }
    // Arrays compare byte by byte as unsigned values, so this orders by hash first, and the length
    // decides only between equal hashes. The count that follows is written low byte first.
    std::sort(encoded.begin(), encoded.end());
    std::vector<uint8_t> out = {uint8_t(encoded.size()), uint8_t(encoded.size() >> 8)};
    for (const auto& row : encoded) out.insert(out.end(), row.begin(), row.end());
    return out;
}

std::string PhraseIndexPath(int language) {
    return std::string("cd/SPEECH/PC/") + kLanguageFolders[language] + "/FILELEN.DAT";
}

// Only the phrase's installed flag picks the top folder, while the index is under cd for every
// language. QI11 in English becomes "install/SPEECH/PC/ENGLISH/q1intro/QI11.raw". The language
// must be 0-4, as it indexes the folder table directly.
std::string SamplePhrasePath(int language, const SamplePhrase& phrase) {
    return std::string(phrase.installed ? "install" : "cd") + "/SPEECH/PC/" + kLanguageFolders[language] +
           "/" + phrase.folder + "/" + phrase.code + ".raw";
}

int WriteSpeechFiles(const std::string& root) {
    for (int language = 0; language < 5; ++language) {
        const std::vector<SamplePhrase> phrases = SamplePhrases(language);
        std::vector<std::pair<std::string, int>> rows;
        for (const SamplePhrase& p : phrases) {
            // Has to come before the skip below, so that a phrase without a file still gets its
            // row.
            if (p.indexed) rows.push_back({p.code, p.tenths});
            if (!p.recorded) continue;
            // A soft square wave, a different pitch per phrase length.
            std::vector<uint8_t> raw(size_t(p.tenths) * kSpeechSampleRate / 10);
            // The level flips every 20 + tenths samples: a phrase of 5 tenths has 11025 samples
            // and a period of 50, about 441 Hz, while one of 12 tenths has a period of 64, about
            // 345 Hz.
            for (size_t i = 0; i < raw.size(); ++i)
                raw[i] = uint8_t((i / (20 + size_t(p.tenths))) % 2 ? 0xA0 : 0x60);
            if (!WriteDiscFile(root, SamplePhrasePath(language, p), raw.data(), raw.size())) return 0;
        }
        const std::vector<uint8_t> index = EncodePhraseIndex(rows);
        if (!WriteDiscFile(root, PhraseIndexPath(language), index.data(), index.size())) return 0;
    }
    return 1;
}
