#include "TraceWindow.h"

#include "base/Clock.h"
#include "wait/RealTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The untitled window endpoint of this process, once it exists.
std::string OwnWindow() {
    const std::string mark = "." + std::to_string(getpid()) + ".";
    // A minute at most: the window's thread may start late on a busy machine.
    for (int i = 0; i < 6000; ++i) {
        for (const std::string& p : pfmsg::EndpointsOfClass(ucx::kTraceWindowClass))
            if (p.find(mark) != std::string::npos) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

bool ReadRecord(int fd, UcxTraceRecord* r) {
    size_t got = 0;
    while (got < sizeof *r) {
        const ssize_t n = read(fd, reinterpret_cast<char*>(r) + got, sizeof *r - got);
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// A log manager in another process receives the reports; a record sent to
// the window with flag bit 0 gives the window the sender's title; a short
// record changes nothing.
TEST(TraceWindow, ReportsToLogManagerInAnotherProcess) {
    const std::string title = "vxc-logman-" + std::to_string(getpid());
    int ready[2], records[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(records), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pfmsg::MessageEndpoint logman;
        const bool ok = logman.Open("LogMan", title);
        char b = ok ? 1 : 0;
        (void)!write(ready[1], &b, 1);
        int seen = 0;
        if (ok)
            logman.Serve([&](const pfmsg::CopyData& d) -> intptr_t {
                if (d.tag == ucx::kReportTag && d.data.size() == sizeof(UcxTraceRecord))
                    (void)!write(records[1], d.data.data(), d.data.size());
                if (++seen == 2) logman.Quit();
                return 0;
            });
        _exit(ok ? 0 : 1);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    ASSERT_EQ(b, 1);

    ucx::TraceConfig trace;
    trace.SetLogManTitle(title.c_str(), title.size());
    ucx::TraceWindow window(trace);
    ASSERT_TRUE(window.Start());
    UcxTraceRecord first{};
    ASSERT_TRUE(ReadRecord(records[0], &first));   // the effective sets at start
    EXPECT_EQ(first.size, 0u);
    EXPECT_EQ(first.tag, UCX_TAG_100R);
    EXPECT_EQ(first.traceOut[0] | first.traceIn[0], 0u);

    const std::string path = OwnWindow();
    ASSERT_FALSE(path.empty());
    UcxTraceRecord r{};
    r.size = 44;
    r.tag = UCX_TAG_100R;
    r.flags = ucx::kTraceFlagTakeTitle;
    r.traceOut[0] = 1u << 5;
    ASSERT_TRUE(pfmsg::SendCopyData(path, ucx::kCopyDataTrace, &r, sizeof r, "TakenTitle"));
    UcxTraceRecord second{};
    ASSERT_TRUE(ReadRecord(records[0], &second));
    EXPECT_EQ(second.traceOut[0], 1u << 5);
    EXPECT_TRUE(trace.IsTraceOut(5));
    char now[128];
    ASSERT_EQ(trace.GetLogManTitle(now, sizeof now), UCX_OK);
    EXPECT_STREQ(now, "TakenTitle");

    UcxTraceRecord shortOne = r;
    shortOne.traceOut[0] = 1u << 6;
    shortOne.flags = ucx::kTraceFlagTakeTitle;
    ASSERT_TRUE(pfmsg::SendCopyData(path, ucx::kCopyDataTrace, &shortOne, sizeof shortOne - 1, "Other"));
    EXPECT_FALSE(trace.IsTraceOut(6));
    ASSERT_EQ(trace.GetLogManTitle(now, sizeof now), UCX_OK);
    EXPECT_STREQ(now, "TakenTitle");

    EXPECT_TRUE(window.Stop(2000));
    EXPECT_FALSE(window.HasWindow());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], records[0], records[1]}) close(fd);
}

TEST(TraceWindow, StartTwiceKeepsOneWindowAndStopEndsIt) {
    ucx::TraceConfig trace;
    trace.SetLogManTitle("nobody-listens", 14);
    ucx::TraceWindow window(trace);
    ASSERT_TRUE(window.Start());
    for (int i = 0; i < 12000 && !window.HasWindow(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(window.HasWindow());
    EXPECT_TRUE(window.Start());
    EXPECT_TRUE(window.Stop(2000));
    EXPECT_TRUE(window.Start());   // a finished thread may be replaced
    EXPECT_TRUE(window.Stop(2000));
}

// A log manager that does not answer holds the window's thread in its first
// report. Stop gives up after its limit, but the destructor still waits for
// the thread, which uses the window and its trace sets, instead of leaving
// it to run on over freed objects.
TEST(TraceWindow, DestructionWaitsForAThreadHeldByTheLogManager) {
    const std::string title = "vxc-stuck-logman-" + std::to_string(getpid());
    pfmsg::MessageEndpoint logman;
    ASSERT_TRUE(logman.Open("LogMan", title));
    testwait::Signal entered, release;
    std::thread serving([&] {
        logman.Serve([&](const pfmsg::CopyData&) -> intptr_t {
            entered.set();
            release.wait("the test to let the log manager answer");
            return 0;
        });
    });
    std::atomic<bool> destroyed{false};
    {
        // The destructor's limit runs on a clock the test moves.
        pfbase::ManualClock clock(1000);
        pfbase::ScopedClockWaits follow(clock);
        ucx::TraceConfig trace;
        trace.SetLogManTitle(title.c_str(), title.size());
        auto window = std::make_unique<ucx::TraceWindow>(trace);
        ASSERT_TRUE(window->Start());
        ASSERT_TRUE(entered.wait("the window's first report"));
        std::thread destroyer([&] {
            window.reset();
            destroyed = true;
        });
        // The destructor's Stop waits 5 s for the thread, then gives up.
        const bool stopWaits = pfbase::WaitForClockWaitEndingAt(1000 + 5000, 60000);
        EXPECT_TRUE(stopWaits);
        if (stopWaits) clock.advanceMillis(5000);
        // The log manager answers only now; the thread then ends its work on
        // the window and the destructor returns.
        release.set();
        destroyer.join();
        EXPECT_TRUE(destroyed.load());
    }
    logman.Quit();
    serving.join();
}

} // namespace
