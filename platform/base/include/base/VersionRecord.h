#pragma once
// The 148-byte version record that the transport, the control core and the
// camera API all fill in the same layout: one declaration, included by each
// of their public headers, so any of them may be included after another.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct VersionRecord {
    int32_t major;
    int32_t minor;
    int32_t year;
    int32_t month;   // 1..12
    int32_t day;     // 1..31
    char text[128];  // zero-terminated, at most 127 characters
};
#pragma pack(pop)
static_assert(sizeof(VersionRecord) == 148 && offsetof(VersionRecord, day) == 16 &&
                  offsetof(VersionRecord, text) == 20,
              "VersionRecord is five 32-bit words and a 128-byte text");
