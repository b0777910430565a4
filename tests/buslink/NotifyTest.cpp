#include "fw1394/BusFixture.h"
#include "wait/RealTime.h"

#include "base/Sync.h"

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace bustest;
using fw1394::SimBus;
using fw1394::SimCamera;

struct Heard {
    std::mutex m;
    std::vector<std::pair<int32_t, uint64_t>> events;
    testwait::Changes any;
    bool unregisterInside = false;
};

void BUSL_CALL Listen(int32_t code, uintptr_t user, uint32_t p1, uint32_t p2, uint32_t lo, uint32_t hi) {
    auto* h = reinterpret_cast<Heard*>(user);
    EXPECT_EQ(p1, 0u);
    EXPECT_EQ(p2, 0u);
    {
        std::lock_guard<std::mutex> g(h->m);
        h->events.emplace_back(code, (uint64_t(hi) << 32) | lo);
    }
    // Calling back into the API from a callback must not deadlock.
    if (h->unregisterInside) BusL_UnRegisterGenCB(&Listen, user);
    h->any.notify();
}

class Notify : public BusFixture {
protected:
    // Waits until `n` events were heard; the notification thread delivers
    // them one by one.
    ::testing::AssertionResult waitFor(Heard& h, size_t n) {
        return h.any.waitFor(
            [&] {
                std::lock_guard<std::mutex> g(h.m);
                return h.events.size() >= n;
            },
            std::to_string(n) + " event(s)");
    }
};

TEST_F(Notify, ArrivalAndRemovalCarryTheCameraId) {
    Heard& heard = keep<Heard>();
    ASSERT_EQ(BusL_Init(&Listen, reinterpret_cast<uintptr_t>(&heard)), BUSL_OK);
    auto brand = attach();
    auto other = attach(0x0800460000001234ULL);
    SimBus::Instance().detach(brand);
    ASSERT_TRUE(waitFor(heard, 3));
    std::lock_guard<std::mutex> g(heard.m);
    ASSERT_EQ(heard.events.size(), 3u);
    EXPECT_EQ(heard.events[0], std::make_pair(2, brand->uniqueId()));
    EXPECT_EQ(heard.events[1], std::make_pair(4, other->uniqueId()));
    EXPECT_EQ(heard.events[2], std::make_pair(3, brand->uniqueId()));
}

TEST_F(Notify, CallbackMayCallBackIntoTheApi) {
    Heard& heard = keep<Heard>();
    heard.unregisterInside = true;
    ASSERT_EQ(BusL_Init(&Listen, reinterpret_cast<uintptr_t>(&heard)), BUSL_OK);
    attach();
    ASSERT_TRUE(waitFor(heard, 1));
    // It removed itself: the next arrival is not heard.
    EXPECT_EQ(BusL_UnRegisterGenCB(&Listen, reinterpret_cast<uintptr_t>(&heard)), BUSL_ERR_FAILED);
}

// An arrival after BusL_Exit reaches nobody. The bus announces it before
// attach() returns; a second arrival after a new BusL_Init is handled after
// it, in order, so once that one was heard the first would have been too.
TEST_F(Notify, NothingIsReportedAfterExit) {
    Heard& before = keep<Heard>();
    ASSERT_EQ(BusL_Init(&Listen, reinterpret_cast<uintptr_t>(&before)), BUSL_OK);
    ASSERT_EQ(BusL_Exit(), BUSL_OK);
    attach();
    Heard& after = keep<Heard>();
    ASSERT_EQ(BusL_Init(&Listen, reinterpret_cast<uintptr_t>(&after)), BUSL_OK);
    auto late = attach(0x72B4D30000010005ULL);
    ASSERT_TRUE(waitFor(after, 1));
    {
        std::lock_guard<std::mutex> g(after.m);
        ASSERT_EQ(after.events.size(), 1u);
        EXPECT_EQ(after.events[0], std::make_pair(int32_t(BUSL_GEN_LISTED_ARRIVED), late->uniqueId()));
    }
    std::lock_guard<std::mutex> g(before.m);
    EXPECT_TRUE(before.events.empty());
}

struct Blocking {
    testwait::Signal entered, release;
    std::atomic<bool> finished{false};
};

void BUSL_CALL Block(int32_t, uintptr_t user, uint32_t, uint32_t, uint32_t, uint32_t) {
    auto* b = reinterpret_cast<Blocking*>(user);
    b->entered.set();
    b->release.wait("the test to let the callback return");
    b->finished = true;
}

// Once BusL_UnRegisterGenCB has returned, the callback is not running any
// more, so its caller may free what the user value points to.
TEST_F(Notify, UnregisterWaitsForACallInProgress) {
    Blocking& b = keep<Blocking>();
    ASSERT_EQ(BusL_Init(&Block, reinterpret_cast<uintptr_t>(&b)), BUSL_OK);
    attach(0x72B4D30000010007ULL);
    ASSERT_TRUE(b.entered.wait("the callback"));
    pfbase::Event returned{true, false};
    std::atomic<bool> finishedAtReturn{false};
    std::thread t([&] {
        EXPECT_EQ(BusL_UnRegisterGenCB(&Block, reinterpret_cast<uintptr_t>(&b)), BUSL_OK);
        finishedAtReturn = b.finished.load();
        returned.set();
    });
    // Still blocked in the callback: the unregistration has to wait.
    EXPECT_EQ(returned.wait(100), pfbase::WaitResult::Timeout);
    b.release.set();
    t.join();
    EXPECT_TRUE(finishedAtReturn.load());
}

} // namespace
