#include "camera/FeatureTable.h"

#include "CameraFixture.h"
#include "base/DebugOutput.h"
#include "transport/StatusMaps.h"

#include <algorithm>
#include <map>

namespace {

using namespace devcore;
using fw1394::ConfigureRequest;
using fw1394::Fault;
using fw1394::SimVxc410;

class Features : public devcoretest::CameraFixture {
protected:
    void load() {
        cam_ = connectVxc410();
        ASSERT_EQ(table_.Load(lo_, hi_), BUSL_OK);
        ASSERT_EQ(table_.featureCount(), 60);
    }
    // The pending changes as code -> value.
    std::map<int32_t, int32_t> pending() const {
        std::map<int32_t, int32_t> m;
        for (const FrameFeatureEntry& e : table_.pending()) m[e.id] = e.value;
        return m;
    }
    // A fault on the next frame request the camera receives.
    void faultNextFrameRequest(Fault::Kind kind, uint32_t status = 0) {
        Fault f;
        f.kind = kind;
        f.write = true;
        f.offset = fw1394::RegisterModel::kFrameRequest;
        f.status = status;
        cam_->addFault(f);
    }
    std::shared_ptr<SimVxc410> cam_;
    CFeatureTable table_;
};

TEST_F(Features, LoadsCodesLimitsAndVariantsOfTheVxc410) {
    load();
    std::vector<DvcFeatureEntry> list(70);
    int32_t count = -1;
    ASSERT_EQ(table_.GetFeatureList(list.data(), 70, count), 0);
    ASSERT_EQ(count, 60);
    const auto& features = SimVxc410::Features();
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(list[i].code, features[i].code) << i;
        EXPECT_EQ(list[i].minimum, features[i].minimum) << i;
        EXPECT_EQ(list[i].maximum, features[i].maximum) << i;
        EXPECT_EQ(list[i].capability, features[i].capability) << i;
    }
    ASSERT_EQ(table_.GetFeatureList(list.data(), 5, count), 0);
    EXPECT_EQ(count, 5);
    // The camera asks for interim variant 2 and final variant 0.
    EXPECT_EQ(table_.interimVariant(), 2);
    EXPECT_EQ(table_.finalVariant(), 0);
    EXPECT_FALSE(table_.twoField());
    // Capability record: the lines with the kinds of their minimum words.
    const FrameConfigRecord& cap = table_.capability();
    EXPECT_EQ(cap.lineCount, 14);
    const int32_t kinds[] = {3, 3, 2, 7, 12, 8, 0, 0, 12, 1, 2, 3, 1, 0};
    for (int32_t line = 0; line < 14; ++line) {
        ASSERT_NE(cap.FindLine(line), nullptr) << line;
        EXPECT_EQ(cap.FindLine(line)->kind, kinds[line]) << line;
    }
    EXPECT_EQ(cap.F65, 0x7FF);
    EXPECT_EQ(cap.F26_27, 0xFFFFu);
}

TEST_F(Features, CameraDefaultsWithoutVariantAnswer) {
    cam_ = std::make_shared<SimVxc410>();
    cam_->setVariantAnswer({0x10});
    connect(cam_);
    ASSERT_EQ(table_.Load(lo_, hi_), BUSL_OK);
    EXPECT_EQ(table_.interimVariant(), 1);
    EXPECT_EQ(table_.finalVariant(), 0);
}

TEST_F(Features, ACameraWithMoreThanSixtyCodesKeepsTheFirstSixty) {
    cam_ = std::make_shared<SimVxc410>();
    cam_->setExtraCodes(true);
    connect(cam_);
    pfbase::DebugOutputCapture trace;
    ASSERT_EQ(table_.Load(lo_, hi_), BUSL_OK);
    EXPECT_EQ(table_.featureCount(), 60);
    EXPECT_TRUE(trace.contains("68 feature codes"));
    std::vector<DvcFeatureEntry> list(100);
    int32_t count = 0;
    ASSERT_EQ(table_.GetFeatureList(list.data(), 100, count), 0);
    ASSERT_EQ(count, 60);
    // Reported in code order: the extra codes 56 to 63 are kept, the lines
    // from 86 on are not.
    EXPECT_EQ(list[32].code, 56);
    EXPECT_EQ(list[59].code, 85);
    FrameConfigRecord r{};
    ASSERT_EQ(table_.DecodeConfig(0, r), 0);
    EXPECT_EQ(table_.EncodeConfig(0, r), 0);
    EXPECT_TRUE(table_.pending().empty());
}

TEST_F(Features, DecodesAConfigurationAndCachesIt) {
    load();
    FrameConfigRecord r{};
    ASSERT_EQ(table_.DecodeConfig(3, r), 0);
    EXPECT_EQ(r.F48_49, SimVxc410::DefaultExposure(3));
    EXPECT_EQ(r.F65, 1360);
    EXPECT_EQ(r.F67, 1024);
    EXPECT_EQ(r.F42_43, 1000u);
    EXPECT_EQ(r.F1b12, 1);
    EXPECT_EQ(r.F26_27, 3u);
    // The 14 lines the camera lists, then 14 and 15 that its masks declare.
    ASSERT_EQ(r.lineCount, 16);
    const int32_t kinds[] = {4, 17, 2, 3, 13, 8, 9, 11, 14, 1, 2, 5, 1, 10, 0, 0};
    for (int32_t line = 0; line < 16; ++line) EXPECT_EQ(r.FindLine(line)->kind, kinds[line]) << line;
    // A line linked to the exposure carries it; mode 1 carries three params.
    EXPECT_EQ(r.FindLine(11)->param1, SimVxc410::DefaultExposure(3));
    EXPECT_TRUE(r.link48.linked);
    EXPECT_EQ(r.FindLine(1)->param1, 1000);
    EXPECT_EQ(r.FindLine(9)->param3, 1);
    EXPECT_FALSE(r.link56.linked);
    LineSetting s{};
    ASSERT_EQ(r.GetLine(1, s), 0);
    EXPECT_EQ(s.maskA, 1);
    EXPECT_EQ(s.maskB, 0);
    EXPECT_EQ(r.GetLine(17, s), 1);
    // The second decode comes from the cache.
    const int queries = cam_->configurationQueries();
    FrameConfigRecord again{};
    ASSERT_EQ(table_.DecodeConfig(3, again), 0);
    EXPECT_EQ(cam_->configurationQueries(), queries);
    table_.InvalidateConfigs();
    ASSERT_EQ(table_.DecodeConfig(3, again), 0);
    EXPECT_GT(cam_->configurationQueries(), queries);
}

TEST_F(Features, CommitsOnlyTheChangedValues) {
    load();
    FrameConfigRecord r{};
    ASSERT_EQ(table_.DecodeConfig(3, r), 0);
    // Unchanged: every value, lines included, encodes back to what the
    // camera holds, so nothing is sent.
    ASSERT_EQ(table_.EncodeConfig(3, r), 0);
    EXPECT_TRUE(table_.pending().empty());
    ASSERT_EQ(table_.Commit(), 0);
    EXPECT_TRUE(cam_->configureRequests().empty());

    r.F48_49 = 5000;
    r.F65 = 5000;   // outside the limits: clamped to 1360, which the camera has
    ASSERT_EQ(table_.EncodeConfig(3, r), 0);
    EXPECT_EQ(pending(), (std::map<int32_t, int32_t>{{48, 5000}}));
    ASSERT_EQ(table_.Commit(), 0);
    const std::vector<ConfigureRequest> sent = cam_->configureRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].configuration, 3u);
    EXPECT_EQ(sent[0].variant, 0u);
    EXPECT_EQ(sent[0].entries, (std::vector<std::pair<uint8_t, uint32_t>>{{48, 5000}}));
    EXPECT_EQ(cam_->value(3, 48), 5000);
    // The cache took the committed value: the next decode needs no read.
    const int queries = cam_->configurationQueries();
    FrameConfigRecord after{};
    ASSERT_EQ(table_.DecodeConfig(3, after), 0);
    EXPECT_EQ(after.F48_49, 5000u);
    EXPECT_EQ(cam_->configurationQueries(), queries);
}

TEST_F(Features, TwelveChangesGoAsElevenInterimAndOneFinal) {
    load();
    FrameConfigRecord r{};
    ASSERT_EQ(table_.DecodeConfig(0, r), 0);
    r.F5 = 1;
    r.F7 = 2;
    r.F32 = 3;
    r.F33 = 4;
    r.F34 = 5;
    r.F35 = 6;
    r.F53 = 7;
    r.F54_55 = 0x00090008;   // two codes
    r.F64 = 10;
    r.F66 = 11;
    r.F68 = 12;
    ASSERT_EQ(table_.EncodeConfig(0, r), 0);
    ASSERT_EQ(table_.pending().size(), 12u);
    ASSERT_EQ(table_.Commit(), 0);
    std::vector<ConfigureRequest> sent = cam_->configureRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].entries.size(), 11u);
    EXPECT_EQ(sent[0].variant, 2u);   // the camera's interim variant
    ASSERT_EQ(sent[1].entries.size(), 1u);
    EXPECT_EQ(sent[1].variant, 0u);
    // In the order table's order: 54, 55, 32 .. 35, 5, 7, 64, 66, 68, 53.
    EXPECT_EQ(sent[0].entries[0], (std::pair<uint8_t, uint32_t>{54, 8}));
    EXPECT_EQ(sent[1].entries[0], (std::pair<uint8_t, uint32_t>{53, 7}));

    // Eleven changes go in one call with the final variant.
    cam_->clearConfigureRequests();
    for (int32_t* f : {&r.F5, &r.F7, &r.F32, &r.F33, &r.F34, &r.F35, &r.F53, &r.F64, &r.F66, &r.F68}) *f += 1;
    r.F54_55 += 1;
    ASSERT_EQ(table_.EncodeConfig(0, r), 0);
    ASSERT_EQ(table_.pending().size(), 11u);
    ASSERT_EQ(table_.Commit(), 0);
    sent = cam_->configureRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].variant, 0u);
}

TEST_F(Features, ValuesAreClampedNeverRefused) {
    load();
    // The scanner positions announce 0 to 255; they start inside, so a
    // clamp to either end is a change.
    for (uint8_t code : {46, 47, 50, 51}) cam_->setValue(1, code, 100);
    FrameConfigRecord r{};
    ASSERT_EQ(table_.DecodeConfig(1, r), 0);
    r.F46 = -4096;   // signed 16-bit features clamp as negative numbers
    r.F47 = -100;
    r.F50 = 2000;
    r.F51 = -2000;
    r.F52 = 9;       // plain values clamp unsigned
    ASSERT_EQ(table_.EncodeConfig(1, r), 0);
    EXPECT_EQ(pending(), (std::map<int32_t, int32_t>{{46, 0}, {47, 0}, {50, 255}, {51, 0}, {52, 2}}));
    // A mode-3 line is encoded as 0; the clamp raises its mode nibble (and
    // sub-kind) to its minimum word's.
    uint32_t v = 0;
    EXPECT_EQ(table_.CheckValue(86, v), 1);
    EXPECT_EQ(v, 0x3u);
    v = 0;
    EXPECT_EQ(table_.CheckValue(93, v), 1);
    EXPECT_EQ(v, 0x13u);
    // Bit fields: outside the capability cleared, each field within limits.
    v = 0xFFFF;
    table_.CheckValue(1, v);
    EXPECT_EQ(v, 0x5533u);
    v = 1234;
    EXPECT_EQ(table_.CheckValue(9, v), 0);   // not a register of this camera
    EXPECT_EQ(v, 1234u);
}

TEST_F(Features, FailedCommitKeepsTheCacheAndSendsAgain) {
    load();
    const struct {
        Fault::Kind kind;
        uint32_t status;
    } faults[] = {{Fault::kBadEcho, 0}, {Fault::kErrorStatus, 16}, {Fault::kErrorStatus, 3}};
    int32_t exposure = 2000;
    for (const auto& f : faults) {
        FrameConfigRecord r{};
        ASSERT_EQ(table_.DecodeConfig(2, r), 0);
        r.F48_49 = uint32_t(++exposure);
        ASSERT_EQ(table_.EncodeConfig(2, r), 0);
        faultNextFrameRequest(f.kind, f.status);
        EXPECT_EQ(table_.Commit(), DVC_FAILURE);
        cam_->clearFaults();
        // The cache still holds the old value: the same change is sent again.
        ASSERT_EQ(table_.EncodeConfig(2, r), 0);
        EXPECT_EQ(pending(), (std::map<int32_t, int32_t>{{48, exposure}}));
        ASSERT_EQ(table_.Commit(), 0);
        ASSERT_EQ(table_.EncodeConfig(2, r), 0);
        EXPECT_TRUE(table_.pending().empty());
    }
}

TEST_F(Features, SilenceDuringTheLoad) {
    cam_ = connectVxc410();
    cam_->setSilent(true);
    const BusLResult r = table_.Load(lo_, hi_);
    // The request cannot be written: a failure, translated as such.
    EXPECT_EQ(r, BUSL_ERR_FAILED);
    EXPECT_EQ(TransportStatus(r), DVC_FAILURE);
    EXPECT_EQ(table_.featureCount(), 0);
    FrameConfigRecord record{};
    EXPECT_EQ(table_.DecodeConfig(0, record), DVC_CAMERA_NOT_OPEN);   // no codes: transport 13
    EXPECT_EQ(table_.EncodeConfig(0, record), DVC_CAMERA_NOT_OPEN);
}

TEST_F(Features, SilenceAfterTheCodesKeepsThemAndReportsTheFailure) {
    cam_ = connectVxc410();
    // The code list takes four frame requests (supported queries, chunk
    // count, two chunks); from the fifth on the camera is silent.
    Fault f;
    f.kind = Fault::kFailAccess;
    f.write = true;
    f.offset = fw1394::RegisterModel::kFrameRequest;
    f.skip = 4;
    f.count = -1;
    cam_->addFault(f);
    const BusLResult r = table_.Load(lo_, hi_);
    EXPECT_NE(r, BUSL_OK);
    EXPECT_EQ(table_.featureCount(), 60);
    // The variant query failed too: the defaults stay.
    EXPECT_EQ(table_.interimVariant(), 1);
}

TEST_F(Features, SilenceWhileReadingAConfiguration) {
    load();
    cam_->setSilent(true);
    FrameConfigRecord r{};
    const int32_t status = table_.DecodeConfig(5, r);
    EXPECT_NE(status, DVC_SUCCESS);
    cam_->setSilent(false);
    ASSERT_EQ(table_.DecodeConfig(5, r), 0);
    EXPECT_EQ(r.F48_49, SimVxc410::DefaultExposure(5));
}

TEST_F(Features, IndexOutsideTheFortyConfigurations) {
    load();
    FrameConfigRecord r{};
    for (int32_t index : {40, -1, 1000}) {
        EXPECT_EQ(table_.DecodeConfig(index, r), DVC_BAD_ARGUMENT);
        EXPECT_EQ(table_.EncodeConfig(index, r), DVC_BAD_ARGUMENT);
    }
}

TEST_F(Features, BuildsAnAcquisitionAndSendsOnlyWhatChanged) {
    load();
    FrameConfigRecord r{};
    ASSERT_EQ(table_.DecodeConfig(0, r), 0);
    LineSetting line10{1, 1, 10, kLineMode0, 3, 2, 0};
    LineSetting* entries[] = {&line10};
    DvcAcquisParams a{};
    a.modeCode = 0;
    a.modeClass = 2;                    // binning kind 2
    a.modeParam[0] = 2;                 // first factor, part 1, part 2, second factor
    a.modeParam[1] = 1;
    a.modeParam[2] = 1;
    a.modeParam[3] = 2;
    a.exposureTicks = 70000;
    a.fineExposure = 7;
    a.optionFlag = 1;
    a.features.lines = LineSettingList{1, 1, entries};
    FrameBuildInputs in{};
    in.acquisition = &a;
    in.sensorType = 10;
    in.width = 1360;
    in.height = 1024;
    in.timingCode = 0x8045;
    in.modeSelector = 1;
    BuildFrameConfig(in, table_.capability(), table_.twoField(), r);
    EXPECT_EQ(r.F48_49, 70000u);
    EXPECT_EQ(r.F1b12, 2);
    EXPECT_EQ(r.F1b8, 2);
    EXPECT_EQ(r.F76b0, 1);
    EXPECT_EQ(r.F76b4, 1);
    EXPECT_EQ(r.F77b0, 2);
    EXPECT_EQ(r.F3b3, 1);
    EXPECT_EQ(r.F3b4, 5);
    EXPECT_EQ(r.F3b8, 1);
    EXPECT_EQ(r.F28_29 >> 31, 1u);
    EXPECT_EQ(r.FindLine(10)->param1, 3);
    ASSERT_EQ(table_.EncodeConfig(0, r), 0);
    const std::map<int32_t, int32_t> p = pending();
    EXPECT_EQ(p.at(48), 70000 & 0xFFFF);
    EXPECT_EQ(p.at(49), 1);
    EXPECT_EQ(p.at(53), 7);
    EXPECT_EQ(p.at(1), 0x2211);
    EXPECT_EQ(p.at(90), 0x130);
    for (int32_t same : {42, 65, 67, 80, 52}) EXPECT_EQ(p.count(same), 0u) << same;
    ASSERT_EQ(table_.Commit(), 0);
    EXPECT_EQ(cam_->value(0, 48), 70000 & 0xFFFF);
    EXPECT_EQ(cam_->value(0, 49), 1);
}

TEST_F(Features, BinningSupport) {
    load();
    EXPECT_EQ(table_.CheckBinning(2, 3, 3), 0);
    EXPECT_EQ(table_.CheckBinning(5, 5, 3), 0);      // the camera bins by 5 at most
    EXPECT_EQ(table_.CheckBinning(6, 3, 3), 1);      // first factor above the maximum
    EXPECT_EQ(table_.CheckBinning(2, 0, 3), 2);      // second factor below the minimum
    EXPECT_EQ(table_.CheckBinning(0x100001, 1, 1), 1);   // no wrap into range
    EXPECT_EQ(table_.CheckBinning(6, 6, 2), 2);      // only what is asked
    EXPECT_EQ(table_.CheckSplitBinning(2, 1, 2), 0);
    EXPECT_EQ(table_.CheckSplitBinning(9, 1, 2), 4);   // the rest of the first factor does not fit
    EXPECT_EQ(table_.CheckSplitBinning(2, 1, 1, 2), 0);
    EXPECT_EQ(table_.CheckSplitBinning(2, 1, 1, 9), 8);
}

TEST_F(Features, BinningOnACameraWithoutFeatureOne) {
    cam_ = std::make_shared<SimVxc410>();
    cam_->setMissingCodes({1, 76, 77});
    connect(cam_);
    ASSERT_EQ(table_.Load(lo_, hi_), BUSL_OK);
    EXPECT_EQ(table_.featureCount(), 57);
    EXPECT_EQ(table_.CheckBinning(2, 2, 3), 3);
    EXPECT_EQ(table_.CheckSplitBinning(2, 1, 2), 7);
    EXPECT_EQ(table_.CheckSplitBinning(2, 1, 1, 2), 15);
}

} // namespace
