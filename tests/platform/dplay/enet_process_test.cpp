// The UDP provider between linkpeer processes on 127.0.0.1, each on a port of its own choosing. Every
// wait is bounded; a process that overruns is killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Linkpeer {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffer, log;
    std::vector<std::string> lines;
    std::vector<char> taken; // lines an Expect has answered

    void Start(const std::string& name, const std::string& seek, const std::string& address = "") {
        std::filesystem::create_directories(std::string(BREVANOX_BUILD_DIR) + "/state");
        log = std::string(BREVANOX_BUILD_DIR) + "/state/linkpeer-" + name + "-" + std::to_string(getpid()) +
              ".log";
        std::remove(log.c_str());
        int toChild[2], fromChild[2];
        ASSERT_EQ(pipe(toChild), 0);
        ASSERT_EQ(pipe(fromChild), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            setenv("PLATFORM_DPLAY_PORT", "0", 1);
            setenv("PLATFORM_DPLAY_TIMEOUT", "2000", 1);
            setenv("PLATFORM_DPLAY_WAIT", "3000", 1);
            setenv("PLATFORM_LOG", log.c_str(), 1);
            setenv("PLATFORM_VIDEO", "null", 1);
            setenv("PLATFORM_AUDIO", "null", 1);
            if (!seek.empty()) setenv("PLATFORM_DPLAY_SEEK", seek.c_str(), 1);
            if (!address.empty()) setenv("PLATFORM_DPLAY_ADDRESS", address.c_str(), 1);
            std::string path = std::string(BREVANOX_BUILD_DIR) + "/bin/linkpeer";
            execl(path.c_str(), path.c_str(), "--seconds", "40", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        fcntl(out, F_SETFL, O_NONBLOCK);
    }

    void Send(const std::string& command) {
        std::string line = command + "\n";
        ASSERT_EQ(write(in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    void Pump(int ms) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char chunk[4096];
        for (ssize_t n; (n = read(out, chunk, sizeof chunk)) > 0;)
            buffer.append(chunk, static_cast<size_t>(n));
        for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            lines.push_back(buffer.substr(0, nl));
            taken.push_back(0);
            buffer.erase(0, nl + 1);
        }
    }

    // The first line not yet answered that starts with `prefix`, waiting at most `ms`.
    std::string Expect(const std::string& prefix, int ms = 8000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (size_t i = 0; i < lines.size(); i++)
                if (!taken[i] && lines[i].rfind(prefix, 0) == 0) {
                    taken[i] = 1;
                    return lines[i];
                }
            if (Clock::now() >= end) break;
            Pump(20);
        }
        ADD_FAILURE() << "no \"" << prefix << "\" within " << ms << " ms; had:\n" << Lines();
        return "";
    }

    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    std::string Lines() const {
        std::string all;
        for (const std::string& l : lines) all += "  " + l + "\n";
        return all;
    }

    std::string Log() const {
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    void Kill() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    int Quit() {
        Send("quit");
        int status = 0;
        for (int i = 0; i < 400; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        Kill();
        return -1;
    }

    ~Linkpeer() {
        Kill();
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
};

std::string Second(const std::string& line) {
    size_t at = line.find(' ');
    return at == std::string::npos ? "" : line.substr(at + 1);
}

// A host and two joiners, each with its player; answers the three players' ids.
void Meet(Linkpeer& a, Linkpeer& b, Linkpeer& c, std::string ids[3]) {
    a.Start("a", "");
    a.Send("host Alpha");
    std::string port = Second(a.Expect("hosting "));
    ASSERT_FALSE(port.empty());
    ASSERT_NE(port, "0");
    a.Send("player Ann");
    ids[0] = Second(a.Expect("player "));
    Linkpeer* joiners[2] = {&b, &c};
    const char* names[2] = {"b", "c"};
    for (int i = 0; i < 2; i++) {
        joiners[i]->Start(names[i], "127.0.0.1:" + port);
        joiners[i]->Send("seek");
        joiners[i]->Expect("session Alpha");
        joiners[i]->Send("join Alpha");
        std::string joined = joiners[i]->Expect("joined ");
        ASSERT_NE(Second(joined), port); // a port of its own
        joiners[i]->Send(std::string("player ") + (i ? "Cid" : "Bob"));
        ids[i + 1] = Second(joiners[i]->Expect("player "));
    }
    // Every machine hears of the others' players.
    a.Expect("create " + ids[1]);
    a.Expect("create " + ids[2]);
    b.Expect("create " + ids[0]);
    b.Expect("create " + ids[2]);
    c.Expect("create " + ids[0]);
    c.Expect("create " + ids[1]);
}

TEST(EnetProcesses, ThreeMachinesMeetTalkAndPart) {
    Linkpeer a, b, c;
    std::string ids[3];
    Meet(a, b, c, ids);
    a.Send("send all u hello");
    a.Expect("sent");
    b.Expect("recv " + ids[0] + " hello");
    c.Expect("recv " + ids[0] + " hello");
    b.Send("send " + ids[2] + " g just for c");
    c.Expect("recv " + ids[1] + " just for c");
    c.Send("send all g from c");
    a.Expect("recv " + ids[2] + " from c");
    b.Expect("recv " + ids[2] + " from c");
    b.Send("destroy");
    a.Expect("destroy " + ids[1]);
    c.Expect("destroy " + ids[1]);
    c.Send("players");
    EXPECT_EQ(c.Expect("players "), "players 2 " + ids[0] + " " + ids[2]);
    EXPECT_EQ(a.Quit(), 0);
    b.Expect("destroy " + ids[0]);
    c.Expect("destroy " + ids[0]);
    b.Expect("host"); // the first to join hosts, though it has no player now
    // Nobody hears its own messages.
    EXPECT_EQ(a.Count("recv " + ids[0]), 0);
    EXPECT_EQ(b.Count("recv " + ids[1]), 0);
    EXPECT_EQ(c.Count("recv " + ids[2]), 0);
    EXPECT_EQ(c.Count("host"), 0);
    EXPECT_EQ(b.Count("lost") + c.Count("lost"), 0);
}

TEST(EnetProcesses, AKilledHostEndsInDestroyAndMigrationWithinTheTimeOut) {
    Linkpeer a, b, c;
    std::string ids[3];
    Meet(a, b, c, ids);
    auto killed = Clock::now();
    a.Kill();
    b.Expect("destroy " + ids[0], 8000);
    b.Expect("host", 2000);
    c.Expect("destroy " + ids[0], 8000);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
    EXPECT_LT(took, 6000); // well within the game's 12 s host-lost rule
    EXPECT_EQ(c.Count("host"), 0);
    b.Send("caps");
    EXPECT_EQ(b.Expect("caps ").rfind("caps host 1", 0), 0u);
    // The new host's session description reaches the other survivor.
    b.Send("joinable 0");
    c.Expect("desc 00000064");
}

// A machine listens on the address it is given (another of the loopback's) and is found there; one
// given no address it can use cannot host. As a link ends, the trace counts what it lost.
TEST(EnetProcesses, TheListeningAddressIsASetting) {
    Linkpeer a, b, bad;
    a.Start("a", "", "127.0.0.2");
    a.Send("host Alpha");
    const std::string port = Second(a.Expect("hosting "));
    ASSERT_FALSE(port.empty());
    EXPECT_NE(a.Log().find("dplay: listening on 127.0.0.2:" + port + "\n"), std::string::npos) << a.Log();
    a.Send("player Ann");
    const std::string ann = Second(a.Expect("player "));
    b.Start("b", "127.0.0.2:" + port);
    b.Send("seek");
    b.Expect("session Alpha");
    b.Send("join Alpha");
    b.Expect("joined ");
    b.Send("player Bob");
    b.Expect("player ");
    a.Send("send all u hello");
    b.Expect("recv " + ann + " hello");
    EXPECT_EQ(b.Quit(), 0);
    EXPECT_NE(b.Log().find("link to machine 0 ends: unguaranteed 0 sent, 1 received, 0 missing, 0 late"),
              std::string::npos)
        << b.Log();

    bad.Start("bad", "", "nowhere");
    bad.Send("host Beta");
    bad.Expect("host failed");
    EXPECT_NE(bad.Log().find("dplay: cannot listen on nowhere: not an IPv4 address"), std::string::npos);
}

TEST(EnetProcesses, HandMadeBadPacketsAreDroppedAndTheOthersGoOn) {
    Linkpeer a, b, c;
    std::string ids[3];
    Meet(a, b, c, ids);
    for (const char* kind : {"truncated", "oversize", "forged", "version", "garbage"}) {
        b.Send(std::string("raw ") + kind);
        b.Expect(std::string("raw ") + kind);
    }
    b.Send("send all g after the raw ones");
    a.Expect("recv " + ids[1] + " after the raw ones");
    c.Expect("recv " + ids[1] + " after the raw ones");
    EXPECT_EQ(a.Count("recv " + ids[0]), 0);
    EXPECT_EQ(c.Count("recv " + ids[0] + " forged"), 0);
    a.Send("send all g still hosting");
    c.Expect("recv " + ids[0] + " still hosting");
    for (Linkpeer* p : {&a, &c}) {
        std::string log = p->Log();
        for (const char* why :
             {"truncated header", "oversize", "forged sender", "wrong version", "not a session packet"})
            EXPECT_NE(log.find(why), std::string::npos) << why << " in\n" << log;
    }
    EXPECT_EQ(b.Quit(), 0);
    a.Expect("destroy " + ids[1]);
}

} // namespace
