// The custom triplets of VemorVXC410.ds through the source manager, as an
// application that knows the camera sends them, with no camera connected:
// what is served without one and what is refused.
#include "DataSourceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using dstest::App;
using dstest::Manager;

class CustomTripletsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager.loaded());
        ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
        ASSERT_EQ(app.openSource(), TWRC_SUCCESS);   // state 4
    }
    void TearDown() override {
        app.closeSource();
        app.closeManager();
    }

    dstest::ScopedRegistry registry;
    Manager manager;
    App app{manager, "Camera-aware application"};
};

TW_INT32 TWAIN_CALL ProgressInfo(TW_INT32) { return 0; }

TEST_F(CustomTripletsTest, TheFlagHistogramLivePollAndCallbacksNeedNoCamera) {
    uint8_t flag = 0;
    ASSERT_EQ(app.toSource(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_SET, &flag), TWRC_SUCCESS);
    flag = 0xEE;
    ASSERT_EQ(app.toSource(DG_IMAGE, DAT_FILE_OVERWRITE, MSG_GET, &flag), TWRC_SUCCESS);
    EXPECT_EQ(flag, 1);

    std::vector<uint8_t> histogram(65536, 0xAB);
    ASSERT_EQ(app.toSource(DG_IMAGE, DAT_HISTOGRAM_ARRAY, MSG_GET, histogram.data()), TWRC_SUCCESS);
    EXPECT_EQ(std::count(histogram.begin(), histogram.end(), 0), 65536);

    TW_HANDLE live = reinterpret_cast<TW_HANDLE>(1);
    ASSERT_EQ(app.toSource(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, MSG_GET, &live), TWRC_SUCCESS);
    EXPECT_EQ(live, nullptr);

    EXPECT_EQ(app.toSource(DG_CONTROL, DAT_PROGRESS_INFO_CALLBACK, MSG_SET, reinterpret_cast<TW_MEMREF>(&ProgressInfo)),
              TWRC_SUCCESS);
    EXPECT_EQ(app.toSource(DG_CONTROL, DAT_PROGRESS_INFO_CALLBACK, MSG_SET, nullptr), TWRC_SUCCESS);
}

TEST_F(CustomTripletsTest, WhatNeedsTheCameraOrIsNotServedEndsInBadProtocol) {
    struct Case {
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
    };
    const Case cases[] = {
        {DG_IMAGE, DAT_SHADING_REFERENCE, MSG_GET}, {DG_IMAGE, DAT_SHADING_REFERENCE, MSG_GETCURRENT},
        {DG_IMAGE, DAT_WHITE_BALANCE, MSG_SET},     {DG_IMAGE, DAT_COLOR_CALIBRATION, MSG_RESET},
        {DG_IMAGE, DAT_ABORT_ACQUISITION, MSG_SET}, {DG_IMAGE, DAT_CONFIGURATION, MSG_RESET},
        {DG_IMAGE, DAT_BLACK_SHADING_REFERENCE, MSG_GET}, {DG_IMAGE, DAT_IMAGE_NUMBER, MSG_GET},
        {DG_IMAGE, DAT_DRIVE_LENS, MSG_SET},
    };
    for (const Case& c : cases) {
        std::vector<char> data(260, 0);
        EXPECT_EQ(app.toSource(c.dg, c.dat, c.msg, data.data()), TWRC_FAILURE) << std::hex << c.dat;
        EXPECT_EQ(app.condition(), TWCC_BADPROTOCOL) << std::hex << c.dat;
    }
}

TEST_F(CustomTripletsTest, TheLivePollAnswersWhileEnabled) {
    // Enabled without a user interface and without a camera, the source
    // finds no image and asks to be closed: it stays in state 5, where the
    // poll answers a null handle.
    ASSERT_EQ(app.enable(TW_FALSE), TWRC_SUCCESS);
    TW_HANDLE live = reinterpret_cast<TW_HANDLE>(1);
    EXPECT_EQ(app.toSource(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER2, MSG_GET, &live), TWRC_SUCCESS);
    EXPECT_EQ(live, nullptr);
    EXPECT_EQ(app.disable(), TWRC_SUCCESS);
}

} // namespace
