// A host process that ends while a capture runs, many times over: returning from main, calling
// exit, with a second thread waiting for snapshots, and with the capture loop run on a host
// thread. Each run is a child process against the simulated instrument; it must end with the
// status it chose, never by a signal or a sanitizer's report.
#include "sim/SimBerGenerator.h"
#include "sim/SimBoards.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Without the stop at exit about half the runs of each mode died; a sanitized child costs
// several times more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRuns = 10;
#else
constexpr int kRuns = 20;
#endif
// Children at a time: most of a run is spent connecting, so runs overlap well.
constexpr int kAtOnce = 5;

struct ExitCase {
    const char* mode;
    int status; // what the probe returns or passes to exit in that mode
};

// Starts the probe; answers its process id, or -1.
pid_t StartProbe(const std::string& address, const char* mode) {
    std::string path = ZT_EXIT_PROBE_PATH;
    char* argv[] = {path.data(), const_cast<char*>(address.c_str()), const_cast<char*>(mode), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        ADD_FAILURE() << "cannot start " << path;
        return -1;
    }
    return child;
}

int WaitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class HostExit : public zttest::SimTest, public ::testing::WithParamInterface<ExitCase> {
protected:
    ztsim::Profile InitialProfile() const override { return ztsim::BoardProfile(*ztsim::FindBoard(8115)); }
};

TEST_P(HostExit, EndsWithTheStatusTheHostChose) {
    ztsim::SimBerGenerator::Settings settings;
    settings.channelCount = Sim().GetProfile().channelCount;
    ztsim::SimBerGenerator generator(Sim(), settings);
    int run = 0;
    while (run < kRuns) {
        std::vector<pid_t> children;
        for (int i = 0; i < kAtOnce && run + i < kRuns; ++i) {
            children.push_back(StartProbe(Address(), GetParam().mode));
        }
        for (pid_t child : children) {
            ASSERT_GT(child, 0);
            const int status = WaitFor(child);
            // Set-up failures are 100 and above; a run that ended without a snapshot never got there.
            EXPECT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), GetParam().status) << "run " << run;
            ++run;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostExit,
                         ::testing::Values(ExitCase{"return", 3}, ExitCase{"exit", 5}, ExitCase{"consumer", 7},
                                           ExitCase{"direct", 9}),
                         [](const auto& info) { return std::string(info.param.mode); });

} // namespace
