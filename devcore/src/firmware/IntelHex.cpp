/*
 * Turns the text of an Intel HEX download into block writes. WalkHexImage pulls records one at a
 * time from HexParser::Next, keeps the current address base and hands the bytes of data records to
 * the caller's writer until the end record. The parser carries only its text position and
 * line-start flag from call to call, so a record is decoded within one call. Blocks go out as they
 * are read: a bad record stops the walk after earlier blocks were written.
 */
#include "firmware/IntelHex.h"

namespace devcore {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

HexParser::Result HexParser::Next(HexRecord& record) {
    // 0 waiting for ':', 1 count, 2 address high, 3 address low, 4 type,
    // 5 data, 6 checksum, 7 complete and waiting for the line break.
    int state = 0;
    int token = -1;   // the first digit of a pair, -1 while none
    unsigned sum = 0;
    int dataIndex = 0;
    int chars = 0;
    record = HexRecord();
    while (at_ < length_) {
        const char c = text_[at_++];
        const bool atLineStart = lineStart_;
        lineStart_ = c == '\r' || c == '\n';
        // The ':' counts as character 1, so the 256th character of a record, line break included,
        // is refused.
        if (state != 0 && ++chars > kHexMaxRecordChars) return kError;
        if (c == ':' && atLineStart) {
            if (state != 0) return kError;
            state = 1;
            token = -1;
            sum = 0;
            chars = 1;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // On CR LF the record ends at the CR; the next call skips the LF in state 0.
            if (state == 7) return kRecord;
            if (state != 0) return kError;
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0 || state == 0) continue;
        if (token < 0) {
            token = digit;
            continue;
        }
        const uint8_t byte = uint8_t(token * 16 + digit);
        token = -1;
        sum = (sum + byte) & 0xFF;
        switch (state) {
        case 1:
            if (byte > kHexMaxData) return kError;
            record.count = byte;
            state = 2;
            break;
        case 2: record.address = uint16_t(byte << 8); state = 3; break;
        case 3: record.address = uint16_t(record.address | byte); state = 4; break;
        case 4:
            record.type = byte;
            dataIndex = 0;
            // A record without data must skip state 5, which stores a byte before it compares the
            // index with the count.
            state = record.count > 0 ? 5 : 6;
            break;
        case 5:
            record.data[dataIndex++] = byte;
            if (dataIndex == record.count) state = 6;
            break;
        case 6:
            // The checksum byte is already in the sum, so a good record gives 0: 00 00 00 01 FF
            // adds up to 0x100, cut to 0.
            if (sum != 0) return kError;
            state = 7;
            break;
        default:
            // A digit after the checksum: the record is longer than it says.
            return kError;
        }
    }
    // The last record of a text may end without a line break.
    if (state == 7) return kRecord;
    return state == 0 ? kEndOfText : kError;
}

int WalkHexImage(const char* text, std::size_t length, uint32_t offset, const HexWriter& write) {
    if (text == nullptr) return 1;
    HexParser parser(text, length);
    bool baseKnown = false;
    uint32_t base = 0;
    HexRecord r;
    for (;;) {
        const HexParser::Result got = parser.Next(r);
        if (got != HexParser::kRecord) return 1;   // a bad record, or no end record
        switch (r.type) {
        case 0:
            if (!baseKnown) return 1;
            if (r.count > 0 && write(base + r.address + offset, r.data, r.count) != 0) return 1;
            break;
        case 1:
            return baseKnown ? 0 : 1;
        case 2:
        case 4:
            if (r.count < 2) return 1;
            base = uint32_t(r.data[0] * 256 + r.data[1]);
            // Data 08 00 gives 0x08000000 for type 4; 10 00 gives 0x10000 for type 2.
            base = r.type == 4 ? base << 16 : base * 16;
            baseKnown = true;
            break;
        default:
            break;
        }
    }
}

} // namespace devcore
