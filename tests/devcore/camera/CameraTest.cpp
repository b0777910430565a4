/*
 * Exercises the camera object without a device: defaults, worker start and stop, status reporting,
 * frame buffers, data sizes, the Dispatch code table, the output image list and the DIB tables.
 * Reports travel from AppendStatus through a list to the client's callback on another thread, so
 * those tests wait on a condition variable before they look at what arrived. Much of the rest
 * calls Dispatch with a code and a record, then reads the effect back through the settings, the
 * engine or a second code. A fresh camera per test, or per table row, keeps cached settings from
 * leaking between checks.
 */
#include "camera/Camera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

namespace {

using namespace devcore;

// The full sensor is 64 columns and 44 rows larger than the image: 1360 x 1024 gives the 1424 x
// 1068 that Dispatch code 4 must return, and 1536 x 1400 gives the 1600 x 1444 used for the type
// 20 data size.
SensorGeometry Geometry(int32_t type, int32_t w, int32_t h, int32_t bits, int32_t phase = 1) {
    SensorGeometry s;
    s.sensorType = type;
    s.width = w;
    s.height = h;
    s.altWidth = w + 64;
    s.altHeight = h + 44;
    s.bitDepth = bits;
    s.modelBitDepth = bits;
    s.bayerPhase = phase;
    s.framesPerImage = 1;
    return s;
}

TEST(Camera, ConstructedWithoutAttachingHasItsDefaults) {
    CCamera k;
    EXPECT_FALSE(k.workers().running());
    EXPECT_EQ(k.IsCamera(0, 0), 0);
    EXPECT_EQ(k.GetCameraId(), 0u);
    EXPECT_EQ(k.phaseCount(), 1);
    EXPECT_EQ(k.readoutVariant(), 1);
    EXPECT_EQ(k.settings().presetIndex, 0);
    EXPECT_EQ(k.settings().testImage.frameCount, -10);
    for (int i : {0, 39}) {
        EXPECT_EQ(k.settings().config[size_t(i)].flag2, 1);
        EXPECT_EQ(k.settings().config[size_t(i)].value16, 256);
        EXPECT_EQ(k.settings().config[size_t(i)].gain, 0);
    }
    // Two groups of four presets share the strengths 6 to 9 and differ in the frame limit: 10 for
    // presets 0 to 3, -1 for 4 to 7.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(k.settings().presets[i].values[kPresetStrength], 6 + i % 4);
        EXPECT_EQ(k.settings().presets[i].values[kPresetFrameLimit], i < 4 ? 10 : -1);
        EXPECT_EQ(k.settings().presets[i].values[0], 2);
    }
    // The working preset starts as an exact copy of preset 0, compared byte by byte.
    EXPECT_EQ(std::memcmp(&k.settings().presets[CCameraSettings::kWorkingPreset], &k.settings().presets[0],
                          sizeof(AveragingPreset)),
              0);
}

TEST(Camera, AttachStartsAndDetachStopsTheWorkers) {
    CCamera k;
    ASSERT_EQ(k.Attach(0x1234, 0xABCD), 0);
    EXPECT_TRUE(k.workers().running());
    EXPECT_EQ(k.IsCamera(0x1234, 0xABCD), 1);
    EXPECT_EQ(k.IsCamera(0x1234, 0xABCE), 0);
    // The second id word forms the upper 32 bits: 0xABCD above 0x00001234.
    EXPECT_EQ(k.GetCameraId(), 0xABCD00001234ull);
    ASSERT_EQ(k.Detach(), 0);
    EXPECT_FALSE(k.workers().running());
    EXPECT_EQ(k.IsCamera(0x1234, 0xABCD), 0);
    // Once the workers have stopped, a post is refused with 2 instead of being queued for a thread
    // that will not run.
    EXPECT_EQ(k.workers().PostStatus(kStatusDrain), 2);
    // Attached again, then destroyed while attached.
    ASSERT_EQ(k.Attach(1, 2), 0);
    EXPECT_TRUE(k.workers().running());
}

// Records reports; the first one appends another from a different thread,
// which hangs if the status list lock were held during the callback. That
// append waits until the test has opened the gate, so that it comes after
// whatever the test appended before.
using Seen = std::pair<int32_t, uintptr_t>;

// The callback runs on a camera thread while the test thread waits, so seen is guarded by m until
// the workers are stopped. The object's address is the callback's user value, so it must not move
// while the camera can still report.
struct Reports {
    CCamera* camera = nullptr;
    std::mutex m;
    std::condition_variable cv;
    std::vector<Seen> seen;
    bool appendedOutsideLock = false;
    std::promise<void> gate;
    // Must stay declared after gate: members are initialized in declaration order, and this one
    // takes its future from that promise. It is shared so that the callback can wait on it without
    // using it up.
    std::shared_future<void> gateOpen = gate.get_future().share();

    static void Callback(int32_t code, uintptr_t value, uintptr_t user) {
        auto* r = reinterpret_cast<Reports*>(user);
        if (code == 1) {
            // Bounded, so a test that never opens the gate is delayed by five seconds instead of
            // hanging.
            r->gateOpen.wait_for(std::chrono::seconds(5));
            // The append has to come from another thread, because a lock held by the calling
            // thread might let that same thread in again. The future's destructor also waits for
            // the task, at the end of this block.
            auto f = std::async(std::launch::async, [r] { r->camera->AppendStatus(9, 0); });
            r->appendedOutsideLock = f.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        }
        // Code 1 is recorded after its nested append has finished, yet 9 still comes later in
        // seen, because the list delivers in append order.
        std::lock_guard<std::mutex> g(r->m);
        r->seen.emplace_back(code, value);
        r->cv.notify_all();
    }
    // Returns false if fewer than n reports have arrived after five seconds. The predicate is
    // checked first, so reports that came before the call are counted.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(5), [&] { return seen.size() >= n; });
    }
};

TEST(Camera, StatusListReachesTheReportCallbackInAppendOrder) {
    CCamera k;
    Reports r;
    r.camera = &k;
    // Set before Attach, so the callback is in place when the workers start.
    k.callbacks().SetReportCallback(&Reports::Callback, reinterpret_cast<uintptr_t>(&r));
    ASSERT_EQ(k.Attach(1, 1), 0);
    k.AppendStatus(1, 11);
    k.AppendStatus(2, 22);
    k.AppendStatus(3, 33);
    // Opened after 1, 2 and 3 are in the list, which fixes the nested 9 in fourth place. Opened
    // earlier, 9 could slip in between them.
    r.gate.set_value();
    ASSERT_TRUE(r.waitFor(4));
    // An image record's address reaches the client whole.
    const uintptr_t address = uintptr_t(0x7F1234567890ull);
    k.AppendStatus(64, address);
    ASSERT_TRUE(r.waitFor(5));
    // Stops the workers first, so that the checks below can read r without taking its lock.
    k.Detach();
    EXPECT_TRUE(r.appendedOutsideLock);
    ASSERT_EQ(r.seen.size(), 5u);
    EXPECT_EQ(r.seen[4], Seen(64, address));
    EXPECT_EQ(r.seen[0], Seen(1, 11));
    EXPECT_EQ(r.seen[1], Seen(2, 22));
    EXPECT_EQ(r.seen[2], Seen(3, 33));
    EXPECT_EQ(r.seen[3], Seen(9, 0));
}

TEST(Camera, ReportEndKinds) {
    CCamera k;
    Reports r;
    r.camera = &k;
    k.callbacks().SetReportCallback(&Reports::Callback, reinterpret_cast<uintptr_t>(&r));
    ASSERT_EQ(k.Attach(1, 1), 0);
    // Code 7 rather than 1, so the callback neither waits at the gate nor appends a report of its
    // own.
    k.AppendStatus(7, 70);
    ASSERT_TRUE(r.waitFor(1));
    // The end report repeats the last report code with a value of 0.
    EXPECT_EQ(k.workers().PostFrame(2), 0);
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_EQ(r.seen[1], Seen(7, 0));
    // Called directly, kind 5 is refused with 2 and kind 1 answers -2, unlike kind 2, which
    // reaches the client through the frame worker above.
    EXPECT_EQ(k.ReportEnd(5), 2);
    EXPECT_EQ(k.ReportEnd(1), -2);
}

TEST(Camera, InternalReportsWakeTheWaitQueue) {
    CCamera k;
    int v = -1;
    // With command 1 pending, report 7 does not wake the queue and Get gives up after its short
    // wait with 1. Report 9 wakes it but leaves the command pending; report 64 wakes it, delivers
    // 0 and clears the command.
    k.calibration().SetPendingCommand(1);
    k.calibration().OnInternalReport(7);
    EXPECT_EQ(k.calibration().waitQueue().Get(&v, 10), 1);
    k.calibration().OnInternalReport(9);
    EXPECT_EQ(k.calibration().waitQueue().Get(&v, 10), 0);
    EXPECT_EQ(k.calibration().pendingCommand(), 1);
    k.calibration().OnInternalReport(64);
    EXPECT_EQ(k.calibration().waitQueue().Get(&v, 10), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(k.calibration().pendingCommand(), 0);
}

TEST(Camera, FrameBufferCountsPerRunKind) {
    struct Case {
        int32_t runKind;
        int32_t extra;
        int32_t frameLimit;   // run-kind-3 limit of preset 0
        int32_t result;
        int32_t count;
    };
    // The count is a base times (1 + extra): base 1 for run kind 0, 4 for kinds 1 and 4, and the
    // preset's frame limit for kind 3. So limit 10 with 4 extra gives 50. Kind 1 with 39 extra
    // would need 160 and is cut to 80, whereas kind 3 is not cut: 20 * 5 = 100 is refused with 2
    // and no buffers.
    const Case cases[] = {
        {0, 0, 10, 0, 1}, {0, 1, 10, 0, 2}, {3, 0, 10, 0, 10}, {3, 4, 10, 0, 50}, {1, 0, 10, 0, 4},
        {4, 4, 10, 0, 20}, {1, 39, 10, 0, 80}, {1, 79, 10, 0, 80}, {3, 0, 80, 0, 80},
        {3, 4, 20, 2, 0},    // 100 buffers asked
        {3, 0, 0, 2, 0},     // none asked
        {3, 0, -4, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "run kind " << c.runKind << " extra " << c.extra << " limit "
                                        << c.frameLimit);
        CCamera k;
        AveragingPreset p = k.settings().presets[0];
        p.values[kPresetFrameLimit] = c.frameLimit;
        // Code 43 stores the changed preset 0 in the camera; p is a copy, so editing it has no
        // effect until then.
        ASSERT_EQ(k.Dispatch(43, &p), 0);
        k.frameTransfer().SetExtraFrames(c.extra);
        EXPECT_EQ(k.frameTransfer().AllocateFrameBuffers(c.runKind, 4096), c.result);
        EXPECT_EQ(k.frameTransfer().bufferCount(), c.count);
        // Walks all the descriptors, so a buffer left behind past the count is caught as well as a
        // missing one.
        for (int i = 0; i < kFrameBuffers; ++i) {
            EXPECT_EQ(k.frameTransfer().descriptor(i).address != nullptr, i < c.count) << i;
            if (i < c.count) {
                EXPECT_EQ(k.frameTransfer().descriptor(i).size, 4096u);
            }
        }
    }
}

TEST(Camera, KeepBuffersFlagOnlyGrows) {
    CCamera k;
    int32_t on = 1;
    // Code 31 switches on keeping. After that, release leaves the 8192-byte buffer in place, a
    // request for 1024 reuses it at its full size, and a request for 16384 replaces it with a
    // larger one.
    ASSERT_EQ(k.Dispatch(31, &on), 0);
    ASSERT_EQ(k.frameTransfer().AllocateFrameBuffers(1, 8192), 0);
    void* first = k.frameTransfer().descriptor(0).address;
    k.frameTransfer().ReleaseFrameBuffers();
    EXPECT_EQ(k.frameTransfer().descriptor(0).address, first);
    ASSERT_EQ(k.frameTransfer().AllocateFrameBuffers(1, 1024), 0);
    EXPECT_EQ(k.frameTransfer().descriptor(0).address, first);
    EXPECT_EQ(k.frameTransfer().descriptor(0).size, 8192u);
    ASSERT_EQ(k.frameTransfer().AllocateFrameBuffers(1, 16384), 0);
    EXPECT_EQ(k.frameTransfer().descriptor(0).size, 16384u);

    // Without the flag the buffers follow the request down from 8192 to 1024, and release really
    // frees them.
    CCamera plain;
    ASSERT_EQ(plain.frameTransfer().AllocateFrameBuffers(1, 8192), 0);
    ASSERT_EQ(plain.frameTransfer().AllocateFrameBuffers(1, 1024), 0);
    EXPECT_EQ(plain.frameTransfer().descriptor(0).size, 1024u);
    plain.frameTransfer().ReleaseFrameBuffers();
    EXPECT_EQ(plain.frameTransfer().descriptor(0).address, nullptr);
    EXPECT_EQ(plain.frameTransfer().bufferCount(), 0);
}

TEST(Camera, DataSizes) {
    struct Case {
        SensorGeometry sensor;
        int32_t kind;
        int32_t result;
        uint32_t size;
    };
    // Samples above 8 bits take two bytes. Kind 0 adds 608 bytes and kind 1 one more row and 64
    // bytes, both rounded up to a multiple of 4. The 1536 x 232 sensor is sized with 234 rows:
    // 1536 * 234 * 2 = 718848, and 235 rows give 721920 for kind 1. The type 20 row uses the full
    // sensor, not the image size.
    const Case cases[] = {
        {Geometry(3, 1360, 1024, 12), 0, 0, 1360u * 1024 * 2 + 608},
        {Geometry(3, 1360, 1024, 12), 1, 0, (1360u * 1025 * 2 + 67) & ~3u},
        {Geometry(3, 1360, 1024, 8), 0, 0, (1360u * 1024 + 611) & ~3u},
        {Geometry(3, 1536, 232, 12), 0, 0, 718848 + 608},
        {Geometry(3, 1536, 232, 12), 1, 0, 721920 + 64},
        {Geometry(20, 1536, 1400, 12), 0, 0, 1600u * 1444 * 2 + 608},   // the full sensor
        {Geometry(3, 1360, 1024, 12), 2, 2, 77},
    };
    for (const Case& c : cases) {
        CCamera k;
        k.SetSensorGeometry(c.sensor);
        // The refused kind 2 must leave this 77 in place.
        uint32_t size = 77;
        EXPECT_EQ(k.GetDataSize(c.kind, size), c.result);
        EXPECT_EQ(size, c.size) << c.sensor.sensorType << " kind " << c.kind;
    }
}

TEST(Camera, DispatchCodes) {
    struct Case {
        int32_t code;
        std::vector<int32_t> in;   // empty: a null record
        int32_t result;
        std::vector<int32_t> out;  // expected record afterwards (prefix), or empty
    };
    // Codes 0, 9 and 62 are refused and must leave the record alone. Indexes run from 0 to 39, so
    // 39 and 40 straddle the limit. Code 60 accepts -5 without an error, while code 23 takes 5 but
    // refuses 0 and 6. Where no output is listed, the return code is all that is checked.
    const Case cases[] = {
        {0, {1, 2}, 2, {1, 2}},
        {9, {1, 2}, 2, {1, 2}},
        {62, {1}, 2, {1}},
        {1, {0, 0, 3, 2}, 0, {}},
        {1, {0, 0, 17, 2}, 2, {}},
        {1, {0, 0, 3, -1}, 2, {}},
        {1, {}, 2, {}},
        {4, {0, 0}, 0, {1424, 1068}},
        {5, {40, 1}, 2, {}},
        {5, {-1, 1}, 2, {}},
        {5, {39, 7}, 0, {}},
        {21, {39, 0}, 0, {39, 256}},
        {21, {40, 0}, 2, {40, 0}},
        {35, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {2, 14, 6, 48, 6, 1, 9, 10}},
        {42, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {2, 14, 6, 48, 9, 1, 9, -1}},
        {35, {}, 2, {}},
        {52, {0, 0, 0}, 0, {0, 4, 4}},
        {55, {2, 0, 0}, 0, {2, 3, 3}},
        {54, {1, 0, 0}, 0, {1, 2, 2}},
        {53, {3, 0, 0}, 2, {3, 0, 0}},
        {56, {-1, 0, 0}, 2, {}},
        {60, {-5}, 0, {}},
        {61, {9}, 0, {0}},
        {60, {7}, 0, {}},
        {60, {}, 2, {}},
        {31, {}, 2, {}},
        {19, {}, 0, {}},
        {23, {0}, 2, {}},
        {23, {6}, 2, {}},
        {23, {5}, 0, {}},
        {23, {}, 2, {}},
        {24, {}, 2, {}},
        {27, {}, 2, {}},
        {14, {}, 2, {}},
        {6, {}, 2, {}},
        {7, {}, 2, {}},
        {8, {}, 2, {}},
        {29, {}, 2, {}},
        {30, {}, 2, {}},
        {10, {40, 1}, 2, {}},
        {25, {-1, 1}, 2, {}},
        {10, {}, 2, {}},
        {20, {6, 0}, 2, {}},   // a command-area record cannot travel in a word
        {20, {}, 2, {}},
        {34, {0}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        // A new camera for each row: code 61 reads 0 because nothing has been stored, not because
        // of the code 60 row before it.
        CCamera k;
        k.SetSensorGeometry(Geometry(3, 1360, 1024, 12));
        std::vector<int32_t> rec = c.in;
        // The record is passed without its length, so a row must supply as many words as its code
        // reads or writes.
        EXPECT_EQ(k.Dispatch(c.code, rec.empty() ? nullptr : rec.data()), c.result);
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(rec[i], c.out[i]) << i;
    }
}

TEST(Camera, DispatchEffects) {
    CCamera k;
    int32_t gain[4] = {5, 1, 3, 2};
    ASSERT_EQ(k.Dispatch(1, gain), 0);
    // The third and fourth words are packed into one gain: (2 << 6) | 3 = 131. It lands in
    // configuration 0, while configuration 5 holds 0x8000.
    EXPECT_EQ(k.settings().config[0].gain, (2 << 6) | 3);
    EXPECT_EQ(k.settings().config[5].gain, 0x8000);
    int32_t idx[1] = {7};
    ASSERT_EQ(k.Dispatch(60, idx), 0);
    // Preset indexes stop at 3, so the 7 is stored as 3 and accepted without an error.
    EXPECT_EQ(k.settings().presetIndex, 3);
    // Replacing presets 0..3 of run kind 3 leaves the others.
    AveragingPreset p{{1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(k.Dispatch(46, &p), 0);
    EXPECT_EQ(k.settings().presets[3].values[7], 8);
    EXPECT_EQ(k.settings().presets[7].values[7], -1);
    int32_t out[8] = {};
    ASSERT_EQ(k.Dispatch(38, out), 0);
    // Code 38 reads the replaced preset back; element 4, the strength, is now the 5 from p.
    EXPECT_EQ(out[4], 5);
    // Scan filter entry write then read.
    int32_t entry[3] = {1, 9, 8};
    ASSERT_EQ(k.Dispatch(57, entry), 0);
    int32_t back[3] = {1, 0, 0};
    ASSERT_EQ(k.Dispatch(53, back), 0);
    EXPECT_EQ(back[1], 9);
    EXPECT_EQ(back[2], 8);
    // Test-image settings: the dump counter from the file name's number.
    TestImageSettings t{};
    std::strcpy(t.fileName, "frame_0042");
    ASSERT_EQ(k.Dispatch(51, &t), 0);
    EXPECT_EQ(k.settings().dumpCounter, 42);
    // A null record is valid for code 51 and resets the counter, unlike most codes in the table
    // test, which refuse null.
    ASSERT_EQ(k.Dispatch(51, nullptr), 0);
    EXPECT_EQ(k.settings().dumpCounter, 0);
    // A code outside the table changes nothing.
    EXPECT_EQ(k.Dispatch(0, gain), 2);
    EXPECT_EQ(k.settings().config[0].gain, (2 << 6) | 3);
}

TEST(Camera, DispatchReachesTheEngine) {
    CCamera k;
    // Held by reference across the calls, so the checks see the engine's own state and not a copy
    // taken before them.
    const CRawIntake& intake = k.engine().Intake();
    EXPECT_TRUE(intake.InterleavedReadout());
    EXPECT_TRUE(intake.PhaseCorrection());
    int32_t v[4] = {0, 0, 0, 0};
    ASSERT_EQ(k.Dispatch(24, v), 0);
    ASSERT_EQ(k.Dispatch(27, v), 0);
    EXPECT_FALSE(intake.InterleavedReadout());
    EXPECT_FALSE(intake.PhaseCorrection());
    v[0] = 3;
    ASSERT_EQ(k.Dispatch(23, v), 0);
    EXPECT_EQ(intake.PhaseCount(), 3);
    EXPECT_EQ(k.phaseCount(), 3);
    v[0] = 7;
    // A refused phase count must change nothing: 7 gives 2, and the earlier 3 stays in the intake.
    EXPECT_EQ(k.Dispatch(23, v), 2);
    EXPECT_EQ(intake.PhaseCount(), 3);
    int32_t offsets[4] = {1, -2, 3, -4};
    ASSERT_EQ(k.Dispatch(14, offsets), 0);
    EXPECT_EQ(std::memcmp(k.engine().KernelParameters(), offsets, sizeof offsets), 0);
}

TEST(Camera, LinearityGoesToTheQueuedAcquisitionWhileAnImageIsPending) {
    CCamera k;
    int32_t first[3] = {1, 2, 3};
    ASSERT_EQ(k.Dispatch(6, first), 0);
    // State 1 marks an image as pending. The settings it is being processed with must not change
    // under it, so the new values are kept with the retrigger. In state 2 they go straight into
    // the settings again.
    k.SetSingleState(1);
    int32_t second[3] = {4, 5, 6};
    ASSERT_EQ(k.Dispatch(6, second), 0);
    EXPECT_EQ(std::memcmp(k.settings().linearity, first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(k.retrigger().keptLinearity(), second, sizeof second), 0);
    k.SetSingleState(2);
    ASSERT_EQ(k.Dispatch(6, second), 0);
    EXPECT_EQ(std::memcmp(k.settings().linearity, second, sizeof second), 0);
}

TEST(Camera, MembersTheFramePathUses) {
    CCamera k;
    const ReferenceRows& ch = k.settings().readoutChannels;
    EXPECT_EQ(ch.count1, 11);
    EXPECT_EQ(ch.count2, 0);
    EXPECT_EQ(ch.window, 1);
    // Eleven channels out of twelve: number 6 is left out, so an index into rows is not simply the
    // channel number minus one.
    const int16_t expected[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(ch.rows[i], expected[i]);
    EXPECT_EQ(k.outputImages().Capacity(), 20);
    EXPECT_EQ(k.outputImages().Count(), 0);
    EXPECT_FALSE(k.outputImages().Cyclic());
}

TEST(Camera, OutputImageList) {
    COutputImageList list;
    std::vector<DvcImage> images(45);
    std::vector<DvcImage*> ptrs;
    for (DvcImage& i : images) ptrs.push_back(&i);
    EXPECT_EQ(list.Current(), nullptr);
    // Advancing an empty list must do nothing; the appends below still start from a count of 0.
    list.Advance();   // nothing to advance
    EXPECT_EQ(list.Append(nullptr, 1), 2);
    EXPECT_EQ(list.Append(ptrs.data(), -1), 2);
    // Capacity grows in steps of 20: the 21st image takes it from 20 to 40, and 45 images need 60.
    // The list stores the caller's pointers, so images must outlive it.
    ASSERT_EQ(list.Append(ptrs.data(), 21), 0);
    EXPECT_EQ(list.Capacity(), 40);
    ASSERT_EQ(list.Append(ptrs.data() + 21, 24), 0);
    EXPECT_EQ(list.Capacity(), 60);
    EXPECT_EQ(list.Count(), 45);
    // Not cyclic: each delivered image leaves the list.
    EXPECT_EQ(list.Current(), &images[0]);
    list.Advance();
    EXPECT_EQ(list.Current(), &images[1]);
    EXPECT_EQ(list.Count(), 44);
    // Cyclic: the index moves on and wraps.
    list.Clear();
    // Clear empties the list but keeps the space it has grown to.
    EXPECT_EQ(list.Capacity(), 60);
    ASSERT_EQ(list.Append(ptrs.data(), 3), 0);
    list.SetCyclic(true);
    const DvcImage* seen[5];
    // Five reads over three images give 0, 1, 2, 0, 1. The loop variable is a reference, so each
    // result is written into seen.
    for (const DvcImage*& s : seen) {
        s = list.Current();
        list.Advance();
    }
    EXPECT_EQ(seen[0], &images[0]);
    EXPECT_EQ(seen[2], &images[2]);
    EXPECT_EQ(seen[3], &images[0]);
    EXPECT_EQ(seen[4], &images[1]);
    EXPECT_EQ(list.Count(), 3);
    // Positions just outside 0 to 2 give null, even though the capacity is 60.
    EXPECT_EQ(list.At(3), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
}

TEST(Camera, DibTablesFollowTheBitDepth) {
    CCamera k;
    k.SetSensorGeometry(Geometry(3, 1360, 1024, 12));
    // One entry per sample value: 12 bits give 4096 and 8 bits give 256.
    EXPECT_EQ(k.engine().DibTables().Length(), 4096);
    std::vector<uint8_t> grey(4096, 7);
    EXPECT_EQ(k.SetDibTables(grey.data(), nullptr, nullptr, nullptr, 4096), 0);
    EXPECT_EQ(k.engine().DibTables().Table(0)[100], 7);
    EXPECT_EQ(k.engine().DibTables().Table(1)[4095], 255);   // a null table gets the ramp
    // Another length is reported, the tables are filled all the same.
    std::vector<uint8_t> shorter(256, 9);
    // The 2 here is a warning, not a refusal: the 256 entries supplied are copied although the
    // tables hold 4096. Table 2 got the ramp from the null pointer in the first call, so its entry
    // 256 still shows that ramp.
    EXPECT_EQ(k.SetDibTables(shorter.data(), shorter.data(), shorter.data(), shorter.data(), 256), 2);
    EXPECT_EQ(k.engine().DibTables().Table(2)[255], 9);
    EXPECT_EQ(k.engine().DibTables().Table(2)[256], DibRampEntry(256, 4096));   // beyond it the ramp stays
    CCamera eight;
    eight.SetSensorGeometry(Geometry(3, 640, 480, 8));
    EXPECT_EQ(eight.engine().DibTables().Length(), 256);
}

TEST(Camera, PiezoProgressReachesItsCallback) {
    CCamera k;
    // The thunk finds its object through the user value, so it must be given the address of the
    // piezo control, not that of the camera. With no callback set it answers 0.
    EXPECT_EQ(CPiezoControl::MeasureProgressThunk(3, 9, reinterpret_cast<uintptr_t>(&k.piezo())), 0);   // none set
    struct Seen {
        int32_t phase = 0, a = 0, b = 0;
    } seen;
    k.piezo().SetProgressCallback(
        [](int32_t phase, int32_t a, int32_t b, uintptr_t user) -> int32_t {
            auto* s = reinterpret_cast<Seen*>(user);
            *s = Seen{phase, a, b};
            return 17;
        },
        reinterpret_cast<uintptr_t>(&seen));
    // The callback's own return value, 17, comes back through the thunk. The phase of 1 is
    // supplied on the way, since the thunk's arguments are just 3, 9 and the object.
    EXPECT_EQ(CPiezoControl::MeasureProgressThunk(3, 9, reinterpret_cast<uintptr_t>(&k.piezo())), 17);
    EXPECT_EQ(seen.phase, 1);
    EXPECT_EQ(seen.a, 3);
    EXPECT_EQ(seen.b, 9);
    // A user value of 0 names no object and is answered with 0, although a callback is set on the
    // camera's own control.
    EXPECT_EQ(CPiezoControl::MeasureProgressThunk(3, 9, 0), 0);
}

} // namespace
