// Writes the stand-in FPGA and firmware images as a C++ source for the
// camera API's resources. Deterministic: the same bytes on every build.
//
//   ucxcam_resgen <output.cpp>
//
// FPGA images 103 and 105: "VTBR", the image's version record, "RBTV" at
// 252, the configuration bit count at 256 and the bitstream, every byte
// stored with its bit order reversed (the dummy word and the sync word of a
// configuration stream lead it), and the stand-in mark at 160 among the
// header bytes without meaning. Firmware texts 108 and 109: three header
// texts with #define lines, then Intel HEX (extended linear address records,
// 16-byte data records, the end record), lines ending in CR LF, the first
// comment naming the text a stand-in; the data
// start at 0x8010 with the firmware information record.
#include "../src/StandInImages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kConfigurationBits = 1875648;
constexpr uint32_t kFirmwareStart = 0x8010;
constexpr uint32_t kMakerCompanyId = 0x52E7A9;

// xorshift32: the filler of bitstreams and firmware code.
struct Filler {
    uint32_t state;
    uint8_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return uint8_t(state >> 24);
    }
};

uint8_t Reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) r |= uint8_t(0x80u >> i);
    return r;
}

void Put32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

struct FpgaVersion {
    uint32_t id;
    int32_t major, minor, year, month, day;
    const char* text;
    uint32_t seed;
};

Bytes FpgaImage(const FpgaVersion& v) {
    const uint32_t streamBytes = (kConfigurationBits + 7) / 8;
    Bytes out(256 + 4 + streamBytes, 0xCD);   // header bytes without meaning stay 0xCD
    std::memcpy(&out[0], "VTBR", 4);
    Put32(out, 4, uint32_t(v.major));
    Put32(out, 8, uint32_t(v.minor));
    Put32(out, 12, uint32_t(v.year));
    Put32(out, 16, uint32_t(v.month));
    Put32(out, 20, uint32_t(v.day));
    std::memcpy(&out[24], v.text, std::strlen(v.text) + 1);
    std::memcpy(&out[ucx::kStandInMarkAt], ucx::kStandInMark, sizeof ucx::kStandInMark);
    std::memcpy(&out[252], "RBTV", 4);
    Put32(out, 256, kConfigurationBits);
    Bytes stream(streamBytes);
    Filler fill{v.seed};
    for (uint8_t& b : stream) b = fill.next();
    const uint8_t lead[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};
    std::memcpy(stream.data(), lead, sizeof lead);
    for (uint32_t i = 0; i < streamBytes; ++i) out[260 + i] = Reversed(stream[i]);
    return out;
}

struct FirmwareVersion {
    uint32_t id;
    int high, low, day, month, year;
    const char* buildDate;
    uint16_t firmwareId;
    uint32_t lastAddress;   // inclusive
    uint32_t seed;
};

void HexRecord(std::string& text, uint16_t address, uint8_t type, const uint8_t* data, size_t count) {
    char line[64];
    unsigned sum = unsigned(count) + (address >> 8) + (address & 0xFF) + type;
    int n = std::snprintf(line, sizeof line, ":%02X%04X%02X", unsigned(count), unsigned(address), unsigned(type));
    text.append(line, size_t(n));
    for (size_t i = 0; i < count; ++i) {
        n = std::snprintf(line, sizeof line, "%02X", unsigned(data[i]));
        text.append(line, size_t(n));
        sum += data[i];
    }
    n = std::snprintf(line, sizeof line, "%02X\r\n", unsigned((0x100 - (sum & 0xFF)) & 0xFF));
    text.append(line, size_t(n));
}

Bytes FirmwareText(const FirmwareVersion& v) {
    char buf[512];
    std::string text;
    std::snprintf(buf, sizeof buf,
                  "/* version settings (%s) */\r\n"
                  "#define VERSION_HIGH %d\r\n"
                  "#define VERSION_LOW %d\r\n"
                  "#define VERSION_DAY \"%02d\"\r\n"
                  "#define VERSION_MONTH \"%02d\"\r\n"
                  "#define VERSION_YEAR \"%04d\"\r\n"
                  "\r\n"
                  "/* device defines */\r\n"
                  "#define DEVICE_GROUP_NAME \"Lumatic\"\r\n"
                  "#define DEVICE_FIRMWARE_ID 0x%02X\r\n"
                  "#define DEVICE_VENDOR_ID 0x%06X\r\n"
                  "\r\n"
                  "/* build date */\r\n"
                  "#define BUILD_DATE \"%s\"\r\n"
                  "\r\n",
                  ucx::kStandInMark, v.high, v.low, v.day, v.month, v.year, unsigned(v.firmwareId), unsigned(kMakerCompanyId),
                  v.buildDate);
    text += buf;

    // The code image: the firmware information record, then filler.
    Bytes code(v.lastAddress + 1 - kFirmwareStart);
    Filler fill{v.seed};
    for (uint8_t& b : code) b = fill.next();
    uint8_t info[20] = {0x78, 0x56, 0x34, 0x12, uint8_t(v.high), uint8_t(v.low), uint8_t(v.day), uint8_t(v.month),
                        uint8_t(v.year), uint8_t(v.year >> 8), uint8_t(v.firmwareId), uint8_t(v.firmwareId >> 8),
                        uint8_t(v.firmwareId), uint8_t(v.firmwareId >> 8), 0, 0,
                        uint8_t(kMakerCompanyId), uint8_t(kMakerCompanyId >> 8), uint8_t(kMakerCompanyId >> 16), 0};
    std::memcpy(code.data(), info, sizeof info);

    uint32_t upper = 0xFFFFFFFFu;
    for (size_t at = 0; at < code.size(); at += 16) {
        const uint32_t address = kFirmwareStart + uint32_t(at);
        if ((address >> 16) != upper) {
            upper = address >> 16;
            const uint8_t base[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            HexRecord(text, 0, 4, base, 2);
        }
        const size_t count = code.size() - at < 16 ? code.size() - at : 16;
        HexRecord(text, uint16_t(address & 0xFFFF), 0, &code[at], count);
    }
    HexRecord(text, 0, 1, nullptr, 0);
    return Bytes(text.begin(), text.end());
}

bool WriteImage(FILE* out, uint32_t id, const Bytes& bytes) {
    std::fprintf(out, "const unsigned char kImage%u[] =\n", unsigned(id));
    for (size_t at = 0; at < bytes.size(); at += 32) {
        std::fputs("    \"", out);
        for (size_t i = at; i < at + 32 && i < bytes.size(); ++i) std::fprintf(out, "\\x%02x", unsigned(bytes[i]));
        std::fputs("\"\n", out);
    }
    return std::fprintf(out, "    ;\n\n") > 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const FpgaVersion fpga[] = {
        {103, 1, 5, 2005, 9, 28, " Lumatic R26plus FPGA configuration, Dravenik QRN", 0x10300001u},
        {105, 2, 5, 2011, 2, 8, " VXC410 (Lumatic R26plus) FPGA configuration, Dravenik QRN", 0x10500001u},
    };
    const FirmwareVersion firmware[] = {
        {108, 4, 7, 9, 1, 2012, "Jan  9 2012", 0x18, 0x3460F, 0x10800001u},
        {109, 4, 0, 16, 2, 2011, "Feb 16 2011", 0x17, 0x3373F, 0x10900001u},
    };
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Generated by ucxcam_resgen; do not edit.\n#include \"StandInImages.h\"\n\nnamespace ucx {\nnamespace {\n\n",
               out);
    std::vector<std::pair<uint32_t, size_t>> table;
    for (const FpgaVersion& v : fpga) {
        Bytes b = FpgaImage(v);
        WriteImage(out, v.id, b);
        table.emplace_back(v.id, b.size());
    }
    for (const FirmwareVersion& v : firmware) {
        Bytes b = FirmwareText(v);
        WriteImage(out, v.id, b);
        table.emplace_back(v.id, b.size());
    }
    std::fputs("} // namespace\n\nconst StandInImage kStandInImages[] = {\n", out);
    for (const auto& t : table)
        std::fprintf(out, "    {%u, kImage%u, %zu},\n", unsigned(t.first), unsigned(t.first), t.second);
    std::fprintf(out, "};\nconst std::size_t kStandInImageCount = %zu;\n\n} // namespace ucx\n", table.size());
    const bool ok = std::fclose(out) == 0;
    return ok ? 0 : 1;
}
