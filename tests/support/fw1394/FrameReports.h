#pragma once
// A frame callback that records every report, and frame buffers that
// report to it, for tests of the stream.
#include "fw1394/BusFixture.h"
#include "buslink/BusLink.h"
#include "fw1394/SimCamera.h"
#include "wait/RealTime.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace bustest {

// What the frame callback saw, in order.
struct Reports {
    std::mutex m;
    std::vector<int32_t> status;
    std::vector<void*> address;
    std::vector<uint32_t> size;   // of the entry; 0 for a null entry
    std::vector<bool> exact;   // buffer content matched the expected frame
    testwait::Changes changed;
    std::function<void(int32_t, FrameBufferEntry*)> inside;   // runs in the callback
    uint32_t frameBytes = 0;
    size_t count() {
        std::lock_guard<std::mutex> g(m);
        return status.size();
    }
    // In real time, whatever clock the frame thread's waits follow.
    ::testing::AssertionResult waitFor(size_t n) {
        return changed.waitFor([&] { return count() >= n; }, std::to_string(n) + " frame report(s)");
    }
};

inline void BUSL_CALL OnFrame(int32_t status, uintptr_t user, FrameBufferEntry* entry) {
    auto* r = reinterpret_cast<Reports*>(user);
    bool exact = false;
    size_t n;
    {
        std::lock_guard<std::mutex> g(r->m);
        n = r->status.size();
    }
    if (entry && r->frameBytes) {
        const auto* p = static_cast<const uint8_t*>(entry->address);
        exact = true;
        for (uint32_t i = 0; i < r->frameBytes && exact; ++i)
            exact = p[i] == fw1394::SimCamera::FrameByte(uint32_t(n), i);
    }
    {
        std::lock_guard<std::mutex> g(r->m);
        r->status.push_back(status);
        r->address.push_back(entry ? entry->address : nullptr);
        r->size.push_back(entry ? entry->size : 0);
        r->exact.push_back(exact);
    }
    if (r->inside) r->inside(status, entry);
    r->changed.notify();
}

// Frame buffers whose reports go to a Reports record.
struct Buffers : FrameBuffers {
    Buffers(int count, uint32_t bytes, int32_t frames, Reports* reports, uint32_t guard = 0)
        : FrameBuffers(count, bytes, frames, &OnFrame, reinterpret_cast<uintptr_t>(reports), guard) {}
};

} // namespace bustest
