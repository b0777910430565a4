#include "tk/TKThreadedMessageQueue.h"

#include "TKTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using tktest::Eventually;

// A queue whose serving thread, after the call of Run in which the handler
// saw a chosen message, stays away from its run loop until a stop has been
// requested: the spot where a busy thread is pre-empted between two messages
// while another thread stops the queue.
class PausingQueue : public TKThreadedMessageQueue {
public:
    ~PausingQueue() override { Stop(); }

    int Run() override {
        const int r = TKThreadedMessageQueue::Run();
        if (pauseAfterRun.exchange(false))
            Eventually([this] { return Status() == TK_THREAD_STOP_REQUESTED; });
        return r;
    }

    std::atomic<bool> pauseAfterRun{false};
};

struct Seen {
    PausingQueue* queue = nullptr;
    int pauseOn = -1;
    std::mutex m;
    std::vector<int> values;   // guarded by m
    std::vector<int> snapshot() {
        std::lock_guard<std::mutex> g(m);
        return values;
    }
};

int Record(int value, void* context) {
    auto* seen = static_cast<Seen*>(context);
    if (value == seen->pauseOn) seen->queue->pauseAfterRun = true;
    std::lock_guard<std::mutex> g(seen->m);
    seen->values.push_back(value);
    return 0;
}

// A stop requested while the thread is between two messages still reaches
// the handler, and is not left queued in front of the next start's wake.
TEST(TKThreadedMessageQueueStop, StopBetweenMessagesIsHandledNotLeftQueued) {
    PausingQueue q;
    Seen seen;
    seen.queue = &q;
    seen.pauseOn = 5;
    ASSERT_EQ(q.Start(&Record, &seen), 0);
    ASSERT_EQ(q.Put(5), 0);
    // Either the thread pauses after 5, or it is still waiting for the
    // stop message; both must end with the handler seeing the stop.
    ASSERT_TRUE(Eventually([&] { return seen.snapshot().size() == 2; }));
    EXPECT_EQ(q.Stop(), 0);
    EXPECT_EQ(q.Status(), TK_THREAD_STOPPED);
    EXPECT_EQ(seen.snapshot(), (std::vector<int>{TK_MESSAGE_WAKE, 5, TK_MESSAGE_STOP}));

    seen.pauseOn = -1;
    ASSERT_EQ(q.Start(&Record, &seen), 0);
    EXPECT_EQ(q.Send(6), 1);
    EXPECT_EQ(seen.snapshot(), (std::vector<int>{TK_MESSAGE_WAKE, 5, TK_MESSAGE_STOP,
                                                 TK_MESSAGE_WAKE, 6}));
    EXPECT_EQ(q.Stop(), 0);
}

} // namespace
