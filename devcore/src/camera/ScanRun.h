#pragma once
// One sensor-shift scan of the camera object: the caller's images, the
// assembler (CScanAssembly) with the steps that run after assembly, the
// records the frames and the assembled image are made in, the count of the
// frames delivered one by one, and the steps of an assembled scan's end
// (conversion, smoothing, the scan filter). The camera object opens the
// transfer, starts and stops the run, and reports.
//
// Threads: the client thread sets a scan up (Begin .. PrepareFrameRecord,
// before the transport starts) and asks for a scan's image (ImageInfo); the frame worker adds frames and
// makes the image (AddFrame .. FinishImage, DeliveredOne); a stop gives a
// caller's rotated planes back (RestorePlanes) once the frame worker is idle,
// or on the frame worker itself. Nothing here is locked: the set-up is over
// before the first frame can reach the worker, and a stop waits for the
// worker first. ImageInfo configures the assembler too, so it is not for a
// client to ask while an assembled scan runs; nothing guards that.
#include "camera/Acquisition.h"
#include "engine/ProcessingEngine.h"
#include "image/ImageBuffer.h"
#include "services/ScanAssembly.h"
#include "tk/TKMemory.h"

#include <devcore/DvcRecords.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace devcore {

class CScanRun {
public:
    // Takes the caller's images (nulls left out) and the scan filter set:
    // 2 for no first image, or for a set above 4 (it names none of the four,
    // so the scan would run without the filter asked for).
    int32_t Begin(const DvcScanParams& scan, DvcImage** images, int32_t count);
    CScanAssembly& assembly() { return assembly_; }
    // The image a scan with these records gives on `sensor` (the
    // assembler is configured for it): 2 for a region outside the sensor,
    // a scan type the assembler refuses, or an output the scan cannot make.
    int32_t ImageInfo(const SensorGeometry& sensor, const DvcScanParams& scan, const DvcProcessParams& process,
                      DvcImageInfo& info);
    // The steps that run on the assembled image.
    HeldProcess& afterSteps() { return after_; }
    const std::vector<DvcImage*>& images() const { return images_; }
    DvcImage& firstImage() { return *images_[0]; }

    // An assembled scan's output, after the assembler is configured for the
    // frames. With `dibStep` the image is made in the object's preview record
    // and the caller's first image (a DIB of the assembled size) receives a
    // preview of it. `intermediate` is the camera object's 16-bit record for
    // an 8-bit output. 2 when the caller's image cannot take the result.
    int32_t SetUpAssembledOutput(const DvcScanParams& scan, bool dibStep, int32_t bits,
                                 CPlaneImageBuffer& intermediate);
    // The record each frame goes into through the raw steps: `raw`'s layout
    // with samples of its own of `bits`. Kept between scans when
    // `keepBuffers` and large enough. 1 when memory is refused.
    int32_t PrepareFrameRecord(const DvcImage& raw, int32_t bits, bool keepBuffers);
    DvcImage& frameRecord() { return frame_; }
    // A scan delivered frame by frame: `frames` frame types.
    void ExpectFrames(int32_t frames);
    // Frame worker: one more frame out; whether more are to come.
    bool DeliveredOne() { return ++received_ < expected_; }

    // ---- an assembled scan's end, on the frame worker ----
    // Adds a frame through its raw steps; whether the image is complete.
    // `added` and `expected` give the assembler's count after the frame.
    bool AddFrame(DvcImage& frame, int& added, int& expected);
    // Ends the assembly: the assembled image takes its attributes from the
    // last frame, its phase and the frame's exposure.
    void CompleteAssembly(const DvcImage& last, int32_t phase, const FrameInfo& info);
    // The assembled image made into `delivery` through the steps after
    // assembly (or copied) and the conversion the output asks for; frees the
    // scan's work blocks either way. 0, or the failing step's result.
    int32_t MakeImage(CProcessingEngine& engine, DvcImage& delivery, CPlaneImageBuffer& intermediate, int32_t bits);
    const DvcImage& assembled() const { return assembled_; }
    // Smoothing and the scan filter set on the made image.
    void FinishImage(CProcessingEngine& engine, DvcImage& delivery, const ScanFilterEntry (&filters)[4][3]);
    // The caller's DIB that is to receive a preview of the image, once.
    DvcImage* TakePreviewTarget();
    // A scan that ends before its image gives the caller's planes back in
    // their order.
    void RestorePlanes();

    int32_t smoothingKind() const { return smoothingKind_; }
    int32_t smoothingWidth() const { return smoothingWidth_; }

private:
    int32_t SetUpPreview(const DvcImage& dib, int32_t bits);
    int32_t SetUpOutput(const DvcScanParams& scan, DvcImage& first, int32_t bits, CPlaneImageBuffer& intermediate);
    void Smooth(DvcImage& image);
    void SmoothPlanes(DvcImage& image);

    CScanAssembly assembly_;
    HeldProcess after_;                  // the steps run on the assembled image
    std::vector<DvcImage*> images_;      // the caller's images as the scan started
    int32_t filterSet_ = 0;
    DvcImage frame_{};                   // the record each frame is processed into
    TKMemory frameBlock_;                // its samples
    DvcImage assembled_{};
    TKMemory assembledBlock_;            // the assembled image's samples unless the caller's planes take them
    DvcImage preview_{};                 // the assembled image when the caller asked for a DIB
    TKMemory previewBlock_;
    DvcImage* previewTarget_ = nullptr;  // the caller's DIB
    int32_t conversion_ = 0;             // 0 none; 1, 2, 3: to 8 bits from planes, one plane, a packed mosaic
    int32_t smoothingWidth_ = 0;
    int32_t smoothingKind_ = 0;
    // A caller's image whose planes a packed scan handed over rotated.
    DvcImage* rotated_ = nullptr;
    void* rotatedPlanes_[3] = {};
    int32_t expected_ = 0;
    std::atomic<int32_t> received_{0};
};

} // namespace devcore
