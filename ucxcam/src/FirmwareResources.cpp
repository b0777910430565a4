#include "FirmwareResources.h"

#include "CameraTypes.h"
#include "resources/Resources.h"
#include "ucxcam/UcxRecords.h"

#include <cstring>

namespace ucx {
namespace {

// Camera type -> resource slot for types 0 to 19.
constexpr int kSlotOfType[20] = {0, 1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17, 4};

// Resource ids by slot; 0: none.
constexpr uint32_t kFpgaIds[kResourceSlots] = {101, 102, 103, 104, 105, 112, 0, 0, 0, 0,
                                                0,   0,   0,   0,   0,   0,   0, 114, 114, 105};
constexpr uint32_t kFirmwareIds[kResourceSlots] = {106, 107, 108, 110, 108, 111, 115, 116, 117, 118,
                                                    119, 120, 121, 122, 123, 124, 125, 113, 113, 108};

const char* const kDefineNames[] = {"VERSION_HIGH", "VERSION_LOW", "DEVICE_GROUP_NAME",
                                    "VERSION_DAY",  "VERSION_MONTH", "VERSION_YEAR"};
enum { kHigh, kLow, kGroup, kDay, kMonth, kYear, kNames };

// Compared from the last to the first, quotes included.
const char* const kGroupNames[] = {"\"Lumatic R26\"", "\"LumaticR26\"", "\"Lumatic R27\"", "\"LumaticR27\"",
                                   "\"Lumatic R20\"", "\"LumaticR20\"", "\"Lumatic RX4\"", "\"Lumatic\"",
                                   "\"VariroZAD11\"", "\"Gorvane Module\"", "\"Gorvane Module\""};

bool Load(pfbase::ModuleHandle module, uint32_t id, ResourceImage* out) {
    const pfres::DataResource* res = id ? pfres::FindData(module, id, kResourceLanguage) : nullptr;
    if (!res || res->size > UINT32_MAX) return false;
    out->found = res;
    out->loaded = res;
    out->size = uint32_t(res->size);
    out->data = res->bytes;
    return out->data != nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWith(const char* at, const char* end, const char* word) {
    const std::size_t n = std::strlen(word);
    return std::size_t(end - at) >= n && std::memcmp(at, word, n) == 0;
}

// From `at`, past the first blank and every blank after it.
const char* SkipToValue(const char* at, const char* end) {
    while (at < end && !IsBlank(*at)) ++at;
    while (at < end && IsBlank(*at)) ++at;
    return at;
}

// A decimal number as the C library reads one: an optional sign, then
// digits; held within 32 bits.
int32_t Decimal(const char* at, const char* end) {
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+')) negative = *at++ == '-';
    int64_t v = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
        if (v <= INT32_MAX) v = v * 10 + (*at - '0');
    if (v > INT32_MAX) v = INT32_MAX;
    return int32_t(negative ? -v : v);
}

// The next #define line from `at`: returns its macro name's position, or
// null when the text has no more; `at` moves past the number signs.
const char* NextDefine(const char*& at, const char* end) {
    while (at < end) {
        const char* hash = static_cast<const char*>(std::memchr(at, '#', std::size_t(end - at)));
        if (!hash) break;
        at = hash;
        while (at < end && *at == '#') ++at;
        if (StartsWith(at, end, "define")) return SkipToValue(at, end);
    }
    at = end;
    return nullptr;
}

// The table row whose name the macro name begins with, last row first.
int MatchName(const char* name, const char* end) {
    for (int i = kNames - 1; i >= 0; --i)
        if (StartsWith(name, end, kDefineNames[i])) return i;
    return -1;
}

} // namespace

int ResourceSlotOfType(int32_t type) { return type >= 0 && type < 20 ? kSlotOfType[type] : -1; }

uint32_t FpgaResourceId(int slot) { return slot >= 0 && slot < kResourceSlots ? kFpgaIds[slot] : 0; }
uint32_t FirmwareResourceId(int slot) { return slot >= 0 && slot < kResourceSlots ? kFirmwareIds[slot] : 0; }

bool LoadFpgaResource(pfbase::ModuleHandle module, FirmwareData* slots, int slot) {
    if (!slots || slot < 0 || slot >= kResourceSlots || !IsKnownType(slot)) return false;
    return Load(module, kFpgaIds[slot], &slots[slot].image[FirmwareData::kFpga]);
}

bool LoadFirmwareResource(pfbase::ModuleHandle module, FirmwareData* slots, int slot) {
    if (!slots || slot < 0 || slot >= kResourceSlots) return false;
    ResourceImage& image = slots[slot].image[FirmwareData::kFirmware];
    if (!Load(module, kFirmwareIds[slot], &image)) return false;
    if (slot == 2) slots[4].image[FirmwareData::kFirmware] = image;
    if (slot == 4) slots[2].image[FirmwareData::kFirmware] = image;
    return true;
}

ByteSpan FpgaPayload(const uint8_t* image, std::size_t size) {
    if (image && size >= kFpgaHeaderSize && std::memcmp(image, "VTBR", 4) == 0 &&
        std::memcmp(image + 252, "RBTV", 4) == 0)
        return ByteSpan{image + kFpgaHeaderSize, size - kFpgaHeaderSize};
    return ByteSpan{image, size};
}

bool ReadFpgaVersion(const uint8_t* image, std::size_t size, VersionRecord* record) {
    if (!record || FpgaPayload(image, size).data == image) return false;
    const uint8_t* header = image + 4;
    if (!std::memchr(header + offsetof(VersionRecord, text), 0, sizeof record->text)) return false;
    std::memcpy(record, header, sizeof *record);
    return true;
}

void ParseFirmwareDefines(const char* text, std::size_t size, VersionRecord* record) {
    if (!text || !record) return;
    const char* at = text;
    const char* end = text + size;
    bool seen[kNames] = {};
    int seenCount = 0;
    while (seenCount < kNames) {
        const char* name = NextDefine(at, end);
        if (!name) break;
        const int row = MatchName(name, end);
        if (row < 0) continue;
        const char* value = SkipToValue(name, end);
        switch (row) {
        case kHigh: record->major = Decimal(value, end); break;
        case kLow: record->minor = Decimal(value, end); break;
        case kDay: if (value < end) record->day = Decimal(value + 1, end); break;
        case kMonth: if (value < end) record->month = Decimal(value + 1, end); break;
        case kYear: if (value < end) record->year = Decimal(value + 1, end); break;
        default: break;
        }
        if (!seen[row]) {
            seen[row] = true;
            ++seenCount;
        }
    }
}

int32_t ParseFirmwareGroupName(const char* text, std::size_t size, char* field, std::size_t fieldSize) {
    if (!text || !field || fieldSize == 0) return UCX_ERR_UNKNOWN_CAMERA;
    const char* at = text;
    const char* end = text + size;
    while (const char* name = NextDefine(at, end)) {
        if (MatchName(name, end) != kGroup) continue;
        const char* value = SkipToValue(name, end);
        for (int i = int(sizeof kGroupNames / sizeof kGroupNames[0]) - 1; i >= 0; --i) {
            if (!StartsWith(value, end, kGroupNames[i])) continue;
            std::memset(field, 0, fieldSize);
            std::size_t n = std::strlen(kGroupNames[i]) - 2;
            const std::size_t limit = fieldSize - 1 < 127 ? fieldSize - 1 : 127;
            if (n > limit) n = limit;
            std::memcpy(field, kGroupNames[i] + 1, n);
            return UCX_OK;
        }
        return UCX_ERR_UNKNOWN_CAMERA;
    }
    return UCX_ERR_UNKNOWN_CAMERA;
}

} // namespace ucx
