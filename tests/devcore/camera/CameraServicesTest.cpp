/*
 * Drives a camera object through its service calls and compares the results with what the
 * simulated VXC410 holds. Most tests plant registers, memory blocks or a silent state in the
 * simulated camera, call the camera object or its link, then check both the return code and the
 * caller's record. On refusal or silence the record is often expected to keep its old contents.
 * The last two tests use a camera that is not attached, since image information and BV parameters
 * come from settings alone.
 */
#include "camera/Camera.h"

#include "CameraFixture.h"
#include "steps/StepCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

using namespace devcore;
using fw1394::SimVxc410;

// The full sensor size, 1424 x 1068, differs from the 1360 x 1024 image size, so a calculation
// that picks the wrong pair gives a visibly different result.
SensorGeometry Sensor(int32_t type, int32_t phase = 1) {
    SensorGeometry s;
    s.sensorType = type;
    s.width = 1360;
    s.height = 1024;
    s.altWidth = 1424;
    s.altHeight = 1068;
    s.bitDepth = 12;
    s.modelBitDepth = 12;
    s.bayerPhase = phase;
    s.framesPerImage = 1;
    return s;
}

class Services : public devcoretest::CameraObjectFixture {
protected:
    // A block stored in the camera: the size word, the magic, then the
    // header the version reads take.
    static std::vector<uint8_t> Block(const char* magic, size_t size) {
        // Bytes that a test does not set stay zero. The size word is copied in host byte order,
        // while the magic goes in as four plain characters without a terminator.
        std::vector<uint8_t> b(size, 0);
        const uint32_t n = uint32_t(size);
        std::memcpy(b.data(), &n, 4);
        std::memcpy(b.data() + 4, magic, 4);
        return b;
    }
};

TEST_F(Services, VersionBlocksStoredInTheCamera) {
    VersionRecord r{};
    // Filled without a terminator, so the empty string expected after the first successful read
    // can only come from the call writing the text.
    std::memset(r.text, 'x', sizeof r.text);
    // Nothing written there: no magic.
    EXPECT_EQ(camera_.link().GetVersion(10, r), 1);
    EXPECT_EQ(camera_.link().GetVersion(11, r), 1);

    std::vector<uint8_t> digest = Block("MDIG", 64);
    digest[8] = 4;
    digest[9] = 7;
    digest[12] = 28;
    digest[13] = 2;
    // The year is stored low byte first: 2025 is 0x07E9, so byte 14 holds 0xE9 and byte 15 holds
    // 0x07.
    digest[14] = uint8_t(2025 & 0xFF);
    digest[15] = uint8_t(2025 >> 8);
    // Block type 6 at address 0 is where kind 10 looks. The later blocks written there replace
    // this one, which is how the same kind is tried with three different magics.
    cam_->setMemory(6, 0, 0, 0, digest);
    ASSERT_EQ(camera_.link().GetVersion(10, r), 0);
    EXPECT_EQ(r.major, 4);
    EXPECT_EQ(r.minor, 7);
    EXPECT_EQ(r.day, 28);
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(r.year, 2025);
    EXPECT_STREQ(r.text, "");

    // A white shading block: version 0.1 and the date of its time stamp.
    std::vector<uint8_t> white = Block("ETHW", 128);
    const uint32_t stamp = 1767225600 + 9 * 86400;   // 2026-01-10, a Saturday
    std::memcpy(white.data() + 88, &stamp, 4);
    cam_->setMemory(6, 0, 0, 0, white);
    ASSERT_EQ(camera_.link().GetVersion(10, r), 0);
    const std::time_t t = stamp;
    std::tm tm{};
    // The expected date is worked out in local time, as the read does it. West of Greenwich
    // midnight UTC on the 10th is still the 9th, so a fixed day would fail in some time zones.
    localtime_r(&t, &tm);
    EXPECT_EQ(r.major, 0);
    EXPECT_EQ(r.minor, 1);
    EXPECT_EQ(r.year, tm.tm_year + 1900);
    EXPECT_EQ(r.month, tm.tm_mon + 1);
    EXPECT_EQ(r.day, tm.tm_mday);   // the day of the month, not of the week

    // The quality list: block type 5 at address 6; its magic is not one
    // kind 10 takes.
    std::vector<uint8_t> quality = Block("DMQL", 32);
    quality[8] = 2;
    quality[9] = 3;
    quality[12] = 1;
    quality[13] = 12;
    quality[14] = uint8_t(2024 & 0xFF);
    quality[15] = uint8_t(2024 >> 8);
    cam_->setMemory(5, 0, 6, 0, quality);
    ASSERT_EQ(camera_.link().GetVersion(11, r), 0);
    EXPECT_EQ(r.major, 2);
    EXPECT_EQ(r.minor, 3);
    EXPECT_EQ(r.year, 2024);
    // The same quality block now sits where kind 10 reads. Its magic is refused with 1, and the
    // marker 99 shows that the record is left as it was.
    cam_->setMemory(6, 0, 0, 0, quality);
    r.major = 99;
    EXPECT_EQ(camera_.link().GetVersion(10, r), 1);
    EXPECT_EQ(r.major, 99);

    // With no answer from the camera the read must fail and still leave the marker 99 from the
    // step above.
    cam_->setSilent(true);
    EXPECT_NE(camera_.link().GetVersion(11, r), 0);
    EXPECT_EQ(r.major, 99);
    cam_->setSilent(false);
}

// Setting the geometry of a type 20 sensor makes the camera object read the hardware, so the
// register and calibration words must be planted before SetSensorGeometry is called.
TEST_F(Services, SensorType20ReadsItsRegisterAndCalibration) {
    cam_->setSensorRegister(2, 0x0123, 0xA5BC);
    cam_->setCalibrationWord(13, 0xFF876543);
    cam_->setCalibrationWord(14, 0x00000042);
    camera_.SetSensorGeometry(Sensor(20));
    // Bits 23 to 31 are dropped: 0xFF876543 becomes 0x076543. The second word, 0x42, has none of
    // them set and passes unchanged.
    EXPECT_EQ(camera_.settings().sensorCalibration[0], 0x076543);
    EXPECT_EQ(camera_.settings().sensorCalibration[1], 0x42);
    // Samples the first, a middle and the last of the 40 configurations. The register's second
    // value, 0xA5BC, keeps its low nine bits, 0x1BC, and lands in value16; the first value,
    // 0x0123, goes whole into second16.
    for (int i : {0, 17, 39}) {
        EXPECT_EQ(camera_.settings().config[size_t(i)].value16, 0x1BC);
        EXPECT_EQ(camera_.settings().config[size_t(i)].second16, 0x0123);
    }
    // Other sensors read nothing.
    CCamera other;
    // Attached to the same simulated camera, whose register and calibration words are still
    // planted. The default 256 and the zero below therefore show that type 3 does not pick them
    // up.
    ASSERT_EQ(other.Attach(lo_, hi_), 0);
    other.SetSensorGeometry(Sensor(3));
    EXPECT_EQ(other.settings().config[0].value16, 256);
    EXPECT_EQ(other.settings().sensorCalibration[0], 0);
    other.Detach();
}

TEST_F(Services, SensorRegisterParameterBytes) {
    struct Case {
        int32_t sensorType;
        int32_t flags;
        int32_t index;
        uint8_t parameter;   // the byte the camera must see
    };
    // The parameter depends on sensor type, flags and index together. For type 3, flags 2 give 2
    // at index 0 and 6 at index 1; flags 4 give 10. For type 18, flags 3 at index 2 give 35, which
    // is 3 + 2 * 16.
    const Case cases[] = {{3, 1, 0, 1}, {3, 2, 0, 2}, {3, 4, 0, 10}, {3, 0, 0, 0},
                          {3, 2, 1, 6}, {18, 3, 2, 35}, {18, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sensorType << " " << c.flags << " " << c.index);
        // The pair 0x77 and 0x66 is stored under the expected parameter alone, so reading it back
        // proves which byte was sent to the camera.
        cam_->setSensorRegister(c.parameter, 0x77, 0x66);
        CCamera k;
        ASSERT_EQ(k.Attach(lo_, hi_), 0);
        k.SetSensorGeometry(Sensor(c.sensorType));
        int32_t value = 0, second = 0;
        ASSERT_EQ(k.link().ReadSensorRegister(value, second, c.flags, c.index), 0);
        EXPECT_EQ(value, 0x77);
        EXPECT_EQ(second, 0x66);
        // Cleared so that a later row cannot find the pair under a parameter planted for an
        // earlier one.
        cam_->setSensorRegister(c.parameter, 0, 0);
        k.Detach();
    }
    // Sensor type 1 answers a signed magnitude.
    cam_->setSensorRegister(1, 0x1FE, 5);
    CCamera one;
    ASSERT_EQ(one.Attach(lo_, hi_), 0);
    one.SetSensorGeometry(Sensor(1));
    int32_t value = 0, second = 0;
    ASSERT_EQ(one.link().ReadSensorRegister(value, second, 1, 0), 0);
    EXPECT_EQ(value, -0xFE);
    // A silent camera: 1, outputs unchanged.
    cam_->setSilent(true);
    value = second = 9;
    EXPECT_EQ(one.link().ReadSensorRegister(value, second, 1, 0), 1);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(second, 9);
    cam_->setSilent(false);
    one.Detach();
}

TEST_F(Services, DispatchWritesFrameConfigurations) {
    cam_->setExtraCodes(true);
    ASSERT_EQ(camera_.features().Load(lo_, hi_), 0);
    int32_t rec[2] = {3, 0x1FF};
    // The record is a configuration index and a value. Code 10 must reach both the device, as
    // value 5 of configuration 3, and the cached settings; code 21 then returns it. Codes 25 and
    // 26 do the same write and read for value 7.
    ASSERT_EQ(camera_.Dispatch(10, rec), 0);
    EXPECT_EQ(cam_->value(3, 5), 0x1FF);
    EXPECT_EQ(camera_.settings().config[3].value16, 0x1FF);
    int32_t back[2] = {3, 0};
    ASSERT_EQ(camera_.Dispatch(21, back), 0);
    EXPECT_EQ(back[1], 0x1FF);
    rec[1] = 77;
    ASSERT_EQ(camera_.Dispatch(25, rec), 0);
    EXPECT_EQ(cam_->value(3, 7), 77);
    ASSERT_EQ(camera_.Dispatch(26, back), 0);
    EXPECT_EQ(back[1], 77);
    EXPECT_EQ(cam_->value(0, 5), 0);   // other configurations untouched

    int32_t pair[1] = {0x00123456};
    // One 32-bit word is split over two device values: 0x00123456 puts its low half, 0x3456, in 58
    // and its high half, 0x12, in 59. Code 30 joins them again.
    ASSERT_EQ(camera_.Dispatch(29, pair), 0);
    EXPECT_EQ(cam_->value(0, 58), 0x3456);
    EXPECT_EQ(cam_->value(0, 59), 0x12);
    int32_t out[1] = {0};
    ASSERT_EQ(camera_.Dispatch(30, out), 0);
    EXPECT_EQ(out[0], 0x00123456);
    // Features 44 and 45 are not among this camera's: they read 0.
    out[0] = 5;
    ASSERT_EQ(camera_.Dispatch(7, out), 0);
    EXPECT_EQ(out[0], 0);

    // Transport configuration: type 0 stores a value in the device, type 2
    // reads it back into the record (its plain success flag 1 is passed
    // on translated).
    int32_t config[2] = {0, 1234};
    ASSERT_EQ(camera_.Dispatch(20, config), 0);
    int32_t readBack[2] = {2, 0};
    EXPECT_EQ(camera_.Dispatch(20, readBack), 1);
    EXPECT_EQ(readBack[1], 1234);

    // A camera that stops answering: the translated failure, nothing hangs.
    cam_->setSilent(true);
    rec[0] = 4;
    EXPECT_NE(camera_.Dispatch(10, rec), 0);
    cam_->setSilent(false);
}

TEST_F(Services, FeatureListAndAcquisitionControl) {
    ASSERT_EQ(camera_.features().Load(lo_, hi_), 0);
    DvcFeatureEntry entries[10] = {};
    // Starts at -1 so that the count of 10 must have been written by the call.
    int32_t count = -1;
    ASSERT_EQ(camera_.GetFeatureList(entries, 10, count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(entries[0].code, 0);
    EXPECT_EQ(entries[1].code, 1);
    EXPECT_EQ(entries[1].capability, 0xFF33);
    // A null array is refused with 2 even though room for three entries is claimed.
    EXPECT_EQ(camera_.GetFeatureList(nullptr, 3, count), 2);

    LineSetting lines[21] = {};
    // The list holds pointers to the settings, not the settings themselves, so both arrays must
    // outlive the call. There is room for 21 entries and the call lowers count to the 16 it
    // filled.
    LineSetting* pointers[21];
    for (int i = 0; i < 21; ++i) pointers[i] = &lines[i];
    LineSettingList list{21, 0, pointers};
    ASSERT_EQ(camera_.GetAcqControl(0, list), 0);
    EXPECT_EQ(list.count, 16);   // lines 0 to 13, and 14 and 15 from line mask A
    EXPECT_EQ(lines[3].index, 3);
    LineSettingList none{0, 0, nullptr};
    EXPECT_EQ(camera_.GetAcqControl(40, none), 2);
}

// Modes 2 and 3 are the two-field ones and mode 1 is not; -1 and 4 lie outside the range and are
// refused with 2.
TEST_F(Services, TransferMode) {
    EXPECT_EQ(camera_.SetTransferMode(4), 2);
    EXPECT_EQ(camera_.SetTransferMode(-1), 2);
    ASSERT_EQ(camera_.SetTransferMode(2), 0);
    EXPECT_TRUE(camera_.twoField());
    ASSERT_EQ(camera_.SetTransferMode(1), 0);
    EXPECT_FALSE(camera_.twoField());

    // An open frame transfer is closed first (a live run refuses: see the
    // camera API's grab tests, which run one).
    ASSERT_EQ(open(1), 0);
    // Marks a single image as pending, so that the change of mode has a state to reset as well as
    // a transfer to close.
    camera_.SetSingleState(1);
    ASSERT_EQ(camera_.SetTransferMode(3), 0);
    EXPECT_TRUE(camera_.twoField());
    EXPECT_EQ(camera_.singleState(), 0);
    EXPECT_FALSE(camera_.frameTransfer().open());
    EXPECT_EQ(transport::BusL_GetFrameTransferMode(lo_, hi_), BUSL_TRANSFER_CLOSED);
}

TEST(CameraScanInfo, ImageInformationOfAScan) {
    struct Case {
        int32_t scanType;
        int32_t assemble;
        int32_t outputKind;
        int32_t binning;
        std::vector<int32_t> steps;
        Rect region;
        int32_t result;
        int32_t width, height, format, bits, frames;
    };
    // Frame by frame, the frame count is a square: type 1 gives 2 x 2 = 4 and type 4 gives 6 x 6 =
    // 36. Assembled, the region grows by 1 for type 1, 2 for type 3 and 3 for type 2, so 640 x 480
    // becomes 1920 x 1440, and binning 2 halves that to 960 x 720. The region starting at 800 is
    // refused because 800 + 640 = 1440 exceeds the 1360 columns.
    const Case cases[] = {
        // Frame by frame: n x n frames of the region.
        {1, 0, 0, 1, {1}, {0, 0, 640, 480}, 0, 640, 480, 1, 12, 4},
        {4, 0, 0, 1, {1}, {1, 1, 641, 481}, 0, 640, 480, 1, 12, 36},
        {1, 0, 4, 1, {1}, {0, 0, 640, 480}, 0, 640, 480, 1, 8, 4},
        {1, 0, 0, 1, {1, 34}, {0, 0, 640, 480}, 2, 640, 480, 1, 12, 4},
        // Assembled: the assembler's size, colour planes, binning on the result.
        {1, 1, 0, 1, {1}, {0, 0, 640, 480}, 0, 640, 480, 3, 12, 1},
        {3, 1, 0, 1, {1}, {0, 0, 640, 480}, 0, 1280, 960, 3, 12, 1},
        {2, 1, 0, 1, {1}, {0, 0, 640, 480}, 0, 1920, 1440, 1, 12, 1},   // packed
        {2, 1, 0, 1, {1, 7}, {0, 0, 640, 480}, 0, 1920, 1440, 3, 12, 1},
        {2, 1, 0, 2, {1, 7}, {0, 0, 640, 480}, 0, 960, 720, 3, 12, 1},   // packed: binned after demosaicing
        {1, 1, 0, 1, {1, 34}, {0, 0, 640, 480}, 0, 640, 480, DVC_FORMAT_DIB, 8, 1},
        // Refusals.
        {1, 1, 0, 3, {1}, {0, 0, 640, 480}, 2, 0, 0, 0, 0, 0},   // three planes binned
        {1, 1, 0, 2, {1, 34}, {0, 0, 640, 480}, 2, 0, 0, 0, 0, 0},
        {1, 1, 4, 1, {1, 34}, {0, 0, 640, 480}, 2, 0, 0, 0, 0, 0},
        {0, 1, 0, 1, {1}, {0, 0, 640, 480}, 2, 0, 0, 0, 0, 0},
        {5, 1, 0, 1, {1}, {0, 0, 640, 480}, 2, 0, 0, 0, 0, 0},
        {1, 1, 0, 1, {1}, {800, 0, 640, 480}, 2, 0, 0, 0, 0, 0},
        {1, 1, 0, 1, {1}, {0, -2, 640, 480}, 2, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.scanType << " assemble " << c.assemble << " kind "
                                        << c.outputKind << " binning " << c.binning << " x " << c.region.x);
        CCamera k;
        k.SetSensorGeometry(Sensor(3));
        DvcScanParams scan{};
        scan.scanType = c.scanType;
        scan.assemble = c.assemble;
        scan.outputKind = c.outputKind;
        DvcProcessParams p{};
        // Steps beyond the listed ones stay zero from the initializer of p.
        for (size_t i = 0; i < c.steps.size(); ++i) p.steps[i] = c.steps[i];
        p.regionLeft = c.region.x;
        p.regionTop = c.region.y;
        p.regionWidth = c.region.width;
        p.regionHeight = c.region.height;
        p.outputBinning = c.binning;
        DvcImageInfo info{};
        ASSERT_EQ(k.GetCameraImageInfoScan(scan, p, info), c.result);
        // For a refused scan the return code is all that is compared. The sizes in such a row,
        // including the 640 x 480 beside step 34 in the frame-by-frame group, have no effect.
        if (c.result != 0) continue;
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.bitDepth, c.bits);
        // Bits are rounded up to whole bytes: 12 bits take 2 and 8 bits take 1.
        EXPECT_EQ(info.bytesPerSample, (c.bits + 7) / 8);
        EXPECT_EQ(info.framesPerImage, c.frames);
    }
}

TEST(CameraParameters, BVParametersOfTheCamera) {
    CCamera k;
    int32_t ni = 0, nd = 0;
    // Null arrays with zero counts ask for the sizes. The call succeeds and returns the full
    // counts in ni and nd, which the rest of the test uses to size its buffers.
    ASSERT_EQ(k.GetBVParameter(6001, nullptr, ni, nullptr, nd), 0);
    ASSERT_GT(ni, 2);
    ASSERT_GT(nd, 0);
    const int32_t fullInts = ni, fullDoubles = nd;
    // Arrays smaller than the block get what fits and learn the full sizes.
    int32_t two[2] = {-7, -7};
    double one[1] = {-7};
    // On entry the counts give the room in the arrays; on return they give the size of the whole
    // block, so a caller must not take them as the number of elements written.
    ni = 2;
    nd = 1;
    ASSERT_EQ(k.GetBVParameter(6001, two, ni, one, nd), 0);
    EXPECT_EQ(ni, fullInts);
    EXPECT_EQ(nd, fullDoubles);

    std::vector<int32_t> ints(size_t(fullInts), 3);
    std::vector<double> doubles(size_t(fullDoubles), 0.5);
    // The index picks one of 40 parameter lists, 0 to 39, so 40 and -1 are just outside.
    EXPECT_EQ(k.SetBVParameter(6001, 40, ints.data(), doubles.data()), 2);
    EXPECT_EQ(k.SetBVParameter(6001, -1, ints.data(), doubles.data()), 2);
    ASSERT_EQ(k.SetBVParameter(6001, 5, ints.data(), doubles.data()), 0);
    EXPECT_EQ(k.settings().bvLists[5].IdCount(), 1);
    // The neighbouring list stays empty, which shows that the set went to index 5 alone.
    EXPECT_EQ(k.settings().bvLists[4].IdCount(), 0);
    std::vector<int32_t> gotInts(static_cast<size_t>(fullInts));
    std::vector<double> gotDoubles(static_cast<size_t>(fullDoubles));
    int32_t gi = 0, gd = 0;
    ASSERT_EQ(k.settings().bvLists[5].Get(6001, gotInts.data(), gi, gotDoubles.data(), gd), 0);
    EXPECT_EQ(gi, fullInts);
    EXPECT_EQ(gotInts[0], 3);
    EXPECT_EQ(gotDoubles[0], 0.5);
}

} // namespace
