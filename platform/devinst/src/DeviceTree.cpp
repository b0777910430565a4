/*
 * Answers device-node, property and setup-class queries from the fixture's machine. Apart from
 * ClassImageCount, a public query opens a MachineAccess, which locks the fixture and brings it up
 * to date, works out its result and records the call before returning. Handles from one query feed
 * the next: a caller locates a node, walks to its child and that child's siblings, and reads their
 * properties. A reload of the fixture makes handles given out earlier invalid. Image lists are
 * kept apart, in a set with its own mutex, and live until the caller destroys them.
 */
#include "devinst/DeviceTree.h"

#include "Machine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace devinst {
namespace {

static_assert(sizeof(DEVINST) == 8, "node handles carry the fixture's generation in their high half");

// The low half is the node index plus one, so that the root, index 0, does not get an empty low
// half. In generation 3 node 0 becomes 0x300000001 and node 4 becomes 0x300000005.
DEVINST HandleOf(const MachineAccess& a, int node) {
    return (DEVINST(a.generation()) << 32) | DEVINST(uint32_t(node) + 1);
}

// The node of a handle, or -1 when the handle is not one of the current
// fixture's (stale after a reload, or never given out).
int NodeOf(const MachineAccess& a, DEVINST h) {
    if (uint32_t(h >> 32) != a.generation()) return -1;
    const uint32_t low = uint32_t(h);
    // With five nodes the low halves 1 to 5 stand for the indexes 0 to 4; 0 and 6 are refused
    // here, before anything indexes the node list.
    if (low == 0 || low > a.machine().nodes.size()) return -1;
    return int(low - 1);
}

// The text of a handle for the call record. A handle that does not resolve is written as its
// hexadecimal value, so a query made with a stale handle still shows what was passed.
std::string Name(const MachineAccess& a, DEVINST h) {
    const int n = NodeOf(a, h);
    if (n >= 0) return a.machine().nodes[size_t(n)].instanceId;
    char text[32];
    std::snprintf(text, sizeof text, "(handle 0x%llx)", static_cast<unsigned long long>(h));
    return text;
}

// The checks every node query makes first: somewhere to write the answer,
// the local machine, a handle of the current fixture.
CONFIGRET CheckQuery(bool haveOutput, HMACHINE machine, int node) {
    // The order decides which code wins when several checks fail: a null output together with a
    // stale handle gives CR_INVALID_POINTER.
    if (!haveOutput) return CR_INVALID_POINTER;
    if (machine) return CR_MACHINE_UNAVAILABLE;
    if (node < 0) return CR_INVALID_DEVNODE;
    return CR_SUCCESS;
}

// A query for a node related to `devInst`: `related(machine, node)` gives
// the related node, or -1 when there is none.
template <class F>
CONFIGRET RelativeQuery(const char* name, DEVINST* out, DEVINST devInst, uint32_t flags, HMACHINE machine,
                        F related) {
    return Guarded<CONFIGRET>(CR_OUT_OF_MEMORY, [&]() -> CONFIGRET {
        // Lives to the end of the lambda, so the handle check, the lookup and the record all see
        // the same generation. The mutex behind it is not recursive: calling another recorded
        // function from in here would lock it twice.
        MachineAccess a;
        const int n = NodeOf(a, devInst);
        CONFIGRET r = CheckQuery(out != nullptr, machine, n);
        if (r == CR_SUCCESS) {
            // Reached only with a checked node, so `related` may index the node list with n
            // directly. When it finds nothing, *out keeps what the caller had in it.
            const int found = related(a.machine(), n);
            if (found < 0) r = CR_NO_SUCH_DEVNODE;
            else *out = HandleOf(a, found);
        }
        a.record(name, {Name(a, devInst), std::to_string(flags)}, r);
        return r;
    });
}

// Guards g_imageLists, the lists handed out and not yet destroyed.
std::mutex g_imageMutex;
// The count is the number of setup classes at creation; a later reload of the fixture does not
// change it.
struct ClassImageList {
    int32_t count;
};
std::set<const void*> g_imageLists;

// Looks the pointer up by address and does not follow it, so a list already destroyed is refused
// without touching freed memory. Callers may hold the fixture's lock here; g_imageMutex is the
// inner of the two, and taking them in the opposite order elsewhere could deadlock.
bool LiveList(const SP_CLASSIMAGELIST_DATA* data) {
    if (!data || data->cbSize != sizeof(SP_CLASSIMAGELIST_DATA)) return false;
    std::lock_guard<std::mutex> g(g_imageMutex);
    return g_imageLists.count(data->ImageList) != 0;
}

std::string GuidArg(const GUID* g) {
    if (!g) return "(null)";
    char text[40];
    // The text is 36 characters and a zero, which fits the 40 chars.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g->Data1, g->Data2,
                  g->Data3, g->Data4[0], g->Data4[1], g->Data4[2], g->Data4[3], g->Data4[4], g->Data4[5],
                  g->Data4[6], g->Data4[7]);
    return text;
}

// The result points into the machine, so it must not be kept beyond the MachineAccess that
// supplied it. When a class is listed twice the first one wins.
const SetupClass* FindClass(const Machine& m, const GUID& g) {
    for (const auto& c : m.setupClasses) {
        if (c.guid == g) return &c;
    }
    return nullptr;
}

} // namespace

bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

CONFIGRET CM_Locate_DevNode_ExA(DEVINST* devInst, const char* deviceId, uint32_t flags, HMACHINE machine) {
    return Guarded<CONFIGRET>(CR_OUT_OF_MEMORY, [&]() -> CONFIGRET {
        MachineAccess a;
        CONFIGRET r = CR_SUCCESS;
        if (!devInst) {
            r = CR_INVALID_POINTER;
        } else if (machine) {
            r = CR_MACHINE_UNAVAILABLE;
        } else {
            // Index 0 is the root, which the Machine constructor puts there. Testing for null
            // first also keeps a null id from being turned into the string that findNode takes.
            const int n = (!deviceId || !*deviceId) ? 0 : a.machine().findNode(deviceId);
            if (n < 0) r = CR_NO_SUCH_DEVNODE;
            else *devInst = HandleOf(a, n);
        }
        a.record("CM_Locate_DevNode_ExA", {deviceId ? deviceId : "(null)", std::to_string(flags)}, r);
        return r;
    });
}

CONFIGRET CM_Get_Child_Ex(DEVINST* child, DEVINST devInst, uint32_t flags, HMACHINE machine) {
    return RelativeQuery("CM_Get_Child_Ex", child, devInst, flags, machine, [](const Machine& m, int n) {
        const auto& children = m.nodes[size_t(n)].children;
        return children.empty() ? -1 : children.front();
    });
}

CONFIGRET CM_Get_Sibling_Ex(DEVINST* sibling, DEVINST devInst, uint32_t flags, HMACHINE machine) {
    return RelativeQuery("CM_Get_Sibling_Ex", sibling, devInst, flags, machine, [](const Machine& m, int n) {
        // The root has no parent and so no sibling.
        const int parent = m.nodes[size_t(n)].parent;
        if (parent < 0) return -1;
        const auto& row = m.nodes[size_t(parent)].children;
        // The bound i + 1 leaves out the last entry, which has no successor, and holds for an
        // empty row too. In a row of 1, 4, 6 the sibling of 4 is 6, and 6 has none.
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            if (row[i] == n) return row[i + 1];
        }
        return -1;
    });
}

CONFIGRET CM_Get_DevNode_Registry_Property_ExA(DEVINST devInst, uint32_t property, uint32_t* regType,
                                              void* buffer, uint32_t* length, uint32_t flags,
                                              HMACHINE machine) {
    return Guarded<CONFIGRET>(CR_OUT_OF_MEMORY, [&]() -> CONFIGRET {
        MachineAccess a;
        const int n = NodeOf(a, devInst);
        // A null buffer is accepted when *length is 0, which lets a caller ask for the size first.
        // A null `length` fails before it is read.
        CONFIGRET r = CheckQuery(length && (buffer || *length == 0), machine, n);
        if (r == CR_SUCCESS && (property == 0 || property > 0x40)) r = CR_INVALID_PROPERTY;
        // With a bad handle the root stands in, just to give the reference something to bind to; r
        // already holds the error, so nothing found there is returned.
        const auto& props = a.machine().nodes[size_t(n < 0 ? 0 : n)].properties;
        const auto it = props.find(property);
        if (r == CR_SUCCESS && it == props.end()) r = CR_NO_SUCH_VALUE;
        if (r == CR_SUCCESS) {
            // A list is its entries, each with its zero, and one zero more.
            const bool list = property == CM_DRP_COMPATIBLEIDS;
            std::string data;
            // The text "AB" takes 3 bytes. The list "A", "BC" takes 6: two for the first entry,
            // three for the second and one closing zero.
            for (const auto& e : it->second) data.append(e).push_back('\0');
            if (list) data.push_back('\0');
            if (*length < data.size()) {
                r = CR_BUFFER_SMALL;
            } else {
                // A property that exists has at least one entry, so the data is at least one byte
                // long. The size query with a null buffer and length 0 therefore ends in
                // CR_BUFFER_SMALL and does not get here.
                std::memcpy(buffer, data.data(), data.size());
                if (regType) *regType = list ? REG_MULTI_SZ : REG_SZ;
            }
            *length = uint32_t(data.size());
        }
        a.record("CM_Get_DevNode_Registry_Property_ExA", {Name(a, devInst), std::to_string(property), std::to_string(flags)},
                 r);
        return r;
    });
}

CONFIGRET CM_Get_Device_IDA(DEVINST devInst, char* buffer, uint32_t length, uint32_t flags) {
    return Guarded<CONFIGRET>(CR_OUT_OF_MEMORY, [&]() -> CONFIGRET {
        MachineAccess a;
        const int n = NodeOf(a, devInst);
        CONFIGRET r = CheckQuery(buffer != nullptr, nullptr, n);
        if (r == CR_SUCCESS) {
            const std::string& id = a.machine().nodes[size_t(n)].instanceId;
            // The closing zero counts: an id of 20 characters needs a length of 21.
            if (length < id.size() + 1) r = CR_BUFFER_SMALL;
            else std::memcpy(buffer, id.c_str(), id.size() + 1);
        }
        a.record("CM_Get_Device_IDA", {Name(a, devInst), std::to_string(length), std::to_string(flags)}, r);
        return r;
    });
}

int32_t UuidFromStringA(const char* text, GUID* uuid) {
    return Guarded<int32_t>(RPC_S_OUT_OF_MEMORY, [&]() -> int32_t {
        MachineAccess a;
        GUID g{};
        int32_t r = RPC_S_OK;
        // ParseGuidText also takes the braced form, which this call must refuse, hence the test
        // for '{'. Parsing into a local leaves *uuid untouched when the text is bad.
        if (!text || !uuid || text[0] == '{' || !ParseGuidText(text, &g)) r = RPC_S_INVALID_STRING_UUID;
        else *uuid = g;
        a.record("UuidFromStringA", {text ? text : "(null)"}, r);
        return r;
    });
}

bool SetupDiClassNameFromGuidA(const GUID* guid, char* name, uint32_t size, uint32_t* required) {
    return Guarded<bool>(false, [&]() -> bool {
        MachineAccess a;
        bool ok = false;
        const SetupClass* c = guid ? FindClass(a.machine(), *guid) : nullptr;
        if (!c) {
            if (required) *required = 0;
        } else {
            const uint32_t needed = uint32_t(c->name.size() + 1);
            // Set before the fit is tested, so a call with a null or short `name` returns false
            // but still learns the size; the name "Net" needs 4.
            if (required) *required = needed;
            if (name && size >= needed) {
                std::memcpy(name, c->name.c_str(), needed);
                ok = true;
            }
        }
        a.record("SetupDiClassNameFromGuidA", {GuidArg(guid), std::to_string(size)}, ok);
        return ok;
    });
}

bool SetupDiGetClassImageList(SP_CLASSIMAGELIST_DATA* data) {
    return Guarded<bool>(false, [&]() -> bool {
        MachineAccess a;
        bool ok = false;
        if (data && data->cbSize == sizeof(SP_CLASSIMAGELIST_DATA)) {
            auto list = std::make_unique<ClassImageList>(ClassImageList{int32_t(a.machine().setupClasses.size())});
            {
                std::lock_guard<std::mutex> g(g_imageMutex);
                // Inserted while the unique_ptr still owns the list: if the insertion throws, the
                // list is freed and the caller's struct is unchanged.
                g_imageLists.insert(list.get());
            }
            data->ImageList = list.release();
            data->Reserved = 0;
            ok = true;
        }
        a.record("SetupDiGetClassImageList", {}, ok);
        return ok;
    });
}

bool SetupDiGetClassImageIndex(const SP_CLASSIMAGELIST_DATA* data, const GUID* guid, int32_t* index) {
    return Guarded<bool>(false, [&]() -> bool {
        MachineAccess a;
        bool ok = false;
        if (LiveList(data) && guid && index) {
            const auto& classes = a.machine().setupClasses;
            // The position in setupClasses is the image index, so the order of the setup-class
            // lines in the fixture matters.
            for (size_t i = 0; i < classes.size(); ++i) {
                if (classes[i].guid == *guid) {
                    *index = int32_t(i);
                    ok = true;
                    break;
                }
            }
        }
        a.record("SetupDiGetClassImageIndex", {GuidArg(guid)}, ok);
        return ok;
    });
}

bool SetupDiDestroyClassImageList(SP_CLASSIMAGELIST_DATA* data) {
    return Guarded<bool>(false, [&]() -> bool {
        MachineAccess a;
        bool ok = false;
        if (data && data->cbSize == sizeof(SP_CLASSIMAGELIST_DATA)) {
            std::lock_guard<std::mutex> g(g_imageMutex);
            // Erasing decides ownership: a second destroy, or a pointer not handed out here,
            // erases nothing and so does not reach the delete.
            if (g_imageLists.erase(data->ImageList) != 0) {
                delete static_cast<ClassImageList*>(data->ImageList);
                data->ImageList = nullptr;
                ok = true;
            }
        }
        a.record("SetupDiDestroyClassImageList", {}, ok);
        return ok;
    });
}

int32_t ClassImageCount(const void* imageList) {
    // Held while the count is read, so another thread cannot destroy the list in between. This
    // call is not recorded and does not refresh the fixture.
    std::lock_guard<std::mutex> g(g_imageMutex);
    if (g_imageLists.count(imageList) == 0) return -1;
    return static_cast<const ClassImageList*>(imageList)->count;
}

} // namespace devinst
