/*
 * Converts between the fields of a FrameConfigRecord and the 16-bit words of the feature codes,
 * driven by two tables, and fills a record for an acquisition. The feature table calls DecodeValue
 * and EncodeValue once per code; signal lines have their own words and are kept as a list in the
 * record. BuildFrameConfig comes first, because RestoreUnusedWindows reads the window choice it
 * made and ApplySensorLineSettings rounds the exposure it stored.
 */
#include "camera/FrameConfig.h"

#include "camera/FeatureTable.h"
#include "camera/SensorTraits.h"

#include <algorithm>

namespace devcore {

namespace {

using R = FrameConfigRecord;

// Each row is code, lowest bit, width and record field. For code 1 the word 0x2300 puts 3 into
// F1b8 and 2 into F1b12. A bit that no row covers is lost on decoding and encoded as 0.
const FeatureField kFields[] = {
    {0, 0, 1, &R::F0b0}, {0, 1, 1, &R::F0b1}, {0, 2, 1, &R::F0b2}, {0, 3, 2, &R::F0b3},
    {0, 5, 2, &R::F0b5}, {0, 8, 1, &R::F0b8}, {0, 9, 1, &R::F0b9}, {0, 10, 1, &R::F0b10},
    {0, 11, 1, &R::F0b11}, {0, 12, 1, &R::F0b12}, {0, 13, 1, &R::F0b13}, {0, 14, 2, &R::F0b14},
    {1, 0, 1, &R::F1b0}, {1, 1, 3, &R::F1b1}, {1, 4, 1, &R::F1b4}, {1, 5, 3, &R::F1b5},
    {1, 8, 4, &R::F1b8}, {1, 12, 4, &R::F1b12},
    {2, 0, 1, &R::F2b0}, {2, 1, 3, &R::F2b1}, {2, 8, 1, &R::F2b8}, {2, 9, 2, &R::F2b9},
    {2, 12, 1, &R::F2b12}, {2, 13, 1, &R::F2b13}, {2, 14, 1, &R::F2b14}, {2, 15, 1, &R::F2b15},
    {3, 0, 3, &R::F3b0}, {3, 3, 1, &R::F3b3}, {3, 4, 4, &R::F3b4}, {3, 8, 4, &R::F3b8},
    {4, 0, 2, &R::F4}, {5, 0, 16, &R::F5}, {6, 0, 2, &R::F6}, {7, 0, 16, &R::F7},
    {16, 0, 1, &R::F16b0}, {16, 1, 1, &R::F16b1}, {16, 2, 1, &R::F16b2}, {16, 3, 2, &R::F16b3},
    {16, 5, 3, &R::F16b5}, {16, 8, 3, &R::F16b8},
    {17, 0, 1, &R::F17b0},
    {18, 0, 1, &R::F18b0}, {18, 1, 1, &R::F18b1}, {18, 2, 1, &R::F18b2},
    {24, 0, 1, &R::F24b0}, {24, 1, 1, &R::F24b1}, {24, 2, 1, &R::F24b2}, {24, 3, 1, &R::F24b3},
    {24, 5, 1, &R::F24b5},
    {32, 0, 16, &R::F32}, {33, 0, 16, &R::F33}, {34, 0, 16, &R::F34}, {35, 0, 16, &R::F35},
    {46, 0, 16, &R::F46}, {47, 0, 16, &R::F47}, {50, 0, 16, &R::F50}, {51, 0, 16, &R::F51},
    {52, 0, 16, &R::F52}, {53, 0, 16, &R::F53},
    {64, 0, 16, &R::F64}, {65, 0, 16, &R::F65}, {66, 0, 16, &R::F66}, {67, 0, 16, &R::F67},
    {68, 0, 16, &R::F68}, {69, 0, 16, &R::F69}, {70, 0, 16, &R::F70}, {71, 0, 16, &R::F71},
    {72, 0, 16, &R::F72}, {73, 0, 16, &R::F73}, {74, 0, 16, &R::F74}, {75, 0, 16, &R::F75},
    {76, 0, 4, &R::F76b0}, {76, 4, 4, &R::F76b4}, {76, 8, 4, &R::F76b8}, {76, 12, 4, &R::F76b12},
    {77, 0, 4, &R::F77b0}, {77, 4, 4, &R::F77b4}, {77, 8, 4, &R::F77b8}, {77, 12, 4, &R::F77b12},
};

// 32-bit values spread over two codes, the low half in the code named here and the high half in
// the next: 100000 is 0x186A0, so code 48 carries 0x86A0 and code 49 carries 1.
const FeaturePair kPairs[] = {
    {26, &R::F26_27}, {28, &R::F28_29}, {42, &R::F42_43}, {44, &R::F44_45}, {48, &R::F48_49},
    {54, &R::F54_55}, {56, &R::F56_57}, {58, &R::F58_59}, {60, &R::F60_61}, {62, &R::F62_63},
};

uint32_t Mask(int width) { return (1u << width) - 1u; }

// The mode of a line's value word and the fields each mode carries.
constexpr uint32_t kModeMask = 0xF;
uint32_t ModeOf(uint32_t word) { return word & kModeMask; }

// The group a line kind may move within.
int GroupOf(int32_t kind) {
    // Kinds 46 and 50 are grouped with mode 6, whose words LineKindOf decodes them from, and not
    // with the other linked kinds. SetLine therefore refuses to turn a kLineLinked48 entry into
    // kLineLinked50.
    switch (kind) {
    case kLineMode1: return 1;
    case kLineMode0: return 2;
    case kLineLinked: case kLineLinked54: case kLineLinked48: case kLineLinked56: case kLineLinked58:
    case kLineLinked60: case kLineLinked62: case kLineLinked42:
        return 3;
    case kLineNone: case kLineMode5: case kLineSub0: case kLineSub1: case kLineSub2: return 4;
    case kLineMode6: case kLineLinked50: case kLineLinked46: return 5;
    default: return 100 + kind;   // a kind of no group is its own
    }
}

// The range check avoids an undefined shift; an index outside 0..31 reads as off here and is
// ignored by PutBit.
bool BitOf(uint32_t mask, int32_t index) { return index >= 0 && index < 32 && ((mask >> index) & 1u) != 0; }

void PutBit(uint32_t& mask, int32_t index, bool on) {
    if (index < 0 || index >= 32) return;
    if (on) mask |= 1u << index;
    else mask &= ~(1u << index);
}

int32_t BitOfLinked(const R& r, const R::Link& link) { return link.linked ? int32_t(BitOf(r.F28_29, link.line)) : 0; }

} // namespace

// The low nibble is the mode and, for modes 2, 4 and 6, the high byte is the code of the linked
// feature: 0x3002 is mode 2 with 0x30 = 48, so kLineLinked48. An unknown code in modes 2 and 4
// gives plain kLineLinked.
int32_t LineKindOf(uint32_t word) {
    const uint32_t linked = (word >> 8) & 0xFF, sub = (word >> 4) & 0xF;
    switch (ModeOf(word)) {
    case 0: return kLineMode0;
    case 1: return kLineMode1;
    case 2:
        switch (linked) {
        case 42: return kLineLinked42;
        case 48: return kLineLinked48;
        case 54: return kLineLinked54;
        case 56: return kLineLinked56;
        case 60: return kLineLinked60;
        default: return kLineLinked;
        }
    case 3: return sub == 0 ? kLineSub0 : sub == 1 ? kLineSub1 : sub == 2 ? kLineSub2 : kLineNone;
    case 4: return linked == 58 ? kLineLinked58 : linked == 60 ? kLineLinked60 : linked == 62 ? kLineLinked62 : kLineLinked;
    case 5: return kLineMode5;
    case 6: return linked == 46 ? kLineLinked46 : linked == 50 ? kLineLinked50 : kLineMode6;
    default: return kLineNone;
    }
}

bool SameLineKindGroup(int32_t a, int32_t b) { return GroupOf(a) == GroupOf(b); }

const FeatureField* FeatureFields(int* count) {
    *count = int(sizeof kFields / sizeof kFields[0]);
    return kFields;
}

const FeaturePair* FeaturePairs(int* count) {
    *count = int(sizeof kPairs / sizeof kPairs[0]);
    return kPairs;
}

// The halves of a pair are or'ed in, so they may come in either order, but the record must be
// fresh: old bits in a pair field would mix with the new ones. Fields of the other table are
// simply replaced.
void DecodeValue(int32_t code, uint32_t value, FrameConfigRecord& record) {
    value &= 0xFFFF;
    for (const FeaturePair& p : kPairs) {
        if (code == p.lowCode) record.*p.field |= value;
        else if (code == p.lowCode + 1) record.*p.field |= value << 16;
    }
    for (const FeatureField& f : kFields)
        if (f.code == code) record.*f.field = int32_t((value >> f.shift) & Mask(f.width));
}

// The reverse of DecodeValue; a code in neither table gives 0. A negative field keeps its low
// bits, so -2 in F46 goes out as 0xFFFE.
uint32_t EncodeValue(int32_t code, const FrameConfigRecord& record) {
    uint32_t value = 0;
    for (const FeaturePair& p : kPairs) {
        if (code == p.lowCode) value |= record.*p.field & 0xFFFF;
        else if (code == p.lowCode + 1) value |= record.*p.field >> 16;
    }
    // A field wider than its bits is cut to them, so it never spills into
    // its neighbour.
    for (const FeatureField& f : kFields)
        if (f.code == code) value |= (uint32_t(record.*f.field) & Mask(f.width)) << f.shift;
    return value;
}

// --- signal lines ---------------------------------------------------------

LineSetting* FrameConfigRecord::FindLine(int32_t index) {
    for (int32_t i = 0; i < lineCount && i < kSignalLines; ++i)
        if (lines[i].index == index) return &lines[i];
    return nullptr;
}

const LineSetting* FrameConfigRecord::FindLine(int32_t index) const {
    return const_cast<FrameConfigRecord*>(this)->FindLine(index);
}

// There is no check for duplicates here, and FindLine returns the first match, so a caller that
// may add a line twice has to look first.
bool FrameConfigRecord::AppendLine(const LineSetting& setting) {
    if (lineCount < 0 || lineCount >= kSignalLines) return false;
    lines[lineCount++] = setting;
    return true;
}

// A record without lines ignores the setting and reports success. The two mask bits are written
// before the kind is checked, so they change even when the kind is kLineNone or when a kind from
// another group is refused with 1.
int32_t FrameConfigRecord::SetLine(const LineSetting& s) {
    if (lineCount <= 0) return 0;
    if (s.index < 0 || s.index >= kSignalLines) return 1;
    PutBit(F26_27, s.index, s.maskA == 1);
    PutBit(F28_29, s.index, s.maskB == 1);
    if (s.kind == kLineNone) return 0;
    if (LineSetting* entry = FindLine(s.index)) {
        if (entry->kind != s.kind && !SameLineKindGroup(entry->kind, s.kind)) return 1;
        *entry = s;
    }
    // Only a feature this line is really linked to takes its parameter.
    auto is = [&](const Link& l) { return l.linked && l.line == s.index; };
    const uint32_t p = uint32_t(s.param1);
    if (is(link48)) F48_49 = p;
    else if (is(link54)) F54_55 = p;
    else if (is(link56)) F56_57 = p;
    else if (is(link58)) F58_59 = p;
    else if (is(link50)) {
        // Codes 50 and 51 are separate fields and not a pair, so the 32-bit parameter is split by
        // hand: 0x00020005 gives F50 = 5 and F51 = 2.
        F50 = int32_t(p & 0xFFFF);
        F51 = int32_t(p >> 16);
    } else if (is(link46)) {
        F46 = int32_t(p & 0xFFFF);
        F47 = int32_t(p >> 16);
    } else if (is(link60)) F60_61 = p;
    else if (is(link62)) F62_63 = p;
    else if (is(link42)) F42_43 = p;
    else if (s.index == 20 && s.maskA == 1) F24b3 = 1;
    return 0;
}

int32_t FrameConfigRecord::GetLine(int32_t index, LineSetting& setting) const {
    const LineSetting* entry = FindLine(index);
    if (!entry) return 1;
    setting = *entry;
    // The mask bits in the record are what gets encoded, so they replace the copies stored in the
    // entry. Bit 31 is left out because BuildFrameConfig keeps the list's flag there.
    if (index >= 0 && index <= 30) {
        setting.maskA = BitOf(F26_27, index);
        setting.maskB = BitOf(F28_29, index);
    }
    return 0;
}

// On entry `count` is the room in the list, on return the number copied. Lines come out by rising
// index, whatever their order in the record, and the first null entry pointer ends the copy.
void FrameConfigRecord::GetLines(LineSettingList& list) const {
    int32_t copied = 0;
    for (int32_t index = 0; index <= 30 && list.entries && copied < list.count; ++index) {
        LineSetting s{};
        if (GetLine(index, s) != 0) continue;
        if (!list.entries[copied]) break;
        *list.entries[copied++] = s;
    }
    list.count = copied;
    list.flag = BitOf(F28_29, 15);
}

void FrameConfigRecord::GetPair50(int32_t& a, int32_t& b, int32_t& bit) const {
    a = F50;
    b = F51;
    bit = BitOfLinked(*this, link50);
}

void FrameConfigRecord::GetPair46(int32_t& a, int32_t& b, int32_t& bit) const {
    a = F46;
    b = F47;
    bit = BitOfLinked(*this, link46);
}

// --- building from an acquisition -------------------------------------------

namespace {

bool IsSecondWindowMode(int32_t code) {
    return (code >= 257 && code <= 259) || code == 273 || code == 274 || (code >= 290 && code <= 295) ||
           code == 308 || (code >= 310 && code <= 313) || code == 320 || code == 321;
}

constexpr int32_t kBinningAlongLines = 1;   // binning kind 1: the second factor only
constexpr int32_t kBinningSplit = 2;        // binning kind 2: both factors, split

} // namespace

// A null acquisition counts as an all-default one. Fields that no step assigns, such as F32 to
// F35, keep what `r` held, and step 14 needs the lines and links already in `r`. The steps depend
// on their order, since later ones read or override what earlier ones chose.
void BuildFrameConfig(const FrameBuildInputs& in, const FrameConfigRecord& cap, bool twoField,
                      FrameConfigRecord& r) {
    static const DvcAcquisParams kNone{};
    const DvcAcquisParams& a = in.acquisition ? *in.acquisition : kNone;
    const int32_t mode = a.modeCode;
    // 1
    r.F2b8 = in.S;
    r.F2b9 = in.G9;
    r.F2b12 = in.G12;
    r.F2b13 = in.G13;
    r.F2b14 = in.G14;
    r.F4 = in.G4;
    r.F2b15 = in.G15;
    r.F42_43 = 1000;
    r.F16b0 = r.F18b0 = r.F18b1 = r.F18b2 = r.F0b0 = r.F16b3 = r.F2b0 = r.F2b1 = 0;
    r.twoFieldMarker = twoField ? 1 : 0;
    // 2
    if (a.windowOption != 0 && cap.F73 > 0 && cap.F75 > 0) r.F0b0 = 1;
    // 3
    r.F0b1 = in.Q;
    if (in.modeSelector >= 0 && in.modeSelector <= 3) r.F6 = in.modeSelector;
    else if (in.modeSelector == 4) r.F18b1 = 1;
    else if (in.modeSelector == 5) r.F18b2 = 1;
    // This comes after F4 was taken from G4, so a trigger mode overrides it.
    if (in.triggerMode) r.F4 = 3;
    // 4
    if (cap.F69 != 0 && cap.F71 != 0) {
        if (IsSecondWindowMode(mode)) r.F16b0 = 1;
        if (mode == 277 || mode == 278) r.F18b0 = 1;
    }
    // 5
    if (r.F16b0 == 0) r.F16b5 = in.configuration;
    if (mode == 275 || mode == 276) {
        r.F16b0 = 0;
        r.twoFieldMarker = 0;
        r.F16b3 = 2;
    }
    // 6
    const int32_t right = in.left + in.width, bottom = in.top + in.height;
    // One of three windows is written, and the other two keep what `r` held until
    // RestoreUnusedWindows. The right and bottom edges are exclusive: left 100 with width 640
    // gives 740.
    if (r.F0b0) {
        r.F72 = in.left;
        r.F73 = right;
        r.F74 = in.top;
        r.F75 = bottom;
    } else if (r.F16b0 || r.F18b0) {
        r.F68 = in.left;
        r.F69 = right;
        r.F70 = in.top;
        r.F71 = bottom;
        // Cleared before step 7, which derives F16b1 and F52 from the marker, so a second window
        // is set up as a single field.
        r.twoFieldMarker = 0;
    } else {
        r.F64 = in.left;
        r.F65 = right;
        // With two fields the rows count per field: top 100 and height 200 give rows 50 to 150.
        r.F66 = r.twoFieldMarker ? in.top / 2 : in.top;
        r.F67 = r.twoFieldMarker ? bottom / 2 : bottom;
    }
    // 7
    r.F16b2 = 1;
    r.F16b1 = r.twoFieldMarker ? 0 : 1;
    r.F52 = r.twoFieldMarker ? 2 : 1;
    // 8
    r.F0b3 = a.readoutOption;
    r.F0b9 = in.modeSelector == 1 && in.P == 0 ? 0 : in.T;
    r.F0b10 = in.P;
    r.F5 = in.V5;
    r.F7 = in.V7;
    r.F0b13 = in.transferFlag;
    r.F0b8 = 1;
    // 9
    if (a.outputKind == 16) {
        // Kind 16 is handled apart because its 15 would not fit the two bits of F0b14; kinds 1 to
        // 4 store 0 to 3 there.
        r.F0b5 = 2;
        r.F0b14 = 0;
        r.F0b8 = 1;
    } else if (a.outputKind != 0) {
        r.F0b5 = 2;
        r.F0b14 = a.outputKind - 1;
        r.F0b8 = 0;
    } else {
        r.F0b5 = 0;
    }
    r.F0b11 = a.optionFlag != 0 ? 1 : 0;
    // This comes after the output kind because mode 289 overrides what that chose.
    if (mode == 289) {
        r.F0b5 = 2;
        r.F0b8 = 0;
        r.F0b11 = 1;
    }
    // 10
    if (mode == 311 || mode == 312) {
        // Works on the rows stored in step 6, so it must follow it: rows 100 to 200 become 20 to
        // 40.
        int32_t& top = a.windowOption != 0 ? r.F74 : r.F70;
        int32_t& bot = a.windowOption != 0 ? r.F75 : r.F71;
        top /= 5;
        bot /= 5;
    }
    // 11
    r.F24b0 = r.F24b1 = r.F24b2 = r.F24b5 = 0;
    r.F24b3 = 1;
    // 12: the binning kind and the four factors of the acquisition mode.
    const int32_t kind = a.modeClass;
    const int32_t first = a.modeParam[0], part1 = a.modeParam[1], part2 = a.modeParam[2],
                  second = a.modeParam[3];
    // Plain binning puts the factors into code 1 where CheckBinning tests them; kind 1 holds the
    // first at 1. In the other branch a part is stored as an enable bit and its value less one:
    // part1 3 gives F1b0 = 1 and F1b1 = 2.
    if (mode == 0 && (kind == kBinningAlongLines || kind == kBinningSplit)) {
        r.F1b0 = 1;
        r.F1b1 = 0;
        r.F1b12 = kind == kBinningAlongLines ? 1 : first;
        r.F1b8 = second;
        r.F1b4 = 1;
        r.F1b5 = 0;
    } else {
        r.F1b0 = part1 != 0 ? 1 : 0;
        r.F1b1 = part1 != 0 ? part1 - 1 : 0;
        r.F1b4 = part2 != 0 ? 1 : 0;
        r.F1b5 = part2 != 0 ? part2 - 1 : 0;
        r.F1b8 = r.F1b12 = 1;
    }
    // 13
    if (kind == kBinningSplit) {
        // The first part is at least 1 for a positive factor and not above the factor, and the
        // rest makes up the sum: first 4 with part1 3 gives 3 and 1, with part1 0 it gives 1 and
        // 3. CheckSplitBinning tests the same split.
        r.F76b0 = std::min(part1 != 0 ? part1 : 1, first);
        r.F76b4 = first - r.F76b0;
        r.F76b8 = r.F76b12 = 0;
        if (SensorTraitsOf(in.sensorType).binning == BinningFamily::kSplit) {
            r.F77b0 = std::min(part2 != 0 ? part2 : 1, second);
            r.F77b4 = second - r.F77b0;
        } else {
            r.F77b0 = std::max(second, 1);
            r.F77b4 = 0;
        }
    } else {
        r.F76b0 = r.F77b0 = 1;
        r.F76b4 = r.F76b8 = r.F76b12 = r.F77b4 = 0;
    }
    r.F77b8 = r.F77b12 = 0;
    r.F17b0 = 0;
    // 14
    const LineSettingList& list = a.features.lines;
    // The result of SetLine is not looked at: a refused line keeps its old entry and the remaining
    // lines are still applied.
    if (cap.lineCount > 0 && list.entries)
        for (int32_t i = 0; i < list.count; ++i)
            if (list.entries[i]) r.SetLine(*list.entries[i]);
    // 15
    PutBit(r.F28_29, 31, list.flag == 1);
    // Written after the lines, so the acquisition's exposure replaces a parameter that a line
    // linked to code 48 has just stored.
    r.F48_49 = uint32_t(a.exposureTicks);
    r.F53 = a.fineExposure;
    // 16
    r.F3b0 = 0;
    // Takes bit 15, bits 0..3 and bits 6..9: a timing code of 0x80C5 gives F3b3 = 1, F3b4 = 5 and
    // F3b8 = 3.
    r.F3b3 = (in.timingCode >> 15) & 1;
    r.F3b4 = in.timingCode & 0xF;
    r.F3b8 = (in.timingCode >> 6) & 0xF;
    r.F0b2 = 0;
}

// Puts the window fields the build did not choose back to those of `opened`, so leftovers in `r`
// do not reach EncodeConfig as changes. Call it after the build, whose F0b0, F16b0 and F18b0 it
// reads.
void RestoreUnusedWindows(const FrameConfigRecord& opened, FrameConfigRecord& r) {
    // The same choice as the build's: the binned window, else the second,
    // else the normal one.
    const bool binned = r.F0b0 != 0, second = !binned && (r.F16b0 != 0 || r.F18b0 != 0);
    const bool normal = !binned && !second;
    if (!binned) {
        r.F72 = opened.F72;
        r.F73 = opened.F73;
        r.F74 = opened.F74;
        r.F75 = opened.F75;
    }
    if (!second) {
        r.F68 = opened.F68;
        r.F69 = opened.F69;
        r.F70 = opened.F70;
        r.F71 = opened.F71;
    }
    if (!normal) {
        r.F64 = opened.F64;
        r.F65 = opened.F65;
        r.F66 = opened.F66;
        r.F67 = opened.F67;
    }
}

// Gives the row of the line timing table for a mode. Modes not named here use row 0, where
// RoundToLineGrid accepts a start of 0 alone.
int32_t SensorTimingIndex(int32_t mode) {
    switch (mode) {
    case 290: case 291: case 308: return 6;
    case 292: case 293: case 310: return 7;
    case 313: case 320: return 8;
    default: return 0;
    }
}

int32_t SensorReadoutClass(int32_t mode) {
    switch (mode) {
    case 290: case 291: case 308: return 0;
    case 306: return 1;
    case 292: case 293: case 310: return 2;
    case 307: return 3;
    case 313: case 320: return 4;
    case 294: case 295: case 321: case 311: case 312: return 5;
    default: return -1;
    }
}

// Sensor settings that no branch touches keep what `r` held. The exposure is rounded in place, so
// F48_49 must already hold the acquisition's value.
void ApplySensorLineSettings(int32_t mode, int32_t configuration, const int32_t calibration[2],
                             FrameConfigRecord& r) {
    auto set = [&r](int32_t index, bool on, int32_t param) {
        r.sensorSettings[index].on = on ? 1 : 0;
        r.sensorSettings[index].param = param;
    };
    const bool whole = mode == 294 || mode == 295 || mode == 321;
    const bool phased = mode == 311 || mode == 312 || mode == 313 || mode == 320;
    if (whole || phased) {
        r.sensorLineCount = whole ? 0 : configuration + 1;
        for (int32_t index : {6, 11, 18}) set(index, true, r.sensorSettings[index].param);
        if (mode == 313) {
            set(12, true, 1);
            set(19, true, 2);
        }
        // Mode 311 depends on the configuration: 0 has 6, 11, 18 and 12 on; later ones switch 6
        // and 11 off again and leave 18 on, and configuration 4 also switches 19 on.
        if (mode == 311) {
            if (configuration == 0) {
                set(12, true, 1);
            } else {
                set(6, false, r.sensorSettings[6].param);
                set(11, false, r.sensorSettings[11].param);
                if (configuration == 4) set(19, true, 2);
            }
        }
    }
    // calibration[0] is the start and calibration[1] the offset. With no calibration, or a start
    // that is not on the grid, the exposure stays as it was.
    uint32_t rounded = 0;
    if (calibration && RoundToLineGrid(rounded, r.F48_49, uint32_t(calibration[0]), uint32_t(calibration[1]),
                                       SensorTimingIndex(mode)) == 0)
        r.F48_49 = rounded;
    const int32_t readoutClass = SensorReadoutClass(mode);
    if (readoutClass >= 0) r.readoutClass = readoutClass;
}

// Each argument packs two 16-bit fields, the low half first: 0x02000010 gives F32 = 16 and F33 =
// 512. F4 and F0b2 are overwritten, so a build running afterwards would undo this.
void SetTransferWindow(uint32_t first, uint32_t second, int32_t transferFlag, FrameConfigRecord& record) {
    record.F32 = int32_t(first & 0xFFFF);
    record.F33 = int32_t(first >> 16);
    record.F34 = int32_t(second & 0xFFFF);
    record.F35 = int32_t(second >> 16);
    record.F4 = 2;
    record.F0b13 = transferFlag;
    record.F0b2 = 0;
}

} // namespace devcore
