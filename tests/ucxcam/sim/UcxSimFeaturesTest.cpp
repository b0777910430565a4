// The camera features end to end on the simulated VXC410: the gain set and
// read through the sensor registers, trigger out and cooler through the
// control register, the measured values.
#include "base/Module.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"

#include <ucxcam/UcxRecords.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The sensor's reference: fine code 200, coarse code 3, offset 10.
constexpr uint16_t kReferenceRegister = (3u << 10) | 200u;
constexpr uint16_t kReferenceOffset = 10;

// The camera holds the sensor's reference before it goes on the bus; each
// test sets it up further before the camera API starts and opens it (Open).
class UcxSimFeatures : public simcamera::UcxModuleFixture {
protected:
    UcxSimFeatures() {
        options_.cameraFrames = false;
        options_.prepare = [](fw1394::SimVxc410& cam) {
            cam.setSensorRegister(2, kReferenceOffset, kReferenceRegister);
        };
        options_.init = false;
    }
    void Open() {
        ASSERT_NO_FATAL_FAILURE(startApi());
        ASSERT_NO_FATAL_FAILURE(openCamera());
    }
};

TEST_F(UcxSimFeatures, GainIsReadFromAndWrittenToTheSensorRegisters) {
    // The camera holds a gain of 100 fine steps above its reference.
    const uint16_t current = kReferenceRegister + 100;
    sim_->setSensorRegister(1, kReferenceOffset, current);
    Open();
    double gain = 0;
    ASSERT_EQ(ucx_.GetGain(lo_, hi_, &gain), UCX_OK);
    EXPECT_NEAR(gain, std::pow(10.0, 100 * 0.00179), 1e-9);
    // The open applies it again: the same code goes back.
    ASSERT_FALSE(sim_->gainWrites().empty());
    EXPECT_EQ(sim_->gainWrites().back().reg, current);

    // Gain 2: log10(2) * 20 / 0.0358 = 168.17 steps, rounded to 168.
    ASSERT_EQ(ucx_.SetGain(lo_, hi_, 2.0), UCX_OK);
    const double reached = std::pow(10.0, 168 * 0.00179);
    fw1394::SimVxc410::GainWrite w = sim_->gainWrites().back();
    EXPECT_EQ(w.reg, (3u << 10) | 368u);
    EXPECT_EQ(w.offset, uint16_t(std::floor(kReferenceOffset * reached + 0.5)));
    EXPECT_EQ(w.flag, 1);
    ASSERT_EQ(ucx_.GetGain(lo_, hi_, &gain), UCX_OK);
    EXPECT_NEAR(gain, reached, 1e-9);
    // A huge gain stops at code 1023.
    ASSERT_EQ(ucx_.SetGain(lo_, hi_, 1e9), UCX_OK);
    EXPECT_EQ(sim_->gainWrites().back().reg, (3u << 10) | 1023u);
    EXPECT_EQ(ucx_.SetGain(lo_, hi_, 0.0), UCX_ERR_PARAMETER);
    // Closing puts the gain back to 1: the reference code.
    const size_t before = sim_->gainWrites().size();
    ASSERT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_OK);
    ASSERT_GT(sim_->gainWrites().size(), before);
    EXPECT_EQ(sim_->gainWrites().back().reg, kReferenceRegister);
    EXPECT_EQ(ucx_.GetGain(lo_, hi_, &gain), UCX_ERR_NO_CAMERA);
}

TEST_F(UcxSimFeatures, TriggerOutAndCoolerThroughTheControlRegister) {
    sim_->setControlRegister(0x55);   // every field off
    Open();
    // The open switched the scanner on (field 1); the other fields are off.
    ASSERT_EQ(sim_->controlRegister(), 0x59);
    const struct {
        int32_t on;
        uint8_t reg;
        int32_t read;
    } trigger[] = {{1, 0x5A, 1}, {0, 0x59, 0}, {1, 0x5A, 1}, {5, 0x59, 0}};
    for (const auto& t : trigger) {
        ASSERT_EQ(ucx_.SetTriggerOut(lo_, hi_, t.on), UCX_OK) << t.on;
        EXPECT_EQ(sim_->controlRegister(), t.reg) << t.on;
        int32_t read = -7;
        ASSERT_EQ(ucx_.GetTriggerOut(lo_, hi_, &read), UCX_OK);
        EXPECT_EQ(read, t.read) << t.on;
    }
    EXPECT_EQ(ucx_.GetTriggerOut(lo_, hi_, nullptr), UCX_ERR_PARAMETER);

    // The cooler: its command, then field 2 of the register.
    ASSERT_EQ(ucx_.ActivatePeltier(lo_, hi_, 1), UCX_OK);
    EXPECT_EQ(sim_->controlRegister(), 0x69);
    ASSERT_EQ(ucx_.ActivatePeltier(lo_, hi_, 0), UCX_OK);
    EXPECT_EQ(sim_->controlRegister(), 0x59);
    ASSERT_EQ(ucx_.ActivatePeltier(lo_, hi_, 63), UCX_OK);   // nothing sent
    const std::vector<std::pair<uint8_t, uint8_t>> cooler = sim_->coolerCommands();
    ASSERT_EQ(cooler.size(), 2u);
    EXPECT_EQ(cooler[0], std::make_pair(uint8_t(0x11), uint8_t(0)));
    EXPECT_EQ(cooler[1], std::make_pair(uint8_t(0xAA), uint8_t(255)));
}

TEST_F(UcxSimFeatures, MeasuredValuesFromTheCamerasWords) {
    const uint32_t first[5] = {10, 300, 6, 0, 0};   // 300 * 10 / 6
    const uint32_t second[5] = {2, 1, 3, 4, 2};     // (4 * 2^2 + 3 * 2 + 1) / 2
    Open();
    double value = -1;
    // A camera without the measurement refuses: no value, and the output 0.
    sim_->setMeasuring(false);
    EXPECT_EQ(ucx_.GetMeasuredValue(lo_, hi_, 0, 7, &value), UCX_ERR_PARAMETER);
    EXPECT_EQ(value, 0.0);
    sim_->setMeasuredWords(0x33, first);
    sim_->setMeasuredWords(0x34, second);
    ASSERT_EQ(ucx_.GetMeasuredValue(lo_, hi_, 0, 7, &value), UCX_OK);
    EXPECT_DOUBLE_EQ(value, 500.0);
    ASSERT_EQ(ucx_.GetMeasuredValue(lo_, hi_, 1, 7, &value), UCX_OK);
    EXPECT_DOUBLE_EQ(value, 11.5);
    EXPECT_EQ(ucx_.GetMeasuredValue(lo_, hi_, 2, 7, &value), UCX_ERR_NOT_SUPPORTED);
    // A zero divisor is no value.
    const uint32_t zero[5] = {10, 300, 0, 0, 0};
    sim_->setMeasuredWords(0x33, zero);
    EXPECT_EQ(ucx_.GetMeasuredValue(lo_, hi_, 0, 7, &value), UCX_ERR_PARAMETER);
}

// Without words of its own the camera measures its sensor, whose
// temperature follows the cooler the host switches.
TEST_F(UcxSimFeatures, TheSensorTemperatureFollowsTheCooler) {
    Open();
    struct Step {
        int32_t peltier;   // -1: none yet
        double celsius;
    } steps[] = {{-1, fw1394::SimVxc410::kAmbientCelsius},
                 {1, fw1394::SimVxc410::kCooledCelsius},
                 {0, fw1394::SimVxc410::kAmbientCelsius}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.peltier);
        if (s.peltier >= 0) {
            ASSERT_EQ(ucx_.ActivatePeltier(lo_, hi_, s.peltier), UCX_OK);
        }
        double celsius = -1, kelvin = -1;
        ASSERT_EQ(ucx_.GetMeasuredValue(lo_, hi_, 1, 0, &celsius), UCX_OK);
        ASSERT_EQ(ucx_.GetMeasuredValue(lo_, hi_, 0, 0, &kelvin), UCX_OK);
        EXPECT_NEAR(celsius, s.celsius, 1e-9);
        EXPECT_NEAR(kelvin, s.celsius + 273.15, 1e-9);
    }
}

} // namespace

namespace {

struct ReferenceApi {
    int32_t (*length)(uint32_t, uint32_t, uint32_t*) = nullptr;
    int32_t (*save)(uint32_t, uint32_t, void*) = nullptr;
    int32_t (*restore)(uint32_t, uint32_t, const void*) = nullptr;
    int32_t (*freeMemory)(uint32_t, uint32_t, uint32_t) = nullptr;
    int32_t (*whiteRef)(uint32_t, uint32_t, int32_t, UcxPercentProc, uintptr_t) = nullptr;
    int32_t (*acquisParams)(uint32_t, uint32_t, UcxAcquisParams*) = nullptr;
    int32_t (*calibrate)(uint32_t, uint32_t, UcxAcquisParams*, UcxScannerCalibSet*, UcxScanCalibProc,
                         uintptr_t) = nullptr;
    bool Load(pfbase::ModuleHandle m) {
        length = reinterpret_cast<decltype(length)>(pfbase::ModuleSymbol(m, "ucxGetBlackRefLength"));
        save = reinterpret_cast<decltype(save)>(pfbase::ModuleSymbol(m, "ucxSaveBlackRef"));
        restore = reinterpret_cast<decltype(restore)>(pfbase::ModuleSymbol(m, "ucxRestoreBlackRef"));
        freeMemory = reinterpret_cast<decltype(freeMemory)>(pfbase::ModuleSymbol(m, "ucxFreeInternalMemory"));
        whiteRef = reinterpret_cast<decltype(whiteRef)>(pfbase::ModuleSymbol(m, "ucxGetWhiteRef"));
        acquisParams = reinterpret_cast<decltype(acquisParams)>(pfbase::ModuleSymbol(m, "ucxGetAcquisParams"));
        calibrate = reinterpret_cast<decltype(calibrate)>(pfbase::ModuleSymbol(m, "ucxCalibrateScanner"));
        return length && save && restore && freeMemory && whiteRef && acquisParams && calibrate;
    }
};

int g_calibrationSteps = 0;
int32_t UCX_CALL OnCalibrationStep(int32_t, int32_t, double, double, uintptr_t) {
    ++g_calibrationSteps;
    return 0;
}

TEST_F(UcxSimFeatures, BlackReferenceSavedRestoredAndFreedByParts) {
    Open();
    ReferenceApi ref;
    ASSERT_TRUE(ref.Load(library_));
    uint32_t length = 0;
    ASSERT_EQ(ref.length(lo_, hi_, &length), UCX_OK);
    ASSERT_GT(length, 8u);
    // No black reference: nothing to save, no white reference.
    std::vector<uint8_t> saved(length, 0);
    EXPECT_EQ(ref.save(lo_, hi_, saved.data()), UCX_ERR_PARAMETER);
    EXPECT_EQ(ref.whiteRef(lo_, hi_, 1000, nullptr, 0), UCX_ERR_NO_BLACKREF_FOR_WHITE);
    // A block of the camera's length comes back byte for byte; one of
    // another length is refused.
    std::vector<uint8_t> block(length);
    for (uint32_t i = 0; i < length; ++i) block[i] = uint8_t(i * 31 + 7);
    std::memcpy(block.data(), &length, 4);
    std::vector<uint8_t> wrong = block;
    const uint32_t shorter = length - 4;
    std::memcpy(wrong.data(), &shorter, 4);
    EXPECT_EQ(ref.restore(lo_, hi_, wrong.data()), UCX_ERR_PARAMETER);
    ASSERT_EQ(ref.restore(lo_, hi_, block.data()), UCX_OK);
    ASSERT_EQ(ref.save(lo_, hi_, saved.data()), UCX_OK);
    EXPECT_TRUE(saved == block);
    // Freeing the white part keeps the black block; the black part frees it.
    ASSERT_EQ(ref.freeMemory(lo_, hi_, 4), UCX_OK);
    EXPECT_EQ(ref.save(lo_, hi_, saved.data()), UCX_OK);
    ASSERT_EQ(ref.freeMemory(lo_, hi_, 2), UCX_OK);
    EXPECT_EQ(ref.save(lo_, hi_, saved.data()), UCX_ERR_PARAMETER);
    EXPECT_EQ(ref.whiteRef(lo_, hi_, 1000, nullptr, 0), UCX_ERR_NO_BLACKREF_FOR_WHITE);
}

TEST_F(UcxSimFeatures, CalibrationFromACameraTableWithoutPositionsEndsAfterItsSteps) {
    // The camera's table has no 4-shot positions (flag 0): no step can be
    // measured, the calibration ends after its steps with 0.
    sim_->setMemory(96, 0, 0, 0, std::vector<uint8_t>(256, 0));
    Open();
    ReferenceApi ref;
    ASSERT_TRUE(ref.Load(library_));
    UcxAcquisParams pars{};
    ASSERT_EQ(ref.acquisParams(lo_, hi_, &pars), UCX_OK);
    pars.mode = 7;
    UcxScannerCalibSet set{};
    set.steps = 3;
    set.startPositions = 1;
    g_calibrationSteps = 0;
    EXPECT_EQ(ref.calibrate(lo_, hi_, &pars, &set, &OnCalibrationStep, 0), UCX_OK);
    EXPECT_EQ(g_calibrationSteps, 0);
    EXPECT_EQ(ref.calibrate(lo_, hi_, &pars, nullptr, &OnCalibrationStep, 0), UCX_ERR_PARAMETER);
}

} // namespace
