// The sensor-shift camera's own rules that need no camera: the scan types
// of the shot counts, the built-in position tables, the client's table kept
// byte for byte, the equalizer record and the refusals before a scan.
#include "Cam1394Scan.h"
#include "CameraTypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ucx;

TEST(CamScan, ScanTypesOfShotCounts) {
    const struct {
        uint32_t shots;
        int32_t type;
    } cases[] = {{4, 1}, {9, 2}, {16, 3}, {36, 4}, {25, 0}, {1, 0}, {0, 0}, {5, 0}};
    for (const auto& c : cases) EXPECT_EQ(ScanTypeOfShots(c.shots), c.type) << c.shots;
}

TEST(CamScan, BuiltInPositions) {
    UcxScannerPositions table;
    std::memset(&table, 0xEE, sizeof table);
    DefaultScannerPositions(table);
    const uint8_t four[] = {2, 200, 200, 136, 200, 200, 136, 136, 136};
    const uint8_t nine[] = {2,   200, 200, 157, 200, 114, 200, 200, 157, 157,
                            157, 114, 157, 200, 114, 157, 114, 114, 114};
    EXPECT_EQ(std::memcmp(ScanTableOf(table, 4), four, sizeof four), 0);
    EXPECT_EQ(std::memcmp(ScanTableOf(table, 9), nine, sizeof nine), 0);
    EXPECT_EQ(ScanTableOf(table, 16)[0], 2);
    EXPECT_EQ(ScanTableOf(table, 25)[0], 0);
    EXPECT_EQ(ScanTableOf(table, 36)[0], 2);
    // 16 shots: step 32 from 104 to 200; the last position is the first
    // corner.
    EXPECT_EQ(table.pos16[0].x, 200);
    EXPECT_EQ(table.pos16[15].x, 104);
    EXPECT_EQ(table.pos16[15].y, 104);
    // The header and the bytes after the last table are not touched.
    EXPECT_EQ(table.header[0], 0xEE);
    EXPECT_EQ(table.tail[66], 0xEE);
    EXPECT_EQ(ScanTableOf(table, 5), nullptr);
}

class ScanModes : public Cam1394Scan {
public:
    ScanModes() : Cam1394Scan(1, 2, 24, nullptr) {
        type_ = kTypeVXC410;
        const uint32_t shots[] = {1, 4, 25, 0};
        summary_.CountOfAMs = 4;
        for (int i = 0; i < 4; ++i) {
            summary_.AcqProps[i].AcqModeId = i;
            summary_.AcqProps[i].ShotType = shots[i];
        }
    }
};

TEST(CamScan, PositionsEqualizerAndRefusals) {
    ScanModes camera;
    ScanIF* scan = camera.GetScanIF();
    UcxScannerPositions mine;
    for (size_t i = 0; i < sizeof mine; ++i) reinterpret_cast<uint8_t*>(&mine)[i] = uint8_t(i * 7 + 3);
    ASSERT_EQ(scan->SetScannerPositions(&mine), UCX_OK);
    UcxScannerPositions back{};
    ASSERT_EQ(scan->GetScannerPositions(&back), UCX_OK);
    EXPECT_EQ(std::memcmp(&back, &mine, sizeof mine), 0);
    EXPECT_EQ(scan->SetScannerPositions(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(scan->GetScannerPositions(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(scan->ResetScannerPositions(), UCX_ERR_NO_CAMERA);   // not open

    EqualizerIF* eq = camera.GetEqualizerIF();
    UcxEqualizer e{};
    ASSERT_EQ(eq->GetEqualizer(&e), UCX_OK);
    EXPECT_EQ(e.bEnable, 0);
    EXPECT_DOUBLE_EQ(e.Limit, 0.5);
    const UcxEqualizer on{1, 0.25};
    ASSERT_EQ(eq->SetEqualizer(&on), UCX_OK);
    ASSERT_EQ(eq->GetEqualizer(&e), UCX_OK);
    EXPECT_EQ(e.bEnable, 1);
    EXPECT_DOUBLE_EQ(e.Limit, 0.25);
    EXPECT_EQ(eq->SetEqualizer(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(eq->ApplyEqualizer(), UCX_ERR_NOT_IMPLEMENTED);

    // A 25-shot mode and a mode without shots are refused; so is a scan
    // run other than single or one image per shot.
    UcxAcquisParams pars{};
    pars.mode = 2;
    EXPECT_EQ(camera.Grab(&pars, nullptr), UCX_ERR_PARAMETER);
    pars.mode = 3;
    EXPECT_EQ(camera.Grab(&pars, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.Acquire(&pars, nullptr, 0), UCX_ERR_PARAMETER);
    pars.mode = 1;
    pars.runas = 2;
    EXPECT_EQ(camera.Grab(&pars, nullptr), UCX_ERR_PARAMETER);
    // The per-shot value of the scan rows.
    EXPECT_EQ(camera.ScannerFeature().ValueA(), 10000);
    EXPECT_EQ(camera.Dispose(reinterpret_cast<void*>(intptr_t(1234)), 0x43464730u), UCX_OK);
    EXPECT_EQ(camera.ScannerFeature().ValueA(), 1234);
    // A calibration needs a multi-shot mode.
    UcxScannerCalibSet set{};
    set.steps = 3;
    pars.mode = 0;
    EXPECT_EQ(scan->CalibrateScanner(&pars, &set, nullptr, 0), UCX_ERR_PARAMETER);
    EXPECT_EQ(scan->CalibrateScanner(nullptr, &set, nullptr, 0), UCX_ERR_PARAMETER);
}

} // namespace
