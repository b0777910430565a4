#pragma once
// The Intel HEX reader of the firmware download. A parser belongs to one
// text and keeps its own state, so downloads of different cameras never
// share it.
//
// Records: ":" count(1) address(2) type(1) data(count) checksum(1), each a
// pair of hex digits, closed by a line break. Text before the first line
// that begins with ':' is skipped. A record fails when its checksum is
// wrong, when a line break or the end of the text cuts it, when it declares
// more than 16 data bytes, or when 255 characters pass without completing it.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace devcore {

constexpr int kHexMaxData = 16;
constexpr int kHexMaxRecordChars = 255;

struct HexRecord {
    uint8_t count = 0;
    uint16_t address = 0;
    uint8_t type = 0;
    uint8_t data[kHexMaxData] = {};
};

class HexParser {
public:
    HexParser(const char* text, std::size_t length) : text_(text), length_(length) {}
    enum Result { kRecord, kEndOfText, kError };
    // Reads the next record.
    Result Next(HexRecord& record);

private:
    const char* text_;
    std::size_t length_;
    std::size_t at_ = 0;
    bool lineStart_ = true;
};

// Walks the records of a download: an address base (type 4 or 2) must come
// before the first data record and before the end record; every data record
// is handed to `write` with its absolute address (base + record address +
// `offset`). Types 3 and above 4 are skipped. 0 when the end record was
// reached, 1 for a bad text or a failed write (write answered non-zero).
using HexWriter = std::function<int(uint32_t address, const uint8_t* data, int count)>;
int WalkHexImage(const char* text, std::size_t length, uint32_t offset, const HexWriter& write);

// The whole text checked without writing anything.
inline bool HexImageValid(const char* text, std::size_t length) {
    return text != nullptr && WalkHexImage(text, length, 0, [](uint32_t, const uint8_t*, int) { return 0; }) == 0;
}

} // namespace devcore
