/*
 * Holds the words of a camera's feature registers in arrays indexed by position in the camera's
 * own code list, and turns them into FrameConfigRecord values and back. Load fills the codes and
 * limits first; a configuration is then read on first need, and EncodeConfig prepares a clamped
 * change list that Commit sends. Record work walks the fixed code order through OrderedPositions,
 * so a position must not be taken for a code. The line timing functions at the end use constants
 * and no table state.
 */
#include "camera/FeatureTable.h"

#include "base/DebugOutput.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

// A reported code missing here is still read and cached by EnsureRead, but OrderedPositions skips
// it, so it is neither decoded into a record nor encoded from one.
const uint8_t kOrder[] = {
    0,  1,  52, 2,  3,  4,  16, 17, 18, 24, 48, 49, 46, 47, 50, 51, 54, 55, 56, 57, 58, 59, 44, 45, 42, 43,
    60, 61, 62, 63, 26, 27, 28, 29, 32, 33, 34, 35, 5,  7,  6,  64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,
    75, 76, 77, 53, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100,
};
static_assert(sizeof kOrder == 77, "77 feature codes exist");

// Query selectors (the top byte chooses the kind; a configuration's values
// are asked with its index as selector).
constexpr uint32_t kSelectCodes = 0x0B000000;
constexpr uint32_t kSelectMinimum = 0x01000000;
constexpr uint32_t kSelectMaximum = 0x02000000;
constexpr uint32_t kSelectCapability = 0x03000000;
constexpr uint32_t kSelectVariants = 0x10000000;
constexpr int kQueryChunk = 44;       // codes per limit query
constexpr int kConfigChunk = 11;      // codes per configuration read or configure

// A FRAME_FEATURES record with room for n entries, in our own memory.
class FeatureList {
public:
    explicit FeatureList(int n) : storage_(size_t(std::max(n, 1)) + 1, 0) {}
    FRAME_FEATURES* get() { return reinterpret_cast<FRAME_FEATURES*>(storage_.data()); }

private:
    std::vector<uint64_t> storage_;   // 8-byte header, then 8 bytes per entry
};
static_assert(sizeof(FrameFeatureEntry) == sizeof(uint64_t) && offsetof(FRAME_FEATURES, entries) == 8,
              "FeatureList: one word per entry after the header");

// The kind of a signal line in the capability record: from the mode nibble
// of its minimum word.
int32_t CapabilityLineKind(uint32_t minimum) {
    switch (minimum & 0xF) {
    case 0: return kLineMode0;
    case 1: return kLineMode1;
    case 2: return kLineLinked;
    case 4: return kLineLinked58;
    case 5: return kLineMode5;
    case 6: return kLineMode6;
    default: return kLineNone;
    }
}

// Bit-field registers are clamped field by field with these masks.
struct MaskTable {
    uint8_t code;
    std::vector<uint32_t> masks;
};
const std::vector<MaskTable>& MaskTables() {
    static const std::vector<MaskTable> tables = [] {
        std::vector<MaskTable> t = {
            {0, {0x1, 0x4, 0x18, 0xE0, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0xC000}},
            {1, {0x1, 0x6, 0x10, 0x60, 0xF000, 0xF00}},
            {2, {0x1, 0xE, 0x100, 0x600, 0x1000, 0x2000, 0x4000, 0x8000}},
            {3, {0x7, 0x8, 0xF0, 0xF00}},
            {4, {0x3}},
            {6, {0x3}},
            {16, {0x1, 0x2, 0x4, 0x18, 0xE0, 0x700}},
            {17, {0x1}},
            {18, {0x1, 0x2, 0x4}},
            {24, {0x1, 0x2, 0x4, 0x8, 0x20}},
            {27, {0x1, 0x2, 0x4, 0x8, 0x10, 0x8000}},
            {29, {0x1, 0x2, 0x4, 0x8, 0x10, 0x8000}},
            {76, {0xFF, 0xFF0, 0xFF00, 0xFF000}},
            {77, {0xFF, 0xFF0, 0xFF00, 0xFF000}},
        };
        std::vector<uint32_t> bits;
        for (int b = 0; b < 16; ++b) bits.push_back(1u << b);
        t.push_back({26, bits});
        t.push_back({28, bits});
        return t;
    }();
    return tables;
}

// A signal line's masks, by the mode nibble of its minimum word.
std::vector<uint32_t> LineMasks(uint32_t minimum) {
    // The masks cut the word where EncodeLine puts the parameters: for mode 0, 0xF is the mode,
    // 0x70 param1 and 0x380 param2.
    switch (minimum & 0xF) {
    case 0: return {0xF, 0x70, 0x380};
    case 1: return {0xF, 0x30, 0xC0, 0x300};
    case 2: case 4: case 6: return {0xF, 0xF0, 0xFF00};
    case 3: return {0xF, 0xF0};
    case 5: return {0xF, 0xFF00};
    default: return {};
    }
}

bool IsPlainCode(int32_t code) {
    return code == 5 || code == 7 || (code >= 32 && code <= 35) || (code >= 42 && code <= 45) || code == 48 ||
           code == 49 || (code >= 52 && code <= 75);
}

bool IsSignedCode(int32_t code) { return code == 46 || code == 47 || code == 50 || code == 51; }

// Reads the low 16 bits as two's complement: 0xFFFE is 65534 and becomes -2, while 0x7FFF stays
// 32767.
int32_t Signed16(uint32_t v) {
    v &= 0xFFFF;
    return v >= 32768 ? int32_t(v) - 65536 : int32_t(v);
}

// The value word of a signal line from its record entry: only modes 0 and
// 1 carry parameters; the mode nibble stays 0 for the clamp to raise.
uint32_t EncodeLine(int32_t code, const FrameConfigRecord& r) {
    const LineSetting* s = r.FindLine(code - kFirstLineCode);
    if (!s) return 0;
    // Each parameter is cut to its three bits so it cannot spill into the next: param1 5 and
    // param2 2 give 0x50 | 0x100 = 0x150, which DecodeLine takes apart into 5 and 2 again.
    if (s->kind == kLineMode0) return (uint32_t(s->param1) & 7) << 4 | (uint32_t(s->param2) & 7) << 7;
    if (s->kind == kLineMode1)
        return (uint32_t(s->param1) & 3) << 4 | (uint32_t(s->param2) & 3) << 6 | (uint32_t(s->param3) & 3) << 8;
    return 0;
}

FrameConfigRecord::Link* LinkOf(FrameConfigRecord& r, int32_t kind) {
    switch (kind) {
    case kLineLinked42: return &r.link42;
    case kLineLinked48: return &r.link48;
    case kLineLinked54: return &r.link54;
    case kLineLinked56: return &r.link56;
    case kLineLinked58: return &r.link58;
    case kLineLinked60: return &r.link60;
    case kLineLinked62: return &r.link62;
    case kLineLinked46: return &r.link46;
    case kLineLinked50: return &r.link50;
    default: return nullptr;
    }
}

void DecodeLine(int32_t code, uint32_t v, FrameConfigRecord& r) {
    LineSetting s{};
    s.index = code - kFirstLineCode;
    s.kind = LineKindOf(v);
    if ((v & 0xF) == 0) {
        s.param1 = int32_t((v >> 4) & 7);
        s.param2 = int32_t((v >> 7) & 7);
    } else if ((v & 0xF) == 1) {
        s.param1 = int32_t((v >> 4) & 3);
        s.param2 = int32_t((v >> 6) & 3);
        s.param3 = int32_t((v >> 8) & 3);
    }
    // When the list is full the link is not set either, so a link set here names a line the record
    // lists. Of two lines with the same linked kind, the later one keeps the link.
    if (!r.AppendLine(s)) return;
    if (FrameConfigRecord::Link* l = LinkOf(r, s.kind)) *l = FrameConfigRecord::Link{s.index, true};
}

// A factor supported by a register: inside the implemented bits and the
// masked limits. Wide enough that no shift wraps a large factor into range.
bool Supported(int64_t value, uint32_t c, uint32_t minimum, uint32_t maximum) {
    // A factor with a bit outside the field is refused, not cut: 17 shifted by 12 is 0x11000, and
    // cutting it to 0xF000 would let it pass as 1.
    if (value < 0 || (uint64_t(value) & ~uint64_t(c)) != 0) return false;
    return int64_t(minimum & c) <= value && value <= int64_t(maximum & c);
}

} // namespace

const uint8_t* FeatureOrder(int* count) {
    *count = int(sizeof kOrder);
    return kOrder;
}

// The constructor relies on this for the arrays' first values. opened_ is left alone, because
// openedValid_ is false until EnsureRead fills a row.
void CFeatureTable::Init() {
    n_ = 0;
    std::memset(features_, 0, sizeof features_);
    std::memset(values_, 0, sizeof values_);
    std::memset(lastSent_, 0, sizeof lastSent_);
    InvalidateConfigs();
    pending_.clear();
    pendingIndex_ = 0;
    interim_ = 1;
    final_ = 0;
    capability_ = FrameConfigRecord{};
    twoField_ = false;
}

void CFeatureTable::InvalidateConfigs() {
    for (bool& v : valid_) v = false;
    for (bool& v : openedValid_) v = false;
}

int CFeatureTable::IndexOf(int32_t code) const {
    for (int i = 0; i < n_; ++i)
        if (features_[i].code == code) return i;
    return -1;
}

std::vector<int> CFeatureTable::OrderedPositions() const {
    std::vector<int> positions;
    for (uint8_t code : kOrder) {
        if (positions.size() == size_t(kMaxFeatures)) break;
        const int p = IndexOf(code);
        if (p >= 0) positions.push_back(p);
    }
    return positions;
}

// Sixty codes go out as 44 and 16 with the limit chunk, or as five times 11 and a 5 with the
// configuration chunk. The first failure returns with earlier chunks already written to `values`,
// so callers must not keep them then. A count of 0 sends nothing and succeeds.
BusLResult CFeatureTable::Query(uint32_t selector, const int32_t* codes, uint32_t* values, int count,
                                int chunk) const {
    FeatureList list(chunk);
    FRAME_FEATURES* l = list.get();
    for (int start = 0; start < count; start += chunk) {
        const int m = std::min(chunk, count - start);
        l->count = m;
        l->selector = selector;
        for (int k = 0; k < m; ++k) l->entries[k] = FrameFeatureEntry{codes[start + k], 0};
        const BusLResult r = transport::BusL_QueryFrame(lo_, hi_, l);
        if (r != BUSL_OK) return r;
        for (int k = 0; k < m; ++k) values[start + k] = uint32_t(l->entries[k].value) & 0xFFFF;
    }
    return BUSL_OK;
}

BusLResult CFeatureTable::Load(uint32_t lo, uint32_t hi) {
    Init();
    lo_ = lo;
    hi_ = hi;
    // 1: the codes the camera has.
    FeatureList codeList(kMaxFeatures);
    FRAME_FEATURES* l = codeList.get();
    l->count = kMaxFeatures;
    l->selector = kSelectCodes;
    const BusLResult first = transport::BusL_QueryFrame(lo, hi, l);
    if (first != BUSL_OK) return first;
    // Entry 0 serves twice: its value is the number of codes and its id the first code. The clamp
    // turns a negative number into 0 and keeps the fixed arrays from being overrun.
    const int32_t reported = l->entries[0].value;
    n_ = std::clamp(reported, 0, kMaxFeatures);
    if (reported > kMaxFeatures)
        pfbase::DebugPrintf("CFeatureTable::Load: the camera reports %d feature codes, the first %d are kept\n",
                            int(reported), kMaxFeatures);
    int32_t codes[kMaxFeatures];
    for (int i = 0; i < n_; ++i) {
        codes[i] = l->entries[i].id;
        features_[i].code = codes[i];
    }
    // 2: their limits, stopping at the first failure.
    uint32_t words[kMaxFeatures] = {};
    BusLResult result = BUSL_OK;
    const struct {
        uint32_t selector;
        uint32_t Feature::*field;
    } limits[] = {{kSelectMinimum, &Feature::minimum},
                  {kSelectMaximum, &Feature::maximum},
                  {kSelectCapability, &Feature::capability}};
    // `words` is copied into the features after a whole limit was read, so a limit that failed,
    // and those after it, stay 0 from Init.
    for (const auto& limit : limits) {
        result = Query(limit.selector, codes, words, n_, kQueryChunk);
        if (result != BUSL_OK) break;
        for (int i = 0; i < n_; ++i) features_[i].*limit.field = words[i];
    }
    // 3 to 5 run even after a failure of 2.
    DecodeCapability();
    const int p16 = IndexOf(16);
    twoField_ = p16 >= 0 && (features_[p16].capability & 0x2) != 0;
    FeatureList variants(3);
    FRAME_FEATURES* v = variants.get();
    v->count = 3;
    v->selector = kSelectVariants;
    if (transport::BusL_QueryFrame(lo, hi, v) == BUSL_OK) {
        // The first value tells how many entries count, itself included: from 2 on the interim
        // variant is taken, from 3 on the final one too. Otherwise the 1 and 0 from Init stay; a
        // failure of this query does not change the result of Load.
        const int32_t bytes = v->entries[0].value;
        if (bytes >= 2) interim_ = v->entries[1].id;
        if (bytes >= 3) final_ = v->entries[2].id;
    }
    return result;
}

// Capability words go through the same decoder as values, so a field of capability_ shows which of
// its bits are implemented; BuildFrameConfig tests such fields. A line's kind comes from its
// minimum word instead.
void CFeatureTable::DecodeCapability() {
    capability_ = FrameConfigRecord{};
    for (int p : OrderedPositions()) {
        const Feature& f = features_[p];
        if (IsLineCode(f.code)) {
            LineSetting s{};
            s.index = f.code - kFirstLineCode;
            s.kind = CapabilityLineKind(f.minimum);
            capability_.AppendLine(s);
        } else {
            DecodeValue(f.code, f.capability, capability_);
        }
    }
}

// The callers have checked `index` to be 0..39. The words go into a local array first, so a query
// failing halfway leaves the cached row as it was and still marked not valid.
BusLResult CFeatureTable::EnsureRead(int32_t index) {
    if (valid_[index]) return BUSL_OK;
    if (n_ == 0) return BUSL_ERR_NOT_HELD;
    int32_t codes[kMaxFeatures];
    uint32_t read[kMaxFeatures] = {};
    for (int i = 0; i < n_; ++i) codes[i] = features_[i].code;
    const BusLResult r = Query(uint32_t(index), codes, read, n_, kConfigChunk);
    if (r != BUSL_OK) return r;
    std::memcpy(values_[index], read, sizeof read);
    valid_[index] = true;
    if (!openedValid_[index]) {
        std::memcpy(opened_[index], read, sizeof read);
        openedValid_[index] = true;
    }
    return BUSL_OK;
}

int32_t CFeatureTable::DecodeConfig(int32_t index, FrameConfigRecord& record) {
    return Decode(index, false, record);
}

int32_t CFeatureTable::DecodeOpenedConfig(int32_t index, FrameConfigRecord& record) {
    return Decode(index, true, record);
}

int32_t CFeatureTable::Decode(int32_t index, bool opened, FrameConfigRecord& record) {
    if (index < 0 || index >= kFrameConfigurations) return DVC_BAD_ARGUMENT;
    const BusLResult r = EnsureRead(index);
    if (r != BUSL_OK) return TransportStatus(r);
    Decode(opened ? opened_[index] : values_[index], record);
    return DVC_SUCCESS;
}

void CFeatureTable::Decode(const uint32_t* values, FrameConfigRecord& record) const {
    record = FrameConfigRecord{};
    for (int p : OrderedPositions()) {
        const int32_t code = features_[p].code;
        if (IsLineCode(code)) DecodeLine(code, values[p], record);
        else DecodeValue(code, values[p], record);
    }
    if (record.lineCount > 0) {
        // Lines the camera declares in its masks but did not list.
        const uint32_t declared = capability_.F26_27 | capability_.F28_29;
        for (int32_t line = 0; line < 20; ++line)
            if (((declared >> line) & 1u) && !record.FindLine(line)) {
                LineSetting s{};
                s.index = line;
                record.AppendLine(s);
            }
        const struct {
            const FrameConfigRecord::Link& link;
            uint32_t value;
        } linked[] = {{record.link48, record.F48_49}, {record.link54, record.F54_55},
                      {record.link56, record.F56_57}, {record.link58, record.F58_59},
                      {record.link60, record.F60_61}, {record.link62, record.F62_63},
                      {record.link42, record.F42_43}};
        // This runs after the loop over the codes because a 32-bit value needs both of its halves
        // decoded. Links 46 and 50 are not in the table; GetPair46 and GetPair50 hand out their
        // words.
        for (const auto& k : linked)
            if (k.link.linked)
                if (LineSetting* s = record.FindLine(k.link.line)) s->param1 = int32_t(k.value);
    }
}

// Prepares one change list at a time: a second successful call before Commit replaces the index,
// the words and the list of the first.
int32_t CFeatureTable::EncodeConfig(int32_t index, const FrameConfigRecord& record) {
    if (index < 0 || index >= kFrameConfigurations) return DVC_BAD_ARGUMENT;
    const std::vector<int> positions = OrderedPositions();
    std::vector<uint32_t> list;
    for (int p : positions) {
        const int32_t code = features_[p].code;
        list.push_back(IsLineCode(code) ? EncodeLine(code, record) : EncodeValue(code, record));
    }
    const BusLResult r = EnsureRead(index);
    if (r != BUSL_OK) return TransportStatus(r);
    // Starting from the cached row keeps the words of codes outside the fixed order, so lastSent_
    // ends as the complete row Commit puts into the cache.
    std::memcpy(lastSent_, values_[index], sizeof lastSent_);
    pending_.clear();
    pendingIndex_ = index;
    for (size_t i = 0; i < positions.size(); ++i) {
        const int p = positions[i];
        uint32_t v = list[i];
        // Clamping comes before the comparison to avoid a needless send: with a maximum of 100 and
        // 100 cached, a record asking for 120 becomes 100 and is left out.
        CheckValue(features_[p].code, v);
        if (v != lastSent_[p]) {
            lastSent_[p] = v;
            pending_.push_back(FrameFeatureEntry{features_[p].code, int32_t(v)});
        }
    }
    return DVC_SUCCESS;
}

int32_t CFeatureTable::Commit() {
    if (pending_.empty()) return DVC_SUCCESS;
    FeatureList chunk(kConfigChunk);
    FRAME_FEATURES* l = chunk.get();
    const size_t total = pending_.size();
    for (size_t start = 0; start < total; start += kConfigChunk) {
        const size_t m = std::min<size_t>(kConfigChunk, total - start);
        l->count = int32_t(m);
        l->selector = uint32_t(pendingIndex_);
        for (size_t k = 0; k < m; ++k) l->entries[k] = pending_[start + k];
        // 25 changes go out as 11, 11 and 3: the first two chunks with the interim variant, the 3
        // with the final one. A list that fits one chunk uses the final variant alone.
        const bool last = start + m >= total;
        const BusLResult r = transport::BusL_ConfigureFrameEx(lo_, hi_, l, last ? final_ : interim_);
        if (r != BUSL_OK) return TransportStatus(r);
    }
    std::memcpy(values_[pendingIndex_], lastSent_, sizeof lastSent_);
    valid_[pendingIndex_] = true;
    pending_.clear();
    return DVC_SUCCESS;
}

int32_t CFeatureTable::CheckValue(int32_t code, uint32_t& value) const {
    const int p = IndexOf(code);
    if (p < 0) return 0;
    const Feature& f = features_[p];
    const uint32_t before = value;
    if (IsSignedCode(code)) {
        // Compared as unsigned words, a minimum of -10 would be 65526 and lie above a positive
        // maximum. As signed numbers, a value of 0xFFEC (-20) is raised to that minimum and
        // written back as 0xFFF6.
        int32_t v = Signed16(value);
        const int32_t low = Signed16(f.minimum), high = Signed16(f.maximum);
        if (v < low) v = low;
        else if (v > high) v = high;
        value = uint32_t(v) & 0xFFFF;
        return value != before ? 1 : 0;
    }
    if (IsPlainCode(code)) {
        if (value < f.minimum) value = f.minimum;
        else if (value > f.maximum) value = f.maximum;
        return value != before ? 1 : 0;
    }
    std::vector<uint32_t> masks;
    if (IsLineCode(code)) {
        masks = LineMasks(f.minimum);
    } else {
        bool found = false;
        for (const MaskTable& t : MaskTables())
            if (t.code == code) {
                masks = t.masks;
                found = true;
            }
        if (!found) return 0;
    }
    value &= f.capability;
    for (uint32_t m : masks) {
        const uint32_t b = f.capability & m;
        if (b == 0) continue;
        // Both sides share the mask, so no shift is needed: with limits 0x1000 and 0x4000 under
        // 0xF000, 0x8000 becomes 0x4000. The masks of codes 76 and 77 overlap, so a later mask
        // sees what an earlier one changed.
        if ((value & b) < (f.minimum & b)) value = (value & ~b) | (f.minimum & b);
        else if ((value & b) > (f.maximum & b)) value = (value & ~b) | (f.maximum & b);
    }
    return value != before ? 1 : 0;
}

int32_t CFeatureTable::GetFeatureList(DvcFeatureEntry* entries, int32_t capacity, int32_t& count) const {
    count = 0;
    if (capacity > 0 && !entries) return DVC_BAD_ARGUMENT;
    count = std::clamp(capacity, 0, n_);
    for (int32_t i = 0; i < count; ++i)
        entries[i] = DvcFeatureEntry{features_[i].code, int32_t(features_[i].minimum), int32_t(features_[i].maximum),
                                     int32_t(features_[i].capability)};
    return DVC_SUCCESS;
}

// Bits still set in the result are unsupported factors; without code 1, `which` comes back whole.
// The factors are tested where BuildFrameConfig puts them, as F1b12 and F1b8: a first factor of 2
// is tested as 0x2000, a second of 2 as 0x200.
int32_t CFeatureTable::CheckBinning(int32_t first, int32_t second, int32_t which) const {
    const int p = IndexOf(1);
    if (p < 0 || features_[p].capability == 0) return which;
    const Feature& f = features_[p];
    if (which & 1) {
        const int64_t d = int64_t(uint32_t(first) & 0xFFFFFF) << 12;
        if (Supported(d, f.capability & 0xF000, f.minimum, f.maximum)) which &= ~1;
    }
    if (which & 2) {
        const int64_t d = int64_t(uint32_t(second) & 0xFFFFFF) << 8;
        if (Supported(d, f.capability & 0xF00, f.minimum, f.maximum)) which &= ~2;
    }
    return which;
}

// In the result, 1 stands for the first part of the first factor, 4 for its rest and 2 for the
// second factor. A factor of 4 with part 3 is tested in code 76 as 3 and as 1 * 16 = 0x10, the
// split BuildFrameConfig writes to F76b0 and F76b4.
int32_t CFeatureTable::CheckSplitBinning(int32_t first, int32_t part, int32_t second) const {
    int32_t result = 7;
    const int p76 = IndexOf(76), p77 = IndexOf(77);
    if (p76 >= 0 && features_[p76].capability != 0) {
        const Feature& f = features_[p76];
        const int64_t e = part == 0 ? 1 : std::min(first, part);
        if (Supported(e, f.capability & 0xFF, f.minimum, f.maximum)) result &= ~1;
        if (Supported((int64_t(first) - e) * 16, f.capability & 0xFF0, f.minimum, f.maximum)) result &= ~4;
    }
    if (p77 >= 0 && features_[p77].capability != 0) {
        const Feature& f = features_[p77];
        if (Supported(second, f.capability & 0xFF, f.minimum, f.maximum)) result &= ~2;
    }
    return result;
}

// Here the second factor is split too, in code 77. A code that is missing or has no capability
// leaves both of its bits set. For second 4 and part2 0 the tested values are 1 and 3 * 16 = 0x30.
int32_t CFeatureTable::CheckSplitBinning(int32_t first, int32_t part1, int32_t part2, int32_t second) const {
    int32_t result = 15;
    const struct {
        int code;
        int32_t factor;
        int32_t part;
        int32_t partBit;
        int32_t restBit;
    } splits[] = {{76, first, part1, 1, 4}, {77, second, part2, 2, 8}};
    for (const auto& s : splits) {
        const int p = IndexOf(s.code);
        if (p < 0 || features_[p].capability == 0) continue;
        const Feature& f = features_[p];
        const int64_t e = s.part == 0 ? 1 : std::min(s.factor, s.part);
        if (Supported(e, f.capability & 0xFF, f.minimum, f.maximum)) result &= ~s.partBit;
        if (Supported((int64_t(s.factor) - e) * 16, f.capability & 0xFF0, f.minimum, f.maximum))
            result &= ~s.restBit;
    }
    return result;
}

// --- sensor line timing -----------------------------------------------------

namespace {

// Set B serves exposures too short for startA. RoundToLineGrid takes `start` as the first grid
// point, `clocks` as the distance between points and `group` as the number of points in a group.
struct LineTiming {
    uint32_t clocksA, clocksB;
    uint32_t groupA, groupB;
    uint32_t startA, startB;
};

// The row number is the timing index. Sets A and B differ in rows 1 to 5; in the others they are
// equal and the choice has no effect.
const LineTiming kLineTiming[9] = {
    {3835, 3835, 474, 474, 5675, 5675},     {4690, 3835, 144, 113, 431360, 5675},
    {4690, 3835, 144, 43, 162910, 5675},    {4690, 3835, 144, 43, 162910, 5675},
    {4690, 3835, 144, 43, 162910, 5675},    {4690, 3835, 144, 43, 162910, 5675},
    {4459, 4459, 303, 303, 6844, 6844},     {4690, 4690, 144, 144, 6440, 6440},
    {4690, 4690, 144, 144, 431360, 431360},
};
constexpr int32_t kShiftedIndex = 8;      // the only index whose exposure starts late
constexpr uint32_t kShiftedStart = 436050;
constexpr uint32_t kShiftedClocks = 4690;

} // namespace

// For indices 0..7 the aligned start is 0. For index 8, start plus offset moves up to 436050 or
// down to a line after it: start 441000 with offset 50 is 441050, goes down to 440740, and `out`
// is 440690. Aligning that result again gives the same number, which the check in RoundToLineGrid
// needs.
int32_t AlignLineStart(uint32_t& out, uint32_t start, uint32_t offset, int32_t index) {
    out = 0;
    if (index < 0 || index > kShiftedIndex) return -1;
    if (index == kShiftedIndex) {
        const uint32_t at = start + offset;
        out = at < kShiftedStart ? kShiftedStart - offset
                                 : kShiftedStart + kShiftedClocks * ((at - kShiftedStart) / kShiftedClocks) - offset;
    }
    return 0;
}

int32_t RoundToLineGrid(uint32_t& out, uint32_t exposure, uint32_t start, uint32_t offset, int32_t index) {
    out = 0;
    if (index < 0 || index > kShiftedIndex) return -1;
    uint32_t aligned = 0;
    AlignLineStart(aligned, start, offset, index);
    // For indices 0..7 this lets a start of 0 through and nothing else.
    if (aligned != start) return -2;
    // At index 8 the end of the exposure is what is rounded: start 436050, offset 0 and exposure
    // 5000 end at 441050, which rounds to 445430 and leaves 9380 once the start is taken off.
    if (index == kShiftedIndex) exposure += start;
    const LineTiming& t = kLineTiming[index];
    const uint32_t xA = exposure + t.clocksA - 1, xB = exposure + t.clocksB - 1;
    // At index 1 an exposure of 20000 gives xA = 24689, below 431360, so set B applies and the
    // result is 5675 + 4 * 3835 = 21015.
    const bool useB = xA < t.startA;
    const uint32_t x = useB ? xB : xA, L = useB ? t.clocksB : t.clocksA, G = useB ? t.groupB : t.groupA,
                   s = useB ? t.startB : t.startA;
    // The clocks - 1 added above makes this division round up: at index 0, exposure 10000 gives
    // (13834 - 5675) / 3835 = 2 and a result of 13345. An exposure at or below the first point
    // gives that point.
    const uint32_t k = x < s ? 0 : (x - s) / L;
    // The position within a group never reaches its last line.
    uint32_t result = s + L * (G * (k / G) + std::min(G - 2, k % G));
    if (index == kShiftedIndex) result -= start;
    out = result;
    return 0;
}

} // namespace devcore
