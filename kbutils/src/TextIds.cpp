/*
 * Turns error codes of several families into text ids. Families with runs of codes are computed as
 * an offset from a first id, scattered ones are searched in a constant table, and a code with no
 * entry gets a fallback id. The functions share only constant data, so they can be called in any
 * order.
 */
#include "TextIds.h"

#include "kbutils/KbUtils.h"

#include <cstdlib>

namespace kbutils {
namespace {

struct CodeText {
    uint32_t code;
    uint32_t id;
};

constexpr uint32_t kFileExceptionFirstId = 17;
constexpr int kFileExceptionLastCause = 14;

const CodeText kCommDlgTexts[] = {
    {0xFFFF, 64}, {1, 76},  {2, 66},  {3, 74},  {4, 72},       {5, 68},       {6, 65},      {7, 67},
    {8, 69},      {9, 70},  {10, 71}, {11, 73}, {12, 75},      {0x3001, 79},  {0x3002, 78}, {0x3003, 77},
};

// Magnitudes first .. last of the imaging library's codes have the ids from
// firstId on.
struct LeadRange {
    uint32_t first;
    uint32_t last;
    uint32_t firstId;
};

const LeadRange kLeadRanges[] = {
    {1, 19, 512},    {21, 65, 532},   {70, 94, 581},   {100, 134, 611}, {140, 151, 651},
    {160, 174, 663}, {180, 245, 678}, {250, 259, 744}, {260, 261, 983}, {270, 303, 754},
    {309, 340, 788}, {350, 352, 820}, {360, 381, 823}, {400, 408, 845}, {410, 430, 854},
    {435, 446, 875}, {449, 467, 887}, {469, 479, 906}, {481, 481, 917}, {484, 484, 918},
    {486, 497, 919}, {500, 517, 940}, {530, 542, 958}, {600, 602, 971}, {721, 729, 974},
};
// Negated end of the last range in kLeadRanges; both must change together, or LeadTextId rejects
// codes that the table covers.
constexpr int32_t kLeadLowestCode = -729;

constexpr int64_t kCheckFileCentre = 2;
constexpr uint32_t kCheckFileFirstId = 992;
constexpr uint32_t kCheckFileLastId = 999;

const CodeText kMapiTexts[] = {
    {0, 5275},  {1, 5274},  {3, 5269},  {5, 5267},  {9, 5271},  {10, 5272}, {11, 5263},
    {12, 5264}, {14, 5273}, {15, 5265}, {18, 5270}, {21, 5276}, {25, 5268},
};
// Fallback for codes missing from kMapiTexts, such as 2; it lies inside the table's id span, so no
// entry may reuse it.
constexpr uint32_t kMapiUnspecified = 5266;

template <std::size_t N>
uint32_t Find(const CodeText (&table)[N], uint32_t code, uint32_t otherwise) {
    // The table needs no sorting; with a duplicate code the first entry would win.
    for (const CodeText& t : table) {
        if (t.code == code) return t.id;
    }
    return otherwise;
}

} // namespace

uint32_t FileExceptionTextId(int cause) {
    if (cause < 0 || cause > kFileExceptionLastCause) return kKbTextInternalError;
    return kFileExceptionFirstId + static_cast<uint32_t>(cause);
}

uint32_t CommDlgTextId(uint32_t code) { return Find(kCommDlgTexts, code, kKbTextInternalError); }

bool LeadTextId(int32_t code, uint32_t* id) {
    if (code < kLeadLowestCode || code >= 0) return false;
    // The range check above keeps this negation from overflowing. Example: -25 gives 25, which
    // lies in 21..65, so the id is 532 + 4 = 536; -20 falls in a gap and keeps the fallback.
    uint32_t magnitude = static_cast<uint32_t>(-code);
    *id = kKbTextInternalError;
    for (const LeadRange& r : kLeadRanges) {
        if (magnitude >= r.first && magnitude <= r.last) *id = r.firstId + (magnitude - r.first);
    }
    return true;
}

uint32_t CheckFileTextId(int32_t code) {
    // 64 bits, so that the distance from the centre cannot overflow.
    int64_t id = kCheckFileFirstId + std::llabs(static_cast<int64_t>(code) - kCheckFileCentre);
    // Codes 2, -5 and 9 give 992, 999 and 999; 10 would give 1000 and falls back.
    return id <= kCheckFileLastId ? static_cast<uint32_t>(id) : kKbTextInternalError;
}

uint32_t MapiTextId(uint32_t code) { return Find(kMapiTexts, code, kMapiUnspecified); }

bool IsLeadIdReached(uint32_t id) {
    for (const LeadRange& r : kLeadRanges) {
        // The first range covers 512..530 and the next starts at 532, so 531 is not reached.
        if (id >= r.firstId && id <= r.firstId + (r.last - r.first)) return true;
    }
    return false;
}

} // namespace kbutils
