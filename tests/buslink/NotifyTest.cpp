#include "fw1394/BusFixture.h"

#include "base/Sync.h"

namespace {

using namespace bustest;
using fw1394::SimBus;
using fw1394::SimCamera;

struct Heard {
    std::mutex m;
    std::vector<std::pair<int32_t, uint64_t>> events;
    pfbase::Event any{false, false};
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
    h->any.set();
}

class Notify : public BusFixture {
protected:
    // Waits until `n` events were heard; the notification thread delivers
    // them one by one.
    bool waitFor(Heard& h, size_t n) {
        for (;;) {
            {
                std::lock_guard<std::mutex> g(h.m);
                if (h.events.size() >= n) return true;
            }
            if (h.any.wait(5000) != pfbase::WaitResult::Signaled) return false;
        }
    }
};

TEST_F(Notify, ArrivalAndRemovalCarryTheCameraId) {
    Heard& heard = keep<Heard>();
    ASSERT_EQ(BusL_Init(&Listen, reinterpret_cast<uintptr_t>(&heard)), 0);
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
    ASSERT_EQ(BusL_Init(&Listen, reinterpret_cast<uintptr_t>(&heard)), 0);
    attach();
    ASSERT_TRUE(waitFor(heard, 1));
    // It removed itself: the next arrival is not heard.
    EXPECT_EQ(BusL_UnRegisterGenCB(&Listen, reinterpret_cast<uintptr_t>(&heard)), 1);
}

TEST_F(Notify, NothingIsReportedAfterExit) {
    Heard& heard = keep<Heard>();
    ASSERT_EQ(BusL_Init(&Listen, reinterpret_cast<uintptr_t>(&heard)), 0);
    ASSERT_EQ(BusL_Exit(), 0);
    attach();
    std::lock_guard<std::mutex> g(heard.m);
    EXPECT_TRUE(heard.events.empty());
}

} // namespace
