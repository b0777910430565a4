// The black and white shading references of the simulated VXC410: taken of
// a covered camera and of a vignetted field, they make a grab of that field
// come out flat; saved, freed and restored they do the same again.
#include "CamFeatures.h"
#include "FeatureFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace featuretest;

class ShadingOverSim : public FeatureFixture {};

// The darkest corner's mean over the centre's mean, per colour, of a
// delivered "DIB " image.
std::array<double, 3> CornerOverCentre(const Delivery& d, std::array<double, 3>* centreOut = nullptr) {
    constexpr int32_t kSide = 48, kInset = 8;
    const int32_t w = d.image.dimX, h = d.image.dimY;
    const std::array<double, 3> centre = DibMeans(d, w / 2 - kSide / 2, h / 2 - kSide / 2, kSide);
    if (centreOut) *centreOut = centre;
    const int32_t corners[4][2] = {
        {kInset, kInset}, {w - kInset - kSide, kInset}, {kInset, h - kInset - kSide}, {w - kInset - kSide, h - kInset - kSide}};
    std::array<double, 3> worst{1e9, 1e9, 1e9};
    for (const auto& c : corners) {
        const std::array<double, 3> m = DibMeans(d, c[0], c[1], kSide);
        for (size_t k = 0; k < 3; ++k) {
            const double ratio = centre[k] > 0 ? m[k] / centre[k] : 0;
            // The corner furthest from 1, either way.
            if (std::fabs(ratio - 1) > std::fabs(worst[k] - 1) || worst[k] > 1e8) worst[k] = ratio;
        }
    }
    return worst;
}

TEST_F(ShadingOverSim, ReferencesOfAVignettedFieldMakeItsGrabFlat) {
    open();
    if (HasFatalFailure()) return;
    ucx::ShadingIF* shading = cam_->GetShadingIF();
    ASSERT_NE(shading, nullptr);
    UcxAcquisParams plain = pars_;
    ASSERT_EQ(plain.ccdtransferCode, 219);   // "DIB " images
    // A warm lamp, half as bright in the corners as in the centre.
    const std::array<double, 4> lamp = {7000, 8000, 8000, 5000};
    constexpr double kDepth = 0.5;

    // Without references the grab shows the vignetting.
    light().Set(lamp, kDepth);
    Delivery raw{};
    ASSERT_TRUE(GrabOne(plain, raw));
    std::array<double, 3> centre{};
    const std::array<double, 3> unevenRatio = CornerOverCentre(raw, &centre);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_LT(unevenRatio[k], 0.75) << k;
        EXPECT_GT(centre[k], 20.0) << k;
        EXPECT_LT(centre[k], 235.0) << k;
    }

    // The black reference of the covered camera, the white one of the field.
    EXPECT_EQ(shading->GetWhiteRef(1000, nullptr, 0), UCX_ERR_NO_BLACKREF_FOR_WHITE);
    light().Set({0, 0, 0, 0}, 0);
    ASSERT_EQ(shading->GetBlackRef(nullptr, 0), UCX_OK);
    light().Set(lamp, kDepth);
    ASSERT_EQ(shading->GetWhiteRef(1000, nullptr, 0), UCX_OK);
    // Taken again into the block the first run filled.
    ASSERT_EQ(shading->GetWhiteRef(1000, nullptr, 0), UCX_OK);

    UcxAcquisParams corrected = plain;
    corrected.buseblackref = 1;
    corrected.busewhiteref = 1;
    Delivery flat{};
    ASSERT_TRUE(GrabOne(corrected, flat));
    const std::array<double, 3> flatRatio = CornerOverCentre(flat, &centre);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(flatRatio[k], 1.0, 0.03);
        // Corrected, not clipped flat.
        EXPECT_GT(centre[k], 20.0);
        EXPECT_LT(centre[k], 250.0);
    }

    // Saved, freed by parts, restored: the same correction again.
    uint32_t blackLength = 0, whiteLength = 0;
    ASSERT_EQ(shading->GetBlackRefLength(&blackLength), UCX_OK);
    ASSERT_EQ(shading->GetWhiteRefLength(&whiteLength), UCX_OK);
    std::vector<uint8_t> black(blackLength), white(whiteLength);
    ASSERT_EQ(shading->SaveBlackRef(black.data()), UCX_OK);
    ASSERT_EQ(shading->GetWhiteTable(white.data()), UCX_OK);
    ASSERT_EQ(cam_->FreeInternalMemory(4), UCX_OK);
    EXPECT_EQ(shading->GetWhiteTable(white.data()), UCX_ERR_PARAMETER);
    EXPECT_EQ(shading->SaveBlackRef(black.data()), UCX_OK);   // the black part stays
    ASSERT_EQ(cam_->FreeInternalMemory(2), UCX_OK);
    EXPECT_EQ(shading->SaveBlackRef(black.data()), UCX_ERR_PARAMETER);
    // Requested without its blocks the correction is left out: the field
    // shows as it is.
    Delivery missing{};
    ASSERT_TRUE(GrabOne(corrected, missing));
    EXPECT_LT(CornerOverCentre(missing)[0], 0.75);

    ASSERT_EQ(shading->RestoreBlackRef(black.data()), UCX_OK);
    ASSERT_EQ(shading->SetWhiteTable(white.data()), UCX_OK);
    Delivery again{};
    ASSERT_TRUE(GrabOne(corrected, again));
    ASSERT_EQ(again.bytes.size(), flat.bytes.size());
    EXPECT_TRUE(again.bytes == flat.bytes);
}

TEST_F(ShadingOverSim, ReferencesAreTakenAgainAndAFailedRunKeepsTheOneInForce) {
    open();
    if (HasFatalFailure()) return;
    ucx::ShadingIF* shading = cam_->GetShadingIF();
    uint32_t blackLength = 0, whiteLength = 0;
    ASSERT_EQ(shading->GetBlackRefLength(&blackLength), UCX_OK);
    ASSERT_EQ(shading->GetWhiteRefLength(&whiteLength), UCX_OK);
    std::vector<uint8_t> black(blackLength), white(whiteLength), now(std::max(blackLength, whiteLength));
    // A lit camera gives no black reference.
    light().Set({9000, 9000, 9000, 9000}, 0);
    EXPECT_EQ(shading->GetBlackRef(nullptr, 0), UCX_ERR_BLACKREF_TOO_BRIGHT);
    light().Set({0, 0, 0, 0}, 0);
    ASSERT_EQ(shading->GetBlackRef(nullptr, 0), UCX_OK);
    ASSERT_EQ(shading->SaveBlackRef(black.data()), UCX_OK);
    // Each white run into the same camera answers for its own field: the
    // block a run filled takes the next one.
    struct Case {
        double level;
        int32_t answer;
    } cases[] = {
        {8000, UCX_OK},
        {8200, UCX_OK},
        {20000, UCX_ERR_WHITEREF_TOO_BRIGHT},   // clipped
        {15900, UCX_ERR_WHITEREF_TOO_BRIGHT},
        {20, UCX_ERR_WHITEREF_TOO_DARK},
        {7000, UCX_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::vector<uint8_t> before(whiteLength, 0);
        const bool had = shading->GetWhiteTable(before.data()) == UCX_OK;
        light().Set({c.level, c.level, c.level, c.level}, 0.2);
        EXPECT_EQ(shading->GetWhiteRef(1000, nullptr, 0), c.answer);
        std::fill(now.begin(), now.end(), 0);
        ASSERT_EQ(shading->GetWhiteTable(now.data()), UCX_OK);
        // A failed run leaves the reference in force as it was.
        const bool same = std::equal(before.begin(), before.end(), now.begin());
        if (c.answer != UCX_OK && had) {
            EXPECT_TRUE(same);
        } else if (c.answer == UCX_OK) {
            EXPECT_FALSE(same);
        }
    }
    // A failed black run keeps the black reference too.
    light().Set({9000, 9000, 9000, 9000}, 0);
    EXPECT_EQ(shading->GetBlackRef(nullptr, 0), UCX_ERR_BLACKREF_TOO_BRIGHT);
    std::fill(now.begin(), now.end(), 0);
    ASSERT_EQ(shading->SaveBlackRef(now.data()), UCX_OK);
    EXPECT_TRUE(std::equal(black.begin(), black.end(), now.begin()));

    // A white table whose size word is more than the block holds is refused
    // and changes nothing; one the camera gave back is taken.
    ASSERT_EQ(shading->GetWhiteTable(white.data()), UCX_OK);
    std::vector<uint8_t> tooLong = white;
    const uint32_t more = whiteLength + 4;
    std::memcpy(tooLong.data(), &more, 4);
    EXPECT_EQ(shading->SetWhiteTable(tooLong.data()), UCX_ERR_PARAMETER);
    const uint32_t none = 0;
    std::memcpy(tooLong.data(), &none, 4);
    EXPECT_EQ(shading->SetWhiteTable(tooLong.data()), UCX_ERR_PARAMETER);
    std::fill(now.begin(), now.end(), 0);
    ASSERT_EQ(shading->GetWhiteTable(now.data()), UCX_OK);
    EXPECT_TRUE(std::equal(white.begin(), white.end(), now.begin()));
    EXPECT_EQ(shading->SetWhiteTable(white.data()), UCX_OK);
}

} // namespace
