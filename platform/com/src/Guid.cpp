/*
 * Converts GUIDs to and from the 38-character form with braces and dashes. Parsing checks length
 * and punctuation first, then reads the hex fields at fixed positions.
 */
#include "com/Guid.h"

#include <cstdio>

namespace pfcom {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`.
bool ReadHex(const std::string& s, size_t pos, int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        // There is no bounds check: the caller must make sure that pos + digits lies inside s. For
        // "1F", v goes from 1 to 1 << 4 | 15 = 31.
        int d = HexDigit(s[pos + i]);
        if (d < 0) return false;
        v = (v << 4) | uint32_t(d);
    }
    *out = v;
    return true;
}

} // namespace

std::string GuidToString(const GUID& g) {
    // 38 characters and the terminator need 39 bytes.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool GuidFromString(const std::string& s, GUID* guid) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (!guid || s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' ||
        s[19] != '-' || s[24] != '-')
        return false;
    // Filled locally so that *guid keeps its value when a later field is bad.
    GUID g{};
    uint32_t v;
    if (!ReadHex(s, 1, 8, &v)) return false;
    g.Data1 = v;
    if (!ReadHex(s, 10, 4, &v)) return false;
    g.Data2 = uint16_t(v);
    if (!ReadHex(s, 15, 4, &v)) return false;
    g.Data3 = uint16_t(v);
    // Start of each byte pair; the step from 22 to 25 skips the dash at 24.
    static const size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(s, kBytePos[i], 2, &v)) return false;
        g.Data4[i] = uint8_t(v);
    }
    *guid = g;
    return true;
}

} // namespace pfcom
