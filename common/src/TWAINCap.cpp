// Capability containers: the items, their values as item-type bytes, the
// setters with their snapping and nearest-value rules, the owner
// notification, the capability record and the capability array.
#include "common/TWAINCap.h"

#include "common/KbException.h"
#include "common/TwainSourceDD.h"

#include "CapBytes.h"

#include "classlib/App.h"
#include "classlib/Archive.h"
#include "classlib/Exception.h"
#include "twain/Constants.h"

#include "base/Alloc.h"
#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using capbytes::Int16At;
using capbytes::PutU16;
using capbytes::U32At;

namespace {

constexpr const char* kCapFile = __FILE__;

// A double as a 64-bit integer, truncated toward zero and held inside the
// type's range (NaN as 0), so no conversion is undefined.
int64_t Trunc64(double v) {
    if (!(v == v)) return 0;
    // The bound lies just under 2^63, about 9.223e18, so whatever passes both tests fits the cast;
    // larger magnitudes go to the type's limits.
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// A computed count or index as an int, truncated and held in range.
int TruncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

void Log(int32_t bit, const std::string& text, int line) {
    if (KbModuleLog().enabled(bit)) KbModuleLog().write(bit, text, kCapFile, line);
}

// Keeps the re-entry depth right when the owner's handler throws.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() {
        if (depth > 0) --depth;
    }
};

} // namespace

// ---------------------------------------------------------------- items

CCapItem::CCapItem(CTWAINCap* cap, uint32_t flags, const uint8_t* value)
    : m_Flags(flags), m_Value(cap->GetItemSize(), 0), m_Cap(cap) {
    // The buffer already has the capability's item size and holds zeros, so a null value yields a
    // zero item whose text is still built. The capability must know its type and size before it
    // makes items.
    SetValueBytes(value);
}

// Bytes and cached text change together here, which keeps m_Text in step with m_Value. The caller
// must supply a full item's worth of bytes; a null pointer only rebuilds the text.
void CCapItem::SetValueBytes(const uint8_t* value) {
    if (value && !m_Value.empty()) std::memcpy(m_Value.data(), value, m_Value.size());
    std::string text;
    m_Cap->FormatValue(&text, m_Value.data());
    m_Text = pfbase::Utf8Cut(text, kTextSize - 1);
}

double CCapItem::GetValue() const {
    // The capability knows how its bytes read.
    switch (m_Cap->GetItemType()) {
    case TWTY_INT8: return static_cast<int8_t>(m_Value[0]);
    case TWTY_UINT8: return m_Value[0];
    case TWTY_INT16: return Int16At(m_Value.data());
    case TWTY_UINT16:
    case TWTY_BOOL: return static_cast<uint16_t>(Int16At(m_Value.data()));
    case TWTY_INT32: return static_cast<int32_t>(U32At(m_Value.data()));
    case TWTY_UINT32: return U32At(m_Value.data());
    case TWTY_FIX32: return Int16At(m_Value.data()) + static_cast<uint16_t>(Int16At(m_Value.data() + 2)) / 65536.0;
    default: return 0;
    }
}

void CCapItem::GetText(std::string* text, int format) const {
    *text = m_Text;
    if (format != 0 && m_Cap->GetOwner())
        m_Cap->GetOwner()->GetValueText(m_Cap, const_cast<CCapItem*>(this), text, format);
}

void CCapItem::GetRect(int32_t rect[4]) const {
    // Each side takes four bytes, and only its signed whole part is read; fractions are dropped.
    // Items smaller than a frame give a rectangle of zeros.
    for (int i = 0; i < 4; ++i)
        rect[i] = m_Value.size() >= 16 ? Int16At(m_Value.data() + 4 * i) : 0;
}

// The item size picks the order: below 16 bytes by number, below 34 by frame area, and from 34 up,
// the string types, by text. Equality counts as before, so Insert puts a new item in front of an
// equal one.
bool CCapItem::SortsBefore(const CCapItem& other) const {
    const std::size_t size = m_Value.size();
    if (size < 16) return GetValue() <= other.GetValue();
    if (size < 34) {
        int32_t a[4], b[4];
        GetRect(a);
        other.GetRect(b);
        const int64_t areaA = int64_t(a[2] - a[0]) * (a[3] - a[1]);
        const int64_t areaB = int64_t(b[2] - b[0]) * (b[3] - b[1]);
        return areaA <= areaB;
    }
    return m_Text.compare(other.m_Text) <= 0;
}

// ---------------------------------------------------------- construction

uint32_t CTWAINCap::ItemSizeOf(uint32_t itemType) {
    // These sizes rule the copies and comparisons of values and the stored record, and SortsBefore
    // leans on the steps at 16 and 34. An unknown type gets 0, so its items carry no bytes.
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return 16;
    case TWTY_STR32: return 34;
    case TWTY_STR64: return 66;
    case TWTY_STR128: return 130;
    case TWTY_STR255: return 256;
    default: return 0;
    }
}

CTWAINCap::CTWAINCap(uint32_t id, uint32_t container, uint32_t itemType, uint32_t labelStringId, uint32_t access,
                     CTWAINSource* owner, bool saved)
    : m_Container(container),
      m_ItemType(itemType),
      m_Id(id),
      m_ItemSize(ItemSizeOf(itemType)),
      m_Access(access),
      m_Owner(owner),
      m_Saved(saved && access != CAPACCESS_READONLY) {
    try {
        if (container == TWON_RANGE) {
            static const uint32_t kRangeFlags[] = {CAPITEM_RANGE_MIN, CAPITEM_MIN,     CAPITEM_STEP,
                                                   CAPITEM_MAX,       CAPITEM_RANGE_MAX, CAPITEM_CURRENT,
                                                   CAPITEM_DEFAULT};
            // Appending unsorted fixes the positions that SelectValue, WriteItem and SetRange rely
            // on: 0 range minimum, 1 minimum, 2 step, 3 maximum, 4 range maximum, 5 current, 6
            // default.
            for (uint32_t flag : kRangeFlags) Insert(NewItem(flag, nullptr), false);
        }
        if (labelStringId != 0) {
            std::string text;
            if (AfxLoadString(labelStringId, &text)) m_Label = text;
            m_LabelStringId = labelStringId;
        }
        const std::string name =
            CheckCapability(id, static_cast<int32_t>(container), static_cast<int32_t>(itemType));
        if (m_Label.empty()) m_Label = name;
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so items already
        // made are freed here.
        RemoveAllItems();
        throw;
    }
}

CTWAINCap::~CTWAINCap() { RemoveAllItems(); }

namespace {

// The container is fixed by the template argument for the four public creators. An allocation
// failure, real or signalled by AllocationShouldFail, leaves as the framework's memory exception;
// the result is never null and belongs to the caller.
template <uint32_t Container>
CTWAINCap* Create(uint32_t id, uint32_t itemType, uint32_t labelStringId, CTWAINSource* owner, bool saved,
                  uint32_t access) {
    try {
        if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
        return new CTWAINCap(id, Container, itemType, labelStringId, access, owner, saved);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

} // namespace

CTWAINCap* CTWAINCap::CreateOneValue(uint32_t id, uint32_t itemType, uint32_t labelStringId, CTWAINSource* owner,
                                     bool saved, uint32_t access) {
    return Create<TWON_ONEVALUE>(id, itemType, labelStringId, owner, saved, access);
}

CTWAINCap* CTWAINCap::CreateArray(uint32_t id, uint32_t itemType, uint32_t labelStringId, CTWAINSource* owner,
                                  bool saved, uint32_t access) {
    return Create<TWON_ARRAY>(id, itemType, labelStringId, owner, saved, access);
}

CTWAINCap* CTWAINCap::CreateEnumeration(uint32_t id, uint32_t itemType, uint32_t labelStringId,
                                        CTWAINSource* owner, bool saved, uint32_t access) {
    return Create<TWON_ENUMERATION>(id, itemType, labelStringId, owner, saved, access);
}

CTWAINCap* CTWAINCap::CreateRange(uint32_t id, uint32_t itemType, uint32_t labelStringId, CTWAINSource* owner,
                                  bool saved, uint32_t access) {
    return Create<TWON_RANGE>(id, itemType, labelStringId, owner, saved, access);
}

// The offset is added to the stored base id, not accumulated, so each call starts from the same
// string. When the string cannot be loaded the old label stays, and a capability made without a
// string id keeps its name.
void CTWAINCap::ReloadLabel(uint32_t languageOffset) {
    if (m_LabelStringId == 0) return;
    std::string text;
    if (AfxLoadString(m_LabelStringId + languageOffset, &text)) m_Label = text;
}

// ------------------------------------------------------------ conversions

std::vector<uint8_t> CTWAINCap::Bytes(double v) const {
    // Encodes a number in the item's own size, as the list stores and compares it. Integer values
    // are truncated toward zero and then cut to the item's low bytes: 300 in a TWTY_UINT8 item
    // becomes 44. Frame and string types give zeros.
    std::vector<uint8_t> bytes(m_ItemSize, 0);
    int64_t n = 0;
    switch (m_ItemType) {
    case TWTY_INT8:
    case TWTY_INT16:
    case TWTY_INT32:
    case TWTY_UINT8:
    case TWTY_UINT16:
    case TWTY_BOOL:
    case TWTY_UINT32:
        n = Trunc64(v);
        break;
    case TWTY_FIX32: {
        // Rounded half away from zero; the whole part keeps the sign.
        const int64_t f = v > 0 ? Trunc64(v * 65536 + 0.5) : Trunc64(v * 65536 - 0.5);
        // 1.5 gives f = 98304, so whole 1 and fraction 32768. -0.25 gives f = -16384, whose shift
        // rounds down to -1 and leaves fraction 49152, the pair that reads back as -0.25.
        const uint16_t whole = static_cast<uint16_t>(static_cast<uint64_t>(f >> 16) & 0xFFFF);
        PutU16(bytes.data(), whole);
        PutU16(bytes.data() + 2, static_cast<uint16_t>(static_cast<uint64_t>(f) & 0xFFFF));
        return bytes;
    }
    default:
        return bytes;
    }
    const uint64_t u = static_cast<uint64_t>(n);
    for (uint32_t i = 0; i < m_ItemSize; ++i) bytes[i] = uint8_t(u >> (8 * i));
    return bytes;
}

// Writes each coordinate as a whole number at the start of its four-byte field, with the fraction
// left at zero. Only the low 16 bits survive, so 70000 is stored as 4464.
std::vector<uint8_t> CTWAINCap::FrameBytes(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    std::vector<uint8_t> bytes(m_ItemSize, 0);
    if (m_ItemSize < 16) return bytes;
    const int32_t v[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) PutU16(bytes.data() + 4 * i, static_cast<uint16_t>(v[i]));
    return bytes;
}

std::vector<uint8_t> CTWAINCap::StringBytes(const std::string& text) const {
    std::vector<uint8_t> bytes(m_ItemSize, 0);
    if (m_ItemSize == 0) return bytes;
    pfbase::CopyUtf8ToField(reinterpret_cast<char*>(bytes.data()), m_ItemSize, text);
    return bytes;
}

double CTWAINCap::ToDouble(const uint8_t* value) const {
    if (!value || !IsNumeric()) return 0;
    switch (m_ItemType) {
    case TWTY_INT8: return static_cast<int8_t>(value[0]);
    case TWTY_UINT8: return value[0];
    case TWTY_INT16: return Int16At(value);
    case TWTY_UINT16:
    case TWTY_BOOL: return static_cast<uint16_t>(Int16At(value));
    case TWTY_INT32: return static_cast<int32_t>(U32At(value));
    case TWTY_UINT32: return U32At(value);
    case TWTY_FIX32: return Int16At(value) + static_cast<uint16_t>(Int16At(value + 2)) / 65536.0;
    default: return 0;
    }
}

void CTWAINCap::FormatValue(std::string* text, const uint8_t* value) const {
    char buffer[64];
    text->clear();
    if (!value) return;
    // The integer codes of TWAIN run from 0 to 5 and end with TWTY_UINT32, so one test covers them
    // all. A double holds 32-bit integers exactly, so "%.0f" prints them without loss.
    if (m_ItemType <= TWTY_UINT32) {
        std::snprintf(buffer, sizeof buffer, "%.0f", ToDouble(value));
        *text = buffer;
    } else if (m_ItemType == TWTY_BOOL) {
        *text = ToDouble(value) != 0 ? "On" : "Off";
    } else if (m_ItemType == TWTY_FIX32) {
        std::snprintf(buffer, sizeof buffer, "%.4f", ToDouble(value));
        *text = buffer;
    } else if (IsFrame()) {
        // A frame is shown by its size, not its corners: 10, 10, 220, 307 becomes "210 x 297". The
        // absolute values cover frames with swapped sides.
        const int32_t l = Int16At(value), t = Int16At(value + 4), r = Int16At(value + 8), b = Int16At(value + 12);
        std::snprintf(buffer, sizeof buffer, "%d x %d", std::abs(r - l), std::abs(b - t));
        *text = buffer;
    } else if (IsString()) {
        *text = pfbase::Utf8FromField(reinterpret_cast<const char*>(value), m_ItemSize);
    }
}

// The pointer leads into the capability's own buffer: the next call overwrites it, and it must not
// be used after the capability is gone.
const char* CTWAINCap::FormatValueA(const uint8_t* value) {
    std::string text;
    FormatValue(&text, value);
    pfbase::CopyUtf8ToField(m_TextBuffer, sizeof m_TextBuffer, text);
    return m_TextBuffer;
}

// ------------------------------------------------------------ item list

CCapItem* CTWAINCap::NewItem(uint32_t flags, const uint8_t* value) {
    try {
        if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
        return new CCapItem(this, flags, value);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// Takes ownership of the item and deletes it if the list cannot grow. A sorted insert goes before
// the first item the new one does not exceed: 150 lands between 100 and 200. The list stays in
// order only if it was in order before.
void CTWAINCap::Insert(CCapItem* item, bool sorted) {
    try {
        auto at = m_Items.end();
        if (sorted) {
            at = std::find_if(m_Items.begin(), m_Items.end(),
                              [item](const CCapItem* other) { return item->SortsBefore(*other); });
        }
        m_Items.insert(at, item);
    } catch (const std::bad_alloc&) {
        delete item;
        AfxThrowMemoryException();
    }
}

void CTWAINCap::RemoveAllItems() {
    for (CCapItem* item : m_Items) delete item;
    m_Items.clear();
}

void CTWAINCap::ClearFlags(uint32_t flags) {
    for (CCapItem* item : m_Items) item->m_Flags &= ~flags;
}

CCapItem* CTWAINCap::RangeItem(int position) {
    if (position < 0 || position >= static_cast<int>(m_Items.size())) AfxThrowInvalidArgException();
    return m_Items[static_cast<std::size_t>(position)];
}

CCapItem* CTWAINCap::FirstWith(uint32_t flag) {
    for (CCapItem* item : m_Items)
        if ((item->m_Flags & flag) == flag) return item;
    return nullptr;
}

CCapItem* CTWAINCap::GetItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_Items.size())) return nullptr;
    return m_Items[static_cast<std::size_t>(index)];
}

// position is a cursor: the search starts behind it, so -1 begins at the front and the returned
// index continues the walk. A miss sets it back to -1, where a further call would start over.
bool CTWAINCap::FindItem(uint32_t flags, CCapItem** item, int* position) {
    const int start = position ? std::max(*position + 1, 0) : 0;
    for (int i = start; i < static_cast<int>(m_Items.size()); ++i) {
        if ((m_Items[static_cast<std::size_t>(i)]->m_Flags & flags) == flags) {
            if (item) *item = m_Items[static_cast<std::size_t>(i)];
            if (position) *position = i;
            return true;
        }
    }
    if (item) *item = nullptr;
    if (position) *position = -1;
    return false;
}

CCapItem* CTWAINCap::GetNextItem(CCapItem* after, uint32_t flags) {
    std::size_t start = 0;
    if (after) {
        auto it = std::find(m_Items.begin(), m_Items.end(), after);
        if (it == m_Items.end()) AfxThrowInvalidArgException();
        start = static_cast<std::size_t>(it - m_Items.begin()) + 1;
    }
    for (std::size_t i = start; i < m_Items.size(); ++i)
        if ((m_Items[i]->m_Flags & flags) == flags) return m_Items[i];
    return nullptr;
}

// Compares in stored form, so the argument is truncated or rounded like the list values: 2.7 finds
// 2 in an integer list. Returns the flags of the match; 0 can also mean an item without flags, so
// item or index tells a miss apart.
uint32_t CTWAINCap::FindValue(double value, CCapItem** item, int* index) {
    const std::vector<uint8_t> bytes = Bytes(value);
    for (std::size_t i = 0; i < m_Items.size(); ++i) {
        if (std::memcmp(m_Items[i]->Value(), bytes.data(), m_ItemSize) == 0) {
            if (item) *item = m_Items[i];
            if (index) *index = static_cast<int>(i);
            return m_Items[i]->m_Flags;
        }
    }
    if (item) *item = nullptr;
    if (index) *index = -1;
    return 0;
}

// Returns true only for an exact byte match behind the cursor. Otherwise a second pass over the
// whole list looks for a place close to the value, fills item and position from it and still
// returns false.
bool CTWAINCap::FindNearestItem(const uint8_t* value, CCapItem** item, int* position) {
    const int count = static_cast<int>(m_Items.size());
    for (int i = position ? std::max(*position + 1, 0) : 0; i < count; ++i) {
        if (std::memcmp(m_Items[static_cast<std::size_t>(i)]->Value(), value, m_ItemSize) == 0) {
            if (item) *item = m_Items[static_cast<std::size_t>(i)];
            if (position) *position = i;
            return true;
        }
    }
    const bool numeric = m_ItemSize < 16 && !IsFrame();
    const double requested = ToDouble(value);
    double best = 1000000;
    int candidate = -1;
    for (int i = 0; i < count; ++i) {
        const CCapItem* it = m_Items[static_cast<std::size_t>(i)];
        double distance;
        bool below;
        if (numeric) {
            const double v = ToDouble(it->Value());
            distance = std::fabs(requested - v);
            below = requested < v;
        } else {
            // Frames and strings have no real distance: each difference counts 1, so the first
            // entry sets the candidate. A zero can turn up only for a match at or before the
            // starting cursor, which the first pass skipped.
            const int cmp = std::memcmp(value, it->Value(), m_ItemSize);
            distance = cmp == 0 ? 0 : 1;
            below = cmp < 0;
        }
        if (distance < best) {
            best = distance;
            // candidate is an insertion index. 240 among 100, 200 and 300 is closest to 200 and
            // lies above it, which gives 2; 350 gives 3, one past the end.
            candidate = below ? i : i + 1;
        }
    }
    if (candidate < 0) {
        if (item) *item = nullptr;
        return false;
    }
    if (item) *item = m_Items[static_cast<std::size_t>(std::min(candidate, count - 1))];
    if (position) *position = candidate;
    return false;
}

// -------------------------------------------------------------- owner

void CTWAINCap::Refresh() {
    // The owner may rewrite the stored value during this call, so readers refresh first and look
    // up the item afterwards.
    if (m_Owner) m_Owner->OnCapRefresh(this);
}

void CTWAINCap::NotifyChanged() {
    if (m_Owner) m_Owner->OnCapChanged(this);
}

// Lets the owner refuse a value before SelectValue stores or marks it; without an owner it is
// accepted. The kind tells how to read the pointer: four int32_t for a frame, a std::string, or a
// double. It points to a local here and ends with the call.
bool CTWAINCap::AskOwner(const uint8_t* value) {
    if (!m_Owner) return true;
    if (IsFrame()) {
        int32_t rect[4];
        for (int i = 0; i < 4; ++i) rect[i] = Int16At(value + 4 * i);
        return m_Owner->OnCapChanging(this, CAPVALUE_FRAME, rect);
    }
    if (IsString()) {
        const std::string text = pfbase::Utf8FromField(reinterpret_cast<const char*>(value), m_ItemSize);
        return m_Owner->OnCapChanging(this, CAPVALUE_STRING, &text);
    }
    const double number = ToDouble(value);
    return m_Owner->OnCapChanging(this, CAPVALUE_NUMBER, &number);
}

// ------------------------------------------------------------- setters

TW_UINT16 CTWAINCap::SelectValue(uint8_t* value, uint32_t flag) {
    // Moves or adds the current or default mark. TWRC_CHECKSTATUS means a value other than the
    // requested one was taken; each branch asks the owner first, with the value as requested, so a
    // refusal changes nothing.
    switch (m_Container) {
    case TWON_ARRAY: {
        CCapItem* item = nullptr;
        // An array takes only values it already holds, and the mark is added to those set before;
        // SetReplacing clears the old ones when needed.
        if (!FindNearestItem(value, &item, nullptr) || !item || !(item->m_Flags & CAPITEM_VALUE)) return TWRC_FAILURE;
        if (!AskOwner(value)) return TWRC_FAILURE;
        item->m_Flags |= flag;
        return TWRC_SUCCESS;
    }
    case TWON_ENUMERATION: {
        CCapItem* item = nullptr;
        const bool exact = FindNearestItem(value, &item, nullptr);
        if (!item || !(item->m_Flags & CAPITEM_ALLOWED)) return TWRC_FAILURE;
        if (!AskOwner(value)) return TWRC_FAILURE;
        ClearFlags(flag);
        item->m_Flags |= flag;
        return exact ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
    }
    case TWON_ONEVALUE: {
        // The owner is asked before an item is made for the value, so a
        // refusal leaves the capability as it was.
        if (!AskOwner(value)) return TWRC_FAILURE;
        CCapItem* item = FirstWith(flag);
        if (!item) {
            item = NewItem(flag, value);
            Insert(item, false);
        }
        item->SetValueBytes(value);
        return TWRC_SUCCESS;
    }
    case TWON_RANGE: {
        if (m_Items.size() < 7) AfxThrowInvalidArgException();
        const double lo = m_Items[1]->GetValue();
        const double step = m_Items[2]->GetValue();
        const double hi = m_Items[3]->GetValue();
        const double v = ToDouble(value);
        // The grid starts at lo. With lo 50, step 25 and v 110 the quotient 2.4 is cut to 2 and s
        // becomes 100, which ends as TWRC_CHECKSTATUS.
        double s = v;
        // A step that is not positive leaves the value on no grid.
        if (step > 0) s = lo + std::trunc((v - lo) / step) * step;
        // Clamping comes after snapping, so the upper limit can be chosen even off the grid: 300
        // in 0 to 255 by 10 gives 255.
        s = std::max(lo, std::min(hi, s));
        const std::vector<uint8_t> snapped = Bytes(s);
        if (!AskOwner(value)) return TWRC_FAILURE;
        // The snapped value goes back into the caller's buffer, so a default mark set in the same
        // WriteItem call starts from it.
        std::memcpy(value, snapped.data(), m_ItemSize);
        m_Items[flag == CAPITEM_CURRENT ? 5 : 6]->SetValueBytes(snapped.data());
        return s == v ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
    }
    default:
        return TWRC_FAILURE;
    }
}

// Pulls the selectable limits into the outer range, then current and default between the limits,
// and snaps all four to the grid. WriteItem calls it after storing a limit.
TW_UINT16 CTWAINCap::NormalizeRange() {
    static const uint32_t kFlags[] = {CAPITEM_RANGE_MIN, CAPITEM_MIN,     CAPITEM_STEP,   CAPITEM_MAX,
                                      CAPITEM_RANGE_MAX, CAPITEM_CURRENT, CAPITEM_DEFAULT};
    double v[7];
    for (int i = 0; i < 7; ++i) {
        CCapItem* item = FirstWith(kFlags[i]);
        if (!item) return TWRC_FAILURE;
        v[i] = item->GetValue();
    }
    const double A = v[0], B = v[1], S = v[2], E = v[3], F = v[4], C = v[5], D = v[6];
    // The grid starts at A, the outer minimum, while SelectValue starts at the selectable one; the
    // two agree once B itself is snapped.
    auto snap = [A, S](double x) { return S > 0 ? A + std::trunc((x - A) / S) * S : x; };
    // With A 0, B 23, S 10, E 87, F 100, C 15 and D 95 the results are 20, 80, 20 and 80: C is
    // raised to 23 and D lowered to 87 before they are cut to the grid.
    const double next[4] = {snap(std::max(A, std::min(B, E))), snap(std::min(F, std::max(B, E))),
                            snap(std::max(B, std::min(C, E))), snap(std::max(B, std::min(D, E)))};
    const double old[4] = {B, E, C, D};
    const uint32_t flags[4] = {CAPITEM_MIN, CAPITEM_MAX, CAPITEM_CURRENT, CAPITEM_DEFAULT};
    // A write of a limit normalises again; one more pass is stable, so a
    // third level (rounding of the stored values drifting the grid) stops.
    if (m_NormalizeDepth >= 2) return TWRC_SUCCESS;
    DepthGuard depth(m_NormalizeDepth);
    bool wrote = false;
    TW_UINT16 last = TWRC_SUCCESS;
    for (int i = 0; i < 4; ++i) {
        // Compared as stored bytes, so a difference that rounding would swallow causes no write
        // and no further pass.
        if (Bytes(next[i]) == Bytes(old[i])) continue;
        last = SetValue(next[i], flags[i], false, nullptr, true);
        wrote = true;
    }
    if (!wrote) return TWRC_SUCCESS;
    return last == TWRC_SUCCESS ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

TW_UINT16 CTWAINCap::SetItem(uint8_t* value, uint32_t flags, CCapItem** item, bool sorted) {
    return WriteItem(value, flags, item, sorted, true);
}

// Carries out the requested flags in a fixed order: range limits, add, remove, allow, current,
// default. CAPITEM_VALUE, CAPITEM_ALLOWED and CAPITEM_CURRENT together thus add an entry to an
// enumeration, permit it and select it in one call. The result comes from the last step that
// applied; if none did, it is TWRC_FAILURE.
TW_UINT16 CTWAINCap::WriteItem(uint8_t* value, uint32_t flags, CCapItem** item, bool sorted, bool tell) {
    TW_UINT16 result = TWRC_FAILURE;
    const bool list = m_Container == TWON_ENUMERATION || m_Container == TWON_ARRAY;
    if (m_Container == TWON_RANGE) {
        if (flags & CAPITEM_MIN) {
            RangeItem(1)->SetValueBytes(value);
            result = NormalizeRange();
        }
        if (flags & CAPITEM_MAX) {
            RangeItem(3)->SetValueBytes(value);
            result = NormalizeRange();
        }
    }
    CCapItem* matched = nullptr;
    for (CCapItem* it : m_Items) {
        if ((it->m_Flags & CAPITEM_VALUE) && std::memcmp(it->Value(), value, m_ItemSize) == 0) {
            matched = it;
            break;
        }
    }
    if ((flags & CAPITEM_VALUE) && list) {
        if (!matched) {
            matched = NewItem(CAPITEM_VALUE, value);
            Insert(matched, sorted);
        }
        // The hidden mark travels with the list value it is asked for with;
        // no other step could set it.
        if (flags & CAPITEM_HIDDEN) matched->m_Flags |= CAPITEM_HIDDEN;
        result = TWRC_SUCCESS;
    }
    if ((flags & CAPITEM_REMOVE) && list) {
        const uint32_t marks = flags & (CAPITEM_CURRENT | CAPITEM_DEFAULT);
        if (matched) {
            // With a mark in the flags only that mark is taken off; without one the entry itself
            // goes.
            if (marks == 0) {
                m_Items.erase(std::find(m_Items.begin(), m_Items.end(), matched));
                delete matched;
                matched = nullptr;
            } else {
                matched->m_Flags &= ~marks;
            }
        }
        // Taken out of flags, or the steps below would set the marks again that were just removed.
        flags &= ~marks;
        result = TWRC_SUCCESS;
    }
    if ((flags & CAPITEM_ALLOWED) && m_Container == TWON_ENUMERATION && matched) {
        matched->m_Flags |= CAPITEM_ALLOWED;
        result = TWRC_SUCCESS;
    }
    if (flags & CAPITEM_CURRENT) {
        std::vector<uint8_t> before(m_ItemSize, 0);
        if (CCapItem* current = FirstWith(CAPITEM_CURRENT)) before.assign(current->Value(), current->Value() + m_ItemSize);
        result = SelectValue(value, CAPITEM_CURRENT);
        std::vector<uint8_t> after(m_ItemSize, 0);
        if (CCapItem* current = FirstWith(CAPITEM_CURRENT)) after.assign(current->Value(), current->Value() + m_ItemSize);
        if (tell) {
            // The depth is counted around the callback, so when the owner's handler writes this
            // capability again, the inner write reaches depth 2 and sends no second notice.
            DepthGuard depth(m_ReentryDepth);
            if (result != TWRC_FAILURE && m_Owner && before != after && m_ReentryDepth == 1 && m_Notify)
                m_Owner->OnCapChanged(this);
        }
    }
    if (flags & CAPITEM_DEFAULT) result = SelectValue(value, CAPITEM_DEFAULT);
    if (item) *item = matched;
    return result;
}

// keep leaves older marks in place: on an enumeration CAPITEM_ALLOWED then adds an entry to the
// permitted ones, and without keep it becomes the only one.
TW_UINT16 CTWAINCap::SetReplacing(uint8_t* value, uint32_t flags, bool keep, CCapItem** item, bool sorted,
                                   bool tell) {
    // A new selection or subset replaces the old one; when the value is
    // refused, the old marks come back.
    uint32_t cleared = 0;
    if (!keep && m_Container == TWON_ARRAY && (flags & CAPITEM_CURRENT)) cleared = CAPITEM_CURRENT;
    if (!keep && m_Container == TWON_ENUMERATION && (flags & CAPITEM_ALLOWED)) cleared = CAPITEM_ALLOWED;
    std::vector<uint32_t> marks;
    for (CCapItem* it : m_Items) marks.push_back(it->m_Flags & cleared);
    ClearFlags(cleared);
    const std::vector<CCapItem*> itemsBefore = m_Items;
    const TW_UINT16 rc = WriteItem(value, flags, item, sorted, tell);
    // The marks are put back by index, which fits only while the list holds the same items in the
    // same order.
    if (rc == TWRC_FAILURE && cleared && m_Items == itemsBefore) {
        for (std::size_t i = 0; i < m_Items.size(); ++i) m_Items[i]->m_Flags |= marks[i];
    }
    return rc;
}

TW_UINT16 CTWAINCap::SetValue(double value, uint32_t flags, bool keep, CCapItem** item, bool sorted) {
    if (!IsNumeric()) return TWRC_FAILURE;
    std::vector<uint8_t> bytes = Bytes(value);
    return SetReplacing(bytes.data(), flags, keep, item, sorted);
}

// Only the change notice is left out; the owner can still refuse the value through OnCapChanging.
TW_UINT16 CTWAINCap::SetCurrentQuietly(double value) {
    if (!IsNumeric()) return TWRC_FAILURE;
    std::vector<uint8_t> bytes = Bytes(value);
    return SetReplacing(bytes.data(), CAPITEM_CURRENT, false, nullptr, false, false);
}

TW_UINT16 CTWAINCap::SetString(const std::string& text, uint32_t flags, bool keep, CCapItem** item, bool sorted) {
    if (!IsString()) return TWRC_FAILURE;
    std::vector<uint8_t> bytes = StringBytes(text);
    return SetReplacing(bytes.data(), flags, keep, item, sorted);
}

TW_UINT16 CTWAINCap::SetFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t flags,
                              CCapItem** item, bool sorted) {
    if (m_Container != TWON_ONEVALUE || !IsFrame()) return TWRC_FAILURE;
    std::vector<uint8_t> bytes = FrameBytes(left, top, right, bottom);
    return SetItem(bytes.data(), flags, item, sorted);
}

// Sets inner and outer limits to the same values, position by position. The owner is not asked,
// and current and default are neither changed nor checked here.
TW_UINT16 CTWAINCap::SetRange(double min, double max, double step) {
    if (m_Container != TWON_RANGE) return TWRC_FAILURE;
    const double values[5] = {min, min, step, max, max};
    for (int i = 0; i < 5; ++i) RangeItem(i)->SetValueBytes(Bytes(values[i]).data());
    if (m_Notify) NotifyChanged();
    return TWRC_SUCCESS;
}

TW_UINT16 CTWAINCap::SetCurrentIndex(int index, uint32_t flags) {
    const uint32_t marks = flags & (CAPITEM_CURRENT | CAPITEM_DEFAULT);
    if (marks == 0 || index < 0 || index >= GetCount(CAPITEM_ALLOWED)) return TWRC_FAILURE;
    TW_UINT16 rc = TWRC_FAILURE;
    if (m_Container == TWON_ENUMERATION) {
        // Hidden entries are counted by GetCount but not here: an index
        // that names no offered entry is refused before any mark goes.
        CCapItem* chosen = nullptr;
        int n = 0;
        for (CCapItem* it : m_Items) {
            // n advances only for offered entries. With entries 1, 2 and 3 permitted and 2 hidden,
            // index 1 picks 3; index 2 passes the count of three above and finds no entry here.
            if ((it->m_Flags & CAPITEM_ALLOWED) && !(it->m_Flags & CAPITEM_HIDDEN) && n++ == index) {
                chosen = it;
                break;
            }
        }
        if (!chosen) return TWRC_FAILURE;
        ClearFlags(marks);
        chosen->m_Flags |= marks;
        rc = TWRC_SUCCESS;
    } else if (m_Container == TWON_RANGE) {
        CCapItem* min = FirstWith(CAPITEM_MIN);
        CCapItem* step = FirstWith(CAPITEM_STEP);
        if (!min || !step) return TWRC_FAILURE;
        rc = SetValue(min->GetValue() + index * step->GetValue(), flags, false, nullptr, true);
        if (rc == TWRC_FAILURE) return rc;
    } else {
        return TWRC_FAILURE;
    }
    if (m_Notify) NotifyChanged();
    return rc;
}

// ------------------------------------------------------------- readers

bool CTWAINCap::GetValue(double* value, uint32_t flags, int* position) {
    if (!IsNumeric()) return false;
    if (flags & CAPITEM_CURRENT) Refresh();
    CCapItem* item = nullptr;
    // The cursor is worked on as a copy, so a miss leaves the caller's position and value
    // untouched.
    int at = position ? *position : -1;
    if (!FindItem(flags, &item, &at)) return false;
    *value = item->GetValue();
    if (position) *position = at;
    return true;
}

bool CTWAINCap::GetString(std::string* text, uint32_t flags, int* position) {
    if (!IsString()) return false;
    if (flags & CAPITEM_CURRENT) Refresh();
    CCapItem* item = nullptr;
    int at = position ? *position : -1;
    if (!FindItem(flags, &item, &at)) return false;
    *text = pfbase::Utf8FromField(reinterpret_cast<const char*>(item->Value()), m_ItemSize);
    if (position) *position = at;
    return true;
}

bool CTWAINCap::GetFrame(int32_t rect[4], uint32_t flags) {
    if (!IsFrame()) return false;
    if (flags & CAPITEM_CURRENT) Refresh();
    CCapItem* item = nullptr;
    if (!FindItem(flags, &item, nullptr)) return false;
    item->GetRect(rect);
    return true;
}

double CTWAINCap::GetCurrentValue() {
    Refresh();
    if (!IsNumeric()) return 0;
    CCapItem* item = FirstWith(CAPITEM_CURRENT);
    return item ? item->GetValue() : 0;
}

bool CTWAINCap::GetItemText(std::string* text, uint32_t flags, int* position) {
    if (flags & CAPITEM_CURRENT) Refresh();
    CCapItem* item = nullptr;
    int at = position ? *position : -1;
    const bool found = FindItem(flags, &item, &at);
    // Unlike GetValue, a miss is passed on as -1. A false result with another position means a
    // hidden entry, and the walk can go on from there.
    if (position) *position = at;
    if (!found) return false;
    if ((item->m_Flags & CAPITEM_HIDDEN) && !(flags & CAPITEM_CURRENT)) return false;
    *text = item->m_Text;
    if (m_Owner) m_Owner->GetValueText(this, item, text, 0);
    return true;
}

int CTWAINCap::GetCurrentIndex() {
    Refresh();
    if (m_Container == TWON_ENUMERATION) {
        int allowed = 0;
        for (CCapItem* it : m_Items) {
            if (!(it->m_Flags & CAPITEM_ALLOWED)) continue;
            if (it->m_Flags & CAPITEM_CURRENT) return allowed;
            ++allowed;
        }
        return allowed - 1;
    }
    if (m_Container == TWON_RANGE) {
        CCapItem* current = FirstWith(CAPITEM_CURRENT);
        CCapItem* min = FirstWith(CAPITEM_MIN);
        CCapItem* step = FirstWith(CAPITEM_STEP);
        if (!current || !min || !step) return -1;
        if (!(step->GetValue() > 0)) return 0;
        return TruncInt((current->GetValue() - min->GetValue()) / step->GetValue());
    }
    return -1;
}

int CTWAINCap::GetCount(uint32_t flag) {
    auto count = [this](uint32_t f) {
        return static_cast<int>(std::count_if(m_Items.begin(), m_Items.end(),
                                              [f](const CCapItem* it) { return (it->m_Flags & f) == f; }));
    };
    auto rangeCount = [this](uint32_t lowFlag, uint32_t highFlag) {
        CCapItem* low = FirstWith(lowFlag);
        CCapItem* high = FirstWith(highFlag);
        CCapItem* step = FirstWith(CAPITEM_STEP);
        if (!low || !high || !step) return 0;
        // A step that is not positive divides nothing: one value.
        if (!(step->GetValue() > 0)) return 1;
        // The 1 counts both ends: (200 - 50) / 25 + 1 = 7 values. The extra 0.0002 makes up for
        // rounding of stored fractions, so a quotient of 5.9999 still counts as 6 steps.
        return TruncInt((high->GetValue() - low->GetValue()) / step->GetValue() + 1.0002);
    };
    if (flag == CAPITEM_CURRENT || flag == CAPITEM_DEFAULT) return count(flag);
    if (flag == CAPITEM_VALUE) {
        if (m_Container == TWON_ENUMERATION) return count(CAPITEM_VALUE);
        if (m_Container == TWON_RANGE) return rangeCount(CAPITEM_RANGE_MIN, CAPITEM_RANGE_MAX);
        return 0;
    }
    if (flag == CAPITEM_ALLOWED) {
        if (m_Container == TWON_ENUMERATION) return count(CAPITEM_ALLOWED);
        if (m_Container == TWON_RANGE) return rangeCount(CAPITEM_MIN, CAPITEM_MAX);
        return 0;
    }
    return 0;
}

bool CTWAINCap::IsChangeable() {
    // When the owner has the list of changeable capabilities, that list alone decides; the access
    // mode counts only without it.
    CTWAINCap* changeable = m_Owner ? m_Owner->GetCap(CAP_USER_CHANGEABLE_CAPS) : nullptr;
    if (!changeable) return m_Access != CAPACCESS_READONLY;
    double value = 0;
    for (int position = -1; changeable->GetValue(&value, CAPITEM_CURRENT, &position);)
        if (value == static_cast<double>(m_Id)) return true;
    return false;
}

// ---------------------------------------------------------------- record

bool CTWAINCap::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Only current values are stored, behind a header of four 32-bit fields. GetRecordSize
        // computes the same layout and has to change along with this one.
        const uint32_t count = static_cast<uint32_t>(GetCount(CAPITEM_CURRENT));
        ar << m_Container << m_ItemType << m_ItemSize << count;
        for (CCapItem* it : m_Items) {
            if (!(it->m_Flags & CAPITEM_CURRENT)) continue;
            ar << uint32_t{CAPITEM_CURRENT};
            ar.Write(it->Value(), m_ItemSize);
        }
        return true;
    }
    uint32_t container = 0, itemType = 0, itemSize = 0, count = 0;
    ar >> container >> itemType >> itemSize >> count;
    // Every value is stepped over by its stored size, so a record of
    // another shape is read to its end and leaves the capability alone.
    const bool matches = container == m_Container && itemType == m_ItemType && itemSize == m_ItemSize;
    bool ok = true;
    std::vector<uint8_t> value(matches ? m_ItemSize : 0);
    uint8_t skip[256];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t flags = 0;
        ar >> flags;
        if (matches) {
            if (m_ItemSize && ar.Read(value.data(), m_ItemSize) != m_ItemSize)
                ar.ThrowArchiveException(CArchiveException::kEndOfFile);
            // SetItem applies the usual limits and the owner's check to stored values. A value
            // that was adjusted or refused makes the result false; ok stands last, so the
            // remaining values are still set.
            if (flags & CAPITEM_CURRENT) ok = SetItem(value.data(), flags, nullptr, true) == TWRC_SUCCESS && ok;
            continue;
        }
        for (uint32_t left = itemSize; left > 0;) {
            const uint32_t piece = std::min<uint32_t>(left, sizeof skip);
            if (ar.Read(skip, piece) != piece) ar.ThrowArchiveException(CArchiveException::kEndOfFile);
            left -= piece;
        }
    }
    return ok;
}

uint32_t CTWAINCap::GetRecordSize() {
    // A TWTY_UINT16 capability with one current value takes 16 + (2 + 4) = 22 bytes: header, then
    // flags and value.
    return 16 + (m_ItemSize + 4) * static_cast<uint32_t>(GetCount(CAPITEM_CURRENT));
}

void CTWAINCap::LogValues() {
    if (!KbModuleLog().enabled(kTracexNotifications)) return;
    Log(kTracexNotifications, "Values of capability " + m_Label, __LINE__);
    for (CCapItem* it : m_Items) {
        // Each letter has a fixed column and is blanked when its flag is missing, so the rows line
        // up; an entry without the default flag has a blank where D stands.
        std::string marks = "V S D C";
        if (!(it->m_Flags & CAPITEM_VALUE)) marks[0] = ' ';
        if (!(it->m_Flags & CAPITEM_ALLOWED)) marks[2] = ' ';
        if (!(it->m_Flags & CAPITEM_DEFAULT)) marks[4] = ' ';
        if (!(it->m_Flags & CAPITEM_CURRENT)) marks[6] = ' ';
        std::string text;
        FormatValue(&text, it->Value());
        Log(kTracexNotifications, marks + " | " + text, __LINE__);
    }
}

// ----------------------------------------------------------------- array

CTWAINCapArray::~CTWAINCapArray() {
    for (CTWAINCap* cap : m_Caps) delete cap;
}

// Keeps the list ordered by id, which the binary searches below need; an id must not change while
// its capability is in here. An equal id goes behind the existing one, so Find keeps returning the
// older.
void CTWAINCapArray::Add(CTWAINCap* cap) {
    auto at = std::upper_bound(m_Caps.begin(), m_Caps.end(), cap->GetId(),
                               [](uint32_t id, const CTWAINCap* c) { return id < c->GetId(); });
    m_Caps.insert(at, cap);
}

// Takes the entry out without deleting it; the caller owns the capability again. The lookup goes
// by id, so cap must still be alive.
void CTWAINCapArray::Remove(CTWAINCap* cap) {
    if (!cap) return;
    auto it = std::lower_bound(m_Caps.begin(), m_Caps.end(), cap->GetId(),
                               [](const CTWAINCap* c, uint32_t id) { return c->GetId() < id; });
    if (it != m_Caps.end() && (*it)->GetId() == cap->GetId()) m_Caps.erase(it);
}

CTWAINCap* CTWAINCapArray::Find(uint32_t id) const {
    auto it = std::lower_bound(m_Caps.begin(), m_Caps.end(), id,
                               [](const CTWAINCap* c, uint32_t v) { return c->GetId() < v; });
    return it != m_Caps.end() && (*it)->GetId() == id ? *it : nullptr;
}

CTWAINCap* CTWAINCapArray::GetAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_Caps.size())) AfxThrowInvalidArgException();
    return m_Caps[static_cast<std::size_t>(index)];
}
