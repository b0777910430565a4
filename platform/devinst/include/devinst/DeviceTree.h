#pragma once
// The device tree and setup-class queries the driver selector makes, in the
// configuration manager's and setup services' terms. The tree is the
// fixture's (devinst/Fixture.h): a root node, the controllers' nodes and the
// nodes below them. Only the local machine (a null machine handle) exists.
#include <cstdint>

namespace devinst {

using CONFIGRET = uint32_t;
// A node handle; pointer-width like every handle. Handles of a fixture stop
// being valid when the fixture is read again.
using DEVINST = uintptr_t;
using HMACHINE = void*;

constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_OUT_OF_MEMORY = 0x02;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_MACHINE_UNAVAILABLE = 0x31;
constexpr CONFIGRET CR_INVALID_PROPERTY = 0x35;

constexpr uint32_t CM_LOCATE_DEVNODE_NORMAL = 0;

// Device properties.
constexpr uint32_t CM_DRP_DEVICEDESC = 0x01;
constexpr uint32_t CM_DRP_COMPATIBLEIDS = 0x03;
constexpr uint32_t CM_DRP_SERVICE = 0x05;
constexpr uint32_t CM_DRP_CLASS = 0x08;
constexpr uint32_t CM_DRP_CLASSGUID = 0x09;
constexpr uint32_t CM_DRP_FRIENDLYNAME = 0x0D;

// Value types a property read reports.
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_MULTI_SZ = 7;

// The node of `deviceId` (matched without regard to case); a null or empty id
// gives the root.
CONFIGRET CM_Locate_DevNode_ExA(DEVINST* devInst, const char* deviceId, uint32_t flags, HMACHINE machine);
CONFIGRET CM_Get_Child_Ex(DEVINST* child, DEVINST devInst, uint32_t flags, HMACHINE machine);
CONFIGRET CM_Get_Sibling_Ex(DEVINST* sibling, DEVINST devInst, uint32_t flags, HMACHINE machine);

// Reads a property into `buffer` of `*length` bytes: a text with its zero, a
// list as zero-terminated entries with one more zero after the last. When the
// buffer is too small nothing is written, `*length` gets the size needed and
// the result is CR_BUFFER_SMALL. A property the node does not have gives
// CR_NO_SUCH_VALUE.
CONFIGRET CM_Get_DevNode_Registry_Property_ExA(DEVINST devInst, uint32_t property, uint32_t* regType,
                                              void* buffer, uint32_t* length, uint32_t flags,
                                              HMACHINE machine);

// The node's device-instance id with its zero; CR_BUFFER_SMALL, with nothing
// written, when it does not fit in `length` chars.
CONFIGRET CM_Get_Device_IDA(DEVINST devInst, char* buffer, uint32_t length, uint32_t flags);

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

constexpr int32_t RPC_S_OK = 0;
constexpr int32_t RPC_S_OUT_OF_MEMORY = 14;
constexpr int32_t RPC_S_INVALID_STRING_UUID = 1705;

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hexadecimal, any case, no braces).
int32_t UuidFromStringA(const char* text, GUID* uuid);

// The setup class name of `guid` into `name` of `size` chars. false when the
// class is unknown or the name does not fit; `*required` (when given) then
// holds the size needed, or 0 for an unknown class.
bool SetupDiClassNameFromGuidA(const GUID* guid, char* name, uint32_t size, uint32_t* required);

// The setup classes' image list: one image per class of the fixture, in its
// order. The list belongs to the caller until it destroys it.
struct SP_CLASSIMAGELIST_DATA {
    uint32_t cbSize;    // sizeof(SP_CLASSIMAGELIST_DATA) on entry
    void* ImageList;
    uintptr_t Reserved;
};

bool SetupDiGetClassImageList(SP_CLASSIMAGELIST_DATA* data);
bool SetupDiGetClassImageIndex(const SP_CLASSIMAGELIST_DATA* data, const GUID* guid, int32_t* index);
bool SetupDiDestroyClassImageList(SP_CLASSIMAGELIST_DATA* data);
// Number of images in a list from SetupDiGetClassImageList; -1 for a list
// that is not (or no longer) one of ours.
int32_t ClassImageCount(const void* imageList);

} // namespace devinst
