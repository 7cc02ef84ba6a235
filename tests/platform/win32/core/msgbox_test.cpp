/*
 * Checks message boxes and beeps without a person or a speaker: the answers come from
 * PLATFORM_MSGBOX or from a script the test sets, title and text go to stderr, and the calls leave
 * records that can be read back. The environment, the script and the records are shared by the
 * tests of one process, so a test sets or clears what it relies on before its first box.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32.h"
#include "platform/win32/testing.h"

namespace {

TEST(MessageBox, AnswersAsScriptedOrWithTheDefaultButton) {
    struct Case {
        const char* scripted; // null: unset
        UINT type;
        int answer;
    };
    // Without a scripted word the default button answers, so MB_YESNO with MB_DEFBUTTON2 gives
    // IDNO. A word is matched in either case, and one that names no button of the box falls back
    // the same way: "cancel" on that box also gives IDNO.
    const Case cases[] = {
        {nullptr, MB_OK, IDOK},
        {nullptr, MB_YESNO, IDYES},
        {nullptr, MB_YESNO | MB_DEFBUTTON2, IDNO},
        {nullptr, MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {nullptr, MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {nullptr, MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {"yes", MB_YESNO | MB_TASKMODAL, IDYES},
        {"no", MB_YESNO | MB_TASKMODAL, IDNO},
        {"NO", MB_YESNO, IDNO},
        {"cancel", MB_OKCANCEL, IDCANCEL},
        {"ok", MB_OKCANCEL | MB_DEFBUTTON2, IDOK},
        {"no", MB_OK | MB_TASKMODAL, IDOK}, // a button the box lacks: its default
        {"cancel", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"retry", MB_RETRYCANCEL | MB_DEFBUTTON2, IDRETRY},
        {"", MB_YESNO | MB_DEFBUTTON2, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scripted ? c.scripted : "(unset)") + " " + std::to_string(c.type));
        if (c.scripted)
            setenv("PLATFORM_MSGBOX", c.scripted, 1);
        else
            unsetenv("PLATFORM_MSGBOX");
        // The box prints to stderr; the capture keeps that out of the test log and must be ended
        // in each pass, since gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        int answer = MessageBoxA(nullptr, "text", "Title", c.type);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(MessageBox, PrintsTitleAndTextAsTheyStand) {
    setenv("PLATFORM_MSGBOX", "ok", 1);
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr,
                "You cannot run the Brevanox.exe program directly !\nPlease try running Setup.exe instead.",
                "Run-Time Error!", 0x2000);
    // The percent signs would be misread if the text were used as a format string, and the null
    // title is printed as "Error".
    MessageBoxA(nullptr, "100% of %s", nullptr, MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Run-Time Error!] You cannot run the Brevanox.exe program directly !\n"
              "Please try running Setup.exe instead.\n"
              "[Error] 100% of %s\n");
}

} // namespace

namespace {

// A list answers the boxes in turn, its last answer repeating; a new list starts from its first.
TEST(MessageBox, AListAnswersInTurnAndEveryBoxIsRecorded) {
    // A null script hands the answers back to the environment, and clearing the records lets the
    // count below start from zero.
    PlatformTestScriptMessageBoxes(nullptr);
    PlatformTestClearBoxesAndBeeps();
    setenv("PLATFORM_MSGBOX", "ok,cancel", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "first", "One", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "second", "Two", MB_OKCANCEL | MB_ICONINFORMATION), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "third", nullptr, MB_OKCANCEL), IDCANCEL) << "the last repeats";
    // The old list stood at its last answer; the changed value starts again at "yes".
    setenv("PLATFORM_MSGBOX", "yes,no", 1);
    EXPECT_EQ(MessageBoxA(nullptr, "fourth", "Four", MB_YESNO), IDYES) << "a new list from its start";
    // The test's script stands in for the environment until it is taken away.
    PlatformTestScriptMessageBoxes("cancel,ok");
    EXPECT_EQ(MessageBoxA(nullptr, "fifth", "Five", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "sixth", "Six", MB_OK), IDOK);
    PlatformTestScriptMessageBoxes(nullptr);
    unsetenv("PLATFORM_MSGBOX");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(PlatformTestMessageBoxCount(), 6);
    // Records stand in call order from index 0, so index 4 is the fifth box, the first one
    // answered by the test's script.
    const PlatformMessageBoxRecord* boxes = PlatformTestMessageBoxes();
    EXPECT_STREQ(boxes[1].text, "second");
    EXPECT_STREQ(boxes[1].caption, "Two");
    EXPECT_EQ(boxes[1].type, unsigned(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_EQ(boxes[1].answer, IDCANCEL);
    EXPECT_STREQ(boxes[2].caption, "Error");
    EXPECT_EQ(boxes[4].answer, IDCANCEL);
}

TEST(Beeps, AreRecordedNotPlayed) {
    PlatformTestClearBoxesAndBeeps();
    EXPECT_TRUE(Beep(440, 100));
    EXPECT_TRUE(MessageBeep(MB_DEFAULT_BEEP));
    ASSERT_EQ(PlatformTestBeepCount(), 2);
    // The message field tells the two calls apart: 0 for Beep, whose first value is the frequency,
    // and 1 for MessageBeep, whose first value is the type.
    EXPECT_EQ(PlatformTestBeeps()[0].message, 0);
    EXPECT_EQ(PlatformTestBeeps()[0].first, 440u);
    EXPECT_EQ(PlatformTestBeeps()[1].message, 1);
    EXPECT_EQ(PlatformTestBeeps()[1].first, MB_DEFAULT_BEEP);
}

} // namespace
