#pragma once
// A simulated bus with cameras, a private registry and the protocol pauses
// taken off the clock, for tests that drive BusLink through its exports.
#include "base/Delay.h"
#include "base/DebugOutput.h"
#include "buslink/BusLink.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace bustest {

constexpr uint32_t kValid = 0x56414C44;     // the firmware's handshake words
constexpr uint32_t kInvalid = 0x46524545;
constexpr uint64_t kOtherHost = 0x0800460000ABCDEFULL;

inline uint32_t Lo(uint64_t id) { return uint32_t(id); }
inline uint32_t Hi(uint64_t id) { return uint32_t(id >> 32); }

// A command that awaits its 128-byte answer in `response`.
inline CameraCommand Command(uint8_t code, uint8_t* response, uint32_t timeoutMs = 1000) {
    CameraCommand c{};
    c.command[0] = code;
    c.response = response;
    c.timeoutMs = timeoutMs;
    return c;
}

// Caller-side frame buffers and the ACQPARA that lists them: `count`
// buffers of `bytes` as the record says, each with `guard` more bytes behind
// it that nothing may write, filled with 0xEE.
struct FrameBuffers {
    std::vector<std::vector<uint8_t>> memory;
    std::vector<FrameBufferEntry> entries;
    std::vector<FrameBufferEntry*> list;
    ACQPARA* acq = nullptr;
    FrameBuffers(int count, uint32_t bytes, int32_t frames, FrameCB cb, uintptr_t user, uint32_t guard = 0) {
        memory.assign(size_t(count), std::vector<uint8_t>(size_t(bytes) + guard, 0xEE));
        for (auto& m : memory) entries.push_back(FrameBufferEntry{m.data(), bytes});
        for (auto& e : entries) list.push_back(&e);
        acq = BusL_Alloc_ACQPARA(0);
        acq->count = count;
        acq->buffers = list.data();
        acq->frames = frames;
        acq->n = 0;
        acq->callback = cb;
        acq->user = user;
    }
    ~FrameBuffers() { BusL_Free(acq); }
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;
};

class BusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        root_ = fs::temp_directory_path() /
                ("buslink_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        registry_ = std::make_unique<pfreg::ScopedRootFolder>(root_.string());
        delays_ = std::make_unique<pfbase::ScopedDelayHook>([this](uint32_t ms) {
            std::lock_guard<std::mutex> g(m_);
            pauses_.push_back(ms);
        });
        fw1394::SimBus::Instance().clear();
        ++TestsInProcess();
    }
    // Settings read once per library lifetime can only be seen by the first
    // test of a process; ctest runs every test in a process of its own.
    static int& TestsInProcess() {
        static int n = 0;
        return n;
    }
    void TearDown() override {
        BusL_Exit();
        fw1394::SimBus::Instance().clear();
        delays_.reset();
        registry_.reset();
        std::filesystem::remove_all(root_);
    }
    // BusLink up with `cam` as the test's camera (lo_, hi_); connected to it
    // when asked.
    void start(const fw1394::SimCamera& cam, bool connect) {
        ASSERT_EQ(BusL_Init(nullptr, 0), 0);
        lo_ = Lo(cam.uniqueId());
        hi_ = Hi(cam.uniqueId());
        if (connect) {
            ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), 0);
        }
    }
    // Opens a transfer of the one frame type `id` on the test's camera.
    BusLResult open(int32_t id, int32_t* bytes = nullptr) {
        FRAME_SEQUENCE* seq = BusL_Alloc_FRAME_SEQUENCE(1);
        seq->count = 1;
        seq->entries[0] = FrameSequenceEntry{id, 0, 0};
        BusLResult r = BusL_OpenFrameTransfer(lo_, hi_, seq);
        if (bytes) *bytes = seq->entries[0].bytes;
        BusL_Free(seq);
        return r;
    }
    std::shared_ptr<fw1394::SimCamera> attach(uint64_t id = fw1394::SimCamera::kVxc410Id,
                                              const fw1394::Guid& cls = fw1394::kCameraInterfaceClass) {
        auto cam = std::make_shared<fw1394::SimCamera>(id, cls);
        fw1394::SimBus::Instance().attach(cam);
        return cam;
    }
    // Objects that BusLink's threads may still touch live until after
    // TearDown has stopped those threads.
    template <class T, class... A>
    T& keep(A&&... args) {
        auto p = std::make_shared<T>(std::forward<A>(args)...);
        kept_.push_back(p);
        return *p;
    }
    std::vector<uint32_t> pauses() {
        std::lock_guard<std::mutex> g(m_);
        return pauses_;
    }
    void clearPauses() {
        std::lock_guard<std::mutex> g(m_);
        pauses_.clear();
    }
    // Channels the camera has a host range registered for.
    static std::vector<int> registeredChannels(const fw1394::SimCamera& cam) {
        std::vector<int> v;
        for (int ch = 1; ch <= 5; ++ch)
            if (cam.channelRange(ch, nullptr)) v.push_back(ch);
        return v;
    }

    std::filesystem::path root_;
    std::unique_ptr<pfreg::ScopedRootFolder> registry_;
    std::unique_ptr<pfbase::ScopedDelayHook> delays_;
    std::vector<std::shared_ptr<void>> kept_;
    std::mutex m_;   // guards pauses_
    std::vector<uint32_t> pauses_;
    uint32_t lo_ = 0, hi_ = 0;  // set by start()
};

} // namespace bustest
