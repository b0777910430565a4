/*
 * Loads the FPGA images and firmware texts linked into the test program and compares what the ucx
 * functions read from them with known values. A test hands its own array of slots to a loader,
 * which fills in a data pointer and a size, and then passes those two on to the payload, version
 * or parse functions. Hand-made buffers and strings take the place of the resources where damaged
 * or unusual input is wanted. ParseHex is a strict reader of its own, so the records of the
 * firmware text are checked without the library's parsers.
 */
#include "FirmwareResources.h"

#include "ucxcam/UcxRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using ucx::FirmwareData;

// The library's objects are linked into this program: it carries the images.
pfbase::ModuleHandle Own() {
    // A static object lies inside the module that defines it, so its address leads to that module;
    // the address of a local variable on the stack would belong to none.
    static const int anchor = 0;
    return pfbase::ModuleHandleOf(&anchor);
}

// Joins the bytes lowest first, whatever the host's byte order or the pointer's alignment: C0 9E
// 1C 00 gives 0x1C9EC0, which is 1875648.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

TEST(FirmwareResources, FpgaImagesStripTheirHeaderToTheLengthTheCoreRequires) {
    FirmwareData slots[ucx::kResourceSlots];
    for (int slot : {2, 4}) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(ucx::LoadFpgaResource(Own(), slots, slot));
        const ucx::ResourceImage& image = slots[slot].image[FirmwareData::kFpga];
        ASSERT_EQ(image.size, 234716u);
        const ucx::ByteSpan payload = ucx::FpgaPayload(image.data, image.size);
        // The payload is a view into the image and not a copy, so it is usable only as long as the
        // image data is.
        EXPECT_EQ(payload.data, image.data + 256);
        EXPECT_EQ(payload.size, 234460u);
        const uint32_t bits = Le32(payload.data);
        EXPECT_EQ(bits, 1875648u);
        // The first four bytes hold the stream's length in bits, and the size must agree with it:
        // 1875648 bits are 234456 bytes, plus the 4 of the length itself 234460. Adding 7 rounds a
        // partly filled last byte up.
        EXPECT_EQ(payload.size, (bits + 7) / 8 + 4);
        // The stream's dummy and sync words, every byte bit-reversed.
        const uint8_t lead[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x99, 0xAA, 0x66};
        EXPECT_EQ(std::memcmp(payload.data + 4, lead, sizeof lead), 0);
    }
    // Offset 260 skips the 256 header bytes and the 4 length bytes, so the two slots must differ
    // in the stream itself; different headers alone would not pass.
    EXPECT_NE(std::memcmp(slots[2].image[0].data + 260, slots[4].image[0].data + 260, 4096), 0);
}

TEST(FirmwareResources, FpgaVersionRecordsOfTheHeaders) {
    FirmwareData slots[ucx::kResourceSlots];
    struct Case {
        int slot;
        int32_t major, minor, year, month, day;
    } cases[] = {{2, 1, 5, 2005, 9, 28}, {4, 2, 5, 2011, 2, 8}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ucx::LoadFpgaResource(Own(), slots, c.slot));
        const ucx::ResourceImage& image = slots[c.slot].image[0];
        // A fresh record for each case keeps the first image's values from passing for the
        // second's.
        VersionRecord v{};
        ASSERT_TRUE(ucx::ReadFpgaVersion(image.data, image.size, &v));
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.year, c.year);
        EXPECT_EQ(v.month, c.month);
        EXPECT_EQ(v.day, c.day);
        EXPECT_EQ(v.text[0], ' ');
        EXPECT_NE(std::string(v.text).find("FPGA"), std::string::npos);
    }
}

// An image read as outside input: without both markers it is handed over
// whole, and a version text without its terminator is refused.
TEST(FirmwareResources, DamagedFpgaHeadersAreNotTrusted) {
    // 300 bytes are a 256-byte header and 44 bytes of payload. The header counts as one when
    // "VTBR" stands at offset 0 and "RBTV" at 252, its last four bytes.
    std::vector<uint8_t> image(300, 0);
    std::memcpy(image.data(), "VTBR", 4);
    EXPECT_EQ(ucx::FpgaPayload(image.data(), image.size()).size, 300u);   // no "RBTV"
    std::memcpy(image.data() + 252, "RBTV", 4);
    EXPECT_EQ(ucx::FpgaPayload(image.data(), image.size()).size, 44u);
    // With 255 bytes the second marker, at 252 to 255, would reach one byte beyond the given size,
    // although the buffer does hold it.
    EXPECT_EQ(ucx::FpgaPayload(image.data(), 255).size, 255u);             // too short for a header
    EXPECT_EQ(ucx::FpgaPayload(nullptr, 0).size, 0u);

    // Fills bytes 24 to 151, the whole text field, so that no zero is found within its 128 bytes.
    std::memset(image.data() + 24, 'x', 128);                               // text without terminator
    VersionRecord v{};
    // The value 77 shows below that a refused header leaves the caller's record as it was.
    v.major = 77;
    EXPECT_FALSE(ucx::ReadFpgaVersion(image.data(), image.size(), &v));
    EXPECT_EQ(v.major, 77);
    // One zero in the field's last byte, offset 151, is enough: a text of 127 characters is the
    // longest that is accepted.
    image[24 + 127] = 0;
    EXPECT_TRUE(ucx::ReadFpgaVersion(image.data(), image.size(), &v));
}

TEST(FirmwareResources, OnlyKnownTypesSlotsHaveFpgaImages) {
    FirmwareData slots[ucx::kResourceSlots];
    // The number has to be checked before a slot is touched, since -1 would index in front of the
    // array.
    for (int slot : {6, 10, 16, -1, 20}) EXPECT_FALSE(ucx::LoadFpgaResource(Own(), slots, slot)) << slot;
    // Known slots whose images this library does not carry.
    for (int slot : {0, 1, 3, 5, 17}) EXPECT_FALSE(ucx::LoadFpgaResource(Own(), slots, slot)) << slot;
    // This must come before the two loads below, which fill slots 19 and 4.
    for (const FirmwareData& d : slots) EXPECT_EQ(d.image[0].data, nullptr);
    // Slot 19 is the brand camera's type: image 105, as slot 4.
    ASSERT_TRUE(ucx::LoadFpgaResource(Own(), slots, 19));
    ASSERT_TRUE(ucx::LoadFpgaResource(Own(), slots, 4));
    // Equal pointers, and not just equal bytes, show that both slots refer to the same data.
    EXPECT_EQ(slots[19].image[0].data, slots[4].image[0].data);
}

TEST(FirmwareResources, SlotsTwoAndFourShareTheirFirmwareText) {
    FirmwareData slots[ucx::kResourceSlots];
    ASSERT_TRUE(ucx::LoadFirmwareResource(Own(), slots, 2));
    // Slot 4 was never asked for here: loading slot 2 filled both.
    EXPECT_EQ(slots[4].image[1].data, slots[2].image[1].data);
    EXPECT_EQ(slots[4].image[1].size, slots[2].image[1].size);
    EXPECT_FALSE(ucx::LoadFirmwareResource(Own(), slots, 0));   // 106 is not carried
    EXPECT_FALSE(ucx::LoadFirmwareResource(Own(), slots, 20));
    EXPECT_EQ(ucx::FirmwareResourceId(19), 108u);
    EXPECT_EQ(ucx::FpgaResourceId(19), 105u);
    // Type 19 maps to slot 4 here, although LoadFpgaResource also takes 19 as a slot of its own. A
    // type without a slot gives -1, which must not be used as an index.
    EXPECT_EQ(ucx::ResourceSlotOfType(19), 4);
    EXPECT_EQ(ucx::ResourceSlotOfType(3), 4);
    EXPECT_EQ(ucx::ResourceSlotOfType(20), -1);
}

// The firmware text's Intel HEX body: every record well formed, the data
// covering exactly the firmware's address range, the information record at
// its start.
struct HexImage {
    // Keyed by full address and kept in order, so the first and last keys give the range. An
    // address written twice counts once.
    std::map<uint32_t, uint8_t> bytes;
    // Set by the end record alone.
    bool ended = false;
};

// Succeeds only when an end record closes the text. Lines without a colon are skipped until the
// first data byte has been stored; after that such a line is an error.
bool ParseHex(const std::string& text, HexImage* out) {
    // The upper half of the address, taken from the latest type 4 record and 0 until one is met.
    uint32_t base = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find("\r\n", at);
        if (eol == std::string::npos) return false;   // every line ends in CR LF
        const std::string line = text.substr(at, eol - at);
        at = eol + 2;
        if (line.empty() || line[0] != ':') {
            if (!out->bytes.empty()) return false;   // text only before the records
            continue;
        }
        std::vector<uint8_t> b;
        for (size_t i = 1; i + 1 < line.size(); i += 2) b.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
        // A record has a count, two address bytes, a type, the data and a checksum: 5 bytes
        // besides the data, so a count of 16 needs 21. Testing this first keeps the reads of b[1]
        // to b[3] within the record.
        if (b.size() < 5 || b.size() != size_t(b[0]) + 5u) return false;
        unsigned sum = 0;
        for (uint8_t x : b) sum += x;
        // The checksum byte brings the sum of the record to a multiple of 256. In the end record
        // 00 00 00 01 FF the sum is 1 + 255 = 256.
        if (sum % 256 != 0) return false;
        const uint32_t address = uint32_t(b[1]) << 8 | b[2];
        switch (b[3]) {
        case 0:
            // A record's own address has 16 bits; byte 0x3460F, for example, is base 0x30000 plus
            // 0x460F.
            for (size_t i = 0; i < b[0]; ++i) out->bytes[base + address + uint32_t(i)] = b[4 + i];
            break;
        // The end record must be the last line; anything after its CR LF fails the parse.
        case 1: out->ended = true; return at == text.size();
        case 4: base = (uint32_t(b[4]) << 8 | b[5]) << 16; break;
        default: return false;
        }
    }
    // Reached when the text runs out without an end record, which includes an empty text.
    return false;
}

TEST(FirmwareResources, FirmwareTextsAreHeaderThenIntelHex) {
    FirmwareData slots[ucx::kResourceSlots];
    ASSERT_TRUE(ucx::LoadFirmwareResource(Own(), slots, 4));
    const ucx::ResourceImage& image = slots[4].image[1];
    const std::string text(reinterpret_cast<const char*>(image.data), image.size);
    EXPECT_EQ(image.data[image.size], 0) << "a terminator follows the text";
    HexImage hex;
    ASSERT_TRUE(ParseHex(text, &hex));
    EXPECT_TRUE(hex.ended);
    // That is 0x2C600 or 181760 bytes. As map keys are unique, this count together with the first
    // and last address below leaves no room for a gap.
    ASSERT_EQ(hex.bytes.size(), 0x3460Fu - 0x8010u + 1);
    EXPECT_EQ(hex.bytes.begin()->first, 0x8010u);
    EXPECT_EQ(hex.bytes.rbegin()->first, 0x3460Fu);
    const uint8_t info[20] = {0x78, 0x56, 0x34, 0x12, 4, 7, 9, 1, 0xDC, 0x07, 0x18, 0, 0x18, 0, 0, 0, 0xA9, 0xE7, 0x52, 0};
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(hex.bytes[0x8010 + i], info[i]) << i;
}

TEST(FirmwareResources, VersionOfTheFirmwareText) {
    FirmwareData slots[ucx::kResourceSlots];
    ASSERT_TRUE(ucx::LoadFirmwareResource(Own(), slots, 4));
    const ucx::ResourceImage& image = slots[4].image[1];
    const char* text = reinterpret_cast<const char*>(image.data);
    VersionRecord v{};
    ucx::ParseFirmwareDefines(text, image.size, &v);
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 7);
    EXPECT_EQ(v.year, 2012);
    EXPECT_EQ(v.month, 1);
    EXPECT_EQ(v.day, 9);
    // The name takes a second call because the first one is used for the numbers only; both work
    // on the same text, and this one writes straight into the record's text field.
    EXPECT_EQ(ucx::ParseFirmwareGroupName(text, image.size, v.text, sizeof v.text), UCX_OK);
    EXPECT_STREQ(v.text, "Lumatic");
}

// Definition lines as the first pass reads them; unseen fields keep the
// caller's values (here 99).
TEST(FirmwareResources, DefineLinesTable) {
    struct Case {
        const char* text;
        int32_t major, minor, day;
    } cases[] = {
        {"#define VERSION_HIGH 4\r\n#define VERSION_LOW 7\r\n", 4, 7, 99},
        {"# define VERSION_HIGH 4\r\n", 99, 99, 99},            // blank between '#' and define
        {"##define VERSION_HIGH 5\r\n", 5, 99, 99},             // two number signs
        {"#define   VERSION_LOW    12\r\n", 99, 12, 99},        // runs of blanks
        {"#define VERSION_DAY \"09\"\r\n", 99, 99, 9},          // quoted
        {"#define VERSION_HIGHEST 6\r\n", 6, 99, 99},           // the name is matched at its start
        {"#define VERSION_HIGH", 99 /* no value: read as 0 below */, 99, 99},
        {"#defin VERSION_HIGH 3\r\n", 99, 99, 99},
        {"text VERSION_HIGH 3 #", 99, 99, 99},
        {"#define VERSION_HIGH 99999999999\r\n", INT32_MAX, 99, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VersionRecord v{};
        // 99 tells a field that was not found from one that was read as 0.
        v.major = v.minor = v.day = 99;
        ucx::ParseFirmwareDefines(c.text, std::strlen(c.text), &v);
        // A definition that ends right after its name still counts as found, so major becomes 0
        // and does not keep 99. The table's numbers are not used for this row.
        if (std::strcmp(c.text, "#define VERSION_HIGH") == 0) {
            EXPECT_EQ(v.major, 0);
            continue;
        }
        // A number too large for 32 bits ends at INT32_MAX and does not wrap round.
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.day, c.day);
    }
}

TEST(FirmwareResources, GroupNamesMatchOnlyWholeQuotedValues) {
    // The first group name line decides: "Nope" followed by "Lumatic" still gives 17. A closing
    // quote is required, but a line end after it is not.
    struct Case {
        const char* text;
        int32_t result;
        const char* name;
    } cases[] = {
        {"#define DEVICE_GROUP_NAME \"Lumatic R26\"\r\n", 0, "Lumatic R26"},
        {"#define DEVICE_GROUP_NAME \"Lumatic\"\r\n", 0, "Lumatic"},
        {"#define DEVICE_GROUP_NAME \"Gorvane Module\"\r\n", 0, "Gorvane Module"},
        {"#define DEVICE_GROUP_NAME Lumatic\r\n", 17, "before"},            // unquoted
        {"#define DEVICE_GROUP_NAME \"Lumatic X\"\r\n", 17, "before"},      // not accepted
        {"#define VERSION_HIGH 4\r\n#define DEVICE_GROUP_NAME \"VariroZAD11\"", 0, "VariroZAD11"},
        {"#define DEVICE_GROUP_NAME \"Lumatic R2", 17, "before"},          // cut at the text's end
        {"#define DEVICE_GROUP_NAME \"Nope\"\r\n#define DEVICE_GROUP_NAME \"Lumatic\"\r\n", 17, "before"},
        {"#define VERSION_HIGH 4\r\n", 17, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set anew for each case, so "before" remains only where the call wrote nothing.
        char field[128] = "before";
        EXPECT_EQ(ucx::ParseFirmwareGroupName(c.text, std::strlen(c.text), field, sizeof field), c.result);
        EXPECT_STREQ(field, c.name);
    }
    // A field shorter than the name keeps its terminator.
    char small[5];
    const char* text = "#define DEVICE_GROUP_NAME \"Lumatic\"";
    EXPECT_EQ(ucx::ParseFirmwareGroupName(text, std::strlen(text), small, sizeof small), 0);
    // Five bytes hold four characters and the terminator. The shortened name is still reported as
    // success, so the result code does not reveal the cut.
    EXPECT_STREQ(small, "Luma");
}

} // namespace
