#pragma once
// The device source's hardware lock held shared by the calling thread.
//
// A thread that already holds it (the live window while it handles a
// message, the application's thread while a triplet is dispatched) does not
// take it a second time: a second shared take of a reader-writer lock waits
// behind a writer that waits for the first one, unless the lock happens to
// favour readers. The holds of one thread are counted; the lock is taken by
// the first and given back by the last, in whatever order they end.
#include <mutex>
#include <shared_mutex>
#include <utility>

class SharedHardwareLock {
public:
    SharedHardwareLock() = default;
    explicit SharedHardwareLock(std::shared_timed_mutex& lock) {
        if (Held* held = Find(lock)) {
            ++held->count;
        } else {
            lock.lock_shared();
            Add(lock);
        }
        lock_ = &lock;
    }
    // Holds nothing when the lock is not free for readers now.
    SharedHardwareLock(std::shared_timed_mutex& lock, std::try_to_lock_t) {
        if (Held* held = Find(lock)) {
            ++held->count;
        } else {
            if (!lock.try_lock_shared()) return;
            Add(lock);
        }
        lock_ = &lock;
    }
    ~SharedHardwareLock() { Release(); }
    SharedHardwareLock(SharedHardwareLock&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    SharedHardwareLock& operator=(SharedHardwareLock&& other) noexcept {
        if (this != &other) {
            Release();
            lock_ = std::exchange(other.lock_, nullptr);
        }
        return *this;
    }
    SharedHardwareLock(const SharedHardwareLock&) = delete;
    SharedHardwareLock& operator=(const SharedHardwareLock&) = delete;

    bool owns_lock() const { return lock_ != nullptr; }
    // Whether the calling thread holds `lock` through one of these.
    static bool HeldByThisThread(const std::shared_timed_mutex& lock) { return Find(lock) != nullptr; }

private:
    struct Held {
        const std::shared_timed_mutex* lock;
        int count;
    };
    // The holds of the calling thread, per lock. Trivially destructible: the
    // module that holds it may be unloaded before its threads end.
    struct ThreadHolds {
        Held items[4];
        int size;
    };
    static ThreadHolds& Holds() {
        // Initial-exec: a module loaded by name keeps no dynamic TLS block that
        // outlives its unloading in threads that go on (leak checkers read them).
        static thread_local ThreadHolds holds __attribute__((tls_model("initial-exec"))){};
        return holds;
    }
    static Held* Find(const std::shared_timed_mutex& lock) {
        ThreadHolds& holds = Holds();
        for (int i = 0; i < holds.size; ++i)
            if (holds.items[i].lock == &lock) return &holds.items[i];
        return nullptr;
    }
    // A thread holding more locks than the table keeps takes the others
    // uncounted (each hold its own take).
    static void Add(const std::shared_timed_mutex& lock) {
        ThreadHolds& holds = Holds();
        if (holds.size < int(sizeof holds.items / sizeof holds.items[0])) holds.items[holds.size++] = Held{&lock, 1};
    }
    void Release() {
        if (!lock_) return;
        Held* held = Find(*lock_);
        if (!held) {
            lock_->unlock_shared();
        } else if (--held->count == 0) {
            ThreadHolds& holds = Holds();
            *held = holds.items[--holds.size];
            lock_->unlock_shared();
        }
        lock_ = nullptr;
    }

    std::shared_timed_mutex* lock_ = nullptr;
};
