// The hardware lock as the data source's threads take it shared: a thread
// that holds it takes it no second time however its holds nest, so a writer
// waiting for the lock never stands between a thread and its own nested
// hold; the lock goes back with the thread's last hold.
#include "HardwareLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {

bool WriterGetsIt(std::shared_timed_mutex& lock) {
    return std::async(std::launch::async, [&] {
               const bool got = lock.try_lock();
               if (got) lock.unlock();
               return got;
           })
        .get();
}

TEST(SharedHardwareLock, NestedHoldsOfOneThreadTakeTheLockOnceUntilTheLastEnds) {
    std::shared_timed_mutex lock;
    auto outer = std::make_unique<SharedHardwareLock>(lock);
    EXPECT_TRUE(SharedHardwareLock::HeldByThisThread(lock));
    auto inner = std::make_unique<SharedHardwareLock>(lock);
    SharedHardwareLock moved = std::move(*inner);
    EXPECT_FALSE(inner->owns_lock());
    EXPECT_TRUE(moved.owns_lock());
    EXPECT_FALSE(WriterGetsIt(lock));
    // The outer hold ends first: the nested one still keeps the lock.
    outer.reset();
    EXPECT_FALSE(WriterGetsIt(lock));
    EXPECT_TRUE(SharedHardwareLock::HeldByThisThread(lock));
    moved = SharedHardwareLock();
    EXPECT_FALSE(SharedHardwareLock::HeldByThisThread(lock));
    EXPECT_TRUE(WriterGetsIt(lock));
}

TEST(SharedHardwareLock, AHolderNestsPastAWaitingWriter) {
    std::shared_timed_mutex lock;
    SharedHardwareLock held(lock);
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        std::unique_lock<std::shared_timed_mutex> w(lock);
        writing = true;
    });
    // Whether or not the writer is queued yet, the nested hold and a nested
    // try do not wait for it: this thread holds the lock already.
    {
        SharedHardwareLock nested(lock);
        SharedHardwareLock tried(lock, std::try_to_lock);
        EXPECT_TRUE(nested.owns_lock());
        EXPECT_TRUE(tried.owns_lock());
        EXPECT_FALSE(writing);
    }
    held = SharedHardwareLock();
    writer.join();
    EXPECT_TRUE(writing);
}

TEST(SharedHardwareLock, ATryHoldsNothingWhileAWriterHasTheLock) {
    std::shared_timed_mutex lock;
    lock.lock();
    {
        SharedHardwareLock tried(lock, std::try_to_lock);
        EXPECT_FALSE(tried.owns_lock());
        EXPECT_FALSE(SharedHardwareLock::HeldByThisThread(lock));
    }
    lock.unlock();
    SharedHardwareLock tried(lock, std::try_to_lock);
    EXPECT_TRUE(tried.owns_lock());
}

} // namespace
