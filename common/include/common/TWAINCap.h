#pragma once
// One capability of the data source: a list of items whose flag words say
// what each value is (a list value, a member of the allowed subset, the
// current or default value, an end of a range, a hidden entry), each value
// kept as the raw little-endian bytes of the TWAIN item type. The engine's
// DAT_CAPABILITY triplets end in the five negotiation operations, which
// translate between the items and the four TWAIN containers in global
// memory; everything else of the data source reads and changes settings
// through the value operations.
//
// A capability reports to its owner, the source object (CTWAINSource): it
// asks before a value becomes current or default (OnCapChanging), tells it
// after the current value really changed (OnCapChanged, from the outermost
// change only), asks it to refresh before the current value is read
// (OnCapRefresh) and lets it rewrite a value's display text (GetValueText).
// A capability without an owner skips all of them.
//
// Texts are UTF-8; TWAIN's 8-bit string items hold UTF-8 too, and a cut to
// the item size never splits a character.
//
// Capabilities take no lock: they live on the application's thread with the
// engine, or on whichever single thread set-up code runs on.
#include "twain/Records.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;
class CTWAINSource;

// Item flags: what a value of a capability is.
enum : uint32_t {
    CAPITEM_RANGE_MIN = 0x001,   // lower end of the full range
    CAPITEM_MIN = 0x002,         // allowed minimum
    CAPITEM_STEP = 0x004,        // step of the range
    CAPITEM_MAX = 0x008,         // allowed maximum
    CAPITEM_RANGE_MAX = 0x010,   // upper end of the full range
    CAPITEM_VALUE = 0x020,       // a supported value of a list
    CAPITEM_CURRENT = 0x040,
    CAPITEM_DEFAULT = 0x080,
    CAPITEM_ALLOWED = 0x100,     // member of the subset the application allowed
    CAPITEM_REMOVE = 0x200,      // request only: remove a value or clear a mark
    CAPITEM_HIDDEN = 0x400,      // may be current, never offered in lists
};

// What an application may do with a capability.
enum : uint32_t {
    CAPACCESS_READONLY = 0,
    CAPACCESS_CURRENT = 1,    // set the current value
    CAPACCESS_RESTRICT = 2,   // also restrict the values
};

// What OnCapChanging receives as the value: the kind says how to read it.
enum : int {
    CAPVALUE_FRAME = 0,    // const int32_t[4]: left, top, right, bottom
    CAPVALUE_STRING = 1,   // const std::string*
    CAPVALUE_NUMBER = 2,   // const double*
};

class CTWAINCap;

class CCapItem {
public:
    static constexpr std::size_t kTextSize = 300;

    CCapItem(CTWAINCap* cap, uint32_t flags, const uint8_t* value);
    CCapItem(const CCapItem&) = delete;
    CCapItem& operator=(const CCapItem&) = delete;

    double GetValue() const;
    // The item's text; with a non-zero format flag the owner may rewrite it.
    void GetText(std::string* text, int format) const;
    void SetUserData(void* data) { m_UserData = data; }
    void* GetUserData() const { return m_UserData; }
    // The whole parts of a frame value.
    void GetRect(int32_t rect[4]) const;
    bool SortsBefore(const CCapItem& other) const;

    const uint8_t* Value() const { return m_Value.data(); }
    uint32_t GetFlags() const { return m_Flags; }

private:
    friend class CTWAINCap;
    void SetValueBytes(const uint8_t* value);

    uint32_t m_Flags;
    void* m_UserData = nullptr;      // the caller's, not owned
    std::vector<uint8_t> m_Value;    // item-size bytes
    CTWAINCap* m_Cap;
    std::string m_Text;              // at most kTextSize - 1 bytes
};

class CTWAINCap {
public:
    CTWAINCap(uint32_t id, uint32_t container, uint32_t itemType, uint32_t labelStringId, uint32_t access,
              CTWAINSource* owner, bool saved);
    virtual ~CTWAINCap();
    CTWAINCap(const CTWAINCap&) = delete;
    CTWAINCap& operator=(const CTWAINCap&) = delete;

    // New capabilities of each container; no memory throws the class
    // library's memory exception.
    static CTWAINCap* CreateOneValue(uint32_t id, uint32_t itemType, uint32_t labelStringId, CTWAINSource* owner,
                                     bool saved, uint32_t access);
    static CTWAINCap* CreateArray(uint32_t id, uint32_t itemType, uint32_t labelStringId, CTWAINSource* owner,
                                  bool saved, uint32_t access);
    static CTWAINCap* CreateEnumeration(uint32_t id, uint32_t itemType, uint32_t labelStringId,
                                        CTWAINSource* owner, bool saved, uint32_t access);
    static CTWAINCap* CreateRange(uint32_t id, uint32_t itemType, uint32_t labelStringId, CTWAINSource* owner,
                                  bool saved, uint32_t access);

    // The bytes an item of that type takes; 0 for an unknown type.
    static uint32_t ItemSizeOf(uint32_t itemType);

    // The constant name of `id` ("ICAP_PIXELTYPE", or "Unknown Capability
    // <decimal> (<hex>)"). With a container and an item type it also holds
    // them against the conformance table; a violation is a fault of the
    // set-up code and is written to the log (errors), never shown.
    static std::string CheckCapability(uint32_t id, int32_t container = -1, int32_t itemType = -1);
    // The conformance table's row for `id`: its one item type and its
    // allowed containers as a bit mask (1 << TWON_...). false when unknown.
    static bool Conformance(uint32_t id, uint32_t* itemType, uint32_t* containerMask);
    // Every id of the conformance table, in its order.
    static std::vector<uint32_t> KnownIds();

    virtual uint32_t GetId() const { return m_Id; }
    virtual uint32_t GetAccess() const { return m_Access; }
    uint32_t GetContainer() const { return m_Container; }
    uint32_t GetItemType() const { return m_ItemType; }
    uint32_t GetItemSize() const { return m_ItemSize; }
    bool IsSaved() const { return m_Saved; }
    // The hardware layer marks and unmarks capabilities for the
    // configuration files as the live format allows them.
    void SetSaved(bool saved) { m_Saved = saved; }
    CTWAINSource* GetOwner() const { return m_Owner; }

    std::string GetName() const { return m_Label; }
    void SetLabel(const std::string& text) { m_Label = text; }
    // Loads string (label string id + offset) into the label; a missing
    // string leaves it.
    void ReloadLabel(uint32_t languageOffset);

    // The application's requests. Each answers a TWAIN return code and sets
    // `*conditionCode` where it fails for a reason of its own; a get answer
    // is a new block of the owner's source manager (CTwainMemory) in
    // `cap->hContainer` that the application frees, a set only reads the
    // application's block.
    virtual TW_UINT16 TWAINGet(TW_CAPABILITY* cap, TW_UINT16* conditionCode);
    virtual TW_UINT16 TWAINGetCurrent(TW_CAPABILITY* cap, TW_UINT16* conditionCode);
    virtual TW_UINT16 TWAINGetDefault(TW_CAPABILITY* cap, TW_UINT16* conditionCode);
    virtual TW_UINT16 TWAINReset(TW_CAPABILITY* cap, TW_UINT16* conditionCode);
    virtual TW_UINT16 TWAINSet(TW_CAPABILITY* cap, TW_UINT16* conditionCode);

    // Writes a value with the item flags `flags`; unless `keep`, a current
    // request on an array makes it the only current value and an allowed
    // request on an enumeration starts a new subset. `item` (may be null)
    // receives the list item of the value; `sorted` inserts a new list
    // value in order. TWRC_SUCCESS, TWRC_CHECKSTATUS (the value was
    // adjusted) or TWRC_FAILURE.
    virtual TW_UINT16 SetValue(double value, uint32_t flags, bool keep, CCapItem** item, bool sorted);
    virtual TW_UINT16 SetString(const std::string& text, uint32_t flags, bool keep, CCapItem** item, bool sorted);
    // One-value frame capabilities only.
    virtual TW_UINT16 SetFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t flags,
                               CCapItem** item, bool sorted);
    // The core setter. `value` holds item-size bytes; a range value that is
    // snapped is written back into it.
    TW_UINT16 SetItem(uint8_t* value, uint32_t flags, CCapItem** item, bool sorted);
    // Full and allowed range at once, then the owner hears of it.
    TW_UINT16 SetRange(double min, double max, double step);
    TW_UINT16 SetCurrentIndex(int index, uint32_t flags);
    void SetNotify(bool notify) { m_Notify = notify; }
    // A numeric current value written without telling the owner, for a
    // writer on another thread than the one that changes the capability
    // otherwise: it leaves the notification switch and the nesting count,
    // which belong to that thread's changes, as they are.
    TW_UINT16 SetCurrentQuietly(double value);
    void NotifyChanged();

    // The next value after `*position` (from the first when `position` is
    // null) whose flags hold all of `flags`; `*position` becomes its index.
    // false when there is none or the value is not of that kind.
    virtual bool GetValue(double* value, uint32_t flags, int* position);
    virtual bool GetString(std::string* text, uint32_t flags, int* position);
    // The whole parts of left, top, right, bottom of the first matching value.
    virtual bool GetFrame(int32_t rect[4], uint32_t flags);
    double GetCurrentValue();
    // A matching hidden item answers false (its position is still taken)
    // unless the request holds CAPITEM_CURRENT.
    bool GetItemText(std::string* text, uint32_t flags, int* position);
    int GetCurrentIndex();
    int GetCount(uint32_t flag);
    bool IsChangeable();

    bool FindItem(uint32_t flags, CCapItem** item, int* position);
    // An `after` that is not in the list throws the invalid-argument
    // exception.
    CCapItem* GetNextItem(CCapItem* after, uint32_t flags);
    CCapItem* GetItem(int index);
    int GetItemCount() const { return static_cast<int>(m_Items.size()); }
    uint32_t FindValue(double value, CCapItem** item, int* index);
    bool FindNearestItem(const uint8_t* value, CCapItem** item, int* position);
    void RemoveAllItems();

    // The value's text in the capability's buffer, valid until the next call.
    const char* FormatValueA(const uint8_t* value);
    void FormatValue(std::string* text, const uint8_t* value) const;

    // The capability record of a configuration, both ways. Reading applies
    // the stored current values only when container, item type and item
    // size all match, and never reads beyond the record.
    bool Serialize(CArchive& ar);
    uint32_t GetRecordSize();

    // The value table to the log (capability values bit).
    void LogValues();

private:
    // Value bytes of a double / of a frame / of a text, item-size long.
    std::vector<uint8_t> Bytes(double value) const;
    std::vector<uint8_t> FrameBytes(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    std::vector<uint8_t> StringBytes(const std::string& text) const;
    double ToDouble(const uint8_t* value) const;
    bool IsNumeric() const { return m_ItemType <= 7; }
    bool IsString() const { return m_ItemType >= 9 && m_ItemType <= 12; }
    bool IsFrame() const { return m_ItemType == 8; }

    TW_UINT16 SetReplacing(uint8_t* value, uint32_t flags, bool keep, CCapItem** item, bool sorted,
                           bool tell = true);
    // SetItem; `tell` false writes without the owner's change notice.
    TW_UINT16 WriteItem(uint8_t* value, uint32_t flags, CCapItem** item, bool sorted, bool tell);
    CCapItem* NewItem(uint32_t flags, const uint8_t* value);
    void Insert(CCapItem* item, bool sorted);
    void ClearFlags(uint32_t flags);
    CCapItem* RangeItem(int position);   // throws invalid-arg when missing
    CCapItem* FirstWith(uint32_t flag);
    void Refresh();
    bool AskOwner(const uint8_t* value);
    TW_UINT16 SelectValue(uint8_t* value, uint32_t flag);
    TW_UINT16 NormalizeRange();
    TW_UINT16 AnswerFlag(TW_CAPABILITY* cap, TW_UINT16* conditionCode, uint32_t flag);
    TW_UINT16 SetFromContainer(const uint8_t* block, TW_UINT16 conType);
    TW_UINT16 WriteLogged(uint8_t* value, uint32_t flags, const char* what);

    uint32_t m_Container;
    uint32_t m_ItemType;
    uint32_t m_Id;
    uint32_t m_ItemSize;
    uint32_t m_Access;
    std::string m_Label;
    CTWAINSource* m_Owner;
    bool m_Notify = true;
    int m_ReentryDepth = 0;
    int m_NormalizeDepth = 0;   // guards the nested normalisation of a range
    bool m_Saved;
    uint32_t m_LabelStringId = 0;
    std::vector<CCapItem*> m_Items;   // owned
    char m_TextBuffer[300] = {};
};

// The data source's capabilities in ascending id order; it owns them.
class CTWAINCapArray {
public:
    CTWAINCapArray() = default;
    virtual ~CTWAINCapArray();
    CTWAINCapArray(const CTWAINCapArray&) = delete;
    CTWAINCapArray& operator=(const CTWAINCapArray&) = delete;

    // Before the first capability of a greater id (after equal ones).
    void Add(CTWAINCap* cap);
    // Takes out, without deleting, the capability with that id.
    void Remove(CTWAINCap* cap);
    CTWAINCap* Find(uint32_t id) const;
    // Invalid-argument exception outside.
    CTWAINCap* GetAt(int index) const;
    int GetSize() const { return static_cast<int>(m_Caps.size()); }

private:
    std::vector<CTWAINCap*> m_Caps;
};

// The constant name of a capability id ("ICAP_PIXELTYPE"), or "Unknown
// Capability <decimal> (<hex>)" for an id the data source does not know.
std::string CapabilityName(uint32_t id);
