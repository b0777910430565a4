// The five capability requests of an application: the answers in the four
// TWAIN containers, the reset, and the set, which is where an application's
// bytes meet the source's state. An application's block is read only as far
// as it reaches, and a request refused by its checks changes nothing.
#include "common/TWAINCap.h"

#include "common/KbException.h"
#include "common/TwainSourceDD.h"

#include "CapBytes.h"

#include "common/TwainMemory.h"

#include "classlib/Exception.h"
#include "twain/Constants.h"


#include <algorithm>
#include <cstring>
#include <vector>

using capbytes::PutU16;
using capbytes::PutU32;
using capbytes::U16At;
using capbytes::U32At;

namespace {

constexpr const char* kNegotiationFile = __FILE__;

// Fixed parts of the containers, packed.
constexpr std::size_t kOneValueHead = 2;
constexpr std::size_t kArrayHead = 6;
constexpr std::size_t kEnumerationHead = 14;
constexpr std::size_t kRangeSize = 22;

void Log(int32_t bit, const std::string& text, int line) {
    if (KbModuleLog().enabled(bit)) KbModuleLog().write(bit, text, kNegotiationFile, line);
}

struct Fold {
    bool failed = false;
    bool adjusted = false;
    void add(TW_UINT16 rc) {
        if (rc == TWRC_FAILURE) failed = true;
        else if (rc == TWRC_CHECKSTATUS) adjusted = true;
    }
    TW_UINT16 result() const { return failed ? TWRC_FAILURE : adjusted ? TWRC_CHECKSTATUS : TWRC_SUCCESS; }
};

// The most items an application's list may carry. Its block comes with no
// size (the source manager's memory has none), so the counts it holds are
// believed only up to here.
constexpr uint64_t kMaxListItems = 65536;

// Containers cross with the memory of the source manager that opened the
// owner; a capability of no source uses the platform's convention.
const CTwainMemory& MemoryOf(const CTWAINSource* owner) {
    static const CTwainMemory kNoManager;
    return owner ? owner->BoundaryMemory() : kNoManager;
}

// A new zero-filled answer block, locked; null (with nothing left behind)
// when it cannot be had.
uint8_t* NewAnswer(const CTwainMemory& memory, TW_CAPABILITY* cap, std::size_t size, TW_UINT16* conditionCode) {
    cap->hContainer = memory.Allocate(size);
    auto* block = static_cast<uint8_t*>(memory.Lock(cap->hContainer));
    if (!block) {
        memory.Free(cap->hContainer);
        cap->hContainer = nullptr;
        *conditionCode = TWCC_LOWMEMORY;
    }
    return block;
}

struct Unlock {
    const CTwainMemory& memory;
    TW_HANDLE handle;
    ~Unlock() { memory.Unlock(handle); }
};

} // namespace

TW_UINT16 CTWAINCap::AnswerFlag(TW_CAPABILITY* cap, TW_UINT16* conditionCode, uint32_t flag) {
    if (m_Container == TWON_ARRAY) {
        std::vector<CCapItem*> marked;
        for (CCapItem* it : m_Items)
            if (it->GetFlags() & flag) marked.push_back(it);
        cap->ConType = TWON_ARRAY;
        uint8_t* block = NewAnswer(MemoryOf(m_Owner), cap, marked.size() * m_ItemSize + 8, conditionCode);
        if (!block) return TWRC_FAILURE;
        PutU16(block, static_cast<uint16_t>(m_ItemType));
        PutU32(block + 2, static_cast<uint32_t>(marked.size()));
        for (std::size_t i = 0; i < marked.size(); ++i)
            std::memcpy(block + kArrayHead + i * m_ItemSize, marked[i]->Value(), m_ItemSize);
        MemoryOf(m_Owner).Unlock(cap->hContainer);
        return TWRC_SUCCESS;
    }
    const CCapItem* last = nullptr;
    for (CCapItem* it : m_Items)
        if (it->GetFlags() & flag) last = it;
    cap->ConType = TWON_ONEVALUE;
    uint8_t* block = NewAnswer(MemoryOf(m_Owner), cap, m_ItemSize + 6, conditionCode);
    if (!block) return TWRC_FAILURE;
    PutU16(block, static_cast<uint16_t>(m_ItemType));
    if (last) std::memcpy(block + kOneValueHead, last->Value(), m_ItemSize);
    MemoryOf(m_Owner).Unlock(cap->hContainer);
    return TWRC_SUCCESS;
}

TW_UINT16 CTWAINCap::TWAINGetCurrent(TW_CAPABILITY* cap, TW_UINT16* conditionCode) {
    Refresh();
    return AnswerFlag(cap, conditionCode, CAPITEM_CURRENT);
}

TW_UINT16 CTWAINCap::TWAINGetDefault(TW_CAPABILITY* cap, TW_UINT16* conditionCode) {
    return AnswerFlag(cap, conditionCode, CAPITEM_DEFAULT);
}

TW_UINT16 CTWAINCap::TWAINGet(TW_CAPABILITY* cap, TW_UINT16* conditionCode) {
    Refresh();
    if (m_Container == TWON_ENUMERATION) {
        // The application sees the subset it allowed, never hidden entries.
        std::vector<CCapItem*> listed;
        for (CCapItem* it : m_Items)
            if ((it->GetFlags() & CAPITEM_ALLOWED) && !(it->GetFlags() & CAPITEM_HIDDEN)) listed.push_back(it);
        uint32_t currentIndex = 0xFFFFFFFF, defaultIndex = 0xFFFFFFFF;
        CCapItem* current = FirstWith(CAPITEM_CURRENT);
        CCapItem* def = FirstWith(CAPITEM_DEFAULT);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (listed[i] == current) currentIndex = static_cast<uint32_t>(i);
            if (listed[i] == def) defaultIndex = static_cast<uint32_t>(i);
        }
        cap->ConType = TWON_ENUMERATION;
        uint8_t* block = NewAnswer(MemoryOf(m_Owner), cap, listed.size() * m_ItemSize + 16, conditionCode);
        if (!block) return TWRC_FAILURE;
        PutU16(block, static_cast<uint16_t>(m_ItemType));
        PutU32(block + 2, static_cast<uint32_t>(listed.size()));
        PutU32(block + 6, currentIndex);
        PutU32(block + 10, defaultIndex);
        for (std::size_t i = 0; i < listed.size(); ++i)
            std::memcpy(block + kEnumerationHead + i * m_ItemSize, listed[i]->Value(), m_ItemSize);
        MemoryOf(m_Owner).Unlock(cap->hContainer);
        return TWRC_SUCCESS;
    }
    if (m_Container == TWON_RANGE) {
        // The allowed limits, the step, the default and the current value;
        // a value shorter than a field fills its low bytes.
        const CCapItem* fields[5] = {RangeItem(1), RangeItem(3), RangeItem(2), RangeItem(6), RangeItem(5)};
        cap->ConType = TWON_RANGE;
        uint8_t* block = NewAnswer(MemoryOf(m_Owner), cap, kRangeSize, conditionCode);
        if (!block) return TWRC_FAILURE;
        PutU16(block, static_cast<uint16_t>(m_ItemType));
        for (int i = 0; i < 5; ++i)
            std::memcpy(block + 2 + 4 * i, fields[i]->Value(), std::min<uint32_t>(m_ItemSize, 4));
        MemoryOf(m_Owner).Unlock(cap->hContainer);
        return TWRC_SUCCESS;
    }
    return AnswerFlag(cap, conditionCode, CAPITEM_CURRENT);
}

TW_UINT16 CTWAINCap::TWAINReset(TW_CAPABILITY* cap, TW_UINT16* conditionCode) {
    switch (m_Container) {
    case TWON_ARRAY:
        for (CCapItem* it : m_Items) {
            it->m_Flags &= ~CAPITEM_CURRENT;
            if (it->m_Flags & CAPITEM_DEFAULT) it->m_Flags |= CAPITEM_CURRENT;
        }
        break;
    case TWON_ENUMERATION:
        for (CCapItem* it : m_Items) {
            it->m_Flags = (it->m_Flags | CAPITEM_ALLOWED) & ~CAPITEM_CURRENT;
            if (it->m_Flags & CAPITEM_DEFAULT) it->m_Flags |= CAPITEM_CURRENT;
        }
        break;
    case TWON_ONEVALUE: {
        CCapItem* current = FirstWith(CAPITEM_CURRENT);
        CCapItem* def = FirstWith(CAPITEM_DEFAULT);
        if (current && def) current->SetValueBytes(def->Value());
        break;
    }
    case TWON_RANGE:
        RangeItem(1)->SetValueBytes(RangeItem(0)->Value());
        RangeItem(3)->SetValueBytes(RangeItem(4)->Value());
        RangeItem(5)->SetValueBytes(RangeItem(6)->Value());
        break;
    default:
        break;
    }
    // The engine tells the owner once the reset is done.
    LogValues();
    return TWAINGetCurrent(cap, conditionCode);
}

TW_UINT16 CTWAINCap::WriteLogged(uint8_t* value, uint32_t flags, const char* what) {
    const TW_UINT16 rc = SetItem(value, flags, nullptr, true);
    if (KbModuleLog().enabled(kTracexNotifications)) {
        std::string text;
        FormatValue(&text, value);
        Log(kTracexNotifications,
            std::string("       set ") + what + " value to " + text + " (" + (rc == TWRC_SUCCESS ? "OK" : "Failed!") + ")",
            __LINE__);
    }
    return rc;
}

TW_UINT16 CTWAINCap::SetFromContainer(const uint8_t* block, TW_UINT16 conType) {
    // Each value is copied out of the application's block first: a range
    // write hands the snapped value back, and a text is taken only up to
    // its terminating zero so that its bytes compare with ours.
    auto item = [this](const uint8_t* at) {
        std::vector<uint8_t> v(at, at + m_ItemSize);
        if (IsString()) {
            auto end = std::find(v.begin(), v.end(), uint8_t{0});
            std::fill(end, v.end(), uint8_t{0});
        }
        return v;
    };
    auto field = [this](const uint8_t* at) {
        std::vector<uint8_t> v(m_ItemSize, 0);
        std::memcpy(v.data(), at, std::min<uint32_t>(m_ItemSize, 4));
        return v;
    };
    switch (conType) {
    case TWON_ONEVALUE: {
        if (m_Container == TWON_ARRAY) ClearFlags(CAPITEM_CURRENT);
        std::vector<uint8_t> v = item(block + kOneValueHead);
        const TW_UINT16 rc = SetItem(v.data(), CAPITEM_CURRENT, nullptr, true);
        if (KbModuleLog().enabled(kTracexNotifications)) {
            std::string text;
            FormatValue(&text, v.data());
            Log(kTracexNotifications, "       set current value to " + text, __LINE__);
        }
        return rc;
    }
    case TWON_ARRAY: {
        const uint32_t n = U32At(block + 2);
        ClearFlags(CAPITEM_CURRENT);
        Fold fold;
        for (uint32_t i = 0; i < n; ++i) {
            std::vector<uint8_t> v = item(block + kArrayHead + std::size_t(i) * m_ItemSize);
            fold.add(WriteLogged(v.data(), CAPITEM_CURRENT, "current"));
        }
        return fold.result();
    }
    case TWON_ENUMERATION: {
        const uint32_t n = U32At(block + 2);
        const uint32_t currentIndex = U32At(block + 6);
        ClearFlags(CAPITEM_CURRENT | CAPITEM_ALLOWED);
        Fold fold;
        for (uint32_t i = 0; i < n; ++i) {
            std::vector<uint8_t> v = item(block + kEnumerationHead + std::size_t(i) * m_ItemSize);
            fold.add(WriteLogged(v.data(), CAPITEM_ALLOWED, "subset"));
        }
        std::vector<uint8_t> v = item(block + kEnumerationHead + std::size_t(currentIndex) * m_ItemSize);
        fold.add(WriteLogged(v.data(), CAPITEM_CURRENT, "current"));
        return fold.result();
    }
    case TWON_RANGE: {
        std::vector<uint8_t> current = field(block + 18);
        if (m_Access == CAPACCESS_CURRENT) return WriteLogged(current.data(), CAPITEM_CURRENT, "current");
        std::vector<uint8_t> min = field(block + 2);
        std::vector<uint8_t> max = field(block + 6);
        Fold fold;
        fold.add(WriteLogged(min.data(), CAPITEM_MIN, "minimum"));
        fold.add(WriteLogged(max.data(), CAPITEM_MAX, "maximum"));
        fold.add(WriteLogged(current.data(), CAPITEM_CURRENT, "current"));
        return fold.result();
    }
    default:
        return TWRC_FAILURE;
    }
}

TW_UINT16 CTWAINCap::TWAINSet(TW_CAPABILITY* cap, TW_UINT16* conditionCode) {
    TW_UINT16 code = TWCC_SUCCESS;
    const char* problem = nullptr;
    const CTwainMemory& memory = MemoryOf(m_Owner);
    const auto* block = static_cast<const uint8_t*>(memory.Lock(cap->hContainer));
    Unlock unlock{memory, block ? cap->hContainer : nullptr};
    const uint64_t itemSize = m_ItemSize;
    // The block's length is the application's: what its counts say, up to
    // the longest list.
    const uint64_t size = block ? kEnumerationHead + kMaxListItems * itemSize : 0;
    auto fits = [size](uint64_t need) { return need <= size; };
    // Every text of the block must end inside its item.
    auto textsEnd = [&](std::size_t offset, uint64_t count) {
        if (!IsString()) return true;
        for (uint64_t i = 0; i < count; ++i)
            if (!std::memchr(block + offset + i * itemSize, 0, m_ItemSize)) return false;
        return true;
    };
    if (!block) {
        code = TWCC_LOWMEMORY, problem = "Unable to lock container";
    } else if (m_Access == CAPACCESS_READONLY) {
        code = TWCC_CAPBADOPERATION, problem = "Capability is read only";
    } else if (!fits(2)) {
        code = TWCC_BADVALUE, problem = "More items than a list holds";
    } else if (U16At(block) != m_ItemType) {
        code = TWCC_BADVALUE, problem = "Wrong item type";
    } else if (cap->ConType != TWON_ONEVALUE && cap->ConType != m_Container) {
        code = TWCC_BADVALUE, problem = "Wrong container type";
    } else if (cap->ConType == TWON_ENUMERATION && m_Access != CAPACCESS_RESTRICT) {
        code = TWCC_CAPBADOPERATION, problem = "No restriction allowed";
    } else if (cap->ConType == TWON_RANGE && m_Access != CAPACCESS_CURRENT && m_Access != CAPACCESS_RESTRICT) {
        code = TWCC_CAPBADOPERATION, problem = "No restriction allowed";
    } else {
        switch (cap->ConType) {
        case TWON_ONEVALUE:
            if (!fits(kOneValueHead + itemSize)) code = TWCC_BADVALUE, problem = "More items than a list holds";
            else if (!textsEnd(kOneValueHead, 1)) code = TWCC_BADVALUE, problem = "Text without its end";
            break;
        case TWON_ARRAY:
            if (!fits(kArrayHead) || !fits(kArrayHead + U32At(block + 2) * itemSize))
                code = TWCC_BADVALUE, problem = "More items than a list holds";
            else if (!textsEnd(kArrayHead, U32At(block + 2))) code = TWCC_BADVALUE, problem = "Text without its end";
            break;
        case TWON_ENUMERATION:
            if (!fits(kEnumerationHead) || !fits(kEnumerationHead + U32At(block + 2) * itemSize))
                code = TWCC_BADVALUE, problem = "More items than a list holds";
            else if (U32At(block + 6) >= U32At(block + 2))
                code = TWCC_BADVALUE, problem = "Current index outside the list";
            else if (!textsEnd(kEnumerationHead, U32At(block + 2)))
                code = TWCC_BADVALUE, problem = "Text without its end";
            break;
        case TWON_RANGE:
            if (!fits(kRangeSize)) code = TWCC_BADVALUE, problem = "More items than a list holds";
            break;
        default:
            break;
        }
    }
    if (problem) {
        *conditionCode = code;
        Log(kTracexErrors, std::string("CTWAINCap::TWAINSet() Exception: ") + problem + "!", __LINE__);
        LogValues();
        return TWRC_FAILURE;
    }
    TW_UINT16 rc = TWRC_FAILURE;
    // The writes tell the owner nothing: the engine tells it once a request
    // is taken, so each reaction runs once per request. A request that
    // failed after some of its writes took effect is told of here.
    auto currents = [this] {
        std::vector<uint8_t> bytes;
        for (CCapItem* it : m_Items)
            if (it->m_Flags & CAPITEM_CURRENT) bytes.insert(bytes.end(), it->Value(), it->Value() + m_ItemSize);
        return bytes;
    };
    const std::vector<uint8_t> before = currents();
    {
        struct Quiet {
            bool& notify;
            bool was;
            explicit Quiet(bool& n) : notify(n), was(n) { notify = false; }
            ~Quiet() { notify = was; }
        } quiet(m_Notify);
        try {
            rc = SetFromContainer(block, cap->ConType);
        } catch (CMemoryException* e) {
            // An item that cannot be made is the application's low memory.
            e->Delete();
            *conditionCode = TWCC_LOWMEMORY;
            rc = TWRC_FAILURE;
        }
    }
    if (rc == TWRC_FAILURE && m_Notify && currents() != before) NotifyChanged();
    LogValues();
    return rc;
}
