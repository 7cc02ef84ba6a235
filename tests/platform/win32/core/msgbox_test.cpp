#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32.h"

namespace {

TEST(MessageBox, AnswersAsScriptedOrWithTheDefaultButton) {
    struct Case {
        const char* scripted; // null: unset
        UINT type;
        int answer;
    };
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
    MessageBoxA(nullptr, "100% of %s", nullptr, MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Run-Time Error!] You cannot run the Brevanox.exe program directly !\n"
              "Please try running Setup.exe instead.\n"
              "[Error] 100% of %s\n");
}

} // namespace
