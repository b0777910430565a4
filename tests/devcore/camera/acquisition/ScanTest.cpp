// Sensor-shift scans over the simulated VXC410: frames delivered one by one
// and frames assembled into one image, each against the offline result of
// the frames the camera sent.
#include "AcquisitionFixture.h"

#include "image/BoxFilter.h"
#include "image/DibLuts.h"
#include "services/ScanAssembly.h"

#include <fw1394/SimBus.h>

#include <algorithm>

using namespace acqtest;
using namespace devcore;
using enginetest::Dib;
using enginetest::Planes;

namespace {

// Starts acquisitions on a simulated camera and compares what reaches the client's images with
// results computed separately from the same simulated frames. The scan tests start a scan with a
// list of steps, wait for codes recorded through the callback, and then rebuild the expected image
// with CScanAssembly and CProcessingEngine. The later groups cover aborting, the progress callback
// of single images, the gain factor read from sensor registers, and two readouts in mode 512.
// Progress and Steps get their own address back as an integer context, so they have to stay alive
// as long as the camera may report to them.
struct Progress {
    std::atomic<int> calls{0};
    // Static, so that it fits a plain function pointer; the object comes back through the integer
    // context. The counter is atomic because the test reads it while the camera may call from a
    // thread of its own.
    static void DVC_CALL Call(uintptr_t context) { ++reinterpret_cast<Progress*>(context)->calls; }
};

struct Steps {
    // Guards the vector: a step may be reported while the test looks at the list, and an append
    // can move the elements. Readers take the same lock.
    std::mutex m;
    std::vector<std::pair<int32_t, int32_t>> calls;
    // The user word must be the address of a Steps object, as the cast back is unchecked. Pairs
    // are appended in the order of the calls, so the last element is the latest step.
    static void DVC_CALL Call(int32_t added, int32_t expected, uintptr_t user) {
        auto* s = reinterpret_cast<Steps*>(user);
        std::lock_guard<std::mutex> g(s->m);
        s->calls.emplace_back(added, expected);
    }
};

class Scan : public AcquisitionFixture {
protected:
    // Command 19 takes two words, first the context and then the function that gets it. Register
    // before the start, since the call made at the start is part of the counts the tests expect. A
    // failing ASSERT leaves only this method, not the test that called it.
    void setProgress(Progress& p) {
        uintptr_t record[2] = {reinterpret_cast<uintptr_t>(&p), reinterpret_cast<uintptr_t>(&Progress::Call)};
        ASSERT_EQ(camera_->Dispatch(19, record), 0);
    }
    static DvcScanParams ScanRecord(int32_t type, int32_t exposure, bool assemble) {
        // Value-initialised, so fields not set here are zero. That includes normalise and
        // normaliseGain: a test that wants a gain of 1.0 has to set it itself.
        DvcScanParams s{};
        s.scanType = type;
        s.exposureTicks = exposure;
        s.scanOrder = 1;
        s.assemble = assemble ? 1 : 0;
        return s;
    }
    // Each frame through the raw steps into the assembly, as the camera does.
    void AddProcessedFrames(CScanAssembly& assembly, const DvcProcessParams& rawSteps,
                            const std::vector<uint16_t>& raw, int frames) {
        // The same raw samples stand for every frame, because the simulated frames of one exposure
        // are expected to be equal. The count must match the scan type: 4 for type 1 and 9 for
        // type 2 in these tests.
        for (int f = 0; f < frames; ++f) {
            enginetest::Mono source(kW, kH, 14, camera_->currentBayerPhase(), raw);
            enginetest::Mono processed(kW, kH, 14, camera_->currentBayerPhase());
            // A new engine for each frame with a single thread, so nothing carries over from one
            // frame to the next and the reference does not depend on how work is divided.
            CProcessingEngine engine;
            engine.DistributeThreadCount(1);
            ASSERT_EQ(engine.ProcessImage(source.image, rawSteps, nullptr, processed.image), 0);
            // The assembly is configured for 14 bits, so the record is set to that depth whatever
            // the processing step left in it.
            processed.image.bitDepth = 14;
            // A failure here, as in the step above, returns from this helper only. Callers
            // therefore test HasFatalFailure before they go on to Finish.
            ASSERT_EQ(assembly.AddFrame(processed.image), 0);
        }
    }
    // The camera's raw frame of the window at this exposure as a record.
    std::vector<uint16_t> RawSamples(int32_t exposure) {
        // A header followed by two bytes per sample. The width is widened to size_t before the
        // multiplication, so the product is not formed in int.
        std::vector<uint8_t> frame(fw1394::SimVxc410::kHeaderBytes + std::size_t(kW) * kH * 2);
        fw1394::SimVxc410::WriteCameraFrame(0, 0, 0, kW, kH, uint32_t(exposure), frame.data(),
                                            uint32_t(frame.size()));
        std::vector<uint16_t> samples(std::size_t(kW) * kH);
        // Copied instead of cast, since the samples start behind a header in a byte buffer and
        // need not be aligned for 16-bit access. The length is exactly the rest of the frame: kW *
        // kH samples of two bytes.
        std::memcpy(samples.data(), frame.data() + fw1394::SimVxc410::kHeaderBytes, samples.size() * 2);
        return samples;
    }
};

TEST_F(Scan, FramesDeliveredOneByOneEachEqualTheOfflineResult) {
    // Without assembly every frame gets the raw steps of the list and is
    // delivered as a raw frame.
    pace();
    Progress progress;
    setProgress(progress);
    const int32_t exposure = 1100;
    DvcProcessParams process = Process({1, 7});
    // Held by pointer so that each image record keeps its address while the vector grows; the
    // addresses collected in images would otherwise dangle after a reallocation.
    std::vector<std::unique_ptr<enginetest::Mono>> out;
    std::vector<DvcImage*> images;
    for (int i = 0; i < 4; ++i) {
        // Filled with 0x5A5A beforehand, so a frame that is never delivered shows up in the
        // comparison of the samples.
        out.push_back(std::make_unique<enginetest::Mono>(kW, kH, 14, 0,
                                                         std::vector<uint16_t>(std::size_t(kW) * kH, 0x5A5A)));
        images.push_back(&out.back()->image);
    }
    DvcScanParams scan = ScanRecord(1, exposure, false);
    ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, process, images.data(), 4, &Recorder::Callback, rec_.user(),
                                                 nullptr, 0),
              0);
    // The transfer kind tells the ways of running apart: 3 for a scan delivered frame by frame, 4
    // for an assembled scan and 1 for a single image.
    EXPECT_EQ(camera_->frameTransfer().kind(), 3);
    EXPECT_EQ(camera_->frameTransfer().scanFrames(), 4);
    // Four frames, each in a buffer of its own.
    ASSERT_EQ(camera_->frameTransfer().bufferCount(), 4);
    EXPECT_NE(camera_->frameTransfer().descriptor(3).address, camera_->frameTransfer().descriptor(0).address);
    EXPECT_NE(camera_->frameTransfer().descriptor(1).address, camera_->frameTransfer().descriptor(0).address);
    EXPECT_EQ(camera_->frameTransfer().transportRecord()->frames, 1);
    // Here code 64 comes once for each delivered frame, so four of them mean that all four images
    // can be read.
    ASSERT_TRUE(rec_.waitFor(64, 4)) << ::testing::PrintToString(rec_.codes());
    EXPECT_EQ(rec_.count(14), 4);
    // Once at the start, then after every frame but the last.
    EXPECT_EQ(progress.calls, 4);
    DvcProcessParams rawSteps{}, after{};
    CScanAssembly split;
    // The phase is set before the list is split, as in the other tests that use an assembly. This
    // object is never configured and gets no frames; it only divides the list.
    split.SetBayerPhase(camera_->currentBayerPhase());
    // Splits the list into the part applied to each raw frame and the part left for the assembled
    // image. Only rawSteps matters here, because without assembly the remaining steps are not run
    // on the frames.
    ASSERT_EQ(split.SplitProcessingSteps(process, rawSteps, after), 0);
    enginetest::Mono expected(kW, kH, 14, 0);
    // One reference serves all four frames, since they share exposure and steps.
    ASSERT_EQ(Offline(rawSteps, exposure, expected.image), 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[size_t(i)]->samples, expected.samples);
        EXPECT_EQ(out[size_t(i)]->image.exposureTicks, exposure);
    }
    // Every frame configuration of the scan carries the exposure.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sim_->value(c, 48), exposure) << c;
    // A single image afterwards closes the scan transfer first.
    camera_->AbortAcquisition();
    // Drops the four codes 64 of the scan; otherwise the wait for the single image would be
    // satisfied at once by an old one.
    rec_.clear();
    Planes single(kW, kH, 14);
    DvcImage* one[] = {&single.image};
    ASSERT_EQ(camera_->StartImageAcquisition(Acquisition(0, exposure), process, one, 1, &Recorder::Callback,
                                             rec_.user()),
              0);
    EXPECT_EQ(camera_->frameTransfer().kind(), 1);
    EXPECT_EQ(camera_->frameTransfer().bufferCount(), 1);
    ASSERT_TRUE(rec_.waitFor(64));
    // The full list applies again to a single image, so the reference is made with process and not
    // with rawSteps, and the output has three planes instead of one.
    Planes whole(kW, kH, 14);
    ASSERT_EQ(Offline(process, exposure, whole.image), 0);
    EXPECT_EQ(single.p[1], whole.p[1]);
}

TEST_F(Scan, AssembledScanEqualsTheOfflineAssemblyOfTheFrames) {
    // Without and with brightness equalisation of the frames; an equalised
    // scan is queued with 12, else with the last frame's code (5).
    const struct {
        int32_t normalise;
        double gain;
        int32_t code;
    } cases[] = {{0, 1.0, 5}, {1, 0.0, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normalise);
        // Each pass needs an empty record, because the exact counts of 13, 14 and 64 below cover
        // one scan only.
        rec_.clear();
        pace();
        Progress progress;
        setProgress(progress);
        Steps steps;
        const int32_t exposure = 900;
        DvcProcessParams process = Process({1});
        // The fill value 0x1234 is looked for again at the end, to show that the planes were
        // really written.
        Planes out(kW, kH, 14, 0x1234);
        DvcImage* images[] = {&out.image};
        DvcScanParams scan = ScanRecord(1, exposure, true);
        scan.normalise = c.normalise;
        scan.normaliseGain = c.gain;
        ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, process, images, 1, &Recorder::Callback, rec_.user(),
                                                     &Steps::Call, reinterpret_cast<uintptr_t>(&steps)),
                  0);
        EXPECT_EQ(camera_->frameTransfer().kind(), 4);
        // A scan occupies the same pending state as a single image: 1 while it runs, back to 0
        // once the image has been queued. While it is 1 another scan is refused.
        EXPECT_EQ(camera_->singleState(), 1);
        ASSERT_TRUE(rec_.waitFor(14)) << ::testing::PrintToString(rec_.codes());
        ASSERT_TRUE(rec_.waitFor(c.code, 1)) << ::testing::PrintToString(rec_.codes());
        EXPECT_EQ(rec_.count(13), 4);   // the four frames' own statuses
        EXPECT_EQ(camera_->singleState(), 0);
        EXPECT_EQ(rec_.count(14), 1);
        // Code 64 belongs to frames delivered singly; an assembled scan reports its one image with
        // 14 and the case's code instead.
        EXPECT_EQ(rec_.count(64), 0);
        // The start, then before each frame while more than one is missing.
        EXPECT_EQ(progress.calls, 4);
        {
            std::lock_guard<std::mutex> g(steps.m);
            ASSERT_FALSE(steps.calls.empty());
            // Only the final step is checked here, four added of four expected. The complete
            // sequence has a test of its own.
            EXPECT_EQ(steps.calls.back(), std::make_pair(4, 4));
        }

        // Offline: the raw step on each frame, the frames assembled, the
        // rest of the list (nothing here) on the assembled image.
        const std::vector<uint16_t> raw = RawSamples(exposure);
        DvcProcessParams rawSteps{}, after{};
        CScanAssembly assembly;
        assembly.SetBayerPhase(camera_->currentBayerPhase());
        assembly.SetCombineMode(1);
        assembly.SetNormalisation(c.normalise, c.gain);
        ASSERT_EQ(assembly.SplitProcessingSteps(process, rawSteps, after), 0);
        // Success is kScanConfigured, not 0 as with the neighbouring calls. Configuring comes
        // before an output is attached, and the output before the first frame.
        ASSERT_EQ(assembly.Configure(1, kW, kH, 14, 0, 0, kW, kH), kScanConfigured);
        Planes expected(kW, kH, 14);
        ASSERT_EQ(assembly.AttachOutput(expected.p[0].data(), expected.p[1].data(), expected.p[2].data(), kW, kH),
                  0);
        AddProcessedFrames(assembly, rawSteps, raw, 4);
        // The helper's assertions do not end this test, so without this check Finish would run on
        // an assembly that lacks frames.
        if (HasFatalFailure()) return;
        ASSERT_EQ(assembly.Finish(), 0);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], expected.p[p]) << "plane " << p;
        EXPECT_NE(out.p[1], std::vector<uint16_t>(out.p[1].size(), 0x1234));
        EXPECT_EQ(out.image.exposureTicks, exposure);
        // Set although the list holds no step 7: combining the four frames already fills all three
        // colour planes.
        EXPECT_EQ(out.image.interpolated, 1);
        // The stream of this scan must have ended before the next pass starts one on the same
        // simulated camera.
        ASSERT_TRUE(sim_->waitStreamEnd(5000));
    }
}

// The status thread held in the report of the last frame's status until the
// frame worker has queued the assembled image: the last step of the scan
// still reaches the client before the image does, and every step in order.
TEST_F(Scan, EveryStepIsReportedBeforeTheAssembledImage) {
    pace();
    // The worker's counter is read before the start, so the hook can wait for four more sets
    // whatever was processed earlier.
    const uint32_t base = camera_->frameWorker().setsProcessed();
    // One counter numbers the steps and the image alike, which makes events from different threads
    // comparable. An imageAt of -1 means that the image has not been reported yet.
    std::atomic<int> sequence{0};
    std::atomic<int> imageAt{-1};
    struct OrderedSteps {
        std::atomic<int>* sequence;
        std::mutex m;
        std::vector<std::pair<int32_t, int32_t>> calls;
        std::vector<int> at;
        static void DVC_CALL Call(int32_t added, int32_t expected, uintptr_t user) {
            auto* s = reinterpret_cast<OrderedSteps*>(user);
            std::lock_guard<std::mutex> g(s->m);
            s->calls.emplace_back(added, expected);
            // The number is drawn under the lock that also covers the append, so at[i] belongs to
            // calls[i] and both lists stay in order.
            s->at.push_back((*s->sequence)++);
        }
    } steps;
    steps.sequence = &sequence;
    int frameStatuses = 0;
    // Runs on the thread that reports the status codes and holds it up while it waits. It captures
    // locals by reference and must be removed before they go out of scope.
    rec_.setHook([&](int32_t code) {
        // The assembled image is queued with the last frame's code, or 12.
        if ((code == 5 || code == 12) && imageAt < 0) imageAt = sequence++;
        // Only the fourth code 13, the status of the last of the four frames, goes on to the wait;
        // other codes return at once.
        if (code != 13 || ++frameStatuses != 4) return;
        // A deadline rather than an endless wait: if the worker never finishes the four sets, the
        // thread is let go and the checks below decide.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (camera_->frameWorker().setsProcessed() < base + 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Planes out(kW, kH, 14, 0x1234);
    DvcImage* images[] = {&out.image};
    ASSERT_EQ(camera_->StartImageAcquisitionScan(ScanRecord(1, 900, true), Process({1}), images, 1,
                                                 &Recorder::Callback, rec_.user(), &OrderedSteps::Call,
                                                 reinterpret_cast<uintptr_t>(&steps)),
              0);
    ASSERT_TRUE(rec_.waitFor(14)) << ::testing::PrintToString(rec_.codes());
    ASSERT_TRUE(sim_->waitStreamEnd(5000));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Code 14 may be recorded before the hook has seen the image's own code, so its number is
    // waited for separately, again with a limit.
    while (imageAt < 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The hook refers to variables of this test, so it is taken out before they are read and
    // destroyed.
    rec_.setHook(nullptr);
    ASSERT_GE(imageAt.load(), 0) << ::testing::PrintToString(rec_.codes());
    std::lock_guard<std::mutex> g(steps.m);
    EXPECT_EQ(steps.calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    ASSERT_FALSE(steps.at.empty());
    // In a good run the four steps draw 0 to 3 and the image draws 4, so the last step is smaller.
    // Equal numbers cannot occur, as each event increments the counter.
    EXPECT_LT(steps.at.back(), imageAt.load());
}

// Step 34 makes the camera turn the assembled planes into a DIB. The reference is a second scan
// without that step, whose planes are converted here.
TEST_F(Scan, AssembledScanWithADibStepDeliversTheDibOfTheAssembly) {
    pace();
    const int32_t exposure = 950;
    Dib out(kW, kH);
    DvcImage* images[] = {&out.image};
    DvcScanParams scan = ScanRecord(1, exposure, true);
    scan.normaliseGain = 1.0;
    ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, Process({1, 34}), images, 1, &Recorder::Callback, rec_.user(),
                                                 nullptr, 0),
              0);
    ASSERT_TRUE(rec_.waitFor(14)) << ::testing::PrintToString(rec_.codes());
    ASSERT_TRUE(rec_.waitFor(5, 1));

    // The same scan into planes, then its DIB.
    ASSERT_TRUE(sim_->waitStreamEnd(5000));
    // Without this the wait below would find the code 5 of the first scan and the planes would be
    // read too early.
    rec_.clear();
    pace();
    Planes planes(kW, kH, 14);
    DvcImage* planeImages[] = {&planes.image};
    ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, Process({1}), planeImages, 1, &Recorder::Callback,
                                                 rec_.user(), nullptr, 0),
              0);
    ASSERT_TRUE(rec_.waitFor(5, 1));
    Dib expected(kW, kH);
    // Uses the tables of the camera's own engine, so both DIBs come from the same lookup and the
    // bytes can be compared exactly.
    ASSERT_EQ(MakeDibPreview(camera_->engine().DibTables(), &planes.image, &expected.image), 0);
    EXPECT_EQ(out.bytes, expected.bytes);
    EXPECT_EQ(out.image.exposureTicks, exposure);
    EXPECT_NE(out.bytes, std::vector<uint8_t>(out.bytes.size(), 0xAB));
}

TEST_F(Scan, PackedScanIsDemosaicedSmoothedAndHandsThePlanesBackInOrder) {
    // A factor-3 colour scan: nine frames into a mosaic of three times the
    // resolution, demosaiced by the list's step 7 (and reduced by its output
    // binning), then a 3 x 3 box mean.
    for (const int32_t binning : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "output binning " << binning);
        rec_.clear();
        pace();
        const int32_t exposure = 1000;
        DvcProcessParams process = Process({1, 7});
        process.outputBinning = binning;
        DvcScanParams scan = ScanRecord(2, exposure, true);
        scan.normaliseGain = 1.0;
        DvcImageInfo info{};
        ASSERT_EQ(camera_->GetCameraImageInfoScan(scan, process, info), 0);
        // The count of every binning-th sample, with integer division. For a mosaic 192 wide and
        // binning 2 this is (192 - 2) / 2 + 1 = 96; without binning the full 192 remain.
        const int w = binning > 1 ? (3 * kW - 2) / binning + 1 : 3 * kW;
        const int h = binning > 1 ? (3 * kH - 2) / binning + 1 : 3 * kH;
        ASSERT_EQ(info.width, w);
        ASSERT_EQ(info.height, h);
        Planes out(w, h, 14);
        // The scan works with the plane pointers in rotated order, so the original ones are kept
        // to check that the client gets them back in their places.
        void* const planes[3] = {out.image.plane[0], out.image.plane[1], out.image.plane[2]};
        DvcImage* images[] = {&out.image};
        ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, process, images, 1, &Recorder::Callback, rec_.user(),
                                                     nullptr, 0),
                  0);
        EXPECT_EQ(camera_->frameTransfer().scanFrames(), 9);
        // Kind 4 with width 3 is the box mean that the reference repeats below with BoxFilterRows.
        EXPECT_EQ(camera_->scanRun().smoothingKind(), 4);
        EXPECT_EQ(camera_->scanRun().smoothingWidth(), 3);
        ASSERT_TRUE(rec_.waitFor(5, 1)) << ::testing::PrintToString(rec_.codes());
        EXPECT_EQ(rec_.count(9), 0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out.image.plane[k], planes[k]) << k;

        const std::vector<uint16_t> raw = RawSamples(exposure);
        DvcProcessParams rawSteps{}, after{};
        CScanAssembly assembly;
        assembly.SetBayerPhase(camera_->currentBayerPhase());
        assembly.SetCombineMode(1);
        assembly.SetNormalisation(0, 1.0);
        ASSERT_EQ(assembly.Configure(2, kW, kH, 14, 0, 0, kW, kH), kScanConfigured);
        ASSERT_EQ(assembly.SplitProcessingSteps(process, rawSteps, after), 0);
        enginetest::Mono mosaic(3 * kW, 3 * kH, 14, camera_->currentBayerPhase());
        // A packed scan interleaves the frames into one mosaic of three times the size in each
        // direction, so a single output is attached instead of three planes.
        ASSERT_EQ(assembly.AttachPackedOutput(mosaic.samples.data(), 3 * kW, 3 * kH), 0);
        AddProcessedFrames(assembly, rawSteps, raw, 9);
        if (HasFatalFailure()) return;
        ASSERT_EQ(assembly.Finish(), 0);
        // The list was made without the mosaic's size, so the region is set to all of it; 64 x 48
        // frames give 192 x 144.
        after.regionWidth = 3 * kW;
        after.regionHeight = 3 * kH;
        Planes expected(w, h, 14);
        CProcessingEngine engine;
        engine.DistributeThreadCount(1);
        ASSERT_EQ(engine.ProcessImage(mosaic.image, after, nullptr, expected.image), 0);
        for (int k = 0; k < 3; ++k) {
            // The filter reads from a copy. Reading the rows it writes would mix smoothed values
            // into the means of later rows.
            std::vector<uint16_t> source = expected.p[k];
            std::vector<void*> from, to;
            for (int r = 0; r < h; ++r) {
                from.push_back(source.data() + std::size_t(r) * w);
                to.push_back(expected.p[k].data() + std::size_t(r) * w);
            }
            ASSERT_TRUE(BoxFilterRows(3, 3, from.data(), to.data(), w, h, 2));
            EXPECT_EQ(out.p[k], expected.p[k]) << "plane " << k;
        }
        ASSERT_TRUE(sim_->waitStreamEnd(5000));
        // Pacing is started anew in each pass, so it is stopped here first.
        stopPacing();
    }
}

TEST_F(Scan, PackedScanWithADibStepDeliversTheDibOfTheBinnedResult) {
    // The preview a packed scan is made in has the size the image
    // information announces: the mosaic reduced by the output binning.
    for (const int32_t binning : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "output binning " << binning);
        DvcScanParams scan = ScanRecord(2, 1000, true);
        scan.normaliseGain = 1.0;
        DvcProcessParams withDib = Process({1, 7, 34});
        withDib.outputBinning = binning;
        DvcImageInfo info{};
        ASSERT_EQ(camera_->GetCameraImageInfoScan(scan, withDib, info), 0);
        ASSERT_EQ(info.format, DVC_FORMAT_DIB);
        rec_.clear();
        pace();
        // The DIB is sized from the announced information, so a scan that needed another size
        // would be refused or differ from the reference.
        Dib out(info.width, info.height);
        DvcImage* images[] = {&out.image};
        ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, withDib, images, 1, &Recorder::Callback, rec_.user(),
                                                     nullptr, 0),
                  0);
        ASSERT_TRUE(rec_.waitFor(14)) << ::testing::PrintToString(rec_.codes());
        ASSERT_TRUE(rec_.waitFor(5, 1));
        ASSERT_TRUE(sim_->waitStreamEnd(5000));
        stopPacing();

        // The same scan into planes, then their DIB.
        rec_.clear();
        pace();
        // Step 34 is left out and everything else kept, so the two runs differ only in who
        // converts the planes.
        DvcProcessParams planesOnly = Process({1, 7});
        planesOnly.outputBinning = binning;
        Planes planes(info.width, info.height, 14);
        DvcImage* planeImages[] = {&planes.image};
        ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, planesOnly, planeImages, 1, &Recorder::Callback,
                                                     rec_.user(), nullptr, 0),
                  0);
        ASSERT_TRUE(rec_.waitFor(5, 1));
        ASSERT_TRUE(sim_->waitStreamEnd(5000));
        stopPacing();
        Dib expected(info.width, info.height);
        ASSERT_EQ(MakeDibPreview(camera_->engine().DibTables(), &planes.image, &expected.image), 0);
        EXPECT_EQ(out.bytes, expected.bytes);
        // Two outputs that were both left untouched would also be equal, so the result must not
        // consist of 0xAB alone.
        EXPECT_NE(out.bytes, std::vector<uint8_t>(out.bytes.size(), 0xAB));
    }
}

TEST_F(Scan, AbortedPackedScanGivesThePlanesBackInOrder) {
    Planes out(3 * kW, 3 * kH, 14);
    void* const planes[3] = {out.image.plane[0], out.image.plane[1], out.image.plane[2]};
    DvcImage* images[] = {&out.image};
    // The camera holds the stream after its first frames.
    std::atomic<bool> release{false};
    // Holds the simulated stream from n = 2 on until the test lets it go. The check of stopping()
    // lets the simulation shut down even if release is never set.
    sim_->onFrameSent([&](uint32_t n) {
        while (n >= 2 && !release && !sim_->stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    DvcScanParams scan = ScanRecord(2, 1000, true);
    ASSERT_EQ(camera_->StartImageAcquisitionScan(scan, Process({1, 7}), images, 1, &Recorder::Callback, rec_.user(),
                                                 nullptr, 0),
              0);
    // Two frame statuses of the nine expected: the scan has begun and cannot complete while the
    // stream is held.
    ASSERT_TRUE(rec_.waitFor(13, 2));
    EXPECT_NE(out.image.plane[0], planes[0]);   // handed over rotated
    camera_->AbortAcquisition();
    // Released only after the abort, which therefore meets an unfinished scan.
    release = true;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out.image.plane[k], planes[k]) << k;
    // Code 14 reports a finished image, and an aborted scan has none.
    EXPECT_EQ(rec_.count(14), 0);
}

TEST_F(Scan, RefusedStarts) {
    Planes out(kW, kH, 14);
    DvcImage* images[] = {&out.image};
    // Each start is refused with 2. The lambdas, called on the spot, change one field of an
    // ordinary scan record so that the rest of the record stays valid.
    const struct {
        const char* what;
        DvcScanParams scan;
        std::initializer_list<int> steps;
        int32_t result;
    } cases[] = {
        {"filter set above 4", [] { auto s = ScanRecord(1, 1000, true); s.scanFilterSet = 5; return s; }(), {1}, 2},
        {"8-bit output with a DIB step", [] { auto s = ScanRecord(1, 1000, false); s.outputKind = 4; return s; }(),
         {1, 7, 34}, 2},
        {"assembled DIB into an image that is no DIB", ScanRecord(1, 1000, true), {1, 34}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(camera_->StartImageAcquisitionScan(c.scan, Process(c.steps), images, 1, &Recorder::Callback,
                                                     rec_.user(), nullptr, 0),
                  c.result);
        // A refused start must leave the pending state at 0, or the next start would be refused
        // because of it.
        EXPECT_EQ(camera_->singleState(), 0);
    }
    EXPECT_EQ(camera_->StartImageAcquisitionScan(ScanRecord(1, 1000, true), Process({1}), nullptr, 1,
                                                 &Recorder::Callback, rec_.user(), nullptr, 0),
              2);
    // A packed scan's planes must hold the mosaic reduced by the output
    // binning (2: 96 x 72 here); one column short is refused at the start.
    for (const int32_t binning : {1, 2}) {
        SCOPED_TRACE(binning);
        DvcProcessParams process = Process({1, 7});
        process.outputBinning = binning;
        const int w = binning > 1 ? (3 * kW - 2) / 2 + 1 : 3 * kW, h = binning > 1 ? (3 * kH - 2) / 2 + 1 : 3 * kH;
        // Only the width is one short and the height is right, so it is the row length that is
        // tested: 95 instead of 96 with binning 2.
        Planes narrow(w - 1, h, 14);
        DvcImage* packed[] = {&narrow.image};
        EXPECT_EQ(camera_->StartImageAcquisitionScan(ScanRecord(2, 1000, true), process, packed, 1,
                                                     &Recorder::Callback, rec_.user(), nullptr, 0),
                  2);
        EXPECT_EQ(camera_->singleState(), 0);
        // Its planes are not left rotated.
        EXPECT_EQ(narrow.image.plane[0], static_cast<void*>(narrow.p[0].data()));
    }
    // While a single image is pending a scan is refused.
    camera_->SetSingleState(1);
    EXPECT_EQ(camera_->StartImageAcquisitionScan(ScanRecord(1, 1000, true), Process({1}), images, 1,
                                                 &Recorder::Callback, rec_.user(), nullptr, 0),
              2);
    camera_->SetSingleState(0);
}

class Stop : public AcquisitionFixture {};

TEST_F(Stop, WakesCallersWaitingOnTheObject) {
    // A waiting word of 1 becomes 2 and a 0 is posted to wake the caller. A word of 0 stays 0 and
    // nothing is posted, so no stray entry is left for a later wait.
    const struct {
        int32_t waiting;     // pending-command word / piezo waiting word before the stop
        int32_t after;       // the word afterwards
        bool woken;          // a 0 in the queue
    } cases[] = {{1, 2, true}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        camera_->calibration().SetPendingCommand(c.waiting);
        camera_->piezo().SetWaiting(c.waiting);
        // Cleared in each pass, so that the 1 checked below comes from this abort and not from the
        // one before.
        camera_->calibration().SetAbortWord(0);
        camera_->AbortAcquisition();
        EXPECT_EQ(camera_->calibration().pendingCommand(), c.after);
        EXPECT_EQ(camera_->piezo().waiting(), c.after);
        EXPECT_EQ(camera_->calibration().abortWord(), 1);
        EXPECT_TRUE(camera_->piezo().aborted());
        // -1 is a value the stop does not post. It must survive when Get comes back without an
        // entry, which tells an empty queue from a posted 0.
        int value = -1;
        EXPECT_EQ(camera_->calibration().waitQueue().Get(&value, 50) == 0, c.woken);
        EXPECT_EQ(value, c.woken ? 0 : -1);
        value = -1;
        EXPECT_EQ(camera_->piezo().waitQueue().Get(&value, 50) == 0, c.woken);
        EXPECT_EQ(value, c.woken ? 0 : -1);
    }
}

// The callback registered for scans also serves single images, where it is called once at the
// start. Passing null for the record removes it.
TEST_F(Stop, SequenceProgressIsCalledAtEveryStart) {
    Progress progress;
    uintptr_t record[2] = {reinterpret_cast<uintptr_t>(&progress), reinterpret_cast<uintptr_t>(&Progress::Call)};
    ASSERT_EQ(camera_->Dispatch(19, record), 0);
    Planes out(kW, kH, 14);
    DvcImage* images[] = {&out.image};
    ASSERT_EQ(camera_->StartImageAcquisition(Acquisition(0, 1000), Process({1, 7}), images, 1, &Recorder::Callback,
                                             rec_.user()),
              0);
    ASSERT_TRUE(rec_.waitFor(64));
    EXPECT_EQ(progress.calls, 1);
    // Cleared: the next start calls nothing.
    ASSERT_EQ(camera_->Dispatch(19, nullptr), 0);
    ASSERT_EQ(camera_->StartImageAcquisition(Acquisition(0, 1000), Process({1, 7}), images, 1, &Recorder::Callback,
                                             rec_.user()),
              0);
    // The record was not cleared, so the second image is the second code 64 in all.
    ASSERT_TRUE(rec_.waitFor(64, 2));
    EXPECT_EQ(progress.calls, 1);
}

class Gain : public AcquisitionFixture {};

TEST_F(Gain, FactorOfSensorTypeTenFromItsRegisters) {
    // Register values and the factor of each form (camera id bit 15 set,
    // and clear).
    const struct {
        // Two expected factors per register pair, for the two forms of the calculation. Equal fine
        // values cancel to 1.0, while 100 against 0 gives about 1.51 with the id bit and about
        // 1.52 without.
        uint16_t r1, r2;
        double idBit, noIdBit;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {100, 100, 1.0, 1.0},
        {100, 0, std::pow(10.0, 0.179), std::pow(10.0, 100 * 0.036637931034482756 / 20)},
        {uint16_t(31 << 10 | 100), 100, 1.0, std::pow(10.0, 31 * 0.1935483870967742 / 20)},   // 6 dB coarse step
    };
    SensorGeometry g = camera_->sensor();
    EXPECT_EQ(camera_->GetGainFactor(), 1.0);   // the VXC410's own sensor has no gain registers
    g.sensorType = 10;
    camera_->SetSensorGeometry(g);
    // The camera id decides which form applies, so one run checks one of the two columns.
    const bool idBit = (lo_ & 0x8000u) != 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r1);
        sim_->setSensorRegister(1, c.r1, 0);
        sim_->setSensorRegister(2, c.r2, 0);
        // Compared with a tolerance, as the factors come from floating-point powers and need not
        // agree in the last digit.
        EXPECT_NEAR(camera_->GetGainFactor(), idBit ? c.idBit : c.noIdBit, 1e-9);
    }
    // A camera that does not answer gives the neutral factor.
    sim_->setSilent(true);
    EXPECT_EQ(camera_->GetGainFactor(), 1.0);
    // Switched back on so that later traffic with the camera is answered again.
    sim_->setSilent(false);
}

} // namespace

namespace {

class ReadoutKinds : public AcquisitionFixture {};

TEST_F(ReadoutKinds, WholeSensorFrameGoesThroughTheSubstituteInput) {
    // Mode 512 over the whole sensor of a type-5 camera reads the full
    // frame with its margins; the image is cut from it with the readout
    // channels' column offsets taken out.
    constexpr int kAltW = kW + 32, kAltH = kH + 22;
    SensorGeometry g = camera_->sensor();
    g.sensorType = 5;
    g.width = kW;
    g.height = kH;
    g.altWidth = kAltW;
    g.altHeight = kAltH;
    camera_->SetSensorGeometry(g);
    const int32_t exposure = 1000;
    DvcAcquisParams acq = Acquisition(0, exposure);
    acq.modeCode = 512;
    DvcProcessParams process = Process({1, 7});
    Planes out(kW, kH, 14, 0x7777);
    DvcImage* images[] = {&out.image};
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 0);
    // The window must be the full frame with its margins although the client's image is only kW x
    // kH.
    EXPECT_EQ(camera_->readoutSetup().window.width, kAltW);
    EXPECT_EQ(camera_->readoutSetup().window.height, kAltH);
    ASSERT_TRUE(rec_.waitFor(64)) << ::testing::PrintToString(rec_.codes());

    std::vector<uint8_t> frame(fw1394::SimVxc410::kHeaderBytes + std::size_t(kAltW) * kAltH * 2);
    fw1394::SimVxc410::WriteCameraFrame(0, 0, 0, kAltW, kAltH, exposure, frame.data(), uint32_t(frame.size()));
    CRawIntake intake;
    Planes templ(kW, kH, 14);
    // Cuts the kW x kH image out of the full frame, using the camera's own readout channel
    // settings so that the column offsets match those of the acquisition.
    const DvcImage* substitute = intake.LoadSubstituteImage(frame.data() + fw1394::SimVxc410::kHeaderBytes, kAltW,
                                                            kAltH, 14, 32, 22, templ.image, 14, 0,
                                                            &camera_->settings().readoutChannels);
    ASSERT_NE(substitute, nullptr);
    // Copied into a vector because the Mono source takes its samples that way; the result has kW *
    // kH of them, not the size of the frame.
    std::vector<uint16_t> samples(static_cast<const uint16_t*>(substitute->data),
                                  static_cast<const uint16_t*>(substitute->data) + std::size_t(kW) * kH);
    enginetest::Mono source(kW, kH, 14, camera_->currentBayerPhase(), samples);
    CProcessingEngine engine;
    engine.DistributeThreadCount(1);
    Planes expected(kW, kH, 14);
    ASSERT_EQ(engine.ProcessImage(source.image, process, nullptr, expected.image), 0);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], expected.p[p]) << "plane " << p;
    // Read as a plain window of the frame, the image would differ.
    Planes plain(kW, kH, 14);
    ASSERT_EQ(Offline(process, exposure, plain.image), 0);
    // Shows that the equality above means something: the ordinary path gives another image, so the
    // substitute input was really used.
    EXPECT_NE(out.p[1], plain.p[1]);
}

TEST_F(ReadoutKinds, TwoHalfSensorFrameIsDesmearedByItsExposure) {
    SensorGeometry g = camera_->sensor();
    // Only the sensor type is changed. The size stays, so unlike the type 5 case the frame has no
    // margins to cut off.
    g.sensorType = 16;
    camera_->SetSensorGeometry(g);
    const int32_t exposure = 1200;
    DvcAcquisParams acq = Acquisition(0, exposure);
    acq.modeCode = 512;
    DvcProcessParams process = Process({1, 7});
    Planes out(kW, kH, 14);
    DvcImage* images[] = {&out.image};
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64)) << ::testing::PrintToString(rec_.codes());

    std::vector<uint8_t> frame(fw1394::SimVxc410::kHeaderBytes + std::size_t(kW) * kH * 2);
    fw1394::SimVxc410::WriteCameraFrame(0, 0, 0, kW, kH, exposure, frame.data(), uint32_t(frame.size()));
    std::vector<uint16_t> samples(std::size_t(kW) * kH);
    std::memcpy(samples.data(), frame.data() + fw1394::SimVxc410::kHeaderBytes, samples.size() * 2);
    CProcessingEngine engine;
    engine.DistributeThreadCount(1);
    // Works in place on the raw samples and therefore comes before the processing steps. The last
    // argument scales with the exposure: 1200 ticks give 1200 * 250 = 300000.
    ASSERT_EQ(CRawIntake::Desmear(engine.Facade(), samples.data(), kW, kH, 1, double(exposure) * 250), 0);
    enginetest::Mono source(kW, kH, 14, camera_->currentBayerPhase(), samples);
    Planes expected(kW, kH, 14);
    ASSERT_EQ(engine.ProcessImage(source.image, process, nullptr, expected.image), 0);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], expected.p[p]) << "plane " << p;
    Planes plain(kW, kH, 14);
    ASSERT_EQ(Offline(process, exposure, plain.image), 0);
    // Without the desmearing the image differs, so the match above cannot come from a correction
    // that did nothing.
    EXPECT_NE(out.p[1], plain.p[1]);
}

} // namespace
