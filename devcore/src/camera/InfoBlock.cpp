#include "camera/InfoBlock.h"

#include "transport/Transport.h"

#include <cstring>

namespace devcore {

namespace {

constexpr uint32_t kCountOffset = 12;
constexpr uint32_t kFirstRecord = 16;
constexpr uint32_t kRecordHeader = 8;
constexpr size_t kTextField = 64;

uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;   // the block is little-endian, as is every host we build for
}

// Copies a text record into a 64-character field: at most 63 characters and
// the terminator.
void CopyText(const InfoRecordView& r, char* field) {
    const size_t n = r.length < kTextField - 1 ? r.length : kTextField - 1;
    std::memcpy(field, r.data, n);
    field[n] = '\0';
}

} // namespace

bool FindInfoRecord(uint32_t tag, const uint8_t* block, InfoRecordView* record) {
    if (!block || Word(block) != kInfoBlockMagic) return false;
    const uint32_t count = Word(block + kCountOffset);
    uint64_t at = kFirstRecord;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + kRecordHeader > kInfoBlockBytes) return false;
        const uint32_t length = Word(block + at + 4);
        if (at + kRecordHeader + length > kInfoBlockBytes) return false;
        if (Word(block + at) == tag) {
            if (record) *record = InfoRecordView{block + at + kRecordHeader, length};
            return true;
        }
        // The next record starts (length + 11) / 4 words further on.
        at += (uint64_t(length) + 11) / 4 * 4;
    }
    return false;
}

int32_t ParseCameraInfo(const uint8_t* block, CameraInfoRequest* request) {
    if (!block || !request || Word(block) != kInfoBlockMagic) return 1;
    InfoRecordView r{};
    const uint32_t want = request->flags;
    struct TextField {
        uint32_t flag;
        uint32_t tag;
        char* field;
    };
    const TextField texts[] = {
        {kInfoWantText1, kInfoTagText1, request->text1}, {kInfoWantText2, kInfoTagText2, request->text2},
        {kInfoWantText4, kInfoTagSerialText, request->text4}, {kInfoWantText7, kInfoTagText7, request->text7},
        {kInfoWantText8, kInfoTagText8, request->text8},
    };
    for (const TextField& t : texts)
        if ((want & t.flag) && FindInfoRecord(t.tag, block, &r)) CopyText(r, t.field);
    // A word is the first 32 bits of the record's data, read only where
    // they lie inside the block.
    auto word = [&](uint32_t tag, int32_t* field) {
        if (FindInfoRecord(tag, block, &r) && r.data + 4 <= block + kInfoBlockBytes)
            *field = int32_t(Word(r.data));
    };
    if (want & kInfoWantWord3) word(kInfoTagSerialNumber, &request->word3);
    if (want & kInfoWantWord6) word(kInfoTagWord6, &request->word6);
    // Only an upper-case 'M' marks a monochrome sensor here.
    if ((want & kInfoWantMonochrome) && FindInfoRecord(kInfoTagSensorLetter, block, &r))
        request->monochrome = r.length > 0 && r.data[0] == 'M' ? 1 : 0;
    return 0;
}

int32_t ReadCameraInfo(uint32_t lo, uint32_t hi, CameraInfoRequest* request) {
    if (!request) return 1;
    uint8_t block[kInfoBlockBytes] = {};
    uint32_t address[2] = {0, 0};
    if (transport::BusL_ReadDataFromCamera(lo, hi, kInfoBlockBytes, block, kInfoTransfer, 0, address,
                                           kInfoReadTimeoutMs) != BUSL_OK)
        return 1;
    return ParseCameraInfo(block, request);
}

} // namespace devcore
