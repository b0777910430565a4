#include "FirmwareResources.h"

#include "CameraTypes.h"
#include "StandInImages.h"
#include "base/DataFolders.h"
#include "base/DebugOutput.h"
#include "fw1394/Vhpd.h"
#include "resources/Resources.h"
#include "ucxcam/UcxRecords.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

// No maker's image is larger.
constexpr std::size_t kMakerImageLimit = 64u << 20;

bool IsFpgaId(uint32_t id) {
    for (uint32_t f : kFpgaIds)
        if (f && f == id) return true;
    return false;
}

// This build's stand-ins, or any image that carries the stand-in mark in
// its header (a stand-in of another build).
bool IsStandIn(const std::vector<uint8_t>& bytes) {
    const std::size_t head = std::min<std::size_t>(bytes.size(), 512);
    const std::size_t mark = sizeof kStandInMark - 1;
    for (std::size_t at = 0; at + mark <= head; ++at)
        if (std::memcmp(bytes.data() + at, kStandInMark, mark) == 0) return true;
    for (std::size_t i = 0; i < kStandInImageCount; ++i) {
        const StandInImage& s = kStandInImages[i];
        if (s.size == bytes.size() && std::memcmp(s.bytes, bytes.data(), s.size) == 0) return true;
    }
    return false;
}

// An FPGA image by its header: both markers and a bitstream of the length
// its bit count gives.
bool IsFpgaImage(const std::vector<uint8_t>& b) {
    if (b.size() < kFpgaHeaderSize + 4 || FpgaPayload(b.data(), b.size()).data == b.data()) return false;
    uint32_t bits = 0;
    std::memcpy(&bits, b.data() + kFpgaHeaderSize, 4);
    return bits > 0 && b.size() == kFpgaHeaderSize + 4 + (uint64_t(bits) + 7) / 8;
}

// A firmware text by its form: its version lines, then Intel HEX to the
// end record.
bool IsFirmwareText(const std::vector<uint8_t>& b) {
    const std::string text(b.begin(), b.end());
    return text.find("#define VERSION_HIGH") != std::string::npos &&
           text.find(":00000001FF") != std::string::npos && text.find("\r\n:") != std::string::npos;
}

// The images the user put into the maker's folder, read once each and kept
// while the library is loaded, as its resources are.
struct MakerImages {
    std::mutex m;   // guards images
    std::map<uint32_t, std::shared_ptr<const std::vector<uint8_t>>> images;
};

MakerImages& TheMakerImages() {
    static MakerImages images;
    return images;
}

// On real hardware only a maker's image goes to a camera: read from the
// maker's folder, recognised by its own header, and never the stand-in this
// build carries. Anything else is an image that is missing.
bool LoadMakerImage(uint32_t id, ResourceImage* out) {
    std::string folder;
    if (!pfbase::GetDataFolder(pfbase::DataFolder::UserAppData, false, &folder)) return false;
    folder += "/VemorVXC410/camera-images";
    const bool fpga = IsFpgaId(id);
    const std::string path = folder + (fpga ? "/fpga-" : "/firmware-") + std::to_string(id) + (fpga ? ".bin" : ".hex");
    MakerImages& cache = TheMakerImages();
    std::lock_guard<std::mutex> g(cache.m);
    auto it = cache.images.find(id);
    if (it == cache.images.end()) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes;
        if (in) {
            in.seekg(0, std::ios::end);
            const std::streamoff size = in.tellg();
            if (size > 0 && std::size_t(size) <= kMakerImageLimit) {
                bytes.resize(std::size_t(size));
                in.seekg(0);
                in.read(reinterpret_cast<char*>(bytes.data()), size);
                if (!in) bytes.clear();
            }
        }
        const char* refused = nullptr;
        if (bytes.empty()) refused = "is missing";
        else if (fpga ? !IsFpgaImage(bytes) : !IsFirmwareText(bytes)) refused = "is not a camera image";
        else if (IsStandIn(bytes)) refused = "is this build's stand-in, which a camera does not run";
        if (refused) {
            pfbase::OutputDebugString("UcxVCam: " + path + " " + refused + "\n");
            return false;
        }
        it = cache.images.emplace(id, std::make_shared<const std::vector<uint8_t>>(std::move(bytes))).first;
    }
    out->found = it->second.get();
    out->loaded = it->second.get();
    out->size = uint32_t(it->second->size());
    out->data = it->second->data();
    return true;
}

bool Load(pfbase::ModuleHandle module, uint32_t id, ResourceImage* out) {
    if (fw1394::BackendReachesHardware()) return id && LoadMakerImage(id, out);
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
