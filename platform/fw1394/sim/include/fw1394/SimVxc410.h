#pragma once
// The brand's VXC410 on top of the generic simulated camera: what its
// firmware answers beyond the transport's protocol.
//
// - Data transfer 85 (the identification): 12 bytes at camera address
//   {16, 0} (serial number, then the identification bytes of production) and
//   4 bytes at {26, 0} whose first byte is the sensor letter, 'C' for the
//   colour sensor, 'M' for the monochrome one.
// - Feature registers: the 60 codes of Features() with their capability,
//   minimum and maximum words, and one value per code in each of the 40
//   frame configurations. The code list is answered in chunks of
//   kCodesPerChunk, as a camera with more codes than one answer holds does.
// - The configure variants it wants (the variant query, selector 10 hex).
// - Every configure request is kept, so a test reads back how a change was
//   cut into chunks and with which variants it was sent.
//
// All members may be called from any thread.
#include "fw1394/SimCamera.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fw1394 {

// One feature register of the camera.
struct SimFeature {
    uint8_t code;
    uint16_t capability;   // the bits the camera implements
    uint16_t minimum;
    uint16_t maximum;
    uint16_t value;        // its value in every frame configuration at power-up
};

// One configure request as the camera received it.
struct ConfigureRequest {
    uint32_t configuration;   // the selector byte: frame configuration index
    uint32_t variant;
    std::vector<std::pair<uint8_t, uint32_t>> entries;   // code, 24-bit value
};

// A stream's camera frame made once for what it shows (window, exposure,
// length and a scene word of the source's own) and then only renumbered:
// making a frame sample by sample costs more than everything the host does
// with it. Used by one stream thread.
class CameraFrameCache {
public:
    struct Key {
        int32_t left = 0, top = 0, width = 0, height = 0;
        uint32_t exposure = 0, bytes = 0;
        uint64_t scene = 0;
        bool operator==(const Key& o) const {
            return left == o.left && top == o.top && width == o.width && height == o.height &&
                   exposure == o.exposure && bytes == o.bytes && scene == o.scene;
        }
    };
    // The frame of `key` with the given number (key.bytes long), valid
    // until the next call; `make(frame)` writes a whole frame when the key
    // is new.
    template <class Make>
    const uint8_t* Ready(const Key& key, uint32_t frameNumber, Make make) {
        if (!valid_ || !(key == key_)) {
            frame_.assign(key.bytes, 0);
            make(frame_.data());
            key_ = key;
            valid_ = true;
        }
        WriteFrameNumber(frameNumber, frame_.data(), key.bytes);
        return frame_.data();
    }
    // The same into `data`.
    template <class Make>
    void Fill(const Key& key, uint32_t frameNumber, uint8_t* data, Make make) {
        const uint8_t* frame = Ready(key, frameNumber, make);
        std::copy(frame, frame + key.bytes, data);
    }

private:
    static void WriteFrameNumber(uint32_t frameNumber, uint8_t* data, uint32_t bytes);
    Key key_;
    bool valid_ = false;
    std::vector<uint8_t> frame_;
};

class SimVxc410 : public SimCamera {
public:
    static constexpr int kConfigurations = 40;
    static constexpr int kCodesPerChunk = 32;
    static constexpr uint32_t kSerialNumber = 410023;
    // Camera addresses of data transfer 85.
    static constexpr uint32_t kInfoTransfer = 85;
    static constexpr uint32_t kIdentityAddress = 16;
    static constexpr uint32_t kSensorLetterAddress = 26;
    // The exposure (feature 48) of frame configuration i at power-up, so the
    // 40 sets tell themselves apart.
    static uint16_t DefaultExposure(int configuration) { return uint16_t(1000 + configuration); }

    // The documented feature set, in ascending code order (the order the
    // camera reports its codes): exactly 60 codes, signal lines 0 to 13
    // (codes 80 to 93) included.
    static const std::vector<SimFeature>& Features();
    // The signal line of the trigger input (code 80 + line, mode 0).
    static constexpr int kTriggerLine = 2;
    // The codes a camera switched to report more than 60 adds (setExtraCodes).
    static const std::vector<SimFeature>& ExtraFeatures();

    explicit SimVxc410(uint64_t uniqueId = kVxc410Id);

    // The first byte of the 4-byte transfer at {26, 0}.
    void setSensorLetter(char letter);
    // Reports the extra codes as well: more codes than a host keeps.
    void setExtraCodes(bool on);
    // A firmware without these registers: they are neither reported nor
    // answered with limits.
    void setMissingCodes(std::vector<uint8_t> codes);
    // The bytes answering the variant query: byte 1 is the interim variant,
    // byte 2 the final one. Default {0x10, 2, 0}.
    void setVariantAnswer(std::vector<uint8_t> bytes);

    // Version answers: command 10 answers the capability bytes (byte 2 the
    // answer's length, byte 4 the capability bits at 3-4); command 11
    // answers a version per selector (command byte 1): major 3, minor the
    // selector, day 10 + selector, month 6, year 2026; command 37 with
    // selector 86 answers the parameter block's length in the word at 12.
    // The block itself is transfer 86 at {0, 0}: magic 2345 hex, no
    // defects, version 1.2 at bytes 8 and 10 and a time stamp at 12.
    static constexpr uint32_t kParameterTransfer = 86;
    // The scanner's position table (256 bytes, transfer 96 at {0, 0}): the
    // grids of 4, 9, 16, 25 and 36 shots (flag byte, then x, y per shot at
    // bytes 4, 13, 32, 65 and 116), the n x n grid stepping 128 / n
    // positions (2 / n pixels) down from 200, every flag 2 but the 25-shot
    // grid's 0.
    static constexpr uint32_t kPositionTransfer = 96;
    static constexpr uint32_t kParameterBlockBytes = 64;
    static constexpr uint32_t kParameterTime = 1767225600;   // 2026-01-01 00:00 UTC
    void setCapabilityAnswer(std::vector<uint8_t> bytes);    // from answer byte 2 on
    void setParameterBlockLength(uint32_t length);
    // The version answered to command 11 with selector 0 (the camera
    // firmware) instead of 3.0; the other selectors keep theirs.
    void setFirmwareVersion(uint8_t major, uint8_t minor);

    // Sensor registers (SimVxc410Sensor.cpp): command 82 answers the
    // register pair its parameter byte (command byte 1) names, the value at
    // byte 6 and the second value at byte 4; command 83 answers the
    // calibration word its third parameter byte names at bytes 4 to 6. An
    // unset register or word answers 0.
    void setSensorRegister(uint8_t parameter, uint16_t value, uint16_t second);
    void setCalibrationWord(uint8_t selector, uint32_t word);
    // Camera controls (SimVxc410Controls.cpp). Command 81 writes the gain:
    // bytes 1-2 the offset (magnitude, bit 8 the sign), 3-4 the register,
    // 5 the flag; it becomes sensor register 1 (register as the second
    // value). Command 0x4F reads (byte 1 0C hex, answer byte 4) or writes
    // (byte 1 05 hex, byte 4 the new value) the control register: four
    // 2-bit fields where a written 0 keeps the field. Command 3 switches the
    // cooler (byte 1 11 hex on, AA hex off, byte 2 the value). Commands 0x33
    // and 0x34 answer the five measured words at bytes 4 to 20. Command
    // 0x17 reads (byte 1 0C hex: x at answer byte 4, y at 6) or moves
    // (byte 1 05 hex, x at byte 4, y at 6) the scanner.
    struct GainWrite {
        uint16_t offset;
        uint16_t reg;
        uint8_t flag;
    };
    std::vector<GainWrite> gainWrites() const;
    // The analogue gain the samples are scaled by (above the black level):
    // 10^((r - f) x 0.00179) for the low 10 bits r of the written register
    // (sensor register 1) and f of the reference register (sensor register
    // 2, its second value); 1 until a gain is written.
    double gain() const;
    uint8_t controlRegister() const;
    void setControlRegister(uint8_t value);
    std::vector<std::pair<uint8_t, uint8_t>> coolerCommands() const;
    void setMeasuredWords(uint8_t command, const uint32_t (&words)[5]);
    // Until a test sets them, the measured words follow the cooler: the
    // sensor is at kAmbientCelsius with the cooler off (at power-up, or
    // after command 3 with AA hex) and at kCooledCelsius once it is on (11
    // hex). Command 0x34 answers that temperature in degrees Celsius as
    // (a16 x^2 + a12 x + a8) / a20 with x = a4: a4 hundredths of a degree
    // above -100, a8 -10000, a12 1, a16 0, a20 100; command 0x33 answers it
    // in kelvin as a8 a4 / a12: a4 hundredths of a kelvin, a8 1, a12 100.
    static constexpr double kAmbientCelsius = 25.0;
    static constexpr double kCooledCelsius = 5.0;
    double sensorTemperature() const;
    bool coolerOn() const;
    // A firmware without the measurement: both commands answer status 1
    // until words are set.
    void setMeasuring(bool measures);
    // The scanner is the sensor's position: command 0x17 reads it (x at
    // answer byte 4, y at 6) or moves it (the words at bytes 4 and 6), and
    // a frame whose scanner line fires moves it too (FiredLines). A written
    // position is corrected onto the range features 50 and 51 announce
    // (kMinPosition to kMaxPosition in whole steps) and read back corrected.
    static constexpr int32_t kMinPosition = 0;
    static constexpr int32_t kMaxPosition = 255;
    static uint8_t CorrectedPosition(int32_t written);
    std::pair<uint8_t, uint8_t> scannerPosition() const;
    void setScannerPosition(uint8_t x, uint8_t y);
    // The moves command 0x17 made, corrected.
    std::vector<std::pair<uint8_t, uint8_t>> scannerMoves() const;
    // FPGA status (byte 24 of the status command): 0 at power-up, 2 once a
    // bitstream of the announced length arrived through data transfer 2 (at
    // camera address {length, 0}), 1 only when set as a fault. A restart
    // loses the configuration.
    static constexpr uint32_t kFpgaTransfer = 2;
    static constexpr uint32_t kFpgaBytes = 234456;   // 1875648 bits
    void setFpgaBytes(uint32_t bytes);
    void setFpgaConfigured(bool configured);
    void setFpgaFault(bool fault);
    int fpgaStatus() const;

    // The firmware id: answered to the id request (command 21 hex, reply
    // bytes 12-15 78 56 34 12 hex, the id at byte 22) and, in the loader, to
    // command 244 (bytes 4-7).
    static constexpr uint8_t kFirmwareIdCommand = 0x21;
    void setFirmwareId(uint8_t id);

    // The loader: command 251 reboots into it (with `loaderStarts` false the
    // camera then stops answering on the bus, a loader that never comes up);
    // there it answers 225 (its version, a text beginning "1394"), 240
    // (erase), 241 (flash write), 242 (programming mode), 243 (byte 2 the
    // begin or end code), 244 (the firmware id), 246 (mapping blocks) and
    // 250 (restart into the firmware). The firmware answers 26 (mapping
    // blocks) only when `directMapping` is on, else with status 1.
    static constexpr uint8_t kProgramBegin = 0xB5;
    static constexpr uint8_t kProgramEnd = 0xE5;
    void setLoaderVersion(uint8_t major, uint8_t minor);
    void setLoaderStarts(bool starts);
    void setDirectMapping(bool accepts);
    bool inLoader() const;
    // The flash as written since the last erase: address -> byte.
    std::map<uint32_t, uint8_t> flash() const;
    int erases() const;
    int restarts() const;
    // Every command the loader (or, for 26, the firmware) took, in order.
    std::vector<std::vector<uint8_t>> loaderCommands() const;
    // The mapping as written: blocks 1 and 2, and the two id words.
    std::string mappingBlock(int block) const;
    std::pair<uint32_t, uint32_t> mappingWords() const;

    // Frame streaming (SimVxc410Frames.cpp). Once switched on, opening a
    // frame transfer describes frame type 0 as a camera frame of the normal
    // window of frame configuration 0 (features 64 to 67: left, right, top,
    // bottom) and frame type 1 as the data frame of frame configuration 1
    // (features 34/35 give its length in bytes, 32/33 where it starts; the
    // switch clears the header bit, bit 9 of feature 48, of configuration 1).
    // A camera frame is a 608-byte header of type 10 (FFFF hex, the type,
    // the length in 16-bit words, the frame number in words 6/7, the
    // exposure of features 48/49 in words 16 to 18), then the window's
    // 14-bit samples row by row: the black level plus the scene
    // (SceneSample) scaled by exposure / kReferenceExposure, clipped at 14
    // bits (a binned row: the sum over its sensor rows, Readout). Frame
    // numbers count from 0 at every start. A sequence opened from type 0
    // with more types (a scan opens 0 to n - 1) describes each type k as
    // the camera frame of frame configuration k.
    // What a frame configuration reads (SimVxc410Frames.cpp). The window:
    // the binned one (features 72 to 75) when bit 0 of feature 0 asks for
    // it, else the second one (68 to 71) when bit 0 of feature 16 or of
    // feature 18 does, else the normal one (64 to 67). Bit 0 of feature 18
    // is the high-frame-rate read-out: its window counts read-out rows, and
    // read-out row r is sensor row 8 (r / 2) + 3 (r mod 2) (rows 0 and 3 of
    // every eight, a row of each colour-filter kind). The binning factor n
    // down (feature 1, bits 8 to 11; 0 counts as 1) sums n consecutive
    // read-out rows into one sent row, above the black level, clipped at the
    // 14-bit top: with n odd a sent row holds (n + 1) / 2 rows of one filter
    // row kind and (n - 1) / 2 of the other, and the kinds alternate. The
    // camera bins rows only: every column of the window is sent (the host
    // thins the columns), whatever bits 12 to 15 (across) hold.
    struct Readout {
        int32_t left = 0, top = 0, width = 0, height = 0;   // the window
        int32_t rowStep = 1;                                // 4 for the high-frame-rate read-out
        int32_t binY = 1;
        int32_t columns = 0, rows = 0;                      // samples per row, rows sent
        // The sensor column sample `column` of a row shows.
        int32_t sensorX(int32_t column) const { return left + column; }
        // The sensor row of the k-th read-out row (k < binY) summed into
        // sent row `row`.
        int32_t sensorY(int32_t row, int32_t k = 0) const {
            const int32_t r = top + row * binY + k;
            return rowStep == 1 ? r : rowStep * (r - (r & 1)) + 3 * (r & 1);
        }
        bool operator==(const Readout& o) const {
            return left == o.left && top == o.top && width == o.width && height == o.height &&
                   rowStep == o.rowStep && binY == o.binY;
        }
    };
    Readout readout(int configuration) const;
    // The camera's time (SimVxc410Frames.cpp), at kClocksPerMs sensor
    // clocks a millisecond: an exposure of t ticks (features 48/49, the
    // exposure word one above the standard ticks) and the fine part a
    // (1790 - feature 53) lasts 1791 (t - 1) + a + 2303 clocks; reading a
    // window takes (rows + 22) x (width + 32) clocks, its margins included.
    // A paced stream (setPaced) starts a frame every max(exposure,
    // read-out).
    static constexpr int64_t kClocksPerMs = 24576;
    int64_t exposureMicros(int configuration) const;
    // The light a frame of the configuration collects, as its exposure in
    // clocks of the fast sensor clock (kClocksPerMs): the normal read-out
    // (bits 5 to 7 of feature 0 clear, the host's read-out 0) runs the
    // sensor at half that clock, so the same exposure word lasts twice as
    // long there. The frame timing above counts every word at the fast clock.
    int64_t exposureFastClocks(int configuration) const;
    int64_t readoutMicros(int configuration) const;
    // The paced stream's frame period for a camera frame of the
    // configuration: max(exposure, read-out, one bus cycle per packet).
    int64_t framePeriodMicros(int configuration) const;
    // The plain window (features 64 to 67 as they are sent).
    static Readout Window(int32_t left, int32_t top, int32_t width, int32_t height);
    static constexpr uint32_t kHeaderBytes = 608;
    static constexpr uint32_t kHeaderType = 10;
    static constexpr uint16_t kBlackLevel = 256;
    static constexpr uint32_t kReferenceExposure = 1000;
    void streamCameraFrames(bool on);
    // Every source is seen through the sensor: its lines fire and its shift
    // moves the picture (setSensorShift), whoever made the picture.
    void setFrameGenerator(std::shared_ptr<FrameGenerator> generator) override;
    // The scene at sensor position (x, y) seen through the RGGB filter (red
    // at even x and even y), before exposure and black level.
    static uint16_t SceneSample(int32_t x, int32_t y);
    // How the sensor reads a level out: the black level plus the level
    // (what the sample shows at the exposure `reference`, before the black
    // level; below 0 counts as 0) grown linearly with the exposure and the
    // analogue gain, clipped at the 14-bit full scale. Every scene and
    // every frame source the camera shows goes through it.
    static constexpr uint16_t kFullScale = 16383;
    static uint16_t Exposed(double level, uint32_t exposure, uint32_t reference, double gain = 1.0);
    // The sample the camera sends for that position at that exposure.
    static uint16_t Signal(int32_t x, int32_t y, uint32_t exposure);
    static uint16_t GainedSignal(int32_t x, int32_t y, uint32_t exposure, double gain);
    // Byte i of a data frame starting at camera position `start`.
    static uint8_t DataByte(uint32_t start, uint32_t i) { return uint8_t((start + i) * 13u + 5u); }
    // Writes a whole camera frame of the window into `data` (`bytes` long;
    // what does not fit is cut, what remains after the samples is zero).
    static void WriteCameraFrame(uint32_t frameNumber, int32_t left, int32_t top, int32_t width, int32_t height,
                                 uint32_t exposure, uint8_t* data, uint32_t bytes);
    // The same for a read-out of the ramp scene, at an analogue gain.
    static void WriteCameraFrame(uint32_t frameNumber, const Readout& readout, uint32_t exposure, uint8_t* data,
                                 uint32_t bytes, double gain = 1.0);
    // Words 6/7 of a camera frame's header: the frame number.
    static void WriteFrameNumber(uint32_t frameNumber, uint8_t* data, uint32_t bytes);

    // Test scenes. A flat field gives every sample of Bayer position k
    // (0 red, 1 green beside red, 2 green beside blue, 3 blue) the level
    // levels[k] at the reference exposure, before exposure and black level:
    // {0, 0, 0, 0} is a covered camera, unequal levels a colour cast.
    // setRampScene goes back to SceneSample.
    void setFlatScene(const std::array<uint16_t, 4>& levels);
    // A grey checkerboard of squares `period` / 2 wide with soft edges (the
    // same in every colour): 5000 + 4000 f(x) f(y), f(t) = tanh(3 sin(2 pi t
    // / period)); straight edges in both directions for the sensor-shift
    // measurement.
    void setCheckerScene(double period);
    // A scene of the caller's: level(x, y) is what the sample at sensor
    // position (x, y) (seen through the filter) shows at the reference
    // exposure, before exposure and black level, as a flat field's levels
    // are (below 0 counts as 0). Called on the stream thread.
    using SceneLevel = std::function<double(int32_t x, int32_t y)>;
    void setScene(SceneLevel level);
    void setRampScene();
    // The signal lines each camera frame drove: those of its frame
    // configuration enabled in line mask B (feature 28, bit = line), in
    // the order the frames went out; the oldest go beyond kFiredFrames.
    // A line in mode 2, 4 or 6 (bits 0-3 of its register) applies the
    // feature its bits 8-15 link it to when it fires, at the frame's start:
    // the value of that feature and the next one (the high half) of the
    // frame's configuration. The scanner line (mode 6 linked to 50) moves
    // the sensor to features 50 and 51 for the frame.
    struct AppliedLine {
        int line;
        uint8_t code;     // the linked feature
        uint32_t value;   // feature `code` | feature `code` + 1 << 16
    };
    struct FiredLines {
        uint32_t frameNumber;   // within its run
        int configuration;
        uint16_t lines;         // bit n: line n (feature 80 + n)
        std::vector<AppliedLine> applied;
        std::pair<uint8_t, uint8_t> sensor;   // the scanner's position during the frame
    };
    static constexpr size_t kFiredFrames = 256;
    std::vector<FiredLines> firedLines() const;
    void clearFiredLines();
    // A covered camera: whatever the scene, every sample is the black level
    // (a black reference's frames). Uncovering shows the scene again.
    void setCovered(bool covered);
    bool covered() const;
    // Sensor shift: with it on, each camera frame shows its scene moved by
    // the scanner's position during the frame, kPositionsPerPixel positions
    // a pixel from kRestPosition, where the sensor sees the scene as it is.
    // The host's scan tables step by 128 / n positions for the 2 / n pixels
    // of an n x n grid from 72 on (two pixels over their range), so the
    // origin is 72. Every source moves: the checkerboard is seen at the
    // moved position itself; every other scene, and a source a test or the
    // demo sets, is resampled from each Bayer colour's own samples
    // (bilinear, the window's edge repeated), so a moved mosaic stays a
    // mosaic of the moved scene. At the origin, or with the shift off, a
    // frame is the source's as it is.
    static constexpr int32_t kPositionsPerPixel = 64;
    static constexpr int32_t kRestPosition = 72;
    void setSensorShift(bool on);
    // A piezo that travels `fraction` of the way it is told: the sensor
    // moves fraction x (position - kRestPosition) / kPositionsPerPixel
    // pixels. 1 by default.
    void setPiezoTravel(double fraction);
    // A camera frame (`bytes` long, header first) of the read-out `readout`
    // moved by (dx, dy) sensor pixels into `out`: each sample from its own
    // colour's samples two apart in the read-out's grid (a binned one's
    // samples a binning factor apart on the sensor), the rows that arrived
    // whole only, the rest copied as it is.
    static void ShiftMosaic(const uint8_t* source, uint8_t* out, uint32_t bytes, const Readout& readout, double dx,
                            double dy);
    // The sample the camera sends at sensor position (x, y) for the current
    // scene moved by (dx, dy): the checkerboard by fractions of a pixel, the
    // other scenes by whole pixels (rounded down); a moved frame resamples
    // those instead.
    uint16_t sceneSignal(int32_t x, int32_t y, uint32_t exposure, double dx = 0, double dy = 0,
                         double gain = 1.0) const;

    // A value of a frame configuration as the camera holds it (16 bits).
    uint16_t value(int configuration, uint8_t code) const;
    void setValue(int configuration, uint8_t code, uint16_t value);
    std::vector<ConfigureRequest> configureRequests() const;
    void clearConfigureRequests();
    // How many value queries of frame configurations were answered.
    int configurationQueries() const;

protected:
    FrameTiming frameTiming(const SimFrameType& type) override;
    // A camera frame of a configuration whose feature 4 is 3, or whose
    // trigger input line is enabled (its bit in line mask B, feature 28),
    // waits for the edge.
    bool waitsForTrigger(const SimFrameType& type) override;
    void answerFrameRequest(const uint32_t* request, std::vector<uint32_t>* answer) override;
    void answerCommand(const uint32_t* command, uint8_t* answer) override;

private:
    // The scene as it is when a frame starts (a copy taken under the lock,
    // so that a frame's samples need not take it).
    struct SceneView {
        bool covered = false, checker = false, flat = false;
        double checkerPeriod = 32;
        std::array<uint16_t, 4> flatLevels{};
        SceneLevel level;
    };
    SceneView sceneView() const;
    static uint16_t ViewSignal(const SceneView& view, int32_t x, int32_t y, uint32_t exposure, double dx, double dy,
                               double gain);
    // Commands 82 and 83; false for any other command.
    bool answerSensorCommand(const uint8_t* command, uint8_t* answer);
    bool answerControlCommand(const uint8_t* command, uint8_t* answer);


    friend class Vxc410FrameSource;
    friend class SensorStage;
    static constexpr int kSignalLines = 14;
    // A frame starts: its lines fire (the scanner line moving the sensor),
    // recorded in firedLines; true with the scene's displacement for a
    // camera frame, false for a data frame or with camera frames off.
    bool startFrame(uint8_t type, uint32_t frameNumber, double* dx, double* dy);
    // Describes frame types 0 and 1 from the configurations before an open
    // request is answered (SimVxc410Frames.cpp).
    void prepareFrameTypes(const uint32_t* request);
    const SimFeature* find(uint8_t code) const;   // caller holds m_
    std::vector<SimFeature> reported() const;     // caller holds m_

    // The FPGA and loader commands; true when the command was one of them.
    bool answerLoaderCommand(const uint8_t* cmd, uint8_t* answer);

    mutable std::mutex loaderM_;   // guards the loader state below
    uint32_t fpgaBytes_ = kFpgaBytes;
    bool fpgaConfigured_ = false;
    bool fpgaFault_ = false;
    uint8_t firmwareId_ = 7;
    uint8_t loaderMajor_ = 4, loaderMinor_ = 1;
    bool loaderStarts_ = true;
    bool directMapping_ = false;
    bool loader_ = false;
    bool programming_ = false;
    std::map<uint32_t, uint8_t> flash_;
    int erases_ = 0;
    int restarts_ = 0;
    std::vector<std::vector<uint8_t>> loaderCommands_;
    std::string mapping_[2];
    std::pair<uint32_t, uint32_t> mappingWords_{0, 0};

    mutable std::mutex m_;   // guards everything below
    bool extra_ = false;
    std::vector<uint8_t> missing_;
    std::vector<uint8_t> variantAnswer_{0x10, 2, 0};
    std::vector<uint8_t> capabilityAnswer_{5, 0, 0x18};   // both capability bits
    uint8_t firmwareMajor_ = 3;
    uint8_t firmwareMinor_ = 0;
    uint32_t parameterLength_ = kParameterBlockBytes;
    std::vector<std::map<uint8_t, uint16_t>> sets_;   // per frame configuration
    std::vector<ConfigureRequest> configures_;
    int configurationQueries_ = 0;
    std::map<uint8_t, std::pair<uint16_t, uint16_t>> sensorRegisters_;
    std::map<uint8_t, uint32_t> calibrationWords_;
    std::vector<GainWrite> gainWrites_;
    uint8_t controlRegister_ = 0x55;   // every field off
    std::vector<std::pair<uint8_t, uint8_t>> coolerCommands_;
    bool cooler_ = false;
    bool measuring_ = true;
    std::map<uint8_t, std::vector<uint32_t>> measured_;
    std::pair<uint8_t, uint8_t> scanner_{255, 255};
    std::vector<std::pair<uint8_t, uint8_t>> scannerMoves_;

    bool cameraFrames_ = false;
    bool flatScene_ = false;
    bool checkerScene_ = false;
    double checkerPeriod_ = 32;
    std::array<uint16_t, 4> flatLevels_{};
    SceneLevel scene_;   // empty unless setScene
    bool sensorShift_ = false;
    double piezoTravel_ = 1.0;
    bool covered_ = false;
    std::vector<FiredLines> fired_;
    uint32_t openedType_ = 0;   // the first frame type of the last open
};

// The maker's layout of the 256-byte camera information block, as production
// writes it into the maker's cameras (read back through transfer 85 at
// camera address {0, 0}): magic 01020304 hex, the record count at byte 12,
// then tagged records {tag, length, data padded to 4 bytes}. All words
// little-endian.
struct InfoRecord {
    uint32_t tag;
    std::vector<uint8_t> data;
    int64_t declaredLength = -1;   // the length word written; -1: data.size()
};
InfoRecord InfoText(uint32_t tag, const std::string& text);
InfoRecord InfoWord(uint32_t tag, uint32_t value);
// Records that do not fit are cut at the block's end. `count` < 0 writes the
// number of records; `magic` lets a test write a wrong one.
std::vector<uint8_t> MakerInfoBlock(const std::vector<InfoRecord>& records, int64_t count = -1,
                                    uint32_t magic = 0x01020304);

} // namespace fw1394
