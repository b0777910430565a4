// The 1394 camera object over the real control core and the simulated
// VXC410, reached directly: its version records, the sensor letter, the
// requests the open makes for the call trace, the progress procedure and
// the flag that keeps it out, the white balance of a rectangle taken at the
// next preview frame, and the end of a live run under the behaviour word.
#include "Cam1394Basic.h"
#include "ControlCore.h"
#include "RoiColorMeans.h"
#include "UcxImpl.h"
#include "CompletionLog.h"
#include "base/DebugOutput.h"
#include "fw1394/SimVxc410.h"
#include "pixcore/BlemishPixel.h"
#include "simcamera/UcxImplFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The camera object with the white balance of a measured colour noted
// instead of applied.
class RecordingCam : public ucx::Cam1394Basic {
public:
    using Cam1394Basic::Cam1394Basic;
    int32_t SetImageWhiteBalance(double red, double green, double blue) override {
        std::lock_guard<std::mutex> g(m_);
        means_.push_back({red, green, blue});
        return UCX_OK;
    }
    std::vector<std::array<double, 3>> means() {
        std::lock_guard<std::mutex> g(m_);
        return means_;
    }

private:
    std::mutex m_;
    std::vector<std::array<double, 3>> means_;
};

std::unique_ptr<ucx::CameraObject> MakeRecordingCam(ucx::UcxImpl* owner, uint64_t guid, int32_t code) {
    if (code != ucx::kCodeBrandCamera) return nullptr;
    return std::make_unique<RecordingCam>(ucx::GuidLo(guid), ucx::GuidHi(guid), code, owner);
}

struct Progress {
    std::mutex m;
    std::vector<std::pair<int32_t, int32_t>> calls;
    static int32_t UCX_CALL Proc(int32_t percent, int32_t maximum, uintptr_t user) {
        auto* self = reinterpret_cast<Progress*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->calls.emplace_back(percent, maximum);
        return 0;
    }
    size_t count() {
        std::lock_guard<std::mutex> g(m);
        return calls.size();
    }
};

// An answer of the camera's command channel with an error status, after
// `skip` commands that pass.
fw1394::Fault CommandFault(uint32_t status, int skip = 0) {
    fw1394::Fault f;
    f.kind = fw1394::Fault::kErrorStatus;
    f.write = true;
    f.offset = fw1394::RegisterModel::kCommandPacket;
    f.status = status;
    f.skip = skip;
    return f;
}

template <class F>
bool WaitFor(F done, int ms = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class Cam1394Object : public simcamera::UcxImplFixture {
protected:
    Cam1394Object() { factory_ = &MakeRecordingCam; }
    // The call trace record goes back to none once the camera API is down.
    void exitApi() override {
        UcxImplFixture::exitApi();
        UcxTraceRecord none{};
        none.size = 44;
        none.tag = UCX_TAG_100R;
        ucx::UcxImpl::Instance().SetTraceRecord(&none);
    }
    void open() {
        ASSERT_NO_FATAL_FAILURE(openCamera());
        cam_ = dynamic_cast<RecordingCam*>(impl_->OpenCameraObject(guid()));
        ASSERT_NE(cam_, nullptr);
        ASSERT_EQ(cam_->GetAcquisParams(&pars_), UCX_OK);
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }
    void pace() {
        paceLive([this] { return done_.images(); });
    }
    void startLive() {
        UcxAcquisParams live = pars_;
        live.runas = 1;
        pace();
        ASSERT_EQ(cam_->Grab(&live, nullptr), UCX_OK);
        ASSERT_EQ(cam_->LiveStatus(), 1);
    }

    RecordingCam* cam_ = nullptr;
    UcxAcquisParams pars_{};
    Completions done_;
};

bool SameNumbers(const VersionRecord& a, const VersionRecord& b) {
    return a.major == b.major && a.minor == b.minor && a.year == b.year && a.month == b.month && a.day == b.day;
}
bool SameVersion(const VersionRecord& a, const VersionRecord& b) {
    return SameNumbers(a, b) && std::strcmp(a.text, b.text) == 0;
}

TEST_F(Cam1394Object, VersionRecordsOfTheCameraAndOfTheLibrary) {
    open();
    if (HasFatalFailure()) return;
    const ucx::ControlCore& core = impl_->Core();
    VersionRecord kind0{}, kind2{};
    ASSERT_EQ(core.GetCameraVersion(lo_, hi_, 0, &kind0), 0);
    ASSERT_EQ(core.GetCameraVersion(lo_, hi_, 2, &kind2), 0);
    // The VXC410 answers no FPGA report of its own (report kind 1) unless
    // its answer carries the status 82 hex.
    VersionRecord scratch{};
    ASSERT_NE(core.GetCameraVersion(lo_, hi_, 1, &scratch), 0);

    // Requested bits, the caller's record count, whether the camera answers
    // the FPGA report, the answers from the camera and from the data, and
    // which records were written (the others keep their fill).
    struct Case {
        uint32_t requested, count;
        bool fpgaReport;
        int32_t camera, data;
        bool written[3];
    } cases[] = {
        {7, 3, true, UCX_OK, UCX_OK, {true, true, true}},
        {7, 3, false, UCX_ERR_GENERAL, UCX_OK, {true, true, true}},
        {4, 3, true, UCX_OK, UCX_OK, {false, false, true}},
        {1, 1, false, UCX_OK, UCX_OK, {true, false, false}},
        {2, 3, false, UCX_OK, UCX_OK, {false, true, false}},
        {6, 2, true, UCX_ERR_GENERAL, UCX_ERR_GENERAL, {false, true, false}},   // no room for the third
        {1, 0, false, UCX_ERR_GENERAL, UCX_ERR_GENERAL, {false, false, false}},
        {8, 3, false, UCX_ERR_GENERAL, UCX_ERR_GENERAL, {false, false, false}},   // names no record
        {0, 0, false, UCX_OK, UCX_OK, {false, false, false}},
    };
    const VersionRecord firmware{4, 7, 2012, 1, 9, "Lumatic"};
    const VersionRecord fpga{2, 5, 2011, 2, 8, ""};
    VersionRecord fill{};
    std::memset(&fill, 0x5A, sizeof fill);
    fill.text[sizeof fill.text - 1] = 0;

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.requested << " count " << c.count << " fpga "
                                        << c.fpgaReport);
        sim_->clearFaults();
        if (c.fpgaReport) {
            // The FPGA report's version command follows the earlier records'
            // commands and the capability query.
            sim_->addFault(CommandFault(0x82, int(c.requested & 1) + int((c.requested >> 1) & 1) + 1));
        }
        VersionRecord r[3] = {fill, fill, fill};
        uint32_t flags[2] = {c.requested, c.count};
        EXPECT_EQ(cam_->GetFirmwareVersionFromCamera2(r, flags), c.camera);
        sim_->clearFaults();
        // Record 0 is the report of kind 2, record 1 that of kind 0 without
        // the model suffix; the FPGA bit fills no record.
        EXPECT_TRUE(SameVersion(r[0], c.written[0] ? kind2 : fill));
        EXPECT_TRUE(SameVersion(r[1], c.written[1] ? kind0 : fill));
        EXPECT_TRUE(SameVersion(r[2], fill));

        VersionRecord d[3] = {fill, fill, fill};
        flags[0] = c.requested;
        flags[1] = c.count;
        EXPECT_EQ(cam_->GetFirmwareVersionFromData2(d, flags), c.data);
        EXPECT_TRUE(SameVersion(d[0], c.written[0] ? kind2 : fill));
        // The carried firmware text, and the header of the carried FPGA image
        // (its text begins with a blank).
        EXPECT_TRUE(SameVersion(d[1], c.written[1] ? firmware : fill));
        EXPECT_TRUE(c.written[2] ? SameNumbers(d[2], fpga) && d[2].text[0] == ' ' : SameVersion(d[2], fill));
    }
    uint32_t flags[2] = {3, 3};
    VersionRecord r[3];
    EXPECT_EQ(cam_->GetFirmwareVersionFromCamera2(nullptr, flags), UCX_ERR_PARAMETER);
    EXPECT_EQ(cam_->GetFirmwareVersionFromData2(nullptr, flags), UCX_ERR_PARAMETER);
    EXPECT_EQ(cam_->GetFirmwareVersionFromCamera2(r, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(cam_->GetFirmwareVersionFromData2(r, nullptr), UCX_ERR_PARAMETER);
    // Through the implementation object's slot as well.
    EXPECT_EQ(impl_->GetFirmwareVersionFromCamera2(guid(), r, flags), UCX_OK);
    EXPECT_TRUE(SameVersion(r[1], kind0));
    // A camera whose version command fails: the first record of either kind
    // is not delivered.
    sim_->addFault(CommandFault(3));
    flags[0] = 1;
    EXPECT_EQ(cam_->GetFirmwareVersionFromCamera2(r, flags), UCX_ERR_GENERAL);
    sim_->addFault(CommandFault(3));
    EXPECT_EQ(cam_->GetFirmwareVersionFromData2(r, flags), UCX_ERR_PARAMETER);
    sim_->clearFaults();
}

TEST_F(Cam1394Object, SensorLetterNeedsNoCameraObject) {
    open();
    if (HasFatalFailure()) return;
    const ucx::ControlCore& core = impl_->Core();
    EXPECT_EQ(ucx::Cam1394Basic::ReadVariantLetter(core, guid()), 'C');
    sim_->setSensorLetter('M');
    EXPECT_EQ(ucx::Cam1394Basic::ReadVariantLetter(core, guid()), 'M');
    // A camera that is not there answers the letter of a failed read.
    EXPECT_EQ(ucx::Cam1394Basic::ReadVariantLetter(core, guid() + 5), 85);
}

TEST_F(Cam1394Object, OpenRequestsTheVersionRecordsForTheCallTrace) {
    UcxTraceRecord r{};
    r.size = 44;
    r.tag = UCX_TAG_100R;
    for (int b : {73, 74, 76}) r.traceOut[b / 32] |= 1u << (b % 32);
    ASSERT_EQ(ucx::UcxImpl::Instance().SetTraceRecord(&r), UCX_OK);
    pfbase::DebugOutputCapture capture;
    open();
    if (HasFatalFailure()) return;
    char id[17];
    std::snprintf(id, sizeof id, "%016llX", (unsigned long long)guid());
    const std::string text = capture.text();
    // The simulated camera answers no FPGA report of its own.
    EXPECT_NE(text.find(std::string("ucxGetFirmwareVersionFromCamera2(") + id + ") : 31\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string("ucxGetFirmwareVersionFromData(") + id + ") : 0\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("ucxGetFirmwareVersionFromData2(") + id + ") : 0\n"), std::string::npos);
    // The open goes on: the camera grabs.
    ASSERT_EQ(cam_->Grab(&pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(1));
}

TEST_F(Cam1394Object, ProgressOfASingleGrabEndsWithItsImageAndTheFlagKeepsItOut) {
    open();
    if (HasFatalFailure()) return;
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "no progress" : "progress");
        Progress progress;
        cam_->SetNoProgress(quiet);
        UcxAcquisParams p = pars_;
        p.progressProc = &Progress::Proc;
        p.progressUser = reinterpret_cast<uintptr_t>(&progress);
        const size_t seen = done_.images();
        ASSERT_EQ(cam_->Grab(&p, nullptr), UCX_OK);
        ASSERT_TRUE(done_.waitImages(seen + 1));
        ASSERT_TRUE(WaitFor([&] { return cam_->LiveStatus() == 0; }));
        const size_t atImage = progress.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (quiet) {
            EXPECT_EQ(progress.count(), 0u);
        } else {
            ASSERT_GE(atImage, 1u);
            // The last report is the final one, and no tick follows it.
            EXPECT_EQ(progress.count(), atImage);
            std::lock_guard<std::mutex> g(progress.m);
            EXPECT_EQ(progress.calls.back(), std::make_pair(100, 100));
        }
    }
    cam_->SetNoProgress(false);
}

TEST_F(Cam1394Object, WhiteBalanceRectangleIsMeasuredOnTheNextPreviewFrame) {
    open();
    if (HasFatalFailure()) return;
    startLive();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(done_.waitImages(2));
    // The scene stands still: any delivered image shows what the preview
    // frame showed.
    const Delivery d = done_.last();
    UcxImage still = d.image;
    std::vector<uint8_t> bytes = d.bytes;
    still.pBw = bytes.data();

    struct Case {
        int32_t rect[4];
        bool measured;
    } cases[] = {
        {{10, 8, 58, 40}, true},
        {{0, 0, still.dimX, still.dimY}, true},
        {{0, 0, still.dimX + 1, 4}, false},   // outside the image: used up, nothing applied
        {{20, 20, 20, 30}, false},            // empty
    };
    size_t expectedCalls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3]);
        cam_->SetPendingWhiteBalanceRect(c.rect);
        int32_t pending[4];
        EXPECT_TRUE(cam_->PendingWhiteBalanceRect(pending));
        if (c.measured) ++expectedCalls;
        ASSERT_TRUE(WaitFor([&] {
            int32_t left[4];
            return !cam_->PendingWhiteBalanceRect(left) && cam_->means().size() >= expectedCalls;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<std::array<double, 3>> means = cam_->means();
        ASSERT_EQ(means.size(), expectedCalls);
        if (!c.measured) continue;
        double red = 0, green = 0, blue = 0;
        ASSERT_EQ(ucx::RoiColorMeans(c.rect[0], c.rect[1], c.rect[2], c.rect[3], &still, &red, &green, &blue),
                  UCX_OK);
        EXPECT_DOUBLE_EQ(means.back()[0], red);
        EXPECT_DOUBLE_EQ(means.back()[1], green);
        EXPECT_DOUBLE_EQ(means.back()[2], blue);
        EXPECT_GT(red + green + blue, 0.0);
    }
    EXPECT_EQ(cam_->AbortAcquisition(), UCX_OK);
}

// An error event of the control core during a live run ends it as the
// behaviour word says: restarted or aborted, reported or not.
TEST_F(Cam1394Object, ErrorEventsEndALiveRunAsTheBehaviourWordSays) {
    open();
    if (HasFatalFailure()) return;
    struct Case {
        int32_t word;
        int32_t event;
        size_t reports;    // end reports (status 1) to the completion procedure
        bool goesOn;       // restarted: still live and delivering
    } cases[] = {
        {10, 6, 0, true},    // the default: restarted without a report
        {2, 9, 1, true},     // restarted and reported
        {0, 11, 1, false},   // reported, then aborted
        {8, 256, 0, false},  // aborted without a report
        {10, 77, 0, true},   // any other event ends the run as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " event " << c.event);
        ASSERT_EQ(cam_->Dispose(reinterpret_cast<void*>(intptr_t(c.word)), 1), UCX_OK);
        startLive();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(done_.waitImages(done_.images() + 2));
        const size_t before = done_.reports(1);
        const size_t seen = done_.images();
        ucx::Cam1394Basic::EventEntry(c.event, 0, reinterpret_cast<uintptr_t>(cam_));
        if (c.goesOn) {
            pace();   // the restarted run counts its frames from 0
            ASSERT_TRUE(WaitFor([&] { return done_.reports(1) >= before + c.reports; }));
            EXPECT_TRUE(done_.waitImages(seen + 2));
            EXPECT_EQ(cam_->LiveStatus(), 1);
        } else {
            EXPECT_TRUE(WaitFor([&] { return cam_->LiveStatus() == 0; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(done_.reports(1), before + c.reports);
        cam_->AbortAcquisition();
        pacing_ = false;
        sim_->onFrameSent(nullptr);
    }
}

// The control core's events that call the completion procedure at once,
// on the control core's thread (here the caller's): 3 with status 6, 34
// with status 4 while the trigger input is active, 38 with status 5, 53
// only on a type-5 camera (the VXC410 is not one). Without a procedure
// (an abort clears it) none calls anything.
TEST_F(Cam1394Object, EventsThatCallTheCompletionProcedureAtOnce) {
    open();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cam_->Grab(&pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    constexpr int32_t kNone = -1;
    const struct {
        bool procedure;
        bool trigger;
        int32_t event;
        int32_t status;
    } cases[] = {
        {true, false, 3, 6},      {true, true, 3, 6},     {true, false, 34, kNone}, {true, true, 34, 4},
        {true, false, 38, 5},     {true, true, 38, 5},    {true, false, 53, kNone}, {true, true, 53, kNone},
        {false, false, 3, kNone}, {false, true, 3, kNone}, {false, false, 34, kNone}, {false, true, 34, kNone},
        {false, false, 38, kNone}, {false, true, 38, kNone}, {false, true, 53, kNone},
    };
    bool aborted = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event << (c.procedure ? " with" : " without")
                                        << " a procedure, trigger " << c.trigger);
        if (!c.procedure && !aborted) {
            ASSERT_EQ(cam_->AbortAcquisition(), UCX_OK);
            aborted = true;
        }
        ASSERT_EQ(cam_->GetTriggerIF()->ActivateTriggerIn(c.trigger ? 1 : 0), UCX_OK);
        const size_t before = done_.calls();
        ucx::Cam1394Basic::EventEntry(c.event, 0, reinterpret_cast<uintptr_t>(cam_));
        const std::vector<Delivery> items = done_.items();
        ASSERT_EQ(items.size(), before + (c.status == kNone ? 0 : 1));
        if (c.status == kNone) continue;
        EXPECT_EQ(items.back().status, c.status);
        EXPECT_EQ(items.back().memory, nullptr);
    }
    EXPECT_EQ(cam_->LiveStatus(), 0);
}

// The continuous exposure control moves the exposure on the control
// core's thread at every preview frame while the client sets it. The
// control's report procedure lets the client in at the moment the control
// goes on to move the exposure, so the two meet on the exposure state (the
// thread sanitizer build sees it unless the state is guarded). The run goes
// on, and the client's last setting is what the camera reports.
struct ProposalGate {
    std::mutex m;
    std::condition_variable cv;
    int proposals = 0;
    static void UCX_CALL Proc(uint32_t, uintptr_t user) {
        auto* self = reinterpret_cast<ProposalGate*>(user);
        {
            std::lock_guard<std::mutex> g(self->m);
            ++self->proposals;
        }
        self->cv.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(30), [&] { return proposals >= n; });
    }
};

TEST_F(Cam1394Object, ContinuousExposureControlAndTheClientShareTheExposure) {
    open();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cam_->SetExposureTime(20000), UCX_OK);
    ProposalGate gate;
    UcxExpCtrl control{};
    control.bActive = 1;
    control.targetbrightness = 0.05;   // below the scene at the client's exposures: each frame proposes
    control.roi[2] = 64;
    control.roi[3] = 64;
    control.pExpCallback = &ProposalGate::Proc;
    ASSERT_EQ(cam_->GetAutoExposureIF()->ActivateExposureControl(&control, reinterpret_cast<uintptr_t>(&gate)),
              UCX_OK);
    startLive();
    if (HasFatalFailure()) return;
    int n = 0;
    for (uint32_t us : {30000u, 25000u}) {
        ASSERT_TRUE(gate.waitFor(++n));
        ASSERT_EQ(cam_->SetExposureTime(us), UCX_OK);
        EXPECT_GT(cam_->GetExposureTime(), 0);
    }
    EXPECT_EQ(cam_->LiveStatus(), 1);
    EXPECT_EQ(cam_->AbortAcquisition(), UCX_OK);
    control.bActive = 0;
    EXPECT_EQ(cam_->GetAutoExposureIF()->ActivateExposureControl(&control, 0), UCX_OK);
    ASSERT_EQ(cam_->SetExposureTime(40000), UCX_OK);
    EXPECT_NEAR(cam_->GetExposureTime(), 40000, 100);
}

// The camera's own defect map travels in its parameter block: magic 2345
// hex, the map's length in bytes as the second word, the map's words from
// byte 4. The open hands it to the processing record; every grab then
// corrects the defects. A length that runs past the block the camera sent
// hands nothing on.
TEST_F(Cam1394Object, DefectMapOfTheParameterBlockReachesTheProcessing) {
    DvcCameraInfo info{};
    ASSERT_EQ(impl_->Core().GetCameraInfo(lo_, hi_, &info), 0);
    CBlemishPixel2 map(10000);
    map.columns = info.sensorWidth;
    map.rows = info.sensorHeight;
    for (int i = 0; i < 6; ++i) map.points->AddPunktDefekt(40 + 7 * i, 30 + 11 * i);
    map.pointCount = map.points->count;
    std::vector<uint16_t> words(4000);
    const int32_t written = map.WriteToBuffer(int(words.size()), words.data());
    ASSERT_GT(written, 0);
    const uint32_t mapBytes = uint32_t(written) * 2;

    struct Case {
        uint32_t declared;   // the second word
        uint32_t sent;       // the block length the camera announces
        bool handedOn;
    } cases[] = {
        {mapBytes, 4 + mapBytes, true},
        {mapBytes, 4 + mapBytes - 2, false},   // the map would run past the block
        {0, 4 + mapBytes, false},              // no defects
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "declared " << c.declared << " sent " << c.sent);
        std::vector<uint8_t> block(4 + mapBytes, 0);
        block[0] = 0x45;
        block[1] = 0x23;
        block[2] = uint8_t(c.declared);
        block[3] = uint8_t(c.declared >> 8);
        std::memcpy(block.data() + 4, words.data(), mapBytes);
        sim_->setMemory(fw1394::SimVxc410::kParameterTransfer, 0, 0, 0, block);
        sim_->setParameterBlockLength(c.sent);
        open();
        if (HasFatalFailure()) return;
        const ucx::DefectListRecord& list = cam_->defectList();
        if (!c.handedOn) {
            EXPECT_EQ(list.lengthBytes, 0);
        } else {
            ASSERT_EQ(uint32_t(list.lengthBytes), mapBytes);
            EXPECT_EQ(std::memcmp(list.words, words.data(), mapBytes), 0);
        }
        const size_t seen = done_.images();
        ASSERT_EQ(cam_->Grab(&pars_, nullptr), UCX_OK);
        ASSERT_TRUE(done_.waitImages(seen + 1));
        DvcProcessParams process = cam_->processRecord();
        const std::vector<int32_t> steps(process.steps, std::find(process.steps, process.steps + 20, 0));
        EXPECT_EQ(std::count(steps.begin(), steps.end(), 5), c.handedOn ? 1 : 0);
        EXPECT_EQ(process.stepData[1] != nullptr, c.handedOn);

        // The image equals the control core's offline development of the
        // frame the camera sent, with the camera's records.
        const Delivery d = done_.last();
        const uint32_t exposure = uint32_t(sim_->value(0, 48)) | uint32_t(sim_->value(0, 49)) << 16;
        std::vector<uint8_t> frame(fw1394::SimVxc410::kHeaderBytes + size_t(info.sensorWidth) * info.sensorHeight * 2);
        fw1394::SimVxc410::WriteCameraFrame(0, 0, 0, info.sensorWidth, info.sensorHeight, exposure, frame.data(),
                                            uint32_t(frame.size()));
        std::vector<uint16_t> samples(size_t(info.sensorWidth) * info.sensorHeight);
        std::memcpy(samples.data(), frame.data() + fw1394::SimVxc410::kHeaderBytes, samples.size() * 2);
        DvcImage raw{};
        raw.data = samples.data();
        raw.format = DVC_FORMAT_SINGLE_PLANE;
        raw.width = info.sensorWidth;
        raw.height = info.sensorHeight;
        raw.bitDepth = info.bitDepth;
        raw.bayerPhase = info.colourKind;
        std::vector<uint8_t> dib(size_t((3 * d.image.dimX + 3) & ~3) * size_t(d.image.dimY));
        DvcImage out{};
        out.data = dib.data();
        out.format = DVC_FORMAT_DIB;
        out.width = d.image.dimX;
        out.height = d.image.dimY;
        out.bitDepth = 8;
        ASSERT_EQ(impl_->Core().ProcessImage(&raw, &process, &out), 0);
        EXPECT_TRUE(d.bytes == dib);
        if (c.handedOn) {
            // Without the map the defect pixels come out otherwise.
            std::vector<int32_t> plain;
            for (int32_t step : steps)
                if (step != 5) plain.push_back(step);
            std::fill(std::begin(process.steps), std::end(process.steps), 0);
            std::copy(plain.begin(), plain.end(), process.steps);
            process.stepData[1] = nullptr;
            ASSERT_EQ(impl_->Core().ProcessImage(&raw, &process, &out), 0);
            EXPECT_FALSE(d.bytes == dib);
        }
        ASSERT_EQ(impl_->CloseCamera(guid()), UCX_OK);
    }
}

} // namespace
