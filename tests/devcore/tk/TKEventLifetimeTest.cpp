#include "tk/TKEvent.h"
#include "tk/TKSemaphore.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A toolkit event or semaphore may be destroyed as soon as a wait on it has
// returned, while the thread that signalled it may still be leaving Signal
// or Post. The sanitizers report any access that comes later.
TEST(TKObjectLifetime, EventMayBeDestroyedAsSoonAsItsWaitReturns) {
    for (bool timed : {false, true}) {
        for (int round = 0; round < 150; ++round) {
            auto ev = std::make_unique<TKEvent>();
            TKEvent* target = ev.get();
            std::thread signaller([target] { target->Signal(); });
            ASSERT_EQ(timed ? ev->TimedWait(60000) : ev->Wait(), 0);
            ev.reset();
            signaller.join();
        }
    }
}

TEST(TKObjectLifetime, SemaphoreMayBeDestroyedAsSoonAsItsWaitReturns) {
    for (int round = 0; round < 150; ++round) {
        auto sem = std::make_unique<TKSemaphore>(0);
        TKSemaphore* target = sem.get();
        std::thread poster([target] { target->Post(); });
        ASSERT_EQ(sem->Wait(), 0);
        sem.reset();
        poster.join();
    }
}

} // namespace
