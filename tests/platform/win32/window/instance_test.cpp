// The single-instance rule across real processes: a window held by another process of this user
// is found by class and caption, and no longer once that process has gone, however it ended.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/fixtures/state_folder.h"

namespace {

const char* kHolder = BREVANOX_BUILD_DIR "/bin/win32_window_holder";

// A running holder process. A pid of -1 means it did not start properly. The test owns both
// members: closing input lets the holder end by itself, and the pid has to be waited for.
struct Holder {
    pid_t pid = -1;
    int input = -1;
};

// Returns only after the child has printed "ready", which it does once its window exists, so a
// lookup straight afterwards cannot come too early.
Holder StartHolder(const char* className, const char* caption) {
    int toChild[2], fromChild[2];
    Holder h;
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return h;
    h.pid = fork();
    if (h.pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // If the child kept its own copy of this write end, its standard input would never reach
        // the end and closing h.input would not stop it.
        close(toChild[1]);
        close(fromChild[0]);
        execl(kHolder, kHolder, "hold", className, caption, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the exit handlers and stdio
        // flushing copied from the test process.
        _exit(127);
    }
    close(toChild[0]);
    // With the parent's copy closed, the read below returns 0 if the child dies early, instead of
    // blocking for good.
    close(fromChild[1]);
    h.input = toChild[1];
    char ready[8] = {};
    // Six bytes are "ready" and its newline.
    ssize_t n = read(fromChild[0], ready, 6);
    close(fromChild[0]);
    if (n != 6 || std::string(ready, 5) != "ready") h.pid = -1;
    return h;
}

// Returns the raw wait status for the caller to decode. Waiting also guarantees that the process
// is gone before the next lookup.
int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Gives 0 when the other process finds the window, 1 when it does not and -1 when it ended
// abnormally. The names stand in single quotes, so they must not contain one.
int FindInAnotherProcess(const char* className, const char* caption) {
    std::string command = std::string(kHolder) + " find '" + className + "' '" + caption + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Instance : ::testing::Test {
    std::string folder;
    void SetUp() override {
        folder = MakeStateFolder("instance");
        ASSERT_FALSE(folder.empty());
        // Set before any holder is forked, so that parent and child inherit the same folder and
        // see the same locks.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        PlatformTestResetWindows();
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        EXPECT_FALSE(error) << error.message();
    }
};

TEST_F(Instance, AWindowOfAnotherProcessIsFoundUntilItEnds) {
    Holder h = StartHolder("Vexaline", "Vexaline");
    ASSERT_GT(h.pid, 0);
    EXPECT_NE(FindWindowA("Vexaline", "Vexaline"), nullptr);
    EXPECT_NE(FindWindowA("VEXALINE", "vexaline"), nullptr);
    EXPECT_EQ(FindWindowA("Vexaline", "Other"), nullptr);
    EXPECT_EQ(FindWindowA("Other", "Vexaline"), nullptr);
    EXPECT_EQ(FindInAnotherProcess("Vexaline", "Vexaline"), 0);
    // End of input makes the holder leave its read loop, destroy the window and return 0.
    close(h.input);
    int status = WaitFor(h.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FindWindowA("Vexaline", "Vexaline"), nullptr);
    EXPECT_EQ(FindInAnotherProcess("Vexaline", "Vexaline"), 1);
}

TEST_F(Instance, WithoutARuntimeFolderTheStateFolderHoldsTheLock) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    Holder h = StartHolder("Vexaline", "Vexaline");
    ASSERT_GT(h.pid, 0);
    EXPECT_NE(FindWindowA("Vexaline", "Vexaline"), nullptr);
    // The quote closes before the pattern so that the shell expands it. With no match ls gets the
    // pattern itself and fails.
    std::string command = std::string("ls '") + folder + "'/brevanox/locks/window-*.lock >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    close(h.input);
    WaitFor(h.pid);
    EXPECT_EQ(FindWindowA("Vexaline", "Vexaline"), nullptr);
}

TEST_F(Instance, AKilledProcessLeavesNoStaleWindow) {
    Holder h = StartHolder("Vexaline", "Vexaline");
    ASSERT_GT(h.pid, 0);
    EXPECT_NE(FindWindowA("Vexaline", "Vexaline"), nullptr);
    // SIGKILL cannot be handled, so the holder never reaches DestroyWindow, and the window must
    // vanish through the end of the process alone.
    kill(h.pid, SIGKILL);
    WaitFor(h.pid);
    close(h.input);
    EXPECT_EQ(FindWindowA("Vexaline", "Vexaline"), nullptr);
}

TEST_F(Instance, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    // The first holder runs only to create the lock files, which stay behind after it ends and
    // give the loop below something to replace.
    Holder h = StartHolder("Vexaline", "Vexaline");
    ASSERT_GT(h.pid, 0);
    close(h.input);
    WaitFor(h.pid);
    // Replace every lock file by a link to a file we must not touch.
    std::string target = std::string(folder) + "/target";
    std::string command = std::string("cd '") + folder +
                          "/brevanox' && for f in window-*.lock; do rm \"$f\"; ln -s '" + target +
                          "' \"$f\"; done && echo keep > '" + target + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Holder again = StartHolder("Vexaline", "Vexaline");
    ASSERT_GT(again.pid, 0);
    // The holder runs, but could not take the lock through the link, and the target is unchanged.
    EXPECT_EQ(FindWindowA("Vexaline", "Vexaline"), nullptr);
    close(again.input);
    WaitFor(again.pid);
    // Succeeds only while the target still has a line that is exactly "keep".
    command = std::string("grep -qx keep '") + target + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(Instance, TheTestOverrideAnswersWithoutAnotherProcess) {
    PlatformTestSetOtherInstance(1);
    EXPECT_NE(FindWindowA("Vexaline", "Vexaline"), nullptr);
    PlatformTestSetOtherInstance(0);
    EXPECT_EQ(FindWindowA("Vexaline", "Vexaline"), nullptr);
}

} // namespace
