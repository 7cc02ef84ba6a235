// Localised texts: lookup by the current language, distances by its unit, and the rows as data.
#include "game/engine/core/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The current language is global and outlives a test, so teardown returns it to English for
// whichever test runs next.
struct Texts : ::testing::Test {
    void TearDown() override { SetLanguage(ENGLISH); }
};

TEST_F(Texts, TheCurrentLanguagePicksFromTheSameRow) {
    struct Case {
        int32_t language;
        TextRow row;
        const char* text;
    };
    const Case cases[] = {
        {GERMAN, TEXT_DEFAULT, "STANDARD"},
        {SPANISH, TEXT_DEFAULT, "POR DEFEC."},
        {ENGLISH, TEXT_DEFAULT, "DEFAULT"},
        {FRENCH, TEXT_BACK, "PREC."},
        {ITALIAN, TEXT_YES, "SI'"},
        {FRENCH, TEXT_WAITING_ROOM, "ATTENTE"},
        {GERMAN, TEXT_PRESS_A_BUTTON, "TASTE DRUECKEN"},
        {SPANISH, TEXT_SELECT_YOUR_LANGUAGE, "SELECCIONA TU IDIOMA"},
        {7, TEXT_DEFAULT, "DEFAULT"}, // outside 0-4: English
        {-1, TEXT_OK, "OK"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_STREQ(GetLocalisedText(c.row), c.text) << c.language;
        // The lookup takes either a row number or a pointer to the row, and both routes must give
        // the same text.
        EXPECT_STREQ(GetLocalisedText(&kTextRows[c.row]), c.text);
    }
    // A null row and the first number past the table both give an empty string, never null, so the
    // result can be used as text directly.
    EXPECT_STREQ(GetLocalisedText(nullptr), "");
    EXPECT_STREQ(GetLocalisedText(TextRow(kTextRowCount)), "");
}

TEST_F(Texts, DistanceUnitByLanguage) {
    // Indexed by language number, so the order must follow the language constants, with English at
    // 0.
    const char* const units[kLanguageCount] = {"MILES", "KM", "KM", "KM", "KM"};
    for (int32_t language = 0; language < kLanguageCount; language++) {
        SetLanguage(language);
        EXPECT_STREQ(GetDistanceUnitName(), units[language]) << language;
    }
}

// Worked by hand: 65536 x 40730 >> 16 = 40730; 237502 x 40730 = 9673456460, >> 16 = 147605.
TEST_F(Texts, DistancesInTheLanguagesUnit) {
    // Both distances are 16.16 fixed point: 65536 is 1 km and 40730 is about 0.62 miles.
    struct Case {
        int32_t language;
        int32_t km, shown;
    };
    // The product for 237502 exceeds 32 bits, so this case fails if the multiplication is not
    // widened. The negative case divides exactly and therefore says nothing about rounding.
    const Case cases[] = {
        {ENGLISH, 65536, 40730},   {FRENCH, 65536, 65536}, {GERMAN, 237502, 237502},
        {ENGLISH, 237502, 147605}, {SPANISH, 0, 0},        {ENGLISH, -65536, -40730},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(ToDisplayDistance(c.km), c.shown) << c.language << " " << c.km;
    }
}

// Every row holds a text in each of the five languages, upper case, and an empty sixth slot.
TEST_F(Texts, EveryRowHasItsTranslations) {
    for (int32_t r = 0; r < kTextRowCount; r++) {
        const LocalisedText& row = kTextRows[r];
        for (int32_t l = 0; l < kLanguageCount; l++) {
            // An assertion, because strlen and the loop below would read through a null pointer.
            ASSERT_NE(row.aszText[l], nullptr) << r;
            EXPECT_GT(std::strlen(row.aszText[l]), 0u)
                << "row " << r << " (" << row.aszText[0] << ") language " << l;
            // Only the plain letters a to z count as lower case; accented bytes pass.
            for (const char* p = row.aszText[l]; *p; p++)
                EXPECT_FALSE(*p >= 'a' && *p <= 'z') << row.aszText[l];
        }
        EXPECT_STREQ(row.aszText[5], "") << r;
    }
    // The stored order's ends and a few rows between, as the list gives them.
    EXPECT_STREQ(kTextRows[0].aszText[0], "DEFAULT");
    EXPECT_STREQ(kTextRows[TEXT_MAIN_MENU].aszText[0], "MAIN MENU");
    // Pins the constants to positions in the table. A row inserted without its constant would
    // shift every later text, and these two numbers and the last row would show it.
    EXPECT_EQ(TEXT_MAIN_MENU, 7);
    EXPECT_EQ(TEXT_DEFAULT_SECOND, 58);
    EXPECT_STREQ(kTextRows[kTextRowCount - 1].aszText[0], "OPTION NOT AVAILABLE IN THIS DEMO");
}

} // namespace
