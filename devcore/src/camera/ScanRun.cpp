/*
 * Carries a scan of several frames from its parameters to the finished image. Begin keeps the
 * caller's images, and the set-up methods decide where assembled samples go, recording the choice
 * in conversion_, the smoothing fields and the rotated planes. AddFrame feeds the assembler until
 * it is complete; CompleteAssembly, MakeImage and FinishImage then follow in that order, each
 * working on what the one before left. Plane pointers rotated for a packed colour scan return to
 * their places in SmoothPlanes or RestorePlanes.
 */
#include "camera/ScanRun.h"

#include "engine/StepPlanning.h"
#include "image/BoxFilter.h"
#include "image/ImageRecord.h"
#include "kernels/PlaneTools.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace devcore {

namespace {

// The smoothing of a packed colour scan, beside the assembler's result
// kinds: the planes the demosaic wrote into, handed over rotated, move back
// as they are filtered.
constexpr int32_t kSmoothRotatedPlanes = 4;

// The samples and attributes of one 16-bit image into another of the same
// layout: 0, or 2 when the two differ in format or size. An image copied
// onto itself keeps its samples.
int CopyImageSamples(const DvcImage& source, DvcImage& destination) {
    if (source.format != destination.format || source.width != destination.width ||
        source.height != destination.height || source.width <= 0 || source.height <= 0)
        return 2;
    const std::size_t bytes = std::size_t(source.width) * std::size_t(source.height) * sizeof(uint16_t);
    auto copy = [bytes](const void* from, void* to) {
        if (!from || !to) return false;
        if (from != to) std::memcpy(to, from, bytes);
        return true;
    };
    // Any other format leaves this false and gives 2. A null plane stops the copy at that plane,
    // so earlier planes may already be overwritten while the attributes are still the old ones.
    bool copied = false;
    if (source.format == DVC_FORMAT_PLANES)
        copied = copy(source.plane[0], destination.plane[0]) && copy(source.plane[1], destination.plane[1]) &&
                 copy(source.plane[2], destination.plane[2]);
    else if (source.format == DVC_FORMAT_SINGLE_PLANE)
        copied = copy(source.data, destination.data);
    if (!copied) return 2;
    CopyImageAttributes(source, destination);
    destination.bitDepth = source.bitDepth;
    return 0;
}

// The size of a packed scan's result: the mosaic reduced by the output
// binning, rounded up to even.
void PackedResultSize(int32_t binning, int& width, int& height) {
    if (binning <= 1) return;
    // An odd binning is raised to the next even one: 3 counts as 4, and a width of 2048 becomes
    // 2046 / 4 + 1 = 512. A binning of 1 or less keeps the size.
    binning += binning & 1;
    width = (width - 2) / binning + 1;
    height = (height - 2) / binning + 1;
}

} // namespace

int32_t CScanRun::Begin(const DvcScanParams& scan, DvcImage** images, int32_t count) {
    if (!images || count < 1 || !images[0]) return DVC_BAD_ARGUMENT;
    // FinishImage uses this value less one as an index into four filter sets; 0 means no filter.
    if (scan.scanFilterSet < 0 || scan.scanFilterSet > 4) return DVC_BAD_ARGUMENT;
    images_.assign(images, images + count);
    // Null entries are dropped and the order of the others is kept. The first was checked above,
    // so the list is never empty and its first image stays first.
    images_.erase(std::remove(images_.begin(), images_.end(), nullptr), images_.end());
    filterSet_ = scan.scanFilterSet;
    return 0;
}

int32_t CScanRun::SetUpPreview(const DvcImage& dib, int32_t bits) {
    int outWidth = 0, outHeight = 0, planes = 0;
    if (assembly_.GetOutputSize(outWidth, outHeight, planes) != kScanConfigured) return DVC_BAD_ARGUMENT;
    if (assembly_.GetResultKind() == kScanPacked) PackedResultSize(after_.record.outputBinning, outWidth, outHeight);
    // The DIB must match the result exactly, with the output binning already applied for a packed
    // scan; a larger one is refused too.
    if (dib.format != DVC_FORMAT_DIB || !dib.data || dib.width != outWidth || dib.height != outHeight)
        return DVC_BAD_ARGUMENT;
    const bool three = assembly_.GetResultKind() != kScanMonochrome;
    const std::size_t samples = std::size_t(outWidth) * std::size_t(outHeight);
    // One block holds the planes back to back: three planes of 1000 x 1000 take 6,000,000 bytes.
    // preview_ points into it, so resizing the block makes the record stale.
    if (previewBlock_.Resize(samples * sizeof(uint16_t) * (three ? 3 : 1)) != 0 || !previewBlock_.GetBlock())
        return DVC_FAILURE;
    auto* block = static_cast<uint16_t*>(previewBlock_.GetBlock());
    preview_ = DvcImage{};
    if (three)
        SetPlanarImage(block, block + samples, block + 2 * samples, outWidth, outHeight, bits, preview_);
    else
        SetSinglePlaneImage(block, outWidth, outHeight, bits, preview_);
    CopyImageAttributes(dib, preview_);
    return 0;
}

// Chooses the assembler's target by result kind and leaves the matching path for MakeImage in
// conversion_: 0 stays at full depth, 1 is three planes reduced to 8 bits, 2 is monochrome reduced
// to 8 bits, and 3 is a packed mosaic that passes through intermediate planes before the
// reduction. The assembler must be configured beforehand, or the size query fails.
int32_t CScanRun::SetUpOutput(const DvcScanParams& scan, DvcImage& first, int32_t bits,
                              CPlaneImageBuffer& intermediate) {
    int outWidth = 0, outHeight = 0, planes = 0;
    if (assembly_.GetOutputSize(outWidth, outHeight, planes) != kScanConfigured) return DVC_BAD_ARGUMENT;
    const int kind = assembly_.GetResultKind();
    smoothingKind_ = kind;
    // A width of 1 makes SmoothPlanes return at once; only a packed scan of factor 3 raises it
    // below.
    smoothingWidth_ = 1;
    // The steps after assembly see the whole assembled image.
    DvcProcessParams& after = after_.record;
    after.regionLeft = after.regionTop = 0;
    after.regionWidth = outWidth;
    after.regionHeight = outHeight;
    assembled_ = first;
    // The three flags start cleared because no frame has arrived yet; CompleteAssembly sets them.
    assembled_.rawState = assembled_.defectsCorrected = assembled_.interpolated = 0;
    const bool eightBit = scan.outputKind == 4;
    const std::size_t samples = std::size_t(outWidth) * std::size_t(outHeight);
    if (kind == kScanThreePlanes) {
        if (eightBit) {
            if (intermediate.Create(outWidth, outHeight, bits, DVC_FORMAT_PLANES) != kBufferOk)
                return DVC_FAILURE;
            CopyImageAttributes(assembled_, intermediate.image);
            // Only the record is copied, so assembled_ shares the planes of intermediate. That
            // buffer must stay as it is until MakeImage has converted it.
            assembled_ = intermediate.image;
            conversion_ = 1;
        } else {
            // The frames are placed straight into the caller's planes.
            if (first.format != DVC_FORMAT_PLANES || first.width < outWidth || first.height < outHeight)
                return DVC_BAD_ARGUMENT;
            conversion_ = 0;
        }
        assembled_.bitDepth = bits;
        return assembly_.AttachOutput(static_cast<uint16_t*>(assembled_.plane[0]),
                                      static_cast<uint16_t*>(assembled_.plane[1]),
                                      static_cast<uint16_t*>(assembled_.plane[2]), assembled_.width,
                                      assembled_.height) == 0
                   ? 0
                   : DVC_BAD_ARGUMENT;
    }
    if (assembledBlock_.Resize(samples * sizeof(uint16_t)) != 0 || !assembledBlock_.GetBlock()) return DVC_FAILURE;
    SetSinglePlaneImage(assembledBlock_.GetBlock(), outWidth, outHeight, bits, assembled_);
    if (kind == kScanMonochrome) {
        conversion_ = eightBit ? 2 : 0;
        return assembly_.AttachOutput(static_cast<uint16_t*>(assembledBlock_.GetBlock()), nullptr, nullptr,
                                      outWidth, outHeight) == 0
                   ? 0
                   : DVC_BAD_ARGUMENT;
    }
    // A factor-3 colour scan: a mosaic of three times the resolution that
    // the steps after assembly demosaic into the caller's planes, handed
    // over rotated once; the smoothing rotates them back.
    smoothingKind_ = kSmoothRotatedPlanes;
    smoothingWidth_ = assembly_.GetScanFactor() == 3 ? 3 : 1;
    // The caller's planes receive the mosaic reduced by the output binning
    // (rounded up to even): an image that cannot hold it is refused now
    // rather than failing at the last frame.
    int packedWidth = outWidth, packedHeight = outHeight;
    PackedResultSize(after.outputBinning, packedWidth, packedHeight);
    if (!eightBit && (first.format != DVC_FORMAT_PLANES || first.width < packedWidth || first.height < packedHeight))
        return DVC_BAD_ARGUMENT;
    if (first.format == DVC_FORMAT_PLANES) {
        // Planes A, B, C become B, C, A, and the original pointers are kept for RestorePlanes. The
        // caller's record must outlive this pointer. If attaching the output fails below, the
        // planes stay rotated until RestorePlanes is called.
        rotated_ = &first;
        std::copy(first.plane, first.plane + 3, rotatedPlanes_);
        void* p0 = first.plane[0];
        first.plane[0] = first.plane[1];
        first.plane[1] = first.plane[2];
        first.plane[2] = p0;
    }
    conversion_ = eightBit ? 3 : 0;
    return assembly_.AttachPackedOutput(static_cast<uint16_t*>(assembledBlock_.GetBlock()), outWidth, outHeight) == 0
               ? 0
               : DVC_BAD_ARGUMENT;
}

int32_t CScanRun::SetUpAssembledOutput(const DvcScanParams& scan, bool dibStep, int32_t bits,
                                       CPlaneImageBuffer& intermediate) {
    conversion_ = 0;
    // Cleared first, so that a DIB of an earlier scan is not handed out for a scan without a DIB
    // step.
    previewTarget_ = nullptr;
    if (dibStep) {
        // The assembled image is made in the preview record and converted
        // into the caller's DIB when it is delivered.
        const int32_t r = SetUpPreview(*images_[0], bits);
        // On failure images_[0] is still the caller's DIB; it is swapped for the preview record
        // only after the set-up succeeded.
        if (r != 0) return r;
        previewTarget_ = images_[0];
        images_[0] = &preview_;
    }
    return SetUpOutput(scan, *images_[0], bits, intermediate);
}

int32_t CScanRun::PrepareFrameRecord(const DvcImage& raw, int32_t bits, bool keepBuffers) {
    const std::size_t bytes = std::size_t(raw.width) * std::size_t(raw.height) * sizeof(uint16_t);
    const std::size_t held = frameBlock_.GetSize();
    // With keepBuffers a block that is large enough is reused; without it the block must fit
    // exactly, so one of 8 MB is resized for a frame of 2 MB.
    if (held < bytes || (!keepBuffers && held != bytes)) {
        if (frameBlock_.Resize(bytes) != 0 || !frameBlock_.GetBlock()) return DVC_FAILURE;
    }
    // The record takes over the raw frame's size and attributes, then its data pointer is turned
    // to the run's own block, so the raw samples stay untouched.
    frame_ = raw;
    frame_.data = frameBlock_.GetBlock();
    frame_.bitDepth = bits;
    return 0;
}

// This does more than answer a question: it configures assembly_, whose output size and result
// kind the set-up methods read later. Calling it with other parameters changes what they see.
int32_t CScanRun::ImageInfo(const SensorGeometry& sensor, const DvcScanParams& scan, const DvcProcessParams& process,
                            DvcImageInfo& info) {
    const bool dib = FindDibOutputStep(process) == 1;
    if (scan.outputKind == 4 && dib) return DVC_BAD_ARGUMENT;
    int32_t x = process.regionLeft, y = process.regionTop;
    int32_t width = process.regionWidth, height = process.regionHeight;
    // A colour sensor or an output binning needs whole 2 x 2 cells, so offsets and sizes are
    // rounded down to even: an offset of 101 and a width of 501 become 100 and 500.
    if (process.outputBinning > 1 || !sensor.mono) {
        x &= ~1;
        y &= ~1;
        width &= ~1;
        height &= ~1;
    }
    assembly_.SetBayerPhase(sensor.bayerPhase);
    if (CScanAssembly::IsBadRange(sensor.width, x, width) || CScanAssembly::IsBadRange(sensor.height, y, height))
        return DVC_BAD_ARGUMENT;
    if (assembly_.Configure(scan.scanType, sensor.width, sensor.height, sensor.bitDepth, x, y, width, height) !=
        kScanConfigured)
        return DVC_BAD_ARGUMENT;
    const int32_t bits = sensor.modelBitDepth;
    info.bitDepth = bits;
    info.bytesPerSample = (bits + 7) / 8;
    if (scan.assemble) {
        int outWidth = 0, outHeight = 0, planes = 0;
        assembly_.GetOutputSize(outWidth, outHeight, planes);
        info.framesPerImage = 1;
        info.width = outWidth;
        info.height = outHeight;
        info.format = planes == 3 ? DVC_FORMAT_PLANES : DVC_FORMAT_SINGLE_PLANE;
        const int kind = assembly_.GetResultKind();
        // The assembler places the frames straight into planes of its own
        // size: an output binning has nothing to run on.
        if (kind == kScanThreePlanes && process.outputBinning > 1) return DVC_BAD_ARGUMENT;
        // Three planes reach this point only with a binning of at most 1, so the size call below
        // changes nothing for them and reduces only a packed scan.
        if (kind == kScanThreePlanes || (kind == kScanPacked && assembly_.HasDibFilterStep(process))) {
            info.format = DVC_FORMAT_PLANES;
            PackedResultSize(process.outputBinning, info.width, info.height);
        }
        if (dib) {
            info.format = DVC_FORMAT_DIB;
            info.bitDepth = 8;
            info.bytesPerSample = 1;
        }
    } else {
        // Without assembly each frame is an image of its own with the size of the region: factor 3
        // gives 9 of them. No DIB can be made from these.
        const int32_t n = assembly_.GetScanFactor();
        info.framesPerImage = n * n;
        info.width = width;
        info.height = height;
        info.format = DVC_FORMAT_SINGLE_PLANE;
        if (dib) return DVC_BAD_ARGUMENT;
    }
    if (scan.outputKind == 4) {
        info.bitDepth = 8;
        info.bytesPerSample = 1;
    }
    return DVC_SUCCESS;
}

void CScanRun::ExpectFrames(int32_t frames) {
    received_ = 0;
    expected_ = frames;
}

bool CScanRun::AddFrame(DvcImage& frame, int& added, int& expected) {
    assembly_.AddFrame(frame);
    // The counts are read after the frame went in, for the caller to report with this step.
    assembly_.GetFrameCounts(added, expected);
    return assembly_.IsComplete();
}

void CScanRun::CompleteAssembly(const DvcImage& last, int32_t phase, const FrameInfo& info) {
    assembly_.Finish();
    // The last frame stands for the whole scan: its correction flags, exposure and white level go
    // into the assembled record, which the later steps read.
    assembled_.rawState = last.rawState;
    assembled_.defectsCorrected = last.defectsCorrected;
    assembled_.bayerPhase = phase;
    assembled_.exposureTicks = info.exposureTicks;
    assembled_.fineExposure = info.exposureRemainder;
    // Three assembled planes already hold a value of each colour at every position; the other
    // kinds are marked as not interpolated.
    assembled_.interpolated = assembly_.GetResultKind() == kScanThreePlanes ? 1 : 0;
    assembled_.whiteLevel = last.whiteLevel;
    assembly_.FreeWorkBlock();
}

int32_t CScanRun::MakeImage(CProcessingEngine& engine, DvcImage& delivery, CPlaneImageBuffer& intermediate,
                            int32_t bits) {
    int r = 0;
    // The engine works on a local copy, so the record set up for the scan stays unchanged.
    DvcProcessParams after = after_.record;
    // Without steps after assembly the assembled image is the result.
    const bool steps = after.steps[0] != kStepEnd;
    switch (conversion_) {
    case 0:
        // When the frames were placed straight into the caller's planes, source and destination
        // share their buffers and the copy leaves the samples alone.
        r = steps ? engine.ProcessImage(assembled_, after, nullptr, delivery) : CopyImageSamples(assembled_, delivery);
        break;
    case 3:
        r = intermediate.Create(delivery.width, delivery.height, bits, DVC_FORMAT_PLANES);
        if (r == kBufferOk) {
            CopyImageAttributes(assembled_, intermediate.image);
            r = steps ? engine.ProcessImage(assembled_, after, nullptr, intermediate.image)
                      : CopyImageSamples(assembled_, intermediate.image);
            if (r == 0) r = ConvertImageTo8Bit(intermediate.image, delivery);
        }
        break;
    case 1:
        // The steps run in place on the intermediate planes, and the 8-bit conversion reads them
        // afterwards.
        if (steps) r = engine.ProcessImage(assembled_, after, nullptr, assembled_);
        if (r == 0) r = ConvertImageTo8Bit(assembled_, delivery);
        break;
    case 2: r = ConvertImageTo8Bit(assembled_, delivery); break;
    default: break;
    }
    // The buffers are freed on failure as well. assembled_ may point into them, so a second call
    // needs a new set-up.
    intermediate.Free();
    assembledBlock_.Free();
    frameBlock_.Free();
    return r;
}

void CScanRun::FinishImage(CProcessingEngine& engine, DvcImage& delivery, const ScanFilterEntry (&filters)[4][3]) {
    // Smoothing comes first because it also puts rotated planes back in order, and the filter
    // should find them there.
    Smooth(delivery);
    const int32_t frames = assembly_.GetScanFactor() * assembly_.GetScanFactor();
    if (filterSet_ >= 1 && filterSet_ <= 4 && frames >= 9 && delivery.bitDepth > 8 &&
        delivery.format == DVC_FORMAT_PLANES) {
        // The entry follows the scan factor: 3 gives 9 frames and entry 0, 4 gives 16 and entry 1,
        // larger factors entry 2. A factor of 2 gives 4 frames and is not filtered, nor are 8-bit
        // images.
        const int entry = frames == 9 ? 0 : frames == 16 ? 1 : 2;
        engine.FilterPlanes(delivery, filters[filterSet_ - 1][entry]);
    }
}

DvcImage* CScanRun::TakePreviewTarget() {
    // The target is handed out once; a second call, or a scan without a DIB step, gets null.
    DvcImage* dib = previewTarget_;
    previewTarget_ = nullptr;
    return dib;
}

void CScanRun::RestorePlanes() {
    // Only pointers are put back, no samples move. After SmoothPlanes has undone the rotation, or
    // on a second call, there is nothing to do.
    if (!rotated_) return;
    std::copy(rotatedPlanes_, rotatedPlanes_ + 3, rotated_->plane);
    rotated_ = nullptr;
}

void CScanRun::Smooth(DvcImage& image) {
    try {
        SmoothPlanes(image);
    } catch (const std::bad_alloc&) {
        // Without the working planes the image goes out unsmoothed.
    }
}

void CScanRun::SmoothPlanes(DvcImage& image) {
    const int a = smoothingWidth_;
    if (a < 2 || image.width <= 0 || image.height <= 0) return;
    const int w = image.width, h = image.height;
    auto rowsOf = [w, h](void* plane) {
        std::vector<void*> rows(std::size_t(h), nullptr);
        // Rows follow each other without padding, w samples apart: at a width of 1000, row 2
        // starts at sample 2000.
        for (int r = 0; r < h; ++r) rows[std::size_t(r)] = static_cast<uint16_t*>(plane) + std::size_t(r) * w;
        return rows;
    };
    auto filterInPlace = [&](void* plane) {
        if (!plane) return;
        const std::vector<void*> rows = rowsOf(plane);
        BoxFilterRows(a, a, rows.data(), rows.data(), w, h, 2);
    };
    if (smoothingKind_ == kScanThreePlanes && image.format == DVC_FORMAT_PLANES) {
        for (void* plane : image.plane) filterInPlace(plane);
    } else if (smoothingKind_ == kScanMonochrome) {
        filterInPlace(image.format == DVC_FORMAT_PLANES ? image.plane[0] : image.data);
    } else if (smoothingKind_ == kSmoothRotatedPlanes && image.format == DVC_FORMAT_PLANES) {
        if (!image.plane[0] || !image.plane[1] || !image.plane[2]) return;
        // The buffers move back one place and each plane is written
        // filtered from its former data: plane 0 into the buffer plane 2
        // held, so plane 2's data waits in the one temporary plane.
        std::vector<uint16_t> temporary(std::size_t(w) * std::size_t(h));
        void* const old[3] = {image.plane[0], image.plane[1], image.plane[2]};
        // This copy must precede the loop, whose first pass overwrites the buffer it saves.
        std::memcpy(temporary.data(), old[2], temporary.size() * sizeof(uint16_t));
        void* const from[3] = {old[0], old[1], temporary.data()};
        image.plane[0] = old[2];
        image.plane[1] = old[0];
        image.plane[2] = old[1];
        // The pointers are back in the caller's order, so RestorePlanes must not touch this record
        // again.
        if (rotated_ == &image) rotated_ = nullptr;
        // The order of the passes matters: pass 0 reads old[0] before pass 1 writes it, and pass 1
        // reads old[1] before pass 2 writes it.
        for (int k = 0; k < 3; ++k) {
            const std::vector<void*> source = rowsOf(from[k]);
            const std::vector<void*> target = rowsOf(image.plane[k]);
            BoxFilterRows(a, a, source.data(), target.data(), w, h, 2);
        }
    }
}

} // namespace devcore
