#pragma once
// Intel HEX texts built record by record, with their checksums computed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace devcoretest {

// ":" count address type data checksum, without the line break.
inline std::string HexRecordText(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    char buf[16];
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::string s = ":";
    std::snprintf(buf, sizeof buf, "%02X%04X%02X", unsigned(data.size()), unsigned(address), unsigned(type));
    s += buf;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
        s += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return s + buf;
}

inline std::string HexBase(uint16_t upper) {
    return HexRecordText(4, 0, {uint8_t(upper >> 8), uint8_t(upper)});
}
inline std::string HexEnd() { return HexRecordText(1, 0, {}); }

// Data byte i of the test image.
inline uint8_t ImageByte(uint32_t i) { return uint8_t(i * 7 + 3); }

// A header text, base 0x0001 (addresses 0x1xxxx), `records` data records of
// 16 bytes from 0x8010, the end record.
inline std::string GoodHexText(int records = 4) {
    std::string s = "#define FIRMWARE_TEXT \"VXC410 firmware 2.11\"\r\n";
    s += HexBase(1) + "\r\n";
    for (int r = 0; r < records; ++r) {
        std::vector<uint8_t> data;
        for (int i = 0; i < 16; ++i) data.push_back(ImageByte(uint32_t(r * 16 + i)));
        s += HexRecordText(0, uint16_t(0x8010 + 16 * r), data) + "\r\n";
    }
    return s + HexEnd() + "\r\n";
}

} // namespace devcoretest
