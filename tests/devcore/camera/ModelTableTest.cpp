#include "camera/ModelTable.h"

#include "camera/InfoBlock.h"

#include "CameraFixture.h"

#include <cstring>
#include <string>

namespace {

using namespace devcore;

constexpr uint32_t kBrandLo = 0x00010001, kBrandHi = 0x72B4D300;   // the VXC410
constexpr uint32_t kBoard1Lo = 0xFFFFFFFF, kBoard1Hi = 0x52E7A91F;  // board 0x1FFFFF
constexpr uint32_t kBoard2Hi = 0x52E7A92F;                          // board 0x2FFFFF, three mappings
constexpr uint32_t kUnknownLo = 0x00990000, kUnknownHi = 0x52E7A900;

// Low half of a maker id with model number `model` (model byte 0), unit 1.
uint32_t MakerLo(uint32_t model) { return (model << 16) | 1; }
constexpr uint32_t kMakerHi = 0x52E7A900;

TEST(ModelTable, HoldsSixtyOneRowsWithTheVxc410AtRow23) {
    const CameraModelEntry& vxc = ModelRow(23);
    EXPECT_STREQ(vxc.name, "VXC410");
    EXPECT_EQ(vxc.vendor, DVC_COMPANY_BRAND);
    EXPECT_STREQ(ModelRow(kModelRows - 1).name, "BLANK");
    const CameraModelEntry* row = nullptr;
    ASSERT_EQ(FindModelRow(kBrandLo, kBrandHi, 0, &row), DVC_SUCCESS);
    EXPECT_EQ(row, &vxc);
}

TEST(ModelTable, CameraInfoForModelsAndMappings) {
    struct Case {
        const char* what;
        uint32_t lo, hi;
        int32_t mappingIndex;
        int32_t result;
        const char* name;
        int32_t width, height, bits, colour;
    };
    const Case cases[] = {
        {"VXC410", kBrandLo, kBrandHi, 0, 0, "VXC410", 1360, 1024, 14, 2},
        {"first of two rows", MakerLo(0x2), kMakerHi, 0, 0, "Sevrion to go/PC", 3072, 2048, 14, 1},
        {"board with index 7", kBoard1Lo, kBoard1Hi, 7, 0, "LumaticR26+", 1360, 1024, 14, 2},
        {"index past the end: last", kBoard1Lo, kBoard2Hi, 99, 0, "Lumatic RX4", 2048, 1536, 10, 1},
        {"negative index: first", kBoard1Lo, kBoard2Hi, -5, 0, "LumaticR20 N4+", 2080, 1542, 12, 2},
        {"own-id override", MakerLo(0x1D), kMakerHi, 0, 0, "Vidrel n22", 4008, 2672, 14, 1},
        {"kind 3 is other colour", MakerLo(0x6), kMakerHi, 0, 0, "Halvoro", 320, 240, 16, 5},
        {"unknown id", kUnknownLo, kUnknownHi, 0, 8, nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DvcCameraInfo info;
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_EQ(GetCameraInfo(c.lo, c.hi, c.mappingIndex, false, &info), c.result) << c.what;
        if (c.result != 0) {
            DvcCameraInfo untouched;
            std::memset(&untouched, 0xAB, sizeof untouched);
            EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << c.what;
            continue;
        }
        EXPECT_STREQ(info.modelName, c.name) << c.what;
        EXPECT_EQ(info.sensorWidth, c.width) << c.what;
        EXPECT_EQ(info.sensorHeight, c.height) << c.what;
        EXPECT_EQ(info.bitDepth, c.bits) << c.what;
        EXPECT_EQ(info.colourKind, c.colour) << c.what;
        // The 40th byte of the texts and the 16 bits after the bit depth are
        // not written.
        EXPECT_EQ(uint8_t(info.modelName[39]), 0xAB) << c.what;
        EXPECT_EQ(uint16_t(info.reserved98), 0xABAB) << c.what;
    }
    EXPECT_EQ(GetCameraInfo(kBrandLo, kBrandHi, 0, false, nullptr), DVC_BAD_ARGUMENT);
}

TEST(ModelTable, UniversalBoardsAndTheirMappings) {
    int32_t flag = -1;
    EXPECT_EQ(IsUniversalAndKnown(kBrandLo, kBrandHi, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(IsUniversalAndKnown(kUnknownLo, kUnknownHi, &flag), 8);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(IsUniversalAndKnown(kBoard1Lo, kBoard1Hi, &flag), 0);
    EXPECT_EQ(flag, 1);
    // The same model code without the universal unit number is the board's
    // row, but not a universal id.
    EXPECT_EQ(IsUniversalAndKnown(0xFFFF0000, kBoard1Hi, &flag), 0);
    EXPECT_EQ(flag, 0);

    char makers[kMaxMappings][kMappingTextChars + 1] = {};
    char models[kMaxMappings][kMappingTextChars + 1] = {};
    char* makerPtrs[kMaxMappings];
    char* modelPtrs[kMaxMappings];
    for (int i = 0; i < kMaxMappings; ++i) {
        makerPtrs[i] = makers[i];
        modelPtrs[i] = models[i];
    }
    uint32_t ids[2 * kMaxMappings] = {};
    int32_t allowed[kMaxMappings] = {};
    int32_t count = -1;
    ASSERT_EQ(ListUniversalMappingsEx(kBoard1Lo, kBoard2Hi, 20, &count, ids, makerPtrs, modelPtrs, allowed),
              0);
    ASSERT_EQ(count, 3);
    // Mapped ids keep the board's unit number.
    EXPECT_EQ(ids[0], 0x0014FFFFu);
    EXPECT_EQ(ids[1], 0x52E7A900u);
    EXPECT_EQ(ids[4], 0x0029FFFFu);
    EXPECT_STREQ(makers[0], "DRAVENIK Rezizor Systems GmbH");
    EXPECT_STREQ(models[2], "Lumatic RX4");
    EXPECT_EQ(allowed[0], 1);   // firmware 20 may present 0x14
    EXPECT_EQ(allowed[1], 0);
    EXPECT_EQ(allowed[2], 0);
    // The vendor-less board presents the VXC410.
    ASSERT_EQ(ListUniversalMappings(0xFFFFFFFF, 0xFFFFFF3F, &count, ids, nullptr, nullptr), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[1], 0x72B4D300u);
    EXPECT_EQ(ListUniversalMappings(kBrandLo, kBrandHi, &count, ids, nullptr, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ListUniversalMappings(kUnknownLo, kUnknownHi, &count, ids, nullptr, nullptr), 8);
    EXPECT_EQ(ListUniversalMappings(kBrandLo, kBrandHi, nullptr, ids, nullptr, nullptr), DVC_BAD_ARGUMENT);
}

TEST(ModelTable, ConfigurationFromTableAndOwnId) {
    CameraConfiguration c{};
    // A board presenting maker model 0x18 keeps its own sensor type, 10.
    ASSERT_EQ(ConfigureCamera(kBoard1Lo, kBoard1Hi, 7, &c), 0);
    EXPECT_EQ(c.sensorWidth, 1360);
    EXPECT_EQ(c.sensorType, 10);
    EXPECT_EQ(c.colourKind, 2);
    EXPECT_EQ(c.readoutClass, 1);
    // Three mappings, but the board itself has sensor type 0.
    CameraConfiguration none{};
    none.sensorType = 99;
    EXPECT_EQ(ConfigureCamera(kBoard1Lo, kBoard2Hi, 0, &none), DVC_MODEL_NOT_FOUND);
    EXPECT_EQ(none.sensorType, 99);
    EXPECT_EQ(ConfigureCamera(kUnknownLo, kUnknownHi, 0, &none), DVC_MODEL_NOT_FOUND);
    // Forced 14 bits, full sensor with margins.
    ASSERT_EQ(ConfigureCamera(MakerLo(0x1D), kMakerHi, 0, &c), 0);
    EXPECT_EQ(c.modelBitDepth, 8);
    EXPECT_EQ(c.bitDepth, 14);
    EXPECT_EQ(c.fullWidth, 4072);
    EXPECT_EQ(c.sensorType, 7);
    // Readout class 2 of model 0x2C goes over as 5; sensor type 20 gives a
    // second colour value of 2.
    ASSERT_EQ(ConfigureCamera(MakerLo(0x2C), kMakerHi, 0, &c), 0);
    EXPECT_EQ(c.readoutClass, 5);
    EXPECT_EQ(c.colourKind, 3);
    EXPECT_EQ(c.secondColourKind, 2);
    ASSERT_EQ(ConfigureCamera(MakerLo(0x14), kMakerHi, 0, &c), 0);
    EXPECT_EQ(c.readoutClass, 2);
}

TEST(ModelTable, ColourKindOfTableKinds) {
    const int32_t kinds[][2] = {{1, 0}, {2, 1}, {0x12, 2}, {0x22, 3}, {0x32, 4}, {3, 5}, {4, 0}, {0x42, 0}};
    for (const auto& k : kinds) EXPECT_EQ(ColourKindOfTableKind(k[0]), k[1]) << k[0];
}

TEST(ModelTable, MappingIndexExportsStoreWithoutCheck) {
    int32_t index = -1;
    ASSERT_EQ(DVC_GetUniversalMappingIndex(&index), 0);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(DVC_SetUniversalMappingIndex(99), 0);
    ASSERT_EQ(DVC_GetUniversalMappingIndex(&index), 0);
    EXPECT_EQ(index, 99);
    DvcCameraInfo info{};
    ASSERT_EQ(DVC_GetCameraInfo(kBoard1Lo, kBoard2Hi, &info), 0);
    EXPECT_STREQ(info.modelName, "Lumatic RX4");
    EXPECT_EQ(DVC_SetUniversalMappingIndex(0), 0);
    EXPECT_EQ(DVC_GetUniversalMappingIndex(nullptr), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_IsUniversalCamera(kBrandLo, kBrandHi, nullptr), DVC_BAD_ARGUMENT);
    int32_t flag = -1;
    EXPECT_EQ(DVC_IsUniversalCamera(kUnknownLo, kUnknownHi, &flag), 8);
    EXPECT_EQ(flag, 0);
}

// The colour kind that the camera tells itself.
class ColourKind : public devcoretest::CameraFixture {};

TEST_F(ColourKind, SensorLetterOfTheVxc410) {
    auto cam = connectVxc410();
    const struct {
        char letter;
        int32_t determined;
        int32_t kind;
    } cases[] = {{'C', 1, 2}, {'c', 1, 2}, {'F', 1, 2}, {'k', 1, 2}, {'M', 1, 0},
                 {'m', 1, 0}, {'n', 1, 0}, {'X', 0, -1}, {'\0', 0, -1}};
    for (const auto& c : cases) {
        cam->setSensorLetter(c.letter);
        int32_t kind = -1;
        EXPECT_EQ(ReadColourKind(lo_, hi_, 0, &kind), c.determined) << c.letter;
        EXPECT_EQ(kind, c.kind) << c.letter;
    }
    // Not open in the manager: the camera is not asked, neither through the
    // export nor when the caller says it is not open.
    cam->setSensorLetter('M');
    DvcCameraInfo info{};
    ASSERT_EQ(DVC_GetCameraInfo(lo_, hi_, &info), 0);
    EXPECT_EQ(info.colourKind, 2);
    ASSERT_EQ(GetCameraInfo(lo_, hi_, 0, false, &info), 0);
    EXPECT_EQ(info.colourKind, 2);
    markOpen();
    ASSERT_EQ(DVC_GetCameraInfo(lo_, hi_, &info), 0);
    EXPECT_EQ(info.colourKind, 0);
    // A monochrome VXC410 is configured monochrome, its sensor type still 10.
    CameraConfiguration config{};
    ASSERT_EQ(ConfigureCamera(lo_, hi_, 0, &config), 0);
    EXPECT_EQ(config.colourKind, 0);
    EXPECT_EQ(config.secondColourKind, 0);
    EXPECT_EQ(config.sensorType, 10);
    // A camera that stops answering keeps the table's kind.
    cam->setSilent(true);
    int32_t kind = -1;
    EXPECT_EQ(ReadColourKind(lo_, hi_, 0, &kind), 0);
    ASSERT_EQ(ConfigureCamera(lo_, hi_, 0, &config), 0);
    EXPECT_EQ(config.colourKind, 2);
}

TEST_F(ColourKind, InformationBlockOfMakerModel10) {
    auto cam = std::make_shared<fw1394::SimCamera>(0x52E7A90000100001ULL);
    // Lower-case 'm' in the block is not monochrome; upper-case is.
    cam->setMemory(kInfoTransfer, 0, 0, 0, fw1394::MakerInfoBlock({fw1394::InfoText(5, "m")}));
    connect(cam);
    int32_t kind = -1;
    ASSERT_EQ(ReadColourKind(lo_, hi_, 0, &kind), 1);
    EXPECT_EQ(kind, 1);
    cam->setMemory(kInfoTransfer, 0, 0, 0, fw1394::MakerInfoBlock({fw1394::InfoText(5, "M")}));
    ASSERT_EQ(ReadColourKind(lo_, hi_, 0, &kind), 1);
    EXPECT_EQ(kind, 0);
    cam->setMemory(kInfoTransfer, 0, 0, 0, fw1394::MakerInfoBlock({}, -1, 0));
    EXPECT_EQ(ReadColourKind(lo_, hi_, 0, &kind), 0);
}

} // namespace
