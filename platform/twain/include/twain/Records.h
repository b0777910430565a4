#pragma once
// The TWAIN records that cross between an application, the source manager
// and a data source, in the standard's layout: packed on 2 bytes, fields in
// the standard's order. Records without pointers keep the standard's exact
// size and offsets (checked below); records with a handle or a memory
// reference carry it pointer-width, so they are longer than on 32-bit.
#include "twain/Types.h"

#include <cstddef>

#pragma pack(push, 2)

struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};

struct TW_FRAME {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};

struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

// Who is calling. The source manager assigns `Id`: to an application at
// MSG_OPENDSM, to a data source at MSG_OPENDS.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};

// Capability containers. Each is the head of a global memory block; an item
// of the container's item type stands inline at `Item` or `ItemList`, so a
// block is as long as its items need, not as these records say.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    TW_UINT32 Item;
};

struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];
};

struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    TW_UINT8 ItemList[1];
};

struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};

struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;   // global memory block holding the container
};

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};

struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    union {
        TW_UINT32 EOJ;
        TW_UINT32 Reserved;
    };
};

struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};

struct TW_SETUPFILEXFER {
    TW_STR255 FileName;
    TW_UINT16 Format;   // TWFF_...
    TW_INT16 VRefNum;
};

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};

struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};

// A buffer of a memory transfer: `TheMem` is an address with TWMF_POINTER,
// a global memory handle with TWMF_HANDLE.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};

struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};

struct TW_STATUS {
    TW_UINT16 ConditionCode;
    union {
        TW_UINT16 Data;
        TW_UINT16 Reserved;
    };
};

// `pEvent` is the application's message (null where none stands behind an
// event poll); `TWMessage` is the answer, MSG_NULL or a notification.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};

struct TW_CUSTOMDSDATA {
    TW_UINT32 InfoLength;
    TW_HANDLE hData;
};

struct TW_ELEMENT8 {
    TW_UINT8 Index;
    TW_UINT8 Channel1;
    TW_UINT8 Channel2;
    TW_UINT8 Channel3;
};

struct TW_PALETTE8 {
    TW_UINT16 NumColors;
    TW_UINT16 PaletteType;
    TW_ELEMENT8 Colors[256];
};

// The entry points a TWAIN 2 source manager gives: to an application that
// asks (DG_CONTROL/DAT_ENTRYPOINT/MSG_GET), and to a DF_DS2 source before
// it is opened (MSG_SET). The memory functions make and read every handle
// that crosses between them; on this platform a handle is the block's
// address, so the lock answers the handle itself.
using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT,
                                   TW_UINT16 MSG, TW_MEMREF pData);
using DSM_MEMALLOCATE = TW_HANDLE (*)(TW_UINT32 size);
using DSM_MEMFREE = void (*)(TW_HANDLE handle);
using DSM_MEMLOCK = TW_MEMREF (*)(TW_HANDLE handle);
using DSM_MEMUNLOCK = void (*)(TW_HANDLE handle);

struct TW_ENTRYPOINT {
    TW_UINT32 Size;             // sizeof(TW_ENTRYPOINT)
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
};

// An application's callback (DAT_CALLBACK, DAT_CALLBACK2/
// MSG_REGISTER_CALLBACK): the source manager calls CallBackProc, a
// DSMENTRYPROC, with a source's notification (origin the source,
// destination the application, DG_CONTROL/DAT_NULL/the message) and
// RefCon as pData. DAT_CALLBACK's RefCon is 32 bits wide, DAT_CALLBACK2's
// pointer-width.
struct TW_CALLBACK {
    TW_MEMREF CallBackProc;
    TW_UINT32 RefCon;
    TW_INT16 Message;
};

struct TW_CALLBACK2 {
    TW_MEMREF CallBackProc;
    uintptr_t RefCon;
    TW_INT16 Message;
};

#pragma pack(pop)

using pTW_IDENTITY = TW_IDENTITY*;

// Pointer-free records: the standard's exact layout.
static_assert(sizeof(TW_FIX32) == 4 && offsetof(TW_FIX32, Frac) == 2, "TW_FIX32");
static_assert(sizeof(TW_FRAME) == 16 && offsetof(TW_FRAME, Bottom) == 12, "TW_FRAME");
static_assert(sizeof(TW_VERSION) == 42 && offsetof(TW_VERSION, Info) == 8, "TW_VERSION");
static_assert(sizeof(TW_IDENTITY) == 156, "TW_IDENTITY is 156 bytes");
static_assert(offsetof(TW_IDENTITY, Version) == 4 && offsetof(TW_IDENTITY, ProtocolMajor) == 46 &&
                  offsetof(TW_IDENTITY, ProtocolMinor) == 48 && offsetof(TW_IDENTITY, SupportedGroups) == 50 &&
                  offsetof(TW_IDENTITY, Manufacturer) == 54 && offsetof(TW_IDENTITY, ProductFamily) == 88 &&
                  offsetof(TW_IDENTITY, ProductName) == 122,
              "TW_IDENTITY fields");
static_assert(sizeof(TW_ONEVALUE) == 6 && offsetof(TW_ONEVALUE, Item) == 2, "TW_ONEVALUE");
// The one-item tails round the list records up to even sizes, so a block for
// n items of size s is n x s + 8 (array) or n x s + 16 (enumeration) long.
static_assert(sizeof(TW_ARRAY) == 8 && offsetof(TW_ARRAY, NumItems) == 2 && offsetof(TW_ARRAY, ItemList) == 6,
              "TW_ARRAY");
static_assert(sizeof(TW_ENUMERATION) == 16 && offsetof(TW_ENUMERATION, CurrentIndex) == 6 && offsetof(TW_ENUMERATION, DefaultIndex) == 10 &&
                  offsetof(TW_ENUMERATION, ItemList) == 14,
              "TW_ENUMERATION");
static_assert(sizeof(TW_RANGE) == 22 && offsetof(TW_RANGE, CurrentValue) == 18, "TW_RANGE");
static_assert(sizeof(TW_PENDINGXFERS) == 6 && offsetof(TW_PENDINGXFERS, EOJ) == 2, "TW_PENDINGXFERS");
static_assert(sizeof(TW_SETUPMEMXFER) == 12, "TW_SETUPMEMXFER");
static_assert(sizeof(TW_SETUPFILEXFER) == 260 && offsetof(TW_SETUPFILEXFER, Format) == 256, "TW_SETUPFILEXFER");
static_assert(sizeof(TW_IMAGEINFO) == 42, "TW_IMAGEINFO is 42 bytes");
static_assert(offsetof(TW_IMAGEINFO, ImageWidth) == 8 && offsetof(TW_IMAGEINFO, ImageLength) == 12 &&
                  offsetof(TW_IMAGEINFO, SamplesPerPixel) == 16 && offsetof(TW_IMAGEINFO, BitsPerSample) == 18 &&
                  offsetof(TW_IMAGEINFO, BitsPerPixel) == 34 && offsetof(TW_IMAGEINFO, Planar) == 36 &&
                  offsetof(TW_IMAGEINFO, PixelType) == 38 && offsetof(TW_IMAGEINFO, Compression) == 40,
              "TW_IMAGEINFO fields");
static_assert(sizeof(TW_IMAGELAYOUT) == 28 && offsetof(TW_IMAGELAYOUT, DocumentNumber) == 16, "TW_IMAGELAYOUT");
static_assert(sizeof(TW_STATUS) == 4, "TW_STATUS");
static_assert(sizeof(TW_ELEMENT8) == 4, "TW_ELEMENT8");
static_assert(sizeof(TW_PALETTE8) == 1028 && offsetof(TW_PALETTE8, Colors) == 4, "TW_PALETTE8");

// Records with a handle or an address: the standard's field order, the
// pointer-width slot last or in its place.
static_assert(offsetof(TW_CAPABILITY, hContainer) == 4 && sizeof(TW_CAPABILITY) == 4 + sizeof(void*),
              "TW_CAPABILITY");
static_assert(offsetof(TW_USERINTERFACE, hParent) == 4 && sizeof(TW_USERINTERFACE) == 4 + sizeof(void*),
              "TW_USERINTERFACE");
static_assert(offsetof(TW_MEMORY, TheMem) == 8 && sizeof(TW_MEMORY) == 8 + sizeof(void*), "TW_MEMORY");
static_assert(offsetof(TW_IMAGEMEMXFER, Memory) == 26 && sizeof(TW_IMAGEMEMXFER) == 26 + sizeof(TW_MEMORY),
              "TW_IMAGEMEMXFER");
static_assert(offsetof(TW_EVENT, TWMessage) == sizeof(void*) && sizeof(TW_EVENT) == sizeof(void*) + 2, "TW_EVENT");
static_assert(offsetof(TW_CUSTOMDSDATA, hData) == 4 && sizeof(TW_CUSTOMDSDATA) == 4 + sizeof(void*),
              "TW_CUSTOMDSDATA");
static_assert(offsetof(TW_ENTRYPOINT, DSM_Entry) == 4 && offsetof(TW_ENTRYPOINT, DSM_MemUnlock) == 4 + 4 * sizeof(void*) &&
                  sizeof(TW_ENTRYPOINT) == 4 + 5 * sizeof(void*),
              "TW_ENTRYPOINT");
static_assert(sizeof(void*) != 8 || sizeof(TW_ENTRYPOINT) == 44, "TW_ENTRYPOINT is 44 bytes on 64-bit");
static_assert(offsetof(TW_CALLBACK, RefCon) == sizeof(void*) && offsetof(TW_CALLBACK, Message) == sizeof(void*) + 4 &&
                  sizeof(TW_CALLBACK) == sizeof(void*) + 6,
              "TW_CALLBACK");
static_assert(offsetof(TW_CALLBACK2, RefCon) == sizeof(void*) &&
                  offsetof(TW_CALLBACK2, Message) == 2 * sizeof(void*) && sizeof(TW_CALLBACK2) == 2 * sizeof(void*) + 2,
              "TW_CALLBACK2");
