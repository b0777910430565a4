// The two-phase sensor (type 20) over the simulated VXC410: a phase mode
// writes one frame configuration per phase, each with its exposure put on
// the sensor's line grid, and opens buffers for whole phase sets.
#include "AcquisitionFixture.h"

#include <fw1394/SimBus.h>

using namespace acqtest;
using namespace devcore;
using enginetest::Planes;

namespace {

class SensorLines : public AcquisitionFixture {
protected:
    // The camera object takes the sensor's calibration words when it learns
    // that the sensor is of type 20.
    void twoPhaseSensor(uint32_t start, uint32_t offset) {
        sim_->setCalibrationWord(13, start);
        sim_->setCalibrationWord(14, offset);
        SensorGeometry g = camera_->sensor();
        g.sensorType = 20;
        camera_->SetSensorGeometry(g);
    }
};

TEST_F(SensorLines, PhaseModesWriteEveryPhaseWithItsExposureOnTheLineGrid) {
    const struct {
        int32_t mode;   // 0 becomes 312 on this sensor
        int32_t runKind;
        uint32_t start, offset;
        int configurations;
        int32_t exposure;
        uint16_t written;
        int height;
    } cases[] = {
        // Timing index 0 rounds onto its grid with a start of 0 ...
        {311, 0, 0, 0, 5, 10000, 5675 + 2 * 3835, kH},
        {0, 0, 0, 0, 5, 10000, 5675 + 2 * 3835, kH},
        // ... and leaves the exposure with a start it does not take.
        {312, 1, 435950, 100, 5, 10000, 10000, kH},
        // 313 reads no extra frames: one configuration, timing index 8.
        {313, 0, 435950, 100, 1, 1000, 431360 + 2 * 4690 - 435950, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " run kind " << c.runKind);
        twoPhaseSensor(c.start, c.offset);
        ASSERT_EQ(camera_->settings().sensorCalibration[0], int32_t(c.start));
        ASSERT_EQ(camera_->settings().sensorCalibration[1], int32_t(c.offset));
        for (int i = 0; i < 6; ++i) sim_->setValue(i, 48, 1);
        camera_->features().InvalidateConfigs();
        DvcAcquisParams acq = Acquisition(c.runKind, c.exposure);
        acq.modeCode = c.mode;
        Planes out(kW, c.height, 14);
        DvcImage* images[] = {&out.image};
        ASSERT_EQ(camera_->StartImageAcquisition(acq, Process({1}, kW, c.height), images, 1, &Recorder::Callback,
                                                 rec_.user()),
                  0);
        for (int i = 0; i < c.configurations; ++i) EXPECT_EQ(sim_->value(i, 48), c.written) << "configuration " << i;
        // The configuration after the phase set is not written.
        EXPECT_EQ(sim_->value(c.configurations, 48), 1);
        EXPECT_GT(camera_->frameTransfer().bufferCount(), 0);
        EXPECT_EQ(camera_->frameTransfer().bufferCount() % c.configurations, 0);
        EXPECT_EQ(camera_->AbortAcquisition(), 0);
        EXPECT_EQ(camera_->CloseFrameTransfer(), 0);
    }
}

} // namespace
