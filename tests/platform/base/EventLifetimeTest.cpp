#include "base/Sync.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using pfbase::CriticalSection;
using pfbase::Event;
using pfbase::WaitResult;

// Callers free an event (and the record around it) as soon as a wait on it
// reports the signal, while the thread that set it may still be returning
// from set(). The set must be done with the event by then; the sanitizers
// report any access that comes later. Each round races one set against one
// wait, so the rounds meet the waiter at every stage of its wait.
TEST(EventLifetime, EventMayBeFreedAsSoonAsItsWaitReturns) {
    enum Way { kWait, kWaitAny, kReleaseAndWait };
    for (bool manual : {false, true}) {
        for (Way way : {kWait, kWaitAny, kReleaseAndWait}) {
            for (int round = 0; round < 150; ++round) {
                auto ev = std::make_unique<Event>(manual, false);
                Event other(false, false);
                CriticalSection cs;
                Event* target = ev.get();
                std::thread setter([target] { target->set(); });
                WaitResult got = WaitResult::Failed;
                if (way == kWait) {
                    got = ev->wait(pfbase::kInfinite);
                } else if (way == kWaitAny) {
                    Event* events[] = {&other, ev.get()};
                    got = pfbase::WaitAny(events, 2, pfbase::kInfinite, nullptr);
                } else {
                    cs.lock();
                    got = pfbase::ReleaseAndWait(cs, *ev, pfbase::kInfinite);
                }
                ASSERT_EQ(got, WaitResult::Signaled) << "manual " << manual << " way " << way;
                ev.reset();   // the setter may not have returned yet
                setter.join();
            }
        }
    }
}

} // namespace
