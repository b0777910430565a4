#include "tk/TKEvent.h"
#include "tk/TKMessageQueue.h"
#include "tk/TKThread.h"
#include "tk/TKThreadedMessageQueue.h"
#include "tk/tk_messagequeue.h"
#include "tk/tk_thread.h"

#include "base/Alloc.h"
#include "base/Clock.h"

#include "TKTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using tktest::Eventually;
using tktest::kShortMs;

// A base clock whose time a test moves from another thread, so the
// toolkit's 5000 ms status waits can run out without waiting for them.
class SteppedClock : public pfbase::ClockSource {
public:
    bool performanceFrequency(int64_t* f) override {
        *f = 1000;
        return true;
    }
    bool performanceCounter(int64_t* t) override {
        *t = ms_.load();
        return true;
    }
    int64_t epochMillis() override { return ms_.load(); }
    int64_t monotonicMillis() override { return ms_.load(); }
    void advance(int64_t ms) { ms_ += ms; }

private:
    std::atomic<int64_t> ms_{1000000};
};

// A thread whose Run waits for a release (or a short slice) each pass.
class Worker : public TKThread {
public:
    ~Worker() override { Stop(); }
    int Run() override {
        ++runs;
        if (holdInRun) {
            gate.Wait();   // ignores stop requests until released
            holdInRun = false;
        } else {
            pause.TimedWait(1u);
        }
        return 0;
    }
    std::atomic<int> runs{0};
    std::atomic<bool> holdInRun{false};
    TKEvent gate;
    TKEvent pause;
};

TEST(TKThread, StatusThroughStartStopAndJoin) {
    Worker w;
    EXPECT_EQ(w.Status(), TK_THREAD_STOPPED);
    EXPECT_EQ(w.Join(nullptr), 0);   // never started: at once
    ASSERT_EQ(w.Start(), 0);
    EXPECT_EQ(w.Status(), TK_THREAD_RUNNING);
    ASSERT_TRUE(Eventually([&] { return w.runs.load() > 0; }));
    EXPECT_EQ(w.Start(), 0);   // running: starts nothing
    EXPECT_EQ(w.Status(), TK_THREAD_RUNNING);
    uint32_t exitCode = 99;
    EXPECT_EQ(w.Join(&exitCode), 0);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(w.Status(), TK_THREAD_STOPPED);
    const int runsAfterStop = w.runs.load();
    // It can be started again.
    ASSERT_EQ(w.Start(), 0);
    ASSERT_TRUE(Eventually([&] { return w.runs.load() > runsAfterStop; }));
    EXPECT_EQ(w.Stop(), 0);
    EXPECT_EQ(w.Status(), TK_THREAD_STOPPED);
    EXPECT_EQ(w.WaitStopped(0), 0);
    EXPECT_EQ(w.WaitRunning(0), 1);
}

// A thread that does not stop within the status wait is reported, not
// killed, and ends normally once it leaves its Run.
TEST(TKThread, ThreadThatWillNotStopIsReportedAndLeftRunning) {
    SteppedClock clock;
    pfbase::ScopedClock scope(clock);
    Worker w;
    w.holdInRun = true;
    ASSERT_EQ(w.Start(), 0);
    ASSERT_TRUE(Eventually([&] { return w.runs.load() == 1; }));   // inside Run
    std::atomic<int> stopResult{-1};
    std::thread stopper([&] { stopResult = w.Stop(); });
    ASSERT_TRUE(Eventually([&] {
        clock.advance(1000);
        return stopResult.load() != -1;
    }));
    stopper.join();
    EXPECT_EQ(stopResult.load(), 2);   // the stop hook's status wait ran out
    EXPECT_EQ(w.Status(), TK_THREAD_STOP_REQUESTED);
    EXPECT_EQ(w.runs.load(), 1);       // still inside its first Run
    // While it is still stopping, neither a second stop nor a start may
    // claim success.
    for (auto call : {&Worker::Stop, &Worker::Start}) {
        std::atomic<int> result{-1};
        std::thread caller([&] { result = (w.*call)(); });
        ASSERT_TRUE(Eventually([&] {
            clock.advance(1000);
            return result.load() != -1;
        }));
        caller.join();
        EXPECT_EQ(result.load(), 2);
    }
    EXPECT_EQ(w.Status(), TK_THREAD_STOP_REQUESTED);
    w.gate.Signal();
    EXPECT_EQ(w.WaitStopped(5000), 0);
    EXPECT_EQ(w.Status(), TK_THREAD_STOPPED);
}

TEST(TKThread, FailedCreationReturnsToStopped) {
    Worker w;
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(w.Start(), 1);
    }
    EXPECT_EQ(w.Status(), TK_THREAD_STOPPED);
    EXPECT_EQ(w.Start(), 0);   // no five-second wait for a thread that never came
    EXPECT_EQ(w.Status(), TK_THREAD_RUNNING);
}

// Deletes itself when its thread ends; the test learns of it through an
// event it shares.
class SelfDeleting : public TKThread {
public:
    SelfDeleting(std::shared_ptr<TKEvent> go, std::shared_ptr<TKEvent> gone)
        : go_(std::move(go)), gone_(std::move(gone)) {
        m_selfDelete = true;
    }
    ~SelfDeleting() override { gone_->Signal(); }
    int Run() override {
        go_->Wait();
        StatusEvent().SetStatus(TK_THREAD_STOP_REQUESTED);
        return 0;
    }

private:
    std::shared_ptr<TKEvent> go_, gone_;
};

TEST(TKThread, SelfDeletingThreadFreesItself) {
    auto go = std::make_shared<TKEvent>();
    auto gone = std::make_shared<TKEvent>();
    auto* t = new SelfDeleting(go, gone);
    ASSERT_EQ(t->Start(), 0);
    go->Signal();
    EXPECT_EQ(gone->Wait(), 0);
}

TEST(TKThread, PrioritiesAreBestEffort) {
    int p = -1;
    struct {
        int policy, result, priority;
    } cases[] = {{0, 0, 2}, {3, 0, 2}, {4, 1, -1}, {-1, 1, -1}};
    for (auto& c : cases) {
        p = -1;
        EXPECT_EQ(tk_thread_priority_max(c.policy, &p), c.result);
        EXPECT_EQ(p, c.priority);
    }
    EXPECT_EQ(tk_thread_priority_max(0, nullptr), 22);

    Worker w;
    EXPECT_EQ(w.SetPriority(1), 1);   // no thread yet
    EXPECT_EQ(w.GetPriority(&p), 1);
    ASSERT_EQ(w.Start(), 0);
    EXPECT_EQ(w.SetPriority(-1), 0);
    EXPECT_EQ(w.GetPriority(&p), 0);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(w.GetPriority(nullptr), 22);
    EXPECT_EQ(tk_thread_set_priority(nullptr, 0), 22);
}

uint32_t WaitThenReturnSeven(void* arg) {
    static_cast<TKEvent*>(arg)->Wait();
    return 7;
}
int RefuseStop(void*) { return 5; }

TEST(TKThreadLowerLayer, JoinRunsOutWithoutKillingAndReadsExitCode) {
    TKEvent release;
    tk_thread_t rec;
    rec.start = &WaitThenReturnSeven;
    rec.arg = &release;
    ASSERT_EQ(tk_thread_create(&rec), 0);
    EXPECT_NE(rec.id, 0u);
    uint32_t code = 0;
    EXPECT_EQ(tk_thread_join(&rec, &code, nullptr, nullptr, kShortMs), 1);
    EXPECT_TRUE(tk_thread_running(&rec));
    EXPECT_EQ(tk_thread_join(&rec, &code, &RefuseStop, nullptr, TK_INFINITE), 5);
    EXPECT_TRUE(tk_thread_running(&rec));
    release.Signal();
    EXPECT_EQ(tk_thread_join(&rec, &code, nullptr, nullptr, TK_INFINITE), 0);
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(tk_thread_running(&rec));
    tk_thread_destroy(&rec);
    EXPECT_EQ(tk_thread_join(nullptr, &code, nullptr, nullptr, 0), 22);
    tk_thread_t none;
    EXPECT_EQ(tk_thread_create(&none), 22);   // no start function
    EXPECT_EQ(tk_thread_join(&none, &code, nullptr, nullptr, 0), 2);   // no exit code
}

// ---------------------------------------------------------------- message queue

class TKQueueRecord : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tk_messagequeue_create(&q), 0); }
    void TearDown() override { EXPECT_EQ(tk_messagequeue_destroy(&q), 0); }
    tk_messagequeue_t q;
};

TEST_F(TKQueueRecord, PastTheRingSizeKeepsOrder) {
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(tk_messagequeue_put(&q, i * 3), 0);
        int v = -1;
        ASSERT_EQ(tk_messagequeue_get(&q, &v), 0);
        ASSERT_EQ(v, i * 3);
    }
    EXPECT_EQ(q.put, 44);
    EXPECT_EQ(q.get, 44);
    // Filled to the brim and drained in put order, across the wrap.
    for (int i = 0; i < TK_MESSAGEQUEUE_SIZE; ++i) ASSERT_EQ(tk_messagequeue_put(&q, i), 0);
    for (int i = 0; i < TK_MESSAGEQUEUE_SIZE; ++i) {
        int v = -1;
        ASSERT_EQ(tk_messagequeue_timedget(&q, &v, 0), 0);
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(q.put, 44);
    EXPECT_EQ(q.get, 44);
}

TEST_F(TKQueueRecord, EmptyTimedGetRunsOutAndNullOutputDrops) {
    int v = 17;
    EXPECT_EQ(tk_messagequeue_timedget(&q, &v, 0), 1);
    EXPECT_EQ(tk_messagequeue_timedget(&q, &v, kShortMs), 1);
    EXPECT_EQ(v, 17);
    EXPECT_EQ(q.put, 0);
    EXPECT_EQ(q.get, 0);
    tk_messagequeue_put(&q, 1);
    tk_messagequeue_put(&q, 2);
    EXPECT_EQ(tk_messagequeue_get(&q, nullptr), 0);   // dropped
    EXPECT_EQ(tk_messagequeue_get(&q, &v), 0);
    EXPECT_EQ(v, 2);
}

TEST(TKMessageQueue, PutBlocksWhenFullUntilOneIsTaken) {
    TKMessageQueue q;
    for (int i = 0; i < TK_MESSAGEQUEUE_SIZE; ++i) ASSERT_EQ(q.Put(i), 0);
    std::atomic<bool> putDone{false};
    std::thread producer([&] {
        q.Put(1000);
        putDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(kShortMs));
    EXPECT_FALSE(putDone.load());   // the 257th waits for a free slot
    int v = -1;
    ASSERT_EQ(q.Get(&v), 0);
    EXPECT_EQ(v, 0);
    producer.join();
    EXPECT_TRUE(putDone.load());
    for (int i = 1; i <= TK_MESSAGEQUEUE_SIZE; ++i) {
        ASSERT_EQ(q.Get(&v, 0), 0);
        EXPECT_EQ(v, i == TK_MESSAGEQUEUE_SIZE ? 1000 : i);
    }
    EXPECT_EQ(q.Get(&v, 0), 1);
}

TEST(TKMessageQueue, ConcurrentProducersAndConsumersLoseNothing) {
    TKMessageQueue q;
    constexpr int kProducers = 4, kEach = 400;
    std::vector<std::atomic<int>> seen(kProducers * kEach);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&q, p] {
            for (int i = 0; i < kEach; ++i) q.Put(p * kEach + i);
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < kProducers * kEach / 2; ++i) {
                int v = -1;
                if (q.Get(&v) == 0 && v >= 0 && v < kProducers * kEach) ++seen[v];
            }
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kProducers * kEach; ++i) ASSERT_EQ(seen[i].load(), 1) << i;
}

// ---------------------------------------------------------------- threaded queue

// Everything the handler saw, in order.
struct HandlerLog {
    std::mutex m;
    std::vector<int> values;   // guarded by m
    std::atomic<bool> inHandler{false};
    std::vector<int> snapshot() {
        std::lock_guard<std::mutex> g(m);
        return values;
    }
};

int LogHandler(int value, void* context) {
    auto* log = static_cast<HandlerLog*>(context);
    log->inHandler = true;
    std::this_thread::yield();
    {
        std::lock_guard<std::mutex> g(log->m);
        log->values.push_back(value);
    }
    log->inHandler = false;
    return 0;
}

TEST(TKThreadedMessageQueue, WakeFirstSendWaitsStopLast) {
    HandlerLog log;
    TKThreadedMessageQueue q;
    EXPECT_EQ(q.Start(nullptr, &log), 1);   // no handler: nothing starts
    EXPECT_EQ(q.Status(), TK_THREAD_STOPPED);
    ASSERT_EQ(q.Start(&LogHandler, &log), 0);
    EXPECT_EQ(q.Status(), TK_THREAD_RUNNING);
    q.Put(3);
    EXPECT_EQ(q.Send(5), 1);
    // Send returned only after the handler had returned for 5.
    EXPECT_EQ(log.snapshot(), (std::vector<int>{TK_MESSAGE_WAKE, 3, 5}));
    EXPECT_FALSE(log.inHandler.load());
    EXPECT_EQ(q.Stop(), 0);
    EXPECT_EQ(q.Status(), TK_THREAD_STOPPED);
    EXPECT_EQ(log.snapshot().back(), TK_MESSAGE_STOP);
    EXPECT_EQ(q.Stop(), 0);   // not started: nothing
}

TEST(TKThreadedMessageQueue, LaterStartOnlyRebindsHandler) {
    HandlerLog first, second;
    TKThreadedMessageQueue q;
    ASSERT_EQ(q.Start(&LogHandler, &first), 0);
    q.Send(1);
    ASSERT_EQ(q.Start(&LogHandler, &second), 0);
    q.Send(2);
    EXPECT_EQ(first.snapshot(), (std::vector<int>{TK_MESSAGE_WAKE, 1}));
    EXPECT_EQ(second.snapshot(), (std::vector<int>{2}));   // no second wake message
    EXPECT_EQ(q.Stop(), 0);
    // Started again after a stop: the wake message comes again.
    ASSERT_EQ(q.Start(&LogHandler, &second), 0);
    q.Send(4);
    EXPECT_EQ(second.snapshot(),
              (std::vector<int>{2, TK_MESSAGE_STOP, TK_MESSAGE_WAKE, 4}));
}

TEST(TKThreadedMessageQueue, EveryMessageOnceUnderConcurrentProducers) {
    HandlerLog log;
    TKThreadedMessageQueue q;
    ASSERT_EQ(q.Start(&LogHandler, &log), 0);
    constexpr int kProducers = 4, kEach = 300;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&q, p] {
            for (int i = 0; i < kEach; ++i) q.Put(p * kEach + i);
        });
    for (auto& t : producers) t.join();
    q.Send(kProducers * kEach);   // everything before it has been handled
    EXPECT_EQ(q.Stop(), 0);

    std::vector<int> values = log.snapshot();
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front(), TK_MESSAGE_WAKE);
    EXPECT_EQ(values.back(), TK_MESSAGE_STOP);
    std::map<int, int> count;
    std::vector<int> lastOfProducer(kProducers, -1);
    for (size_t i = 1; i + 1 < values.size(); ++i) {
        const int v = values[i];
        ++count[v];
        if (v < kProducers * kEach) {   // each producer's messages keep their order
            EXPECT_LT(lastOfProducer[v / kEach], v);
            lastOfProducer[v / kEach] = v;
        }
    }
    EXPECT_EQ(count.size(), static_cast<size_t>(kProducers * kEach + 1));
    for (const auto& kv : count) EXPECT_EQ(kv.second, 1) << kv.first;
}

TEST(TKThreadedMessageQueue, OutsideGetAnswersSynchronousMessage) {
    TKThreadedMessageQueue q;   // never started
    q.Put(static_cast<int>(0x80000000u | 9));
    int v = -1;
    ASSERT_EQ(q.Get(&v), 0);
    EXPECT_EQ(v, 9);
    // The answer is waiting in the reply semaphore, so a send returns at
    // once even with no thread serving the queue.
    EXPECT_EQ(q.Send(1), 1);
    ASSERT_EQ(q.Get(&v, 0), 0);   // the timed get passes the value as it is
    EXPECT_EQ(static_cast<uint32_t>(v), 0x80000001u);
}

} // namespace
