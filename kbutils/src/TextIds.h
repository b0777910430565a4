#pragma once
// Which text describes a code of each error family.
#include <cstdint>

namespace kbutils {

// Text of a file exception's cause; 1 outside 0..14.
uint32_t FileExceptionTextId(int cause);
// Text of a common-dialog extended error; 1 for an unknown code.
uint32_t CommDlgTextId(uint32_t code);
// Text of an imaging-library error: false outside -729 .. -1, where the
// description is an empty string; 1 for a magnitude between the table's
// ranges.
bool LeadTextId(int32_t code, uint32_t* id);
// Text of a file-check result, symmetric around code 2; 1 outside.
uint32_t CheckFileTextId(int32_t code);
// Text of a simple-mail result; unknown codes share one text.
uint32_t MapiTextId(uint32_t code);

// The imaging-library range of the table and the ids in it that no code
// reaches (they hold empty texts).
constexpr uint32_t kLeadFirstId = 512;
constexpr uint32_t kLeadLastId = 984;
bool IsLeadIdReached(uint32_t id);

} // namespace kbutils
