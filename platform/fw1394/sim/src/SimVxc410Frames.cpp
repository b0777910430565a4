// The VXC410's frame stream: camera frames of the configured window and the
// data frame of a one-frame data transfer.
#include "fw1394/SimVxc410.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fw1394 {

namespace {

constexpr uint32_t kMaxSample = SimVxc410::kFullScale;
// Bounds the lengths prepareFrameTypes works out from registers, and keeps them within 32 bits.
constexpr uint32_t kMaxFrameBytes = 64u << 20;

// Addresses the buffer in 16-bit words, low byte first. A word that does not fit whole is dropped
// silently, so the header writers need no length checks of their own: with 33 bytes, word 15 is
// written and word 16 is not.
void PutWord(uint8_t* data, uint32_t bytes, uint32_t word, uint16_t value) {
    if (2 * word + 1 < bytes) {
        data[2 * word] = uint8_t(value);
        data[2 * word + 1] = uint8_t(value >> 8);
    }
}

// The sample sent at (column, row) of a read-out, from `sample(x, y)`, the
// sample of sensor position (x, y) alone: a binned row sums what its sensor
// rows hold above the black level, and the sum clips at 14 bits.
template <class Sample>
uint16_t SentSample(const SimVxc410::Readout& readout, int32_t column, int32_t row, Sample sample) {
    const int32_t x = readout.sensorX(column);
    // Without binning the sample goes out as it is; the sum and the clip below belong to binned
    // rows.
    if (readout.binY <= 1) return sample(x, readout.sensorY(row));
    // The black level is counted once, however many rows are summed: two rows each 100 above it
    // send the black level plus 200. A sample below it adds 0 rather than lowering the sum.
    int64_t sum = SimVxc410::kBlackLevel;
    for (int32_t k = 0; k < readout.binY; ++k)
        sum += std::max<int64_t>(int64_t(sample(x, readout.sensorY(row, k))) - SimVxc410::kBlackLevel, 0);
    return uint16_t(std::min<int64_t>(sum, kMaxSample));
}

// The checkerboard is the product of two such factors, one of the column
// and one of the row, for position p of a scene moved by d; w is 2 pi over
// its period.
double CheckerFactor(double w, int32_t p, double d) { return std::tanh(3 * std::sin(w * (p - d))); }
// Both factors lie between -1 and 1, so the level stays between 1000 and 9000.
double CheckerLevel(double across, double down) { return 5000 + 4000 * across * down; }

} // namespace

// Fills each frame from the configurations as they are when it is sent, so
// an exposure or window change reaches the next frame.
class Vxc410FrameSource : public FrameGenerator {
public:
    explicit Vxc410FrameSource(SimVxc410& camera) : camera_(camera) {}
    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override { fillFrame(0, frameNumber, data, bytes); }
    // Serves the ramp scene from the cache. For other scenes and for data frames it returns null,
    // and the caller has to fall back to fillFrame, as SensorStage::Unmoved does.
    const uint8_t* readyFrame(uint8_t type, uint32_t frameNumber, uint32_t bytes) override {
        CameraFrameCache::Key key;
        SimVxc410::Readout readout;
        if (!RampFrame(type, bytes, key, readout)) return nullptr;
        const double gain = camera_.gain();
        // The gain's bits: another gain is another frame.
        uint64_t bits = 0;
        std::memcpy(&bits, &gain, sizeof bits);
        // Mixed into the word that already holds the row step and the binning, so these still tell
        // frames apart.
        key.scene ^= bits;
        // The callback captures this call's locals by reference, so it must not be kept beyond the
        // call.
        return ramp_.Ready(key, frameNumber, [&](uint8_t* frame) {
            SimVxc410::WriteCameraFrame(frameNumber, readout, key.exposure, frame, bytes, gain);
        });
    }
    void fillFrame(uint8_t type, uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        fillMoved(type, frameNumber, data, bytes, 0, 0);
    }
    // Whether the scene is seen at a moved sensor's position itself (the
    // checkerboard, defined between the samples too) rather than resampled.
    bool SeenWhereTheSensorIs() const {
        std::lock_guard<std::mutex> g(camera_.m_);
        return camera_.checkerScene_ && !camera_.covered_ && camera_.openedType_ != 1;
    }
    // The frame with the scene moved by (dx, dy) pixels.
    void fillMoved(uint8_t type, uint32_t frameNumber, uint8_t* data, uint32_t bytes, double dx, double dy) {
        uint32_t opened = 0;
        {
            // Locked for this one read: readout(), gain() and sceneView() below each take m_
            // themselves, and holding it across them would deadlock.
            std::lock_guard<std::mutex> g(camera_.m_);
            opened = camera_.openedType_;
        }
        // In a data transfer the frame type, the scene and the shift play no part: the bytes
        // follow from the start value in features 32 (low half) and 33 (high half) of
        // configuration 1.
        if (opened == 1) {
            const uint32_t start = camera_.value(1, 32) | uint32_t(camera_.value(1, 33)) << 16;
            for (uint32_t i = 0; i < bytes; ++i) data[i] = SimVxc410::DataByte(start, i);
            return;
        }
        // A sequence of camera frames: frame type k shows frame configuration k.
        const int c = type < SimVxc410::kConfigurations ? type : 0;
        const SimVxc410::Readout readout = camera_.readout(c);
        const uint32_t exposure = camera_.value(c, 48) | uint32_t(camera_.value(c, 49)) << 16;
        // A copy taken once, so a scene change while the frame is being filled cannot mix two
        // scenes in one picture.
        const SimVxc410::SceneView view = camera_.sceneView();
        const double gain = camera_.gain();
        // The ramp ignores dx and dy here. SensorStage shifts that scene by resampling the
        // finished frame.
        if (!view.flat && !view.checker && !view.level && !view.covered) {
            SimVxc410::WriteCameraFrame(frameNumber, readout, exposure, data, bytes, gain);
            return;
        }
        // The header as for the ramp scene, then this scene's samples.
        SimVxc410::WriteCameraFrame(frameNumber, SimVxc410::Readout{}, exposure, data, bytes);
        // Walks the read-out row by row from the first word after the header and stops where the
        // buffer ends, so a short buffer holds the start of the picture. The sample function gets
        // sensor positions, not read-out ones.
        auto samples = [&](auto sample) {
            uint32_t word = SimVxc410::kHeaderBytes / 2;
            for (int32_t r = 0; r < readout.rows; ++r)
                for (int32_t col = 0; col < readout.columns; ++col, ++word) {
                    if (2 * word + 1 >= bytes) return;
                    PutWord(data, bytes, word, SentSample(readout, col, r, sample));
                }
        };
        // Cover goes before checkerboard, as in ViewSignal, which gives the dark samples.
        if (!view.checker || view.covered) {
            samples([&](int32_t x, int32_t y) { return SimVxc410::ViewSignal(view, x, y, exposure, dx, dy, gain); });
            return;
        }
        // The board's factor of each column and of each sensor row read,
        // worked out once per frame rather than twice per sample (a full
        // frame is over a million samples).
        const double w = 2 * M_PI / view.checkerPeriod;
        // Filled by column but looked up below by x - readout.left, which relies on sensorX(col)
        // being left + col.
        std::vector<double> across(size_t(std::max(readout.columns, 0)));
        for (int32_t col = 0; col < readout.columns; ++col)
            across[size_t(col)] = CheckerFactor(w, readout.sensorX(col), dx);
        const int32_t summed = std::max(readout.binY, 1);
        // A bottom below top means no row has been seen yet. If the read-out has no rows it stays
        // so, and the table below gets size 0.
        int32_t top = 0, bottom = -1;
        for (int32_t r = 0; r < readout.rows; ++r)
            for (int32_t k = 0; k < summed; ++k) {
                const int32_t y = readout.sensorY(r, k);
                if (bottom < top) top = bottom = y;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        // Spans the lowest to the highest sensor row read and is indexed from top. Rows that a row
        // step skips keep an unused 0.
        std::vector<double> down(size_t(bottom - top + 1));
        for (int32_t r = 0; r < readout.rows; ++r)
            for (int32_t k = 0; k < summed; ++k) {
                const int32_t y = readout.sensorY(r, k);
                down[size_t(y - top)] = CheckerFactor(w, y, dy);
            }
        // Has to give the same sample as ViewSignal's checker branch: same level, reference
        // exposure and gain, with the factors looked up instead of computed.
        samples([&](int32_t x, int32_t y) {
            return SimVxc410::Exposed(CheckerLevel(across[size_t(x - readout.left)], down[size_t(y - top)]), exposure,
                                     SimVxc410::kReferenceExposure, gain);
        });
    }

private:
    // Whether a frame of this type is a camera frame of the ramp scene, which
    // depends on nothing but the key: its read-out, exposure and length.
    bool RampFrame(uint8_t type, uint32_t bytes, CameraFrameCache::Key& key, SimVxc410::Readout& readout) const {
        {
            // The lock ends before readout(), which takes m_ itself.
            std::lock_guard<std::mutex> g(camera_.m_);
            if (camera_.openedType_ == 1 || camera_.flatScene_ || camera_.checkerScene_ || camera_.scene_ ||
                camera_.covered_)
                return false;
        }
        const int c = type < SimVxc410::kConfigurations ? type : 0;
        readout = camera_.readout(c);
        key.left = readout.left;
        key.top = readout.top;
        key.width = readout.width;
        key.height = readout.height;
        key.exposure = camera_.value(c, 48) | uint32_t(camera_.value(c, 49)) << 16;
        // The length is part of the key because a shorter buffer cuts the picture off.
        key.bytes = bytes;
        // Row step in the low half, binning in the high half: a step of 4 with binning 2 gives
        // 0x0000000200000004.
        key.scene = uint64_t(uint32_t(readout.rowStep)) | uint64_t(uint32_t(readout.binY)) << 32;
        return true;
    }

    SimVxc410& camera_;
    CameraFrameCache ramp_;
};

// Between the stream and whatever makes the pictures, the camera's own
// scenes or a source a test or the demo sets: each frame's lines fire as it
// starts, and the sensor's shift moves its picture. A frame of a sensor at
// the origin is the source's own, untouched. Used by one stream thread.
class SensorStage : public FrameGenerator {
public:
    // own_ is worked out from source_ after the move, which needs source_ to be declared before
    // it. It is null when the source is not the camera's own, and such pictures are shifted by
    // resampling.
    SensorStage(SimVxc410& camera, std::shared_ptr<FrameGenerator> source)
        : camera_(camera), source_(std::move(source)), own_(dynamic_cast<Vxc410FrameSource*>(source_.get())) {}
    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override { fillFrame(0, frameNumber, data, bytes); }
    void fillFrame(uint8_t type, uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        const uint8_t* frame = readyFrame(type, frameNumber, bytes);
        std::copy(frame, frame + bytes, data);
    }
    // Calls startFrame, which fires lines and can move the scanner, so it must run once per frame;
    // fillFrame therefore goes through here instead of repeating the steps. The returned pointer
    // may lead into moved_ or unmoved_, which the next call overwrites.
    const uint8_t* readyFrame(uint8_t type, uint32_t frameNumber, uint32_t bytes) override {
        double dx = 0, dy = 0;
        // Asked before the picture is made, because a line fired at this frame's start may set the
        // position this same frame is seen from. Data frames return false and pass through
        // unshifted.
        if (!camera_.startFrame(type, frameNumber, &dx, &dy) || (dx == 0 && dy == 0))
            return Unmoved(type, frameNumber, bytes);
        moved_.resize(bytes);
        // The board can be evaluated at fractional positions, so it is drawn afresh at the shift
        // and loses no sharpness to interpolation.
        if (own_ && own_->SeenWhereTheSensorIs()) {
            own_->fillMoved(type, frameNumber, moved_.data(), bytes, dx, dy);
            return moved_.data();
        }
        // The source may lie in unmoved_, so the result goes to a separate buffer: ShiftMosaic
        // still reads neighbours of samples it has already written.
        const uint8_t* source = Unmoved(type, frameNumber, bytes);
        const int c = type < SimVxc410::kConfigurations ? type : 0;
        SimVxc410::ShiftMosaic(source, moved_.data(), bytes, camera_.readout(c), dx, dy);
        return moved_.data();
    }

private:
    const uint8_t* Unmoved(uint8_t type, uint32_t frameNumber, uint32_t bytes) {
        if (const uint8_t* ready = source_->readyFrame(type, frameNumber, bytes)) return ready;
        unmoved_.resize(bytes);
        source_->fillFrame(type, frameNumber, unmoved_.data(), bytes);
        return unmoved_.data();
    }

    SimVxc410& camera_;
    std::shared_ptr<FrameGenerator> source_;
    Vxc410FrameSource* own_;
    std::vector<uint8_t> unmoved_, moved_;
};

// Moves the picture by (dx, dy) sensor pixels with bilinear interpolation inside each colour
// plane, so colours never mix. At the borders the nearest sample of the same colour is repeated.
// Source and out must not overlap, and both must hold the given number of bytes.
void SimVxc410::ShiftMosaic(const uint8_t* source, uint8_t* out, uint32_t bytes, const Readout& readout, double dx,
                            double dy) {
    // Carries over the header, and whatever follows the last whole row, unshifted.
    std::copy(source, source + bytes, out);
    const int64_t columns = readout.columns;
    if (columns <= 0 || bytes <= kHeaderBytes) return;
    // The rows that arrived whole.
    const int64_t rows = std::min<int64_t>(readout.rows, (bytes - kHeaderBytes) / (2 * columns));
    if (rows <= 0) return;
    // The samples of a colour lie two apart, so a shift of d samples is d / 2
    // steps in its own plane: a whole part and the same fraction everywhere.
    const double u = -dx / 2, v = -dy / std::max(readout.binY, 1) / 2;
    // Rounding down keeps the fraction in 0 to 1 for negative shifts too. With dx = 3, u is -1.5,
    // a is -2 and fx is 0.5: column 4, sample 2 of its plane, becomes the mean of samples 0 and 1,
    // which are columns 0 and 2. That is the value at column 1, three to the left.
    const int64_t a = int64_t(std::floor(u)), b = int64_t(std::floor(v));
    const double fx = u - double(a), fy = v - double(b);
    auto sample = [&](int64_t column, int64_t row) {
        const size_t at = kHeaderBytes + 2 * size_t(row * columns + column);
        return double(source[at] | source[at + 1] << 8);
    };
    for (int64_t row = 0; row < rows; ++row) {
        // The row's parity picks the plane, and lastRow is the last index within it. Five rows
        // give index 2 (row 4) for the even plane and index 1 (row 3) for the odd one.
        const int64_t pr = row & 1, lastRow = (rows - 1 - pr) / 2;
        const int64_t j = row / 2;
        // The clamp works on the plane index before the parity is added back, so a row at the
        // border still reads its own colour.
        const int64_t r0 = pr + 2 * std::clamp<int64_t>(j + b, 0, lastRow);
        const int64_t r1 = pr + 2 * std::clamp<int64_t>(j + b + 1, 0, lastRow);
        for (int64_t column = 0; column < columns; ++column) {
            const int64_t pc = column & 1, lastColumn = (columns - 1 - pc) / 2;
            const int64_t i = column / 2;
            const int64_t c0 = pc + 2 * std::clamp<int64_t>(i + a, 0, lastColumn);
            const int64_t c1 = pc + 2 * std::clamp<int64_t>(i + a + 1, 0, lastColumn);
            const double value = (1 - fy) * ((1 - fx) * sample(c0, r0) + fx * sample(c1, r0)) +
                                 fy * ((1 - fx) * sample(c0, r1) + fx * sample(c1, r1));
            const uint32_t word = uint32_t(std::clamp<long>(std::lround(value), 0, 65535));
            const size_t at = kHeaderBytes + 2 * size_t(row * columns + column);
            out[at] = uint8_t(word);
            out[at + 1] = uint8_t(word >> 8);
        }
    }
}

// An unbinned window. A right or bottom edge before its opposite gives a negative size, which
// becomes an empty read-out.
SimVxc410::Readout SimVxc410::Window(int32_t left, int32_t top, int32_t width, int32_t height) {
    Readout r;
    r.left = left;
    r.top = top;
    r.width = std::max(width, 0);
    r.height = std::max(height, 0);
    r.columns = r.width;
    r.rows = r.height;
    return r;
}

// Works out what a configuration sends from its registers. An unknown configuration counts as 0,
// and a feature that was not set reads as 0. It locks m_, so callers must have released it.
SimVxc410::Readout SimVxc410::readout(int configuration) const {
    const int c = configuration >= 0 && configuration < kConfigurations ? configuration : 0;
    std::lock_guard<std::mutex> g(m_);
    const auto& set = sets_[size_t(c)];
    auto v = [&](uint8_t code) -> int32_t {
        const auto it = set.find(code);
        return it == set.end() ? 0 : it->second;
    };
    // Three register blocks can hold the window: 72 goes before 68, and 68 before 64. Each holds
    // left, right, top and bottom in that order, the far edges exclusive: 100, 740, 50, 530 is a
    // window of 640 by 480.
    uint8_t first = 64;
    const bool fast = (v(18) & 1) != 0;
    if (v(0) & 1) first = 72;
    else if ((v(16) & 1) || fast) first = 68;
    Readout r = Window(v(first), v(uint8_t(first + 2)), v(uint8_t(first + 1)) - v(first),
                       v(uint8_t(first + 3)) - v(uint8_t(first + 2)));
    // The row step belongs to block 68, so it does not apply when block 72 has taken over, even
    // with the fast bit set.
    if (first == 68 && fast) r.rowStep = 4;
    // Bits 8 to 11 hold the binning, where 0 means 1, so the division below is never by zero.
    // Sensor rows that do not fill a binned row are dropped: 481 rows at binning 2 send 240.
    r.binY = std::max((v(1) >> 8) & 0xF, 1);
    r.rows = r.height / r.binY;
    return r;
}

namespace {
// Each exposure tick after the first adds 1791 clocks, and feature 53 shortens the rest by up to
// 1790. One tick with feature 53 at 0 gives 1790 + 2303 = 4093 clocks, ten ticks give 20212. Zero
// ticks count as one.
int64_t ExposureClocks(const SimVxc410& camera, int c) {
    const int64_t ticks = camera.value(c, 48) | int64_t(camera.value(c, 49)) << 16;
    const int64_t fine = 1790 - std::min<int64_t>(camera.value(c, 53), 1790);
    return 1791 * std::max<int64_t>(ticks - 1, 0) + fine + 2303;
}
} // namespace

int64_t SimVxc410::exposureMicros(int configuration) const {
    const int c = configuration >= 0 && configuration < kConfigurations ? configuration : 0;
    // Multiplied before dividing, so that the integer division drops less than a microsecond.
    return ExposureClocks(*this, c) * 1000 / kClocksPerMs;
}

// The exposure in a clock that runs at the same rate when bits 5 to 7 of feature 0 are not all 0,
// and twice as fast otherwise: 4093 clocks then count as 8186.
int64_t SimVxc410::exposureFastClocks(int configuration) const {
    const int c = configuration >= 0 && configuration < kConfigurations ? configuration : 0;
    const bool fast = ((value(c, 0) >> 5) & 7) != 0;
    return ExposureClocks(*this, c) * (fast ? 1 : 2);
}

int64_t SimVxc410::readoutMicros(int configuration) const {
    const Readout r = readout(configuration);
    return (int64_t(r.rows) + 22) * (int64_t(r.width) + 32) * 1000 / kClocksPerMs;
}

// The longest of exposure, read-out and transfer sets the period; they are not added up, so they
// are taken to overlap. The transfer is one packet per cycle, rounded up: 4097 bytes in packets of
// 4096 need two cycles.
int64_t SimVxc410::framePeriodMicros(int configuration) const {
    const Readout r = readout(configuration);
    const uint64_t bytes = kHeaderBytes + uint64_t(r.columns) * uint64_t(r.rows) * 2;
    // The lower bound keeps the division below from being by zero.
    const uint64_t packet = std::max<uint32_t>(packetBytes(), 4);
    const int64_t cycles = int64_t((bytes + packet - 1) / packet) * kCycleMicros;
    return std::max({exposureMicros(configuration), readoutMicros(configuration), cycles});
}

SimCamera::FrameTiming SimVxc410::frameTiming(const SimFrameType& type) {
    {
        // Released before readoutMicros, which locks m_ again through readout().
        std::lock_guard<std::mutex> g(m_);
        // A data transfer reads no sensor.
        if (!cameraFrames_ || openedType_ == 1) return FrameTiming{};
    }
    const int c = type.id < kConfigurations ? type.id : 0;
    return FrameTiming{exposureMicros(c), readoutMicros(c)};
}

bool SimVxc410::waitsForTrigger(const SimFrameType& type) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (!cameraFrames_ || openedType_ == 1) return false;
    }
    const int c = type.id < kConfigurations ? type.id : 0;
    // Either both low bits of feature 4 are set, or the trigger line's bit in feature 28 is.
    return (value(c, 4) & 3) == 3 || (value(c, 28) & (1u << kTriggerLine)) != 0;
}

uint16_t SimVxc410::SceneSample(int32_t x, int32_t y) {
    // Three smooth ramps and a few sharp edges, different per colour, so a
    // demosaic has something to interpolate and a wrong phase shows.
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    // Red sits on even columns of even rows and blue on odd columns of odd rows; the other two
    // positions are green.
    const bool red = (ux & 1) == 0 && (uy & 1) == 0, blue = (ux & 1) == 1 && (uy & 1) == 1;
    // Raises alternate squares of 8 by 8 pixels. The red sample at (0, 0) is 1500, while at (8, 0)
    // it is 1500 + 296 + 900 = 2696.
    const uint32_t edge = ((ux / 8 + uy / 8) & 1) ? 900 : 0;
    if (red) return uint16_t(1500 + (ux * 37 + uy * 11) % 4000 + edge);
    if (blue) return uint16_t(800 + (ux * 5 + uy * 29) % 3000 + edge / 2);
    return uint16_t(2500 + (ux * 17 + uy * 23) % 5000 + edge);
}

// Scales the light, not the black level, with exposure and gain: a level of 1000 at twice the
// reference exposure and gain 1 gives the black level plus 2000. The limit is applied before the
// conversion, so a large product clips instead of overflowing 16 bits.
uint16_t SimVxc410::Exposed(double level, uint32_t exposure, uint32_t reference, double gain) {
    const double v = kBlackLevel + std::max(level, 0.0) * exposure / std::max<uint32_t>(reference, 1) * gain;
    return uint16_t(std::min<double>(std::floor(v), kFullScale));
}

uint16_t SimVxc410::Signal(int32_t x, int32_t y, uint32_t exposure) {
    return Exposed(SceneSample(x, y), exposure, kReferenceExposure);
}

// The sample at an analogue gain other than 1.
uint16_t SimVxc410::GainedSignal(int32_t x, int32_t y, uint32_t exposure, double gain) {
    return Exposed(SceneSample(x, y), exposure, kReferenceExposure, gain);
}

// Word 6 takes the low 8 bits and word 7 the next 10, so 0x12345 is stored as 0x45 and 0x123. The
// stored number starts again at 0 after 262143.
void SimVxc410::WriteFrameNumber(uint32_t frameNumber, uint8_t* data, uint32_t bytes) {
    PutWord(data, bytes, 6, uint16_t(frameNumber & 0xFF));
    PutWord(data, bytes, 7, uint16_t((frameNumber >> 8) & 0x3FF));
}

void CameraFrameCache::WriteFrameNumber(uint32_t frameNumber, uint8_t* data, uint32_t bytes) {
    SimVxc410::WriteFrameNumber(frameNumber, data, bytes);
}

void SimVxc410::WriteCameraFrame(uint32_t frameNumber, int32_t left, int32_t top, int32_t width, int32_t height,
                                 uint32_t exposure, uint8_t* data, uint32_t bytes) {
    WriteCameraFrame(frameNumber, Window(left, top, width, height), exposure, data, bytes);
}

// Writes the header and then the ramp scene. An empty read-out leaves just the header, which
// fillMoved uses before drawing another scene.
void SimVxc410::WriteCameraFrame(uint32_t frameNumber, const Readout& readout, uint32_t exposure, uint8_t* data,
                                 uint32_t bytes, double gain) {
    // Comes first: the header words not set below, and the bytes past the last sample, have to
    // read 0 whatever the buffer held before.
    std::memset(data, 0, bytes);
    PutWord(data, bytes, 0, 0xFFFF);
    PutWord(data, bytes, 1, uint16_t(kHeaderType));
    PutWord(data, bytes, 2, uint16_t(kHeaderBytes / 2));
    WriteFrameNumber(frameNumber, data, bytes);
    // One byte of the exposure per word, lowest first: 0x012345 becomes 0x45, 0x23, 0x01. Bits
    // above 23 are not sent.
    PutWord(data, bytes, 16, uint16_t(exposure & 0xFF));
    PutWord(data, bytes, 17, uint16_t((exposure >> 8) & 0xFF));
    PutWord(data, bytes, 18, uint16_t((exposure >> 16) & 0xFF));
    uint32_t word = kHeaderBytes / 2;
    for (int32_t r = 0; r < readout.rows; ++r)
        for (int32_t c = 0; c < readout.columns; ++c, ++word) {
            if (2 * word + 1 >= bytes) return;
            PutWord(data, bytes, word, SentSample(readout, c, r, [&](int32_t x, int32_t y) {
                        return gain == 1.0 ? Signal(x, y, exposure) : GainedSignal(x, y, exposure, gain);
                    }));
        }
}

// Flat, checker and level scenes exclude each other, so each setter clears the other two. The
// levels are in the order even row even column, even row odd column, odd row even column, odd row
// odd column.
void SimVxc410::setFlatScene(const std::array<uint16_t, 4>& levels) {
    std::lock_guard<std::mutex> g(m_);
    flatScene_ = true;
    checkerScene_ = false;
    scene_ = nullptr;
    flatLevels_ = levels;
}

void SimVxc410::setCheckerScene(double period) {
    std::lock_guard<std::mutex> g(m_);
    checkerScene_ = true;
    flatScene_ = false;
    scene_ = nullptr;
    // ViewSignal and fillMoved divide by the period, so 0 and negative values fall back to 32.
    checkerPeriod_ = period > 0 ? period : 32;
}

// The function is called while frames are filled, once or more per sample and without m_ held. An
// empty one leaves no scene set, which means the ramp.
void SimVxc410::setScene(SceneLevel level) {
    std::lock_guard<std::mutex> g(m_);
    flatScene_ = false;
    checkerScene_ = false;
    scene_ = std::move(level);
}

void SimVxc410::setRampScene() {
    std::lock_guard<std::mutex> g(m_);
    flatScene_ = false;
    checkerScene_ = false;
    scene_ = nullptr;
}

// Fires the frame's lines, applies a scanner move they carry, records both and reports the
// resulting shift in pixels. It returns false for a data frame and then leaves dx and dy as they
// were.
bool SimVxc410::startFrame(uint8_t type, uint32_t frameNumber, double* dx, double* dy) {
    const int c = type < kConfigurations ? type : 0;
    std::lock_guard<std::mutex> g(m_);
    // A data frame drives no line.
    if (!cameraFrames_ || openedType_ == 1) return false;
    const auto& set = sets_[size_t(c)];
    auto v = [&](int code) -> uint16_t {
        const auto it = set.find(uint8_t(code));
        return it == set.end() ? 0 : it->second;
    };
    FiredLines fired{frameNumber, c, uint16_t(v(28) & ((1u << kSignalLines) - 1)), {}, {}};
    for (int line = 0; line < kSignalLines; ++line) {
        if (!(fired.lines & (1u << line))) continue;
        const uint16_t reg = v(80 + line);
        // The low four bits are the line's mode and the high byte names the first of two features
        // it applies. With 0x3206 the mode is 6 and the code 50, so features 50 and 51 become the
        // scanner position. Lines in modes other than 2, 4 and 6 count as fired but apply nothing.
        const int mode = reg & 0xF;
        if (mode != 2 && mode != 4 && mode != 6) continue;
        const uint8_t code = uint8_t(reg >> 8);
        fired.applied.push_back(AppliedLine{line, code, uint32_t(v(code)) | uint32_t(v(code + 1)) << 16});
        if (mode == 6 && code == 50)
            scanner_ = {CorrectedPosition(int16_t(v(50))), CorrectedPosition(int16_t(v(51)))};
    }
    // Taken after the loop, so the record shows the position this frame is seen from, including a
    // move it made itself.
    fired.sensor = scanner_;
    // Keeps the latest kFiredFrames records by dropping the oldest.
    if (fired_.size() >= kFiredFrames) fired_.erase(fired_.begin());
    fired_.push_back(std::move(fired));
    *dx = *dy = 0;
    // The shift is measured from the rest position: kPositionsPerPixel steps beyond it at a travel
    // of 1 are one pixel. With the shift off the scanner still moves and is recorded, but the
    // picture stays put.
    if (sensorShift_) {
        *dx = piezoTravel_ * (scanner_.first - kRestPosition) / kPositionsPerPixel;
        *dy = piezoTravel_ * (scanner_.second - kRestPosition) / kPositionsPerPixel;
    }
    return true;
}

// Scales how far the picture moves for a given position; at 0.5 it shifts half as far. The
// recorded positions do not change.
void SimVxc410::setPiezoTravel(double fraction) {
    std::lock_guard<std::mutex> g(m_);
    piezoTravel_ = fraction;
}

void SimVxc410::setFrameGenerator(std::shared_ptr<FrameGenerator> generator) {
    if (!generator) return;
    // Wraps a source once. A stage inside another would call startFrame twice per frame and record
    // the lines twice.
    if (!dynamic_cast<SensorStage*>(generator.get()))
        generator = std::make_shared<SensorStage>(*this, std::move(generator));
    SimCamera::setFrameGenerator(std::move(generator));
}

std::vector<SimVxc410::FiredLines> SimVxc410::firedLines() const {
    std::lock_guard<std::mutex> g(m_);
    return fired_;
}

void SimVxc410::clearFiredLines() {
    std::lock_guard<std::mutex> g(m_);
    fired_.clear();
}

// Independent of the scene setters, so taking the cover off brings back whichever scene is set.
void SimVxc410::setCovered(bool covered) {
    std::lock_guard<std::mutex> g(m_);
    covered_ = covered;
}

bool SimVxc410::covered() const {
    std::lock_guard<std::mutex> g(m_);
    return covered_;
}

void SimVxc410::setSensorShift(bool on) {
    std::lock_guard<std::mutex> g(m_);
    sensorShift_ = on;
}

// Copies the whole scene under one lock, so its flags and levels belong together and the samples
// can be computed without m_.
SimVxc410::SceneView SimVxc410::sceneView() const {
    std::lock_guard<std::mutex> g(m_);
    SceneView v;
    v.covered = covered_;
    v.checker = checkerScene_;
    v.flat = flatScene_;
    v.checkerPeriod = checkerPeriod_;
    v.flatLevels = flatLevels_;
    v.level = scene_;
    return v;
}

// One sensor position's sample in a view. Cover goes first, then checkerboard, level function and
// flat levels; with none of them it is the ramp.
uint16_t SimVxc410::ViewSignal(const SceneView& view, int32_t x, int32_t y, uint32_t exposure, double dx, double dy,
                               double gain) {
    double level = 0;
    if (view.covered) {
        level = 0;
    } else if (view.checker) {
        // The board takes the fractional shift as it is, while the scenes below move by whole
        // pixels, rounded down: with dx = 2.5, position 10 shows what position 8 showed.
        const double w = 2 * M_PI / view.checkerPeriod;
        level = CheckerLevel(CheckerFactor(w, x, dx), CheckerFactor(w, y, dy));
    } else {
        // The content moves with the shift: position p shows what p - d
        // showed unshifted.
        const int32_t sx = x - int32_t(std::floor(dx)), sy = y - int32_t(std::floor(dy));
        if (view.level) {
            level = std::max(view.level(sx, sy), 0.0);
        } else if (!view.flat) {
            return gain == 1.0 ? Signal(sx, sy, exposure) : GainedSignal(sx, sy, exposure, gain);
        } else {
            // The parity is taken from the unsigned value, so a position shifted below 0 keeps its
            // colour: -1 counts as odd.
            level = view.flatLevels[size_t((uint32_t(sy) & 1) * 2 + (uint32_t(sx) & 1))];
        }
    }
    return Exposed(level, exposure, kReferenceExposure, gain);
}

// Takes m_ and copies the scene on each call. Code that needs a whole frame should take one
// sceneView() and use ViewSignal, as fillMoved does.
uint16_t SimVxc410::sceneSignal(int32_t x, int32_t y, uint32_t exposure, double dx, double dy, double gain) const {
    return ViewSignal(sceneView(), x, y, exposure, dx, dy, gain);
}

void SimVxc410::streamCameraFrames(bool on) {
    {
        std::lock_guard<std::mutex> g(m_);
        cameraFrames_ = on;
    }
    // The data frame has no header: the transport reads bit 9 of feature 48
    // as the header flag of a frame type.
    if (on) setValue(1, 48, uint16_t(value(1, 48) & ~0x200u));
    // Either generator ends up inside a SensorStage through setFrameGenerator. With camera frames
    // off, startFrame returns false, so the test pattern passes through unshifted.
    if (on) setFrameGenerator(std::make_shared<Vxc410FrameSource>(*this));
    else setFrameGenerator(std::make_shared<PatternGenerator>());
}

// Turns a request into the frame types the stream will send. Bits 8 to 15 of word 0 give the
// number of ids, which follow four to a word from the low byte: id 5 is in bits 8 to 15 of
// request[2]. At most 44 are read, so nothing beyond request[11] is touched.
void SimVxc410::prepareFrameTypes(const uint32_t* request) {
    const uint32_t length = (request[0] >> 8) & 0xFF;
    std::vector<uint8_t> ids;
    for (uint32_t k = 0; k < length && k < 44; ++k) ids.push_back(uint8_t(request[1 + k / 4] >> (8 * (k % 4))));
    {
        std::lock_guard<std::mutex> g(m_);
        if (!cameraFrames_) return;
        // The first id decides for the whole stream: with 1 here, fillMoved sends data bytes and
        // startFrame fires no lines.
        openedType_ = ids.empty() ? 0 : ids[0];
    }
    const uint32_t packet = std::max<uint32_t>(packetBytes(), 4);
    auto cameraFrame = [&](uint8_t id) {
        const Readout r = readout(id < kConfigurations ? id : 0);
        const uint64_t frame =
            std::min<uint64_t>(kHeaderBytes + uint64_t(r.columns) * uint64_t(r.rows) * 2, kMaxFrameBytes);
        // Packets are rounded up, so the last one may be partly filled, while the last field keeps
        // the exact byte length.
        return SimFrameType{id, 1, uint32_t((frame + packet - 1) / packet), false, uint32_t(frame)};
    };
    // The data length comes from features 34 (low half) and 35 (high half) of configuration 1. At
    // least one byte is sent, so the type has at least one packet.
    const uint64_t data = std::min<uint64_t>(
        std::max<uint64_t>(value(1, 34) | uint64_t(value(1, 35)) << 16, 1), kMaxFrameBytes);
    const SimFrameType dataFrame{1, 1, uint32_t((data + packet - 1) / packet), false, uint32_t(data)};
    // A sequence opened from type 0 (a scan opens 0 to n - 1) is all camera
    // frames; type 1 alone is the data frame.
    std::vector<SimFrameType> types{cameraFrame(0)};
    // Id 1 can mean camera configuration 1 or the data frame, and must not be listed as both. The
    // ids 0, 1, 2 give three camera frames and no data frame; id 1 alone gives camera frame 0 and
    // the data frame.
    bool dataType = true;
    if (!ids.empty() && ids[0] == 0) {
        for (size_t k = 1; k < ids.size(); ++k) {
            types.push_back(cameraFrame(ids[k]));
            if (ids[k] == 1) dataType = false;
        }
    }
    if (dataType) types.push_back(dataFrame);
    setFrameTypes(types);
}

} // namespace fw1394
