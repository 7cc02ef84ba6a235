// A program run headless as the scripts run it: the environment alone sets the clock, the limit and
// the input, and the program leaves its message loop through WM_QUIT.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fixtures/state_folder.h"
namespace {

const char* kHolder = BREVANOX_BUILD_DIR "/bin/win32_window_holder";

// Puts the assignments in front of the command, so the shell sets them for the child alone. The
// exit code is -1 when the child did not exit normally. If popen fails, exitCode is left
// untouched, which is why callers start it at -1.
std::string RunLoop(const std::string& environment, int* exitCode) {
    std::string command = environment + " " + kHolder + " loop Loop Loop";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    if (!p) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    int status = pclose(p);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(HeadlessRun, ScriptedKeysAndTheEndFallOnTheVirtualClock) {
    int fd = -1;
    const std::string name = MakeStateFile("headless-loop", &fd);
    ASSERT_GE(fd, 0);
    const char script[] = "30 key DOWN RETURN\n45 key DOWN LSHIFT\n60 key UP RETURN\n";
    // The terminator is left out, so the file holds only the script's text.
    ASSERT_EQ(write(fd, script, sizeof script - 1), ssize_t(sizeof script - 1));
    close(fd);
    int code = -1;
    std::string out = RunLoop(
        std::string("PLATFORM_VIDEO=null PLATFORM_CLOCK=virtual PLATFORM_SECONDS=3 PLATFORM_INPUT=") + name,
        &code);
    unlink(name.c_str());
    EXPECT_EQ(code, 0);
    // The script's numbers run at 30 to the second: 30 falls at 1000 ms, 45 at 1500 and 60 at
    // 2000. Left Shift is reported as 16, the generic VK_SHIFT, and Return as 13.
    EXPECT_EQ(out, "down 13 at 1000\n"
                   "down 16 at 1500\n"
                   "up 13 at 2000\n"
                   "quit at 3000\n");
}

TEST(HeadlessRun, TheRealClockEndsTheRunToo) {
    int code = -1;
    std::string out = RunLoop("PLATFORM_VIDEO=null PLATFORM_CLOCK=real PLATFORM_SECONDS=0.2", &code);
    EXPECT_EQ(code, 0);
    unsigned at = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "quit at %u", &at), 1) << out;
    // Only a lower bound is certain on the real clock, since a busy machine may end the run later
    // than 0.2 seconds.
    EXPECT_GE(at, 200u);
}

} // namespace
