// Sensor-shift scans of the camera object: the camera takes n x n frames at
// sub-pixel shifts of its sensor; the object delivers them one by one or
// assembles them into one image on the frame worker. Also the gain factor
// and the sequence progress callback the acquisitions share.
#include "camera/Kamera.h"

#include "engine/StepPlanning.h"
#include "image/BoxFilter.h"
#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "image/TestImageDump.h"
#include "kernels/PlaneTools.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace devcore {

namespace {

// Must equal the largest value FramesOfScanType can return, because ScanSequence reserves exactly
// this many entries and its constructor does not check the count it is given.
constexpr int32_t kMaxScanFrames = 36;
// A scan owns at most this many memory blocks. Descriptors beyond them reuse the same addresses in
// rotation, see AllocateScanBuffers.
constexpr int32_t kScanBuffers = 3;
constexpr int32_t kMaxScanLines = 21;

// The callback Dispatch code 19 stores: it is told only its context.
typedef void(DVC_CALL* SequenceProgressProc)(uintptr_t context);

// The codes are steps of n x n: 1 gives 2 x 2 = 4 frames, 2 gives 9, 3 gives 16 and 4 gives 6 x 6
// = 36. Code 0 and anything outside the table count as a single frame.
int32_t FramesOfScanType(int32_t type) {
    static const int32_t kFrames[5] = {1, 4, 9, 16, 36};
    return type >= 0 && type <= 4 ? kFrames[type] : 1;
}

// Clears the lowest bit, so odd values go down: 7 becomes 6 and -3 becomes -4.
int32_t Even(int32_t v) { return v & ~1; }

// Keeps the region on whole 2 x 2 colour cells, so that its first pixel has the same colour as
// that of the full frame. Left 5 and width 101 become 4 and 100, so the right edge may move
// inwards by up to two pixels.
void EvenRegion(DvcProcessParams& p) {
    p.regionLeft = Even(p.regionLeft);
    p.regionTop = Even(p.regionTop);
    p.regionWidth = Even(p.regionWidth);
    p.regionHeight = Even(p.regionHeight);
}

// A FRAME_SEQUENCE of frame types 0 .. count - 1.
struct ScanSequence {
    // Storage for the header and its variable number of entries in one block without a heap
    // allocation. The pointer from get() points into this object and is valid only as long as the
    // object lives.
    alignas(FRAME_SEQUENCE) uint8_t bytes[sizeof(FRAME_SEQUENCE) + sizeof(FrameSequenceEntry) * kMaxScanFrames] = {};
    FRAME_SEQUENCE* get() { return reinterpret_cast<FRAME_SEQUENCE*>(bytes); }
    explicit ScanSequence(int32_t count) {
        get()->count = count;
        // The byte sizes start at zero. AllocateScanBuffers reads them after the transfer has been
        // opened and fails on an entry that is still zero.
        for (int32_t i = 0; i < count; ++i) get()->entries[i] = FrameSequenceEntry{i, 0, 0};
    }
};

// The samples and attributes of one 16-bit image into another of the same
// layout: 0, or 2 when the two differ in format or size. An image copied
// onto itself keeps its samples.
int CopyImageSamples(const DvcImage& source, DvcImage& destination) {
    if (source.format != destination.format || source.width != destination.width ||
        source.height != destination.height || source.width <= 0 || source.height <= 0)
        return 2;
    // Bytes of one plane: two per sample, with no padding between rows.
    const std::size_t bytes = std::size_t(source.width) * std::size_t(source.height) * sizeof(uint16_t);
    // A null pointer on either side makes the copy fail. Equal pointers count as copied but skip
    // memcpy, which must not be given overlapping ranges.
    auto copy = [bytes](const void* from, void* to) {
        if (!from || !to) return false;
        if (from != to) std::memcpy(to, from, bytes);
        return true;
    };
    // Stays false for a format that is neither planes nor single plane, so such images end in the
    // same error 2 as a null plane.
    bool copied = false;
    if (source.format == DVC_FORMAT_PLANES)
        copied = copy(source.plane[0], destination.plane[0]) && copy(source.plane[1], destination.plane[1]) &&
                 copy(source.plane[2], destination.plane[2]);
    else if (source.format == DVC_FORMAT_SINGLE_PLANE)
        copied = copy(source.data, destination.data);
    if (!copied) return 2;
    // Reached only once all samples are over, so a refused copy leaves the destination's
    // attributes and bit depth as they were.
    CopyImageAttributes(source, destination);
    destination.bitDepth = source.bitDepth;
    return 0;
}

// The size of a packed scan's result: the mosaic reduced by the output
// binning, rounded up to even.
void PackedResultSize(int32_t binning, int& width, int& height) {
    // It is the binning that is rounded up to even, not the size. Width 4000 with binning 3 is
    // treated as binning 4: (4000 - 2) / 4 + 1 = 1000. Binning 1 or less leaves the size alone.
    if (binning <= 1) return;
    binning += binning & 1;
    width = (width - 2) / binning + 1;
    height = (height - 2) / binning + 1;
}

} // namespace

void CKamera::CallSequenceProgress() {
    // Read once into a local, so the value tested is the value called.
    const uintptr_t cb = sequenceProgress_;
    if (cb) reinterpret_cast<SequenceProgressProc>(cb)(sequenceContext_);
}

// Computes the ratio from two sensor registers read at the time of the call. Other sensor types,
// and a register that cannot be read, give the neutral factor 1.0, so a caller cannot tell a
// failed read from a gain of one.
double CKamera::GetGainFactor() {
    if (sensor_.sensorType != 10) return 1.0;
    int32_t r2 = 0, r1 = 0, second = 0;
    if (ReadSensorRegister(r2, second, 2, 0) != 0 || ReadSensorRegister(r1, second, 1, 0) != 0) return 1.0;
    // Only the difference of the two 10-bit fields counts: equal fields give 1.0, and a difference
    // of 100 gives 10 to the power 0.179, about 1.51.
    if (idLo_ & 0x8000u) return std::pow(10.0, double((r1 & 0x3FF) - (r2 & 0x3FF)) * 0.00179);
    // Both terms have the form of a decibel value turned into an amplitude ratio. The 3.5 appears
    // in both and cancels in the quotient. With equal low fields, an upper field of 31 adds 31 *
    // 0.19355 = 6.0 and gives a factor of about 2.0.
    const double numerator =
        std::pow(10.0, (((r1 >> 10) & 0x3F) * 0.1935483870967742 + (r1 & 0x3FF) * 0.036637931034482756 + 3.5) / 20);
    const double denominator = std::pow(10.0, ((r2 & 0x3FF) * 0.036637931034482756 + 3.5) / 20);
    return numerator / denominator;
}

// Fills an acquisition record from the scan's settings. The mode code holds the bare scan type
// here; StartScan passes it through TranslateModeCode before the geometry is worked out from it.
DvcAcquisParams CKamera::BuildScanAcquisition(const DvcScanParams& scan) const {
    DvcAcquisParams acq{};
    acq.modeCode = scan.scanType;
    acq.exposureTicks = scan.exposureTicks;
    acq.fineExposure = scan.fineExposure;
    // One combination is replaced by output kind 16: sensor type 11 with output kind 1 and second
    // kind 2. Every other request keeps its kind.
    acq.outputKind = sensor_.sensorType == 11 && scan.outputKind == 1 && scan.secondKind == 2 ? 16 : scan.outputKind;
    acq.runKind = DVC_RUN_SINGLE;
    acq.modeClass = 0;
    acq.windowOption = 0;
    acq.modeParam[0] = acq.modeParam[1] = 0;
    acq.modeParam[2] = acq.modeParam[3] = 1;
    return acq;
}

// Entry for a scan whose caller does not want the per-frame value pairs, hence the null arrays
// passed on to StartScan. The processing parameters are copied first, so the caller's record is
// not changed by the rounding.
int32_t CKamera::StartImageAcquisitionScan(const DvcScanParams& scan, const DvcProcessParams& process,
                                           DvcImage** images, int32_t count, DvcReportCallback cb, uintptr_t user,
                                           DvcScanStepCallback step, uintptr_t stepUser) {
    if (!images || count < 1 || !images[0]) return DVC_BAD_ARGUMENT;
    DvcProcessParams p = process;
    if (p.outputBinning > 1) EvenRegion(p);
    // StartScan sets this state to 1 and AddScanFrame clears it when the image is done. The test
    // comes before the step callback is stored, so a refused call does not replace the callback of
    // the scan in progress.
    if (singleState_ == 1) return DVC_BAD_ARGUMENT;
    SetScanStepCallback(step, stepUser);
    CsGuard start(startLock_);
    return StartScan(scan, p, images, count, cb, user, nullptr, nullptr, 0);
}

// Forgets the descriptors that only repeat the addresses of the first three. They are cleared
// without a Release, because the blocks belong to descriptors 0 to 2 and would otherwise be freed
// twice.
void CKamera::DropScanAliases() {
    if (!scanAliases_) return;
    for (int i = kScanBuffers; i < kFrameBuffers; ++i) descriptors_[i] = FrameBufferDescriptor{nullptr, 0};
    scanAliases_ = false;
}

// Provides memory for a sequence whose entry sizes are known, so it runs after the transfer has
// been opened. It sets up one descriptor per expected buffer, backed by at most three real blocks
// that each hold the largest frame.
int32_t CKamera::AllocateScanBuffers(const FRAME_SEQUENCE& sequence, int32_t frames) {
    // Has to come first: the loop further down releases every descriptor from the fourth on as an
    // owned block, which would be wrong for aliases left by an earlier scan.
    DropScanAliases();
    // With an extra frame each type takes two neighbouring buffers, so a 16-frame scan needs 32
    // descriptors.
    const int32_t perType = setup_.extraFrames == 1 ? 2 : 1;
    const int32_t count = frames * perType;
    if (count < 1 || count > kFrameBuffers) return DVC_BAD_ARGUMENT;
    std::size_t largest = 0;
    for (int32_t i = 0; i < frames; ++i) {
        if (sequence.entries[i].bytes <= 0) return DVC_FAILURE;
        largest = std::max(largest, std::size_t(sequence.entries[i].bytes));
    }
    // Buffers of an earlier run beyond the three in rotation go.
    for (int i = kScanBuffers; i < kFrameBuffers; ++i) {
        if (descriptors_[i].address) buffers_[i].Release(descriptors_[i].address);
        descriptors_[i] = FrameBufferDescriptor{nullptr, 0};
    }
    const int32_t used = std::min(count, kScanBuffers);
    for (int i = 0; i < used; ++i) {
        FrameBufferDescriptor& d = descriptors_[i];
        // A block is reused when its size matches exactly, or when buffers are to be kept and it
        // is large enough.
        if (d.address && (d.size == largest || (keepBuffers_ && d.size >= largest))) continue;
        if (d.address) buffers_[i].Release(d.address);
        // Cleared before the new allocation, so a failure leaves an empty descriptor and not the
        // address of a released block.
        d = FrameBufferDescriptor{nullptr, 0};
        void* block = buffers_[i].Allocate(largest);
        if (!block) return 3;
        d = FrameBufferDescriptor{block, largest};
    }
    // The real sizes and addresses are saved first, because the loop below overwrites descriptors
    // 0 to 2 as well and may give them a smaller size.
    const std::size_t capacity[kScanBuffers] = {descriptors_[0].size, descriptors_[1].size, descriptors_[2].size};
    void* const address[kScanBuffers] = {descriptors_[0].address, descriptors_[1].address, descriptors_[2].address};
    // With nine buffers, descriptors 0, 3 and 6 share block 0, while 1, 4 and 7 share block 1. A
    // frame must therefore be taken before the third buffer after it is filled.
    for (int32_t i = 0; i < count; ++i) {
        // With two buffers per type, descriptors 4 and 5 both belong to type 2.
        const int32_t type = i / perType;
        // The transport writes no more than the buffer holds.
        const std::size_t size = std::min(std::size_t(sequence.entries[type].bytes), capacity[i % kScanBuffers]);
        descriptors_[i] = FrameBufferDescriptor{address[i % kScanBuffers], size};
    }
    scanAliases_ = count > kScanBuffers;
    bufferCount_ = count;
    handOver_.FreeFlags();
    return 0;
}

// Writes one camera configuration per frame, then opens the transfer and its buffers if the open
// one does not fit. setup_ must already describe this scan, since its extraFrames decides the
// number of buffers.
int32_t CKamera::OpenScanFrameTransfer(const DvcScanParams& scan, DvcAcquisParams& acq, int32_t* first,
                                       int32_t* second, int32_t length) {
    const int32_t n = scan.scanType >= 1 && scan.scanType <= 4 ? FramesOfScanType(scan.scanType) : 1;
    // Line settings can shorten the scan: type 2 with four settings runs 4 frames, and without
    // settings the full 9. The result is at least 1 and at most the scan type's own count.
    const int32_t frames = std::max(1, std::min(n, std::max(scan.lineSettingCount, 0) > 0 && scan.lineSettings
                                                        ? std::min(n, scan.lineSettingCount)
                                                        : n));
    const bool scanTransfer = transferKind_ == DVC_TRANSFER_SCAN_FRAMES || transferKind_ == DVC_TRANSFER_SCAN_ASSEMBLY;
    // An open transfer is kept only if it was opened for a scan with the same number of frames.
    if (transferOpen_ && (!scanTransfer || scanFrames_ != frames)) CloseFrameTransfer();
    for (int32_t i = 0; i < frames; ++i) {
        HeldAcquisition held;
        DvcAcquisParams frame = acq;
        // The list of the shared record is emptied for each frame, so a frame without settings of
        // its own has no lines.
        frame.features.lines = LineSettingList{0, 0, nullptr};
        if (scan.lineSettings) {
            LineSettingList list = scan.lineSettings[i];
            list.count = std::clamp(list.count, 0, kMaxScanLines);
            frame.features.lines = list;
        }
        if (held.Assign(frame) != 0) return DVC_FAILURE;
        FrameConfigRecord record{};
        int32_t r = BuildConfiguration(i, held.record, record);
        if (r != 0) return r;
        r = features_.EncodeConfig(i, record);
        if (r != 0) return r;
        if (first && second && i < length) {
            int32_t a = 0, b = 0, bit = 0;
            // Pair 46 of a frame is stored for the frame after it, pair 50 for the frame itself.
            // Frame 2's pair 46 goes to index 3, where frame 3's pair 50 replaces it in the next
            // pass if its bit is set. Entries without a set bit keep what the caller had there.
            if (i + 1 < frames) {
                record.GetPair46(a, b, bit);
                if (bit && i + 1 < length) {
                    first[i + 1] = a;
                    second[i + 1] = b;
                }
            }
            record.GetPair50(a, b, bit);
            if (bit) {
                first[i] = a;
                second[i] = b;
            }
        }
        // Commits inside the loop, so each frame's configuration is out before the next one is
        // built. An error leaves the earlier frames configured.
        r = CommitWithRetry();
        if (r != 0) return r;
    }
    // The extra frame doubles the buffers per type, so a transfer opened under the other setting
    // cannot be reused even if its frame count fits.
    if (setup_.extraFrames != extraAtOpen_) transferOpen_ = false;
    if (!transferOpen_) {
        ScanSequence sequence(frames);
        int32_t r = TransportStatus(transport::BusL_OpenFrameTransfer(idLo_, idHi_, sequence.get()));
        if (r != 0) return r;
        transferOpen_ = true;
        transferKind_ = DVC_TRANSFER_SCAN_FRAMES;
        scanFrames_ = frames;
        r = AllocateScanBuffers(*sequence.get(), frames);
        if (r != 0) {
            // Without buffers the transfer does not count as open, so the next start opens it
            // again and does not run on missing memory.
            transferOpen_ = false;
            return r;
        }
        extraAtOpen_ = setup_.extraFrames;
    }
    handOver_.FreeFlags();
    return 0;
}

// Prepares the 16-bit image that stands in for the caller's DIB until delivery. Both the assembler
// and scanProcess_ must be set before, as the expected size comes from them. The DIB must match
// that size exactly; a larger one is refused too.
int32_t CKamera::SetUpScanPreview(const DvcImage& dib) {
    int outWidth = 0, outHeight = 0, planes = 0;
    if (scan_.GetOutputSize(outWidth, outHeight, planes) != kScanConfigured) return DVC_BAD_ARGUMENT;
    if (scan_.GetResultKind() == kScanPacked) PackedResultSize(scanProcess_.record.outputBinning, outWidth, outHeight);
    if (dib.format != DVC_FORMAT_DIB || !dib.data || dib.width != outWidth || dib.height != outHeight)
        return DVC_BAD_ARGUMENT;
    const bool three = scan_.GetResultKind() != kScanMonochrome;
    const std::size_t samples = std::size_t(outWidth) * std::size_t(outHeight);
    // One block holds all planes one after the other. A colour result of 1000 x 800 takes 800000 *
    // 2 * 3 = 4800000 bytes, a monochrome one a third of that.
    if (scanPreviewBlock_.Resize(samples * sizeof(uint16_t) * (three ? 3 : 1)) != 0 || !scanPreviewBlock_.GetBlock())
        return DVC_FAILURE;
    auto* block = static_cast<uint16_t*>(scanPreviewBlock_.GetBlock());
    scanPreview_ = DvcImage{};
    if (three)
        SetPlanarImage(block, block + samples, block + 2 * samples, outWidth, outHeight, sensor_.bitDepth,
                       scanPreview_);
    else
        SetSinglePlaneImage(block, outWidth, outHeight, sensor_.bitDepth, scanPreview_);
    CopyImageAttributes(dib, scanPreview_);
    return 0;
}

// Decides where the assembler writes and records in conversionMode_ how AddScanFrame gets from
// there to the caller's image: 0 processes or copies at full depth, 1 converts three planes to 8
// bit, 2 converts monochrome, 3 demosaics into an intermediate image and then converts.
int32_t CKamera::SetUpScanOutput(const DvcScanParams& scan, DvcImage& first) {
    int outWidth = 0, outHeight = 0, planes = 0;
    if (scan_.GetOutputSize(outWidth, outHeight, planes) != kScanConfigured) return DVC_BAD_ARGUMENT;
    const int kind = scan_.GetResultKind();
    smoothingKind_ = kind;
    // A width below 2 turns the smoothing off; only a packed scan of factor 3 raises it below.
    smoothingWidth_ = 1;
    // The steps after assembly see the whole assembled image.
    DvcProcessParams& after = scanProcess_.record;
    after.regionLeft = after.regionTop = 0;
    after.regionWidth = outWidth;
    after.regionHeight = outHeight;
    // Starts from the caller's record to take over its attributes. The state flags are cleared
    // because they would describe the image's former content.
    scanAssembled_ = first;
    scanAssembled_.rawState = scanAssembled_.defectsCorrected = scanAssembled_.interpolated = 0;
    const bool eightBit = scan.outputKind == 4;
    const int32_t bits = sensor_.bitDepth;
    const std::size_t samples = std::size_t(outWidth) * std::size_t(outHeight);
    if (kind == kScanThreePlanes) {
        if (eightBit) {
            if (dibIntermediate_.Create(outWidth, outHeight, bits, DVC_FORMAT_PLANES) != kBufferOk)
                return DVC_FAILURE;
            CopyImageAttributes(scanAssembled_, dibIntermediate_.image);
            scanAssembled_ = dibIntermediate_.image;
            conversionMode_ = 1;
        } else {
            // The frames are placed straight into the caller's planes.
            if (first.format != DVC_FORMAT_PLANES || first.width < outWidth || first.height < outHeight)
                return DVC_BAD_ARGUMENT;
            conversionMode_ = 0;
        }
        scanAssembled_.bitDepth = bits;
        return scan_.AttachOutput(static_cast<uint16_t*>(scanAssembled_.plane[0]),
                                  static_cast<uint16_t*>(scanAssembled_.plane[1]),
                                  static_cast<uint16_t*>(scanAssembled_.plane[2]), scanAssembled_.width,
                                  scanAssembled_.height) == 0
                   ? 0
                   : DVC_BAD_ARGUMENT;
    }
    if (scanBlock_.Resize(samples * sizeof(uint16_t)) != 0 || !scanBlock_.GetBlock()) return DVC_FAILURE;
    SetSinglePlaneImage(scanBlock_.GetBlock(), outWidth, outHeight, bits, scanAssembled_);
    if (kind == kScanMonochrome) {
        conversionMode_ = eightBit ? 2 : 0;
        return scan_.AttachOutput(static_cast<uint16_t*>(scanBlock_.GetBlock()), nullptr, nullptr, outWidth,
                                  outHeight) == 0
                   ? 0
                   : DVC_BAD_ARGUMENT;
    }
    // A factor-3 colour scan: a mosaic of three times the resolution that
    // the steps after assembly demosaic into the caller's planes, handed
    // over rotated once; the smoothing rotates them back.
    smoothingKind_ = 4;
    // A 3 x 3 box fits the tripled resolution; other factors stay at 1 and are not smoothed.
    smoothingWidth_ = scan_.GetScanFactor() == 3 ? 3 : 1;
    // The caller's planes receive the mosaic reduced by the output binning
    // (rounded up to even): an image that cannot hold it is refused now
    // rather than failing at the last frame.
    int packedWidth = outWidth, packedHeight = outHeight;
    PackedResultSize(after.outputBinning, packedWidth, packedHeight);
    if (!eightBit && (first.format != DVC_FORMAT_PLANES || first.width < packedWidth || first.height < packedHeight))
        return DVC_BAD_ARGUMENT;
    // The caller's buffers A, B, C become B, C, A. The original order is kept in
    // scanRotatedPlanes_, and SmoothScanPlanes clears scanRotated_ once it has turned the planes
    // back.
    if (first.format == DVC_FORMAT_PLANES) {
        scanRotated_ = &first;
        std::copy(first.plane, first.plane + 3, scanRotatedPlanes_);
        void* p0 = first.plane[0];
        first.plane[0] = first.plane[1];
        first.plane[1] = first.plane[2];
        first.plane[2] = p0;
    }
    conversionMode_ = eightBit ? 3 : 0;
    return scan_.AttachPackedOutput(static_cast<uint16_t*>(scanBlock_.GetBlock()), outWidth, outHeight) == 0
               ? 0
               : DVC_BAD_ARGUMENT;
}

// Starts a scan in a fixed order: split the processing, work out the geometry, open the transfer,
// set up the outputs, and only then start the camera. Each stage reads members set by the one
// before, and an error returns without starting the acquisition.
int32_t CKamera::StartScan(const DvcScanParams& scan, const DvcProcessParams& processIn, DvcImage** images,
                           int32_t count, DvcReportCallback cb, uintptr_t user, int32_t* first, int32_t* second,
                           int32_t length) {
    if (!images || count < 1 || !images[0]) return DVC_BAD_ARGUMENT;
    // A set above 4 names none of the object's four: refused rather than
    // run without the filter the caller asked for.
    if (scan.scanFilterSet < 0 || scan.scanFilterSet > 4) return DVC_BAD_ARGUMENT;
    scanImages_.assign(images, images + count);
    // Null entries are dropped, so the list has no gaps. It cannot become empty, because the first
    // image was checked above.
    scanImages_.erase(std::remove(scanImages_.begin(), scanImages_.end(), nullptr), scanImages_.end());
    scanFilterSet_ = scan.scanFilterSet;

    DvcAcquisParams acq = BuildScanAcquisition(scan);
    int32_t variant = readoutVariant_;
    TranslateModeCode(sensor_, dualReadout_, acq.modeCode, variant);
    readoutVariant_ = variant;
    readoutKind_ = DVC_READOUT_DIRECT;
    DvcProcessParams process = processIn;
    // Output kind 4 already asks for an 8-bit image, so it cannot be combined with a step that
    // makes a DIB.
    if (acq.outputKind == 4 && FindDibOutputStep(process) != 0) return DVC_BAD_ARGUMENT;
    if (process.outputBinning > 1) EvenRegion(process);
    if (!sensor_.mono) EvenRegion(process);

    if (online_ || (singleState_ != 0 && acq.runKind != DVC_RUN_SINGLE && acq.runKind != DVC_RUN_AVERAGED))
        StopAcquisition();
    DvcProcessParams raw{}, after{};
    scan_.SetBayerPhase(sensor_.bayerPhase);
    // Which steps run after assembly depends on whether the scan is packed:
    // the assembler learns the scan type first, the frame geometry later.
    scan_.Configure(scan.scanType, sensor_.width, sensor_.height, sensor_.bitDepth, 0, 0, sensor_.width,
                    sensor_.height);
    // The raw steps run on each frame in the worker, the others once on the assembled image in
    // AddScanFrame.
    if (scan_.SplitProcessingSteps(process, raw, after) != 0) return DVC_BAD_ARGUMENT;
    // As announced: the assembler fills planes of its own size, which no
    // output binning reduces.
    if (scan.assemble && scan_.GetResultKind() == kScanThreePlanes && process.outputBinning > 1)
        return DVC_BAD_ARGUMENT;
    ReadoutSetup setup;
    int32_t r = ConfigureGeometry(sensor_, acq, 0, FeatureTableBinning(features_), raw, setup);
    if (r != 0) return r;
    // Taken over only after success, so a refused geometry leaves the previous setup in place.
    setup_ = setup;

    bool held;
    {
        // The acquisition and the three processing records change together under the lock, so a
        // reader holding it does not see a mix of two runs.
        CsGuard g(parameterLock_);
        held = activeAcq_.Assign(acq) == 0;
        if (held) {
            activeProcess_.Assign(raw);
            workerProcess_ = activeProcess_;
            scanProcess_.Assign(after);
        }
        onlineChangePending_ = false;
    }
    if (!held) return DVC_FAILURE;

    const int32_t m = acq.modeCode;
    currentPhase_ = m == 277 || m == 278 ? sensor_.altBayerPhase : sensor_.bayerPhase;
    frameSetting1_ = 0;
    // Needs setup_ from above and provides descriptors_ and bufferCount_, which the raw frame and
    // the buffer table below are built from.
    r = OpenScanFrameTransfer(scan, activeAcq_.record, first, second, length);
    if (r != 0) return r;
    runKind_ = DVC_RUN_SINGLE;

    // The region within the frame, reduced as the frames are.
    DvcProcessParams& p = workerProcess_.record;
    // At least 1, so the divisions below cannot divide by zero. With a reduction of 2, a region
    // starting at 202 starts at 101 in the delivered frame.
    const int32_t h = std::max(setup_.reductionH, 1), v = std::max(setup_.reductionV, 1);
    p.regionLeft /= h;
    p.regionWidth /= h;
    p.regionTop /= v;
    p.regionHeight /= v;
    // Rounded again, because the division can make an even value odd: 101 becomes 100.
    if (!sensor_.mono) EvenRegion(p);
    Rect frame = setup_.window;
    frame.width /= h;
    frame.height /= v;
    scan_.SetBayerPhase(currentPhase_);
    scan_.SetCombineMode(std::clamp(scan.scanOrder, 1, 8));
    scan_.SetNormalisation(scan.normalise, scan.normaliseGain);
    // The second call gives the assembler the real frame and region. Its failure matters only if
    // the scan is assembled; single frames are delivered without it.
    if (scan_.Configure(scan.scanType, frame.width, frame.height, sensor_.bitDepth, p.regionLeft, p.regionTop,
                        p.regionWidth, p.regionHeight) != kScanConfigured &&
        scan.assemble)
        return DVC_BAD_ARGUMENT;

    // Refers to the caller's image itself and not to the list slot, so it stays valid when the
    // slot is pointed at the preview below.
    DvcImage& firstImage = *scanImages_[0];
    firstImage.bayerPhase = currentPhase_;
    firstImage.exposureTicks = acq.exposureTicks;
    firstImage.fineExposure = acq.fineExposure;
    SetSinglePlaneImage(descriptors_[0].address, frame.width, frame.height, sensor_.modelBitDepth, rawFrame_);
    rawFrame_.bayerPhase = currentPhase_;

    outputFormat_ = acq.outputKind;
    dibPreview_ = false;
    conversionMode_ = 0;
    if (!scan.assemble) {
        if (acq.outputKind == 4) outputFormat_ = 3;
    } else {
        scanFirstOutput_ = nullptr;
        if (FindDibOutputStep(process) != 0) {
            // The assembled image is made in the object's preview record and
            // converted into the caller's DIB when it is delivered.
            r = SetUpScanPreview(firstImage);
            if (r != 0) return r;
            scanFirstOutput_ = &firstImage;
            // From here on the preview takes the place of the caller's image, so the output setup
            // and the output list both work with it.
            scanImages_[0] = &scanPreview_;
        }
        r = SetUpScanOutput(scan, *scanImages_[0]);
        if (r != 0) return r;
        // The frames go through the raw steps into the scan frame record.
        const std::size_t bytes = std::size_t(frame.width) * std::size_t(frame.height) * sizeof(uint16_t);
        // A larger block is accepted only if buffers are to be kept; otherwise the size has to
        // match.
        if (scanFrameBlock_.GetSize() < bytes || (!keepBuffers_ && scanFrameBlock_.GetSize() != bytes)) {
            if (scanFrameBlock_.Resize(bytes) != 0 || !scanFrameBlock_.GetBlock()) return DVC_FAILURE;
        }
        // Same layout as the raw frame but with memory of its own, so the raw steps do not write
        // into a transport buffer that is filled again in rotation.
        scanFrame_ = rawFrame_;
        scanFrame_.data = scanFrameBlock_.GetBlock();
        scanFrame_.bitDepth = sensor_.bitDepth;
    }

    if (InsertDefaultRawStep(p, setup_.extraFrames) != 0) return DVC_BAD_ARGUMENT;
    DvcImage& destination = scan.assemble ? scanFrame_ : firstImage;
    workRecord_ = firstImage;
    r = engine_.PrepareIntermediateImages(rawFrame_, p, nullptr, destination, setup_.window.x, setup_.window.y,
                                          false);
    if (r != 0) return DVC_BAD_ARGUMENT;
    engine_.ResetFrameCount();
    // Bytes per sample, rounded up: 12 bits give (12 + 7) / 8 = 2, and 8 bits give 1.
    engine_.SetReadoutReorder(kReorderNone, frame.width, frame.height, (sensor_.modelBitDepth + 7) / 8, 0);
    engine_.SetPhaseStatistics(false);

    SetReportCallback(cb, user);
    imageReady_ = cb;
    imageReadyUser_ = user;
    reports_.Clear();
    {
        CsGuard g(outputLock_);
        outputs_ = scanImages_;
        outputIndex_ = 0;
    }
    cyclic_ = false;
    {
        CsGuard g(frameLock_);
        handOver_.Reset();
        firstFrameIndex_ = -1;
    }
    ComputeOutputGeometry();
    colourModeRun_ = setup_.colourMode;
    deliveryMark_ = true;

    const int32_t types = setup_.extraFrames == 1 ? bufferCount_ / 2 : bufferCount_;
    // The entries and the table of pointers to them are members and not locals, so the addresses
    // handed to the transport outlive this call.
    for (int32_t i = 0; i < bufferCount_; ++i) {
        entries_[size_t(i)] = FrameBufferEntry{descriptors_[i].address, uint32_t(descriptors_[i].size)};
        entryTable_[size_t(i)] = &entries_[size_t(i)];
    }
    std::fill(acqStorage_.begin(), acqStorage_.end(), 0);
    auto* para = reinterpret_cast<ACQPARA*>(acqStorage_.data());
    para->count = bufferCount_;
    para->buffers = entryTable_.data();
    para->frames = 1;
    para->n = 0;
    para->callback = &CKamera::FrameForward;
    para->user = reinterpret_cast<uintptr_t>(this);
    // Maps frame type i to configuration i, in the order OpenScanFrameTransfer wrote them.
    for (int32_t i = 0; i < types && i < kConfigurations; ++i) para->words[i] = i;

    if (!scan.assemble) {
        transferKind_ = DVC_TRANSFER_SCAN_FRAMES;
        sequenceReceived_ = 0;
        sequenceExpected_ = types;
    } else {
        transferKind_ = DVC_TRANSFER_SCAN_ASSEMBLY;
        scan_.ResetFrameCount();
        framesAdded_ = 0;
        framesExpected_ = scan_.GetScanFactor() * scan_.GetScanFactor();
    }
    stop_ = false;
    dumpCounter_ = ParseTrailingNumber(testImage_.fileName);
    // The first progress call belongs to the first frame. AddScanFrame makes one for each further
    // frame, so a complete 2 x 2 scan gives 1 + 3 = 4 calls.
    CallSequenceProgress();
    HoldTransportFrames();
    // Everything the frame callback uses has to be in place by now, since frames may arrive before
    // the call returns. A failed start does not reach the state changes below.
    r = TransportStatus(transport::BusL_StartAcquisition(idLo_, idHi_, para));
    if (r != 0) return r;
    online_ = false;
    singleState_ = 1;
    runMode_ = m;
    return 0;
}

// Takes one frame that has been through the raw steps and hands it to the assembler. Until the
// last one it only reports progress; with the last one it builds, filters and delivers the image
// and ends the scan.
void CKamera::AddScanFrame(DvcImage& target) {
    int added = 0, expected = 0;
    scan_.GetFrameCounts(added, expected);
    // Skipped for the last frame, as no shot follows it. With four expected, it is called while 0,
    // 1 or 2 frames are in.
    if (added < expected - 1) CallSequenceProgress();
    scan_.AddFrame(target);
    scan_.GetFrameCounts(added, expected);
    framesAdded_ = added;
    framesExpected_ = expected;
    // In the status list, so the step is out before any later report (the
    // scan's own image among them) reaches the client.
    QueueStatus(UtFrameStatus{kScanStepStatus, 0, added, expected});
    PostStatus(kStatusDrain);
    if (!scan_.IsComplete()) {
        // The camera's last shot is in but an earlier one never reached the
        // worker (its buffer was written again first): no more come, so
        // the scan ends with its error report instead of waiting.
        if (extraInUse_ == 0 && expected > 0 && handOver_.takenFrame() >= uint32_t(expected))
            ReportNoImage(DVC_REPORT_NO_USABLE_FRAME);
        return;
    }

    scan_.Finish();
    // The state flags and white level come from the last frame added and stand for the whole
    // image.
    scanAssembled_.rawState = target.rawState;
    scanAssembled_.defectsCorrected = target.defectsCorrected;
    scanAssembled_.bayerPhase = currentPhase_;
    scanAssembled_.exposureTicks = info_.exposureTicks;
    scanAssembled_.fineExposure = info_.exposureRemainder;
    // Three assembled planes already hold every colour at each pixel, so no demosaicing is due.
    scanAssembled_.interpolated = scan_.GetResultKind() == kScanThreePlanes ? 1 : 0;
    scanAssembled_.whiteLevel = target.whiteLevel;
    scan_.FreeWorkBlock();

    DvcImage* delivery = CurrentOutput();
    if (!delivery) {
        ReportNoImage(DVC_REPORT_NO_OUTPUT_IMAGE);
        return;
    }
    int r = 0;
    DvcProcessParams after = scanProcess_.record;
    // Without steps after assembly the assembled image is the result.
    const bool steps = after.steps[0] != kStepEnd;
    switch (conversionMode_) {
    case 0:
        r = steps ? engine_.ProcessImage(scanAssembled_, after, nullptr, *delivery)
                  : CopyImageSamples(scanAssembled_, *delivery);
        break;
    case 3:
        // The processing works on 16-bit planes, so an image of the delivery's size takes its
        // result before the conversion to 8 bit.
        r = dibIntermediate_.Create(delivery->width, delivery->height, sensor_.bitDepth, DVC_FORMAT_PLANES);
        if (r == kBufferOk) {
            CopyImageAttributes(scanAssembled_, dibIntermediate_.image);
            r = steps ? engine_.ProcessImage(scanAssembled_, after, nullptr, dibIntermediate_.image)
                      : CopyImageSamples(scanAssembled_, dibIntermediate_.image);
            if (r == 0) r = ConvertImageTo8Bit(dibIntermediate_.image, *delivery);
        }
        break;
    case 1:
        if (steps) r = engine_.ProcessImage(scanAssembled_, after, nullptr, scanAssembled_);
        if (r == 0) r = ConvertImageTo8Bit(scanAssembled_, *delivery);
        break;
    case 2: r = ConvertImageTo8Bit(scanAssembled_, *delivery); break;
    default: break;
    }
    // The working memory goes only after the switch, because scanAssembled_ may point into it. It
    // is freed on failure too, before the error is reported.
    AdvanceOutputList();
    dibIntermediate_.Free();
    scanBlock_.Free();
    scanFrameBlock_.Free();
    if (r != 0) {
        // A scan whose image could not be made holds no image.
        ReportNoImage(DVC_REPORT_NO_USABLE_FRAME);
        singleState_ = 0;
        return;
    }
    delivery->exposureTicks = info_.exposureTicks;
    delivery->fineExposure = info_.exposureRemainder;
    delivery->whiteLevel = scanAssembled_.whiteLevel;
    int32_t code = lastReportCode_;
    // A result other than 0 replaces the last report code, so the client learns of the
    // normalisation from the queued report.
    if (scan_.Normalise() != 0) code = DVC_REPORT_SCAN_NORMALISED;
    SmoothScanImage(*delivery);
    const int32_t frames = scan_.GetScanFactor() * scan_.GetScanFactor();
    // Sets are numbered from 1, so set 2 uses row 1. Within a row 9, 16 and 36 frames select entry
    // 0, 1 and 2. Scans of 4 frames, 8-bit images and single planes are left unfiltered.
    if (scanFilterSet_ >= 1 && scanFilterSet_ <= 4 && frames >= 9 && delivery->bitDepth > 8 &&
        delivery->format == DVC_FORMAT_PLANES) {
        const int entry = frames == 9 ? 0 : frames == 16 ? 1 : 2;
        engine_.FilterPlanes(*delivery, scanFilters_[scanFilterSet_ - 1][entry]);
    }
    if (scanFirstOutput_) {
        // The caller's DIB receives the preview; its size was checked at
        // the start.
        DvcImage* dib = scanFirstOutput_;
        // Cleared before the conversion, so the pointer does not outlast this delivery even if the
        // conversion fails.
        scanFirstOutput_ = nullptr;
        if (MakeDibPreview(engine_.DibTables(), delivery, dib) != 0) {
            ReportNoImage(DVC_REPORT_NO_USABLE_FRAME);
            singleState_ = 0;
            return;
        }
        dib->exposureTicks = delivery->exposureTicks;
        dib->fineExposure = delivery->fineExposure;
        // The reports below name the caller's own image and not the internal preview.
        delivery = dib;
    }
    deliveredImage_ = delivery;
    // The scan is over before its reports go out: a client may start the
    // next acquisition from them.
    singleState_ = 0;
    const DvcReportCallback report = imageReady_;
    // The client is told twice: directly by this call with the fixed ready code, and through the
    // report list with the code worked out above.
    if (report) report(DVC_REPORT_IMAGE_READY, reinterpret_cast<uintptr_t>(delivery), imageReadyUser_);
    reports_.Append(UtFrameStatus{code, reinterpret_cast<uintptr_t>(delivery)});
    PostStatus(kStatusDrain);
}

// Smoothing is an optional last touch, so running out of memory is not passed on as a failed scan.
void CKamera::SmoothScanImage(DvcImage& image) {
    try {
        SmoothScanPlanes(image);
    } catch (const std::bad_alloc&) {
        // Without the working planes the image goes out unsmoothed.
    }
}

void CKamera::SmoothScanPlanes(DvcImage& image) {
    const int a = smoothingWidth_;
    if (a < 2 || image.width <= 0 || image.height <= 0) return;
    const int w = image.width, h = image.height;
    // Builds the row pointers the filter needs: row r starts r * w samples into the plane, without
    // padding.
    auto rowsOf = [w, h](void* plane) {
        std::vector<void*> rows(std::size_t(h), nullptr);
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
    } else if (smoothingKind_ == 4 && image.format == DVC_FORMAT_PLANES) {
        if (!image.plane[0] || !image.plane[1] || !image.plane[2]) return;
        // The buffers move back one place and each plane is written
        // filtered from its former data: plane 0 into the buffer plane 2
        // held, so plane 2's data waits in the one temporary plane.
        std::vector<uint16_t> temporary(std::size_t(w) * std::size_t(h));
        // For a caller's planes A, B, C the start left B, C, A here. The assignments below give A,
        // B, C again, and each result ends in the buffer it belongs to: plane 0 goes from B to A,
        // plane 1 from C to B, plane 2 from the temporary copy to C.
        void* const old[3] = {image.plane[0], image.plane[1], image.plane[2]};
        std::memcpy(temporary.data(), old[2], temporary.size() * sizeof(uint16_t));
        void* const from[3] = {old[0], old[1], temporary.data()};
        image.plane[0] = old[2];
        image.plane[1] = old[0];
        image.plane[2] = old[1];
        if (scanRotated_ == &image) scanRotated_ = nullptr;
        // The order matters: each pass writes into a buffer whose data is no longer needed. A was
        // saved in the temporary plane, B is read in pass 0 before pass 1 writes it, and C in pass
        // 1 before pass 2.
        for (int k = 0; k < 3; ++k) {
            const std::vector<void*> source = rowsOf(from[k]);
            const std::vector<void*> target = rowsOf(image.plane[k]);
            BoxFilterRows(a, a, source.data(), target.data(), w, h, 2);
        }
    }
}

} // namespace devcore
