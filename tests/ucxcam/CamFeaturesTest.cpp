// The 1394 camera object's features where no camera is needed: the gain
// codes of each sensor, the gamma tables and their limits, the saturation
// matrix, the choice between preset and client colour matrices, and the
// refusals of features asked before their preconditions hold.
#include "Cam1394Basic.h"
#include "CamFeatures.h"
#include "CameraTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace ucx;

TEST(CamFeatures, GainCodesOfEachSensor) {
    struct Case {
        int32_t type;
        uint32_t guidLo;
        uint32_t fineRef, coarseRef;
        int32_t refOffset;
        double factor;
        int32_t fine, coarse, offset;
        uint32_t reg;
    } cases[] = {
        // Fine steps of 0.0358 dB: log10(2) * 20 / 0.0358 = 168.17 steps.
        {kTypeVXC410, 0, 100, 5, 20, 2.0, 268, 5, 40, (5u << 10) | 268u},
        {kTypeVXC410, 0, 100, 5, 20, 1.0, 100, 5, 20, (5u << 10) | 100u},
        {kTypeVXC410, 0, 100, 5, 20, 1e6, 1023, 5, -1, (5u << 10) | 1023u},   // the code stops at 1023
        {kTypeVXC410, 0, 100, 5, 20, 1e-6, 0, 5, 13, 5u << 10},               // and never goes below 0
        // The new sensor of type 2 (id bit 15) uses the fine steps too.
        {kTypeR26plus, 0x8000, 0, 0, 0, 2.0, 168, 0, 0, 168u},
        // Old sensor: gain 1 still writes a fine code of at least 95.
        {kTypeR4plus, 0, 0, 0, 10, 1.0, 95, 0, -1, 95u},
        // A large gain: the fine code stops at 1023 on type 1, at 512 else.
        {kTypeR8plus, 0, 0, 0, 0, 1000.0, 1023, 31, 0, (31u << 10) | 1023u},
        {kTypeR4plus, 0, 0, 0, 0, 1000.0, 512, 31, 0, (31u << 10) | 512u},
        // Type 4 writes the factor in 1/256.
        {kTypeRX4, 0, 0, 0, 0, 2.0, -1, -1, 0, 512u},
        {kTypeRX4, 0, 0, 0, 0, 1000.0, -1, -1, 0, 0xFFFFu},
    };
    for (const Case& c : cases) {
        const GainCodes g = ComputeGainCodes(c.type, c.guidLo, c.fineRef, c.coarseRef, c.refOffset, c.factor);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " factor " << c.factor);
        if (c.fine >= 0) {
            EXPECT_EQ(g.fine, c.fine);
        }
        if (c.coarse >= 0) {
            EXPECT_EQ(g.coarse, c.coarse);
        }
        if (c.offset >= 0) {
            EXPECT_EQ(g.offset, c.offset);
        }
        EXPECT_EQ(g.reg, c.reg);
        EXPECT_GT(g.factor, 0.0);
        // The factor reached is what the register written stands for.
        if (c.type != kTypeRX4) {
            EXPECT_NEAR(GainFromRegister(c.type, c.guidLo, c.fineRef, g.reg), g.factor, 1e-12);
        }
    }
    // The reached factor of the fine steps: 168 steps of 0.00179 decades.
    const GainCodes two = ComputeGainCodes(kTypeVXC410, 0, 100, 5, 20, 2.0);
    EXPECT_NEAR(two.factor, std::pow(10.0, 168 * 0.00179), 1e-12);
}

TEST(CamFeatures, GainOffsetWord) {
    const struct {
        int32_t value;
        uint16_t word;
        int32_t back;
    } cases[] = {{0, 0, 0}, {5, 5, 5}, {-5, 0x105, -5}, {255, 255, 255}, {300, 255, 255}, {-300, 0x1FF, -255}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeGainOffset(c.value), c.word) << c.value;
        EXPECT_EQ(DecodeGainOffset(c.word), c.back) << c.value;
    }
}

TEST(CamFeatures, GammaTablesAtBothEndsAndOne) {
    for (const double gamma : {0.2, 1.0, 5.0}) {
        std::vector<uint16_t> samples(1u << 12);
        std::vector<uint8_t> table8(256), dib(1u << 12);
        FillGammaTables(gamma, 12, samples.data(), table8.data(), dib.data());
        SCOPED_TRACE(gamma);
        EXPECT_EQ(samples.front(), 0);
        EXPECT_EQ(samples.back(), 4095);
        EXPECT_EQ(table8.front(), 0);
        EXPECT_EQ(table8.back(), 255);
        for (size_t i = 1; i < samples.size(); ++i) ASSERT_GE(samples[i], samples[i - 1]) << i;
        for (size_t i = 0; i < dib.size(); ++i) ASSERT_EQ(dib[i], table8[i >> 4]) << i;
        if (gamma == 1.0) {
            for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], i);
        } else {
            // Below 1 the curve lifts the middle, above 1 it lowers it.
            if (gamma < 1.0) EXPECT_GT(table8[128], 128);
            else EXPECT_LT(table8[128], 128);
        }
    }
}

TEST(CamFeatures, GammaLimitsAndPreviewMapping) {
    Cam1394Basic camera(1, 2, 24, nullptr);
    Cam1394Basic::Gamma& gamma = camera.GammaFeature();
    const struct {
        double value;
        int32_t result;
    } cases[] = {{0.2, UCX_OK}, {5.0, UCX_OK}, {0.19, UCX_ERR_PARAMETER}, {5.01, UCX_ERR_PARAMETER},
                 {std::nan(""), UCX_ERR_PARAMETER}};
    for (const auto& c : cases) {
        const UcxGamma record{1, c.value};
        EXPECT_EQ(gamma.ActivateGammaProcessing(&record), c.result) << c.value;
    }
    EXPECT_EQ(gamma.ActivateGammaProcessing(nullptr), UCX_ERR_PARAMETER);
    EXPECT_DOUBLE_EQ(gamma.Value(), 5.0);   // the refused values were not stored
    EXPECT_EQ(gamma.IsGammaActive(), 1);

    // A 10-bit preview of 16-bit samples is mapped in place; a DIB image is
    // left alone; a sample above the depth takes the last entry.
    const UcxGamma half{1, 0.5};
    ASSERT_EQ(gamma.ActivateGammaProcessing(&half), UCX_OK);
    const std::vector<uint16_t>& table = gamma.SampleTable();
    ASSERT_EQ(table.size(), 256u);   // the camera's depth is unknown here: 8 bits
    uint16_t samples[4] = {0, 100, 200, 60000};
    DvcImage image{};
    image.data = samples;
    image.format = DVC_FORMAT_SINGLE_PLANE;
    image.width = 2;
    image.height = 2;
    image.bitDepth = 10;
    gamma.ApplyToPreview(image, 0);
    EXPECT_EQ(samples[0], table[0]);
    EXPECT_EQ(samples[1], table[100]);
    EXPECT_EQ(samples[2], table[200]);
    EXPECT_EQ(samples[3], table[255]);
    uint16_t untouched[4] = {1, 2, 3, 4};
    image.data = untouched;
    image.format = DVC_FORMAT_DIB;
    gamma.ApplyToPreview(image, 0);
    EXPECT_EQ(untouched[1], 2);
    image.format = DVC_FORMAT_SINGLE_PLANE;
    image.bitDepth = 8;   // not a preview depth that is mapped
    gamma.ApplyToPreview(image, 0);
    EXPECT_EQ(untouched[1], 2);

    EXPECT_EQ(gamma.SetGammaActive(0), UCX_OK);
    EXPECT_EQ(gamma.IsGammaActive(), 0);
    image.bitDepth = 10;
    gamma.ApplyToPreview(image, 0);
    EXPECT_EQ(untouched[1], 2);
}

TEST(CamFeatures, SaturationMatrices) {
    double m[9];
    SaturationMatrix(0.0, m);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(m[i], i % 4 == 0 ? 1.0 : 0.0) << i;
    SaturationMatrix(-1.0, m);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(m[3 * r], 0.299, 1e-15);
        EXPECT_NEAR(m[3 * r + 1], 0.587, 1e-15);
        EXPECT_NEAR(m[3 * r + 2], 0.114, 1e-15);
    }
    SaturationMatrix(2.0, m);
    EXPECT_NEAR(m[0], 1 + 0.701 * 2, 1e-12);
    EXPECT_NEAR(m[4], 1 + 0.413 * 2, 1e-12);
    EXPECT_NEAR(m[8], 1 + 0.886 * 2, 1e-12);
    // Grey stays grey: every row sums to 1.
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[3 * r] + m[3 * r + 1] + m[3 * r + 2], 1.0, 1e-12);

    Cam1394Basic camera(1, 2, 24, nullptr);
    Cam1394Basic::ColorMatrix& matrix = camera.ColorMatrixFeature();
    const double base[9] = {2, 0, 0, 0, 1, 0, 0, 0, 0.5};
    matrix.SetPreset(0, base);
    matrix.Select(0);
    const UcxSaturation off{0, 0.0};
    const UcxSaturation grey{1, -1.0};
    const UcxSaturation tooLow{1, -1.01};
    const UcxSaturation tooHigh{1, 3.01};
    Cam1394Basic::Saturation& saturation = camera.SaturationFeature();
    EXPECT_EQ(saturation.ActivateSaturationControl(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(saturation.ActivateSaturationControl(&tooLow), UCX_ERR_PARAMETER);
    EXPECT_EQ(saturation.ActivateSaturationControl(&tooHigh), UCX_ERR_PARAMETER);
    EXPECT_FALSE(saturation.Active());
    ASSERT_EQ(saturation.ActivateSaturationControl(&grey), UCX_OK);
    // The current matrix is saturation x base; s = -1 is singular.
    double expected[9];
    SaturationMatrix(-1.0, m);
    Multiply3(m, base, expected);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(matrix.Current()[i], expected[i], 1e-12) << i;
    EXPECT_FALSE(matrix.SaturationInverseValid());
    EXPECT_FALSE(matrix.CurrentInverseValid());
    ASSERT_EQ(saturation.ActivateSaturationControl(&off), UCX_OK);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(matrix.Current()[i], base[i]) << i;
    EXPECT_TRUE(matrix.CurrentInverseValid());
    EXPECT_NEAR(matrix.CurrentInverse()[0], 0.5, 1e-12);
    EXPECT_NEAR(matrix.CurrentInverse()[8], 2.0, 1e-12);
}

TEST(CamFeatures, PresetAndClientMatrixSelection) {
    // Each sequence: the preset selected first (-1: none since Init), then
    // SetColorMatrix; which index is in force after and which matrix
    // processing uses (0 to 2 a preset, 3 the client's).
    const struct {
        int32_t before;
        int32_t indexAfter;
        int32_t matrixAfter;
    } cases[] = {
        {-1, -1, 3},   // the client matrix is used, the index stays
        {0, 0, 3},
        {1, 1, 1},     // a preset in force stays in force
        {2, 2, 2},
        {3, 3, 3},
    };
    const double presets[3][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 0, 0, 0, 2, 0, 0, 0, 2}, {3, 0, 0, 0, 3, 0, 0, 0, 3}};
    const UcxColorMatrix client{{0.5, 0.1, 0, 0, 0.5, 0, 0, 0, 0.5}};
    for (const auto& c : cases) {
        Cam1394Basic camera(1, 2, 24, nullptr);
        Cam1394Basic::ColorMatrix& matrix = camera.ColorMatrixFeature();
        EXPECT_EQ(matrix.Init(), 1);
        for (int p = 0; p < 3; ++p) matrix.SetPreset(p, presets[p]);
        if (c.before >= 0) matrix.Select(c.before);
        ASSERT_EQ(matrix.SetColorMatrix(&client), UCX_OK);
        SCOPED_TRACE(c.before);
        EXPECT_EQ(matrix.Index(), c.indexAfter);
        const double* want = c.matrixAfter == 3 ? client.m : presets[c.matrixAfter];
        for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(matrix.Current()[i], want[i]) << i;
        UcxColorMatrix read{};
        ASSERT_EQ(matrix.GetColorMatrix(&read), UCX_OK);
        for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(read.m[i], client.m[i]);
    }
    Cam1394Basic camera(1, 2, 24, nullptr);
    Cam1394Basic::ColorMatrix& matrix = camera.ColorMatrixFeature();
    matrix.Select(4);   // beyond the bank: nothing
    EXPECT_EQ(matrix.Index(), -1);
    EXPECT_EQ(matrix.SetColorMatrix(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(matrix.GetColorMatrix(nullptr), UCX_ERR_PARAMETER);
    ASSERT_EQ(matrix.SetColorMatrix(&client), UCX_OK);
    ASSERT_EQ(matrix.ResetColorMatrix(), UCX_OK);
    UcxColorMatrix read{};
    ASSERT_EQ(matrix.GetColorMatrix(&read), UCX_OK);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(read.m[i], i % 4 == 0 ? 1.0 : 0.0);
}

TEST(CamFeatures, RefusalsBeforeTheirPreconditions) {
    Cam1394Basic camera(1, 2, 24, nullptr);
    // No black reference yet: no white one.
    EXPECT_EQ(camera.GetShadingIF()->GetWhiteRef(1000, nullptr, 0), UCX_ERR_NO_BLACKREF_FOR_WHITE);
    EXPECT_EQ(camera.GetShadingIF()->SaveBlackRef(nullptr), UCX_ERR_PARAMETER);
    char buffer[16] = {};
    EXPECT_EQ(camera.GetShadingIF()->SaveBlackRef(buffer), UCX_ERR_PARAMETER);   // nothing to save
    EXPECT_EQ(camera.GetShadingIF()->GetWhiteTable(buffer), UCX_ERR_PARAMETER);
    // Not open.
    double gain = 0;
    EXPECT_EQ(camera.GetGainIF()->SetGain(2.0, 0), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(camera.GetGainIF()->GetGain(&gain), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(camera.GetGainIF()->GetGain(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.GetTriggerIF()->SetTriggerOut(1), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(camera.GetTriggerIF()->ActivateTriggerIn(1), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(camera.ActivatePeltier(1), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(camera.GetMeasuredValue(0, 0, nullptr), UCX_ERR_PARAMETER);
    double value = 1;
    EXPECT_EQ(camera.GetMeasuredValue(2, 0, &value), UCX_ERR_NOT_SUPPORTED);
    // Open: a factor without a logarithm, the cooler of a variant without
    // one, and the value 63 that does nothing (no camera to answer here).
    camera.SetOpenedState(true);
    EXPECT_EQ(camera.GetGainIF()->SetGain(0.0, 0), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.GetGainIF()->SetGain(-1.0, 0), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.GetTriggerIF()->ActivateTriggerOut(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.ActivatePeltier(63), UCX_OK);
    EXPECT_EQ(camera.ActivatePeltier(1), UCX_ERR_PARAMETER);   // the command finds no camera
    camera.SetOpenedState(false);
    Cam1394Basic uncooled(1, 2, 4, nullptr);
    uncooled.SetOpenedState(true);
    EXPECT_EQ(uncooled.ActivatePeltier(1), UCX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(uncooled.ActivatePeltier(63), UCX_ERR_NOT_SUPPORTED);
    uncooled.SetOpenedState(false);
}

} // namespace

namespace {

TEST(CamWhiteBalance, SetAndReadBackPerType) {
    // The quadruple's order per type, and what is read back: green is the
    // mean of the two green positions.
    const struct {
        int32_t type;
        double quadruple[4];
    } cases[] = {
        {kTypeRX4, {2, 1, 3, 4}},          // green red blue green
        {kTypeGorvane22R, {2, 1, 3, 4}},
        {kTypeR1, {2, 3, 1, 4}},           // green blue red green
        {kTypeVXC410, {1, 2, 4, 3}},       // red green green blue
        {kTypeR4plus, {1, 2, 4, 3}},
    };
    for (const auto& c : cases) {
        Cam1394Basic camera(1, 2, 24, nullptr);
        camera.SetCameraType(c.type);
        ASSERT_EQ(camera.SetWhiteBalance(1, 2, 3), UCX_OK);
        // Set once more with the greens apart, through the factors.
        camera.SetQuadruple(c.quadruple);
        double q[4];
        camera.Quadruple(q);
        double r = 0, g = 0, b = 0;
        ASSERT_EQ(camera.GetCurrentWhiteBalance(&r, &g, &b), UCX_OK);
        SCOPED_TRACE(c.type);
        EXPECT_DOUBLE_EQ(r, 1.0);
        EXPECT_DOUBLE_EQ(g, 3.0);
        EXPECT_DOUBLE_EQ(b, 3.0);
        EXPECT_EQ(camera.GetCurrentWhiteBalance(nullptr, &g, &b), UCX_ERR_PARAMETER);
    }
    // And the plain round trip of the three values.
    for (const int32_t type : {kTypeRX4, kTypeR1, kTypeVXC410}) {
        Cam1394Basic camera(1, 2, 24, nullptr);
        camera.SetCameraType(type);
        ASSERT_EQ(camera.SetWhiteBalance(1.5, 1.25, 2.5), UCX_OK);
        double r = 0, g = 0, b = 0;
        ASSERT_EQ(camera.GetCurrentWhiteBalance(&r, &g, &b), UCX_OK);
        EXPECT_DOUBLE_EQ(r, 1.5) << type;
        EXPECT_DOUBLE_EQ(g, 1.25) << type;
        EXPECT_DOUBLE_EQ(b, 2.5) << type;
    }
}

TEST(CamWhiteBalance, ImageWhiteBalanceMakesATintedWhiteNeutral) {
    for (const int32_t type : {kTypeVXC410, kTypeRX4, kTypeR1}) {
        Cam1394Basic camera(1, 2, 24, nullptr);
        camera.SetCameraType(type);
        camera.ColorMatrixFeature().Init();
        ASSERT_EQ(camera.SetWhiteBalance(2.0, 1.0, 1.0), UCX_OK);
        // The raw white of the sensor is (50, 100, 50): with red doubled it
        // was delivered as (100, 100, 50).
        const double raw[3] = {50, 100, 50};
        double q[4];
        camera.Quadruple(q);
        double r = 0, g = 0, b = 0;
        ASSERT_EQ(camera.GetCurrentWhiteBalance(&r, &g, &b), UCX_OK);
        ASSERT_EQ(camera.SetImageWhiteBalance(raw[0] * r, raw[1] * g, raw[2] * b), UCX_OK);
        ASSERT_EQ(camera.GetCurrentWhiteBalance(&r, &g, &b), UCX_OK);
        SCOPED_TRACE(type);
        // The same white under the new factors is neutral; the brightest
        // position keeps factor 1 relative to the others.
        EXPECT_NEAR(raw[0] * r, raw[1] * g, 1e-9);
        EXPECT_NEAR(raw[2] * b, raw[1] * g, 1e-9);
        camera.Quadruple(q);
        EXPECT_GE(*std::min_element(q, q + 4), 1.0);
        // A black channel gives no factors; they stay as they were.
        EXPECT_EQ(camera.SetImageWhiteBalance(100, 0, 100), UCX_ERR_PARAMETER);
        double after[4];
        camera.Quadruple(after);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], q[i]);
    }
    // A grey-only saturation has no inverse to undo it with.
    Cam1394Basic camera(1, 2, 24, nullptr);
    camera.ColorMatrixFeature().Init();
    const UcxSaturation grey{1, -1.0};
    ASSERT_EQ(camera.SaturationFeature().ActivateSaturationControl(&grey), UCX_OK);
    EXPECT_EQ(camera.SetImageWhiteBalance(1, 1, 1), UCX_ERR_PARAMETER);
    // Without an acquisition there is no image to measure.
    const int32_t rect[4] = {0, 0, 2, 2};
    EXPECT_EQ(camera.SetWhiteBalanceFromRect(rect), UCX_ERR_GENERAL);
    EXPECT_EQ(camera.SetWhiteBalanceFromRect(nullptr), UCX_ERR_PARAMETER);
    int32_t pending[4];
    EXPECT_FALSE(camera.PendingWhiteBalanceRect(pending));
}

} // namespace
