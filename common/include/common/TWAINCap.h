#pragma once
// One capability of the data source, as the engine (CTWAINSource) and the
// device source use it: the five negotiation operations an application's
// DAT_CAPABILITY triplets end in, and the value accessors behind the
// engine's SetCapValue/GetCapValue family.
//
// Until the capability containers exist, this is the whole of a capability:
// the operations are virtual so that the engine works with whatever object
// the device source's GetCap hands out. A source without capabilities hands
// out none, and every capability triplet then fails as for an unknown
// capability.
//
// Capabilities live on the application's thread, like the engine.
#include "twain/Records.h"

#include <cstdint>
#include <string>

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

class CCapItem;

class CTWAINCap {
public:
    virtual ~CTWAINCap() = default;

    virtual uint32_t GetId() const = 0;
    // CAPACCESS_...: the access it was created with.
    virtual uint32_t GetAccess() const = 0;

    // The application's requests. Each answers a TWAIN return code and sets
    // `*conditionCode` where it fails for a reason of its own; a get answer
    // is a new global memory block in `cap->hContainer` that the application
    // frees, a set only reads the application's block.
    virtual TW_UINT16 TWAINGet(TW_CAPABILITY* cap, TW_UINT16* conditionCode) = 0;
    virtual TW_UINT16 TWAINGetCurrent(TW_CAPABILITY* cap, TW_UINT16* conditionCode) = 0;
    virtual TW_UINT16 TWAINGetDefault(TW_CAPABILITY* cap, TW_UINT16* conditionCode) = 0;
    virtual TW_UINT16 TWAINReset(TW_CAPABILITY* cap, TW_UINT16* conditionCode) = 0;
    virtual TW_UINT16 TWAINSet(TW_CAPABILITY* cap, TW_UINT16* conditionCode) = 0;

    // Writes a value with the item flags `flags`; `keep` leaves the marks of
    // the other values as they are. `item` (may be null) receives the list
    // item of the value; `sorted` inserts a new list value in order.
    // TWRC_SUCCESS, TWRC_CHECKSTATUS (the value was adjusted) or
    // TWRC_FAILURE.
    virtual TW_UINT16 SetValue(double value, uint32_t flags, bool keep, CCapItem** item, bool sorted) = 0;
    virtual TW_UINT16 SetString(const std::string& text, uint32_t flags, bool keep, CCapItem** item,
                                bool sorted) = 0;
    virtual TW_UINT16 SetFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t flags,
                               CCapItem** item, bool sorted) = 0;

    // The next value after `*position` (from the first when `position` is
    // null) whose flags hold all of `flags`; `*position` becomes its index.
    // false when there is none or the value is not of that kind.
    virtual bool GetValue(double* value, uint32_t flags, int* position) = 0;
    virtual bool GetString(std::string* text, uint32_t flags, int* position) = 0;
    // The whole parts of left, top, right, bottom of the first matching value.
    virtual bool GetFrame(int32_t rect[4], uint32_t flags) = 0;
};

// The constant name of a capability id ("ICAP_PIXELTYPE"), or "Unknown
// Capability <decimal> (<hex>)" for an id the data source does not know.
std::string CapabilityName(uint32_t id);
