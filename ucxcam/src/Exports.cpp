// The ucx entry points. Each is a thin wrapper: an argument dump when its
// trace-in bit is set, the call into the implementation object or the open
// camera object, a result line when its trace-out bit is set, and the
// result unchanged. Nothing thrown inside leaves an entry point.
#include "CallTrace.h"
#include "CameraTypes.h"
#include "ExposureUnits.h"
#include "Guarded.h"
#include "UcxImpl.h"

#include "fw1394/Vhpd.h"

#include <cstring>
#include <new>

using namespace ucx;

// Every entry point as the camera API's list gives it: a definition below
// whose signature differs from its line there does not compile.
#define UCX_ENTRY_POINT_DECLARATION(Name, trace, R, P, unbound) UCX_EXPORT R ucx##Name P;
// This expansion uses the name, return type and parameter list of a row and ignores its trace and
// unbound columns. With the prototypes declared up front, the definitions below may come in any
// order.
UCX_ENTRY_POINTS(UCX_ENTRY_POINT_DECLARATION)
#undef UCX_ENTRY_POINT_DECLARATION

namespace {

// Names every listed entry point, so one without a definition fails the
// link (the table is kept although nothing reads it).
using AnyEntryPoint = void (*)();
// Functions of many signatures share one array, so each address is cast to a plain function type
// without arguments. Such a pointer may be stored, but calling through it would be undefined
// behaviour unless it is first cast back to its real type.
#define UCX_ENTRY_POINT_ADDRESS(Name, trace, R, P, unbound) reinterpret_cast<AnyEntryPoint>(&ucx##Name),
// The two attributes do different jobs: maybe_unused silences the warning about an array without a
// reader, and used makes the compiler emit it. An unreferenced constant with internal linkage
// could otherwise be dropped by optimization, and with it the references that the linker has to
// resolve.
[[maybe_unused]] __attribute__((used)) const AnyEntryPoint kDefinedEntryPoints[] = {
    UCX_ENTRY_POINTS(UCX_ENTRY_POINT_ADDRESS)};
#undef UCX_ENTRY_POINT_ADDRESS

// Gives the concrete object, which this code needs by that type only to reach Trace() when the
// shared trace is cleared. Operations on cameras use Api() instead, so they have to be part of the
// UcxIF interface.
UcxImpl& Impl() { return UcxImpl::Instance(); }
// Every operation goes through the API's interface.
UcxIF& Api() { return Impl(); }
// Joins the two 32-bit halves in which a client passes a camera id. The order of the halves is
// decided in GuidOf alone, so wrappers should never shift and combine them on their own.
uint64_t G(uint32_t lo, uint32_t hi) { return GuidOf(lo, hi); }
// Turns a pointer into a number for the %08lX trace formats. Where unsigned long has 32 bits, as
// on 64-bit Windows, only the lower half of the address is printed, so the value is for reading in
// a trace and must not be turned back into a pointer.
unsigned long P(const void* p) { return (unsigned long)(uintptr_t)p; }
// The counterpart of P for callbacks. A function pointer does not convert to a void pointer
// implicitly, hence the reinterpret_cast, and the template accepts whatever callback type the
// caller has. A null callback prints as zeros.
template <class F>
unsigned long PF(F f) {
    return (unsigned long)(uintptr_t) reinterpret_cast<const void*>(f);
}

// The common last step of a wrapper whose outcome is one camera id and one 32-bit result. Wrappers
// that also print output records, or that have no id, test the trace-out bit themselves instead.
void Out(int index, uint64_t guid, int32_t r) {
    if (TraceOutOn(index)) TraceResult(index, guid, r);
}

// The four characters of a code in reading order, others than "0" to "z"
// shown as "-".
void CodeText(uint32_t code, char* text) {
    // Takes the highest byte first, so 0x434E4354 reads "CNCT" and a code of 0 reads "----". Bytes
    // of 0x80 and above also end as "-", whether char is signed (negative, below '0') or unsigned
    // (above 'z'). The caller's buffer needs five characters, one of them for the terminator.
    for (int i = 0; i < 4; ++i) {
        const char c = char(code >> (24 - 8 * i));
        text[i] = (c >= '0' && c <= 'z') ? c : '-';
    }
    text[4] = '\0';
}

// One row of the name list: the type and subtype together identify the model, since several rows
// share a type and differ only in the subtype.
struct CameraNameEntry {
    int32_t type;
    int32_t subtype;
    const char* name;
};
// Clients address a row by its position, not by its type, and the rows are not sorted: index 24
// holds type 2, subtype 4, after the rows of type 16. Inserting or reordering rows would change
// what an index means to a client that stored it, so new rows belong at the end.
const CameraNameEntry kCameraNames[] = {
    {0, 0, "Lumatic R4plus"},        {1, 0, "Lumatic R8plus"},          {2, 0, "Lumatic R26plus"},
    {2, 1, "Lumatic RJ"},            {2, 2, "Lumatic RJcool"},          {2, 3, "Lumatic RJscan"},
    {3, 0, "Lumatic NJscan"},        {3, 1, "Lumatic NJcool"},          {3, 2, "Lumatic NJ"},
    {4, 0, "Lumatic RX4"},           {5, 0, "Lumatic R1"},              {6, 0, "Lumatic RJ USB"},
    {7, 0, "Lumatic NJ USB"},        {8, 0, "Lumatic RX8 USB r"},       {9, 0, "Lumatic RX8 USB n"},
    {10, 0, "Lumatic RX4 USB"},      {11, 0, "Lumatic RX2 USB r"},      {12, 0, "Lumatic RX2 USB n"},
    {13, 0, "Lumatic RW USB"},       {14, 0, "Lumatic NW USB"},         {15, 0, "Lumatic Velotra core 4"},
    {15, 1, "Lumatic Velotra core 4r"}, {16, 0, "Lumatic Velotra core 8"}, {16, 1, "Lumatic Velotra core 8r"},
    {2, 4, "VXC400"},                {17, 0, "Gorvane Module 22R"},     {18, 0, "Gorvane Module 22N"},
    {19, 0, "VXC410"},
};
// Serves both as the answer to kCodeCount and as the upper bound for kCodeNameRef, so a client
// that walks from 0 to the count minus one gets a name at each step.
constexpr int32_t kCameraNameCount = int32_t(sizeof kCameraNames / sizeof kCameraNames[0]);
// Makes an accidental change of the table's length a compile error. Whoever adds a row has to
// raise this number too.
static_assert(kCameraNameCount == 28, "28 camera name entries");

// The record a client passes through the untyped pointer of ucxDispose: index goes in, the other
// fields come back. Its layout is a binary contract of 44 bytes (three 4-byte numbers and 32
// characters), so no field may be moved or resized without breaking clients already built.
struct CameraNameRef {
    int32_t index;
    int32_t type;
    int32_t subtype;
    char name[32];
};
// Used in both directions: kCodeIndexName reads the index and fills the name, kCodeNameIndex reads
// the name and fills the index. The name starts 4 bytes in, the same offset at which kCodeGetTitle
// writes its text.
struct TraceNameRef {
    int32_t index;
    char name[128];
};

// The codes DisposeCode answers itself, each spelling four characters from the highest byte down.
// They are matched before a request is passed on to the implementation, so a value added here
// hides the same value from Api().Dispose.
enum : uint32_t {
    kCodeCount = 0x434E4354,        // 'CNCT'
    kCodeNameRef = 0x434E5246,      // 'CNRF'
    kCodeClearShared = 0x43535250,  // 'CSRP'
    kCodeIndexName = 0x4649584E,    // 'FIXN'
    kCodeNameIndex = 0x464E4958,    // 'FNIX'
    kCodeGetRecord = 0x47525054,    // 'GRPT'
    kCodeGetTitle = 0x4752544C,     // 'GRTL'
    kCodeSetRecord = 0x52505254,    // 'RPRT'
    kCodeStoreShared = 0x53525054,  // 'SRPT'
};

// Sorts an escape call by its code. The cases listed here ignore the camera id and so work without
// an open camera; only the default branch hands the id on. No size comes with pV, so the client
// must pass a buffer of the layout that belongs to the code: the null checks are the only ones
// that can be made on the pointer.
int32_t DisposeCode(uint64_t guid, void* pV, uint32_t code) {
    switch (code) {
    case kCodeCount:
        if (!pV) return UCX_ERR_GENERAL;
        *static_cast<int32_t*>(pV) = kCameraNameCount;
        return UCX_OK;
    case kCodeNameRef: {
        if (!pV) return UCX_ERR_GENERAL;
        auto* ref = static_cast<CameraNameRef*>(pV);
        // The index comes from the client and is used to address the table directly, so both ends
        // are checked. With 28 rows, 0 to 27 pass; -1 and 28 answer an error and leave the record
        // as it was.
        if (ref->index < 0 || ref->index >= kCameraNameCount) return UCX_ERR_GENERAL;
        const CameraNameEntry& e = kCameraNames[ref->index];
        ref->type = e.type;
        ref->subtype = e.subtype;
        // Clearing the whole field and then copying at most 31 characters guarantees a terminator,
        // which strncpy alone does not write when the source fills its limit. It also keeps old
        // bytes of the client's buffer from trailing the name.
        std::memset(ref->name, 0, sizeof ref->name);
        std::strncpy(ref->name, e.name, sizeof ref->name - 1);
        return UCX_OK;
    }
    // Needs no record, so pV may be null here, and the answer is UCX_OK whenever the clearing
    // returns normally.
    case kCodeClearShared:
        Impl().Trace().ClearSharedTrace();
        return UCX_OK;
    case kCodeIndexName: {
        if (!pV) return UCX_ERR_GENERAL;
        auto* ref = static_cast<TraceNameRef*>(pV);
        // The same two-sided check as for the camera names, with kTraceNames as the number of
        // names. It has to come before TraceName, which is then called with an index inside that
        // range.
        if (ref->index < 0 || ref->index >= kTraceNames) return UCX_ERR_GENERAL;
        std::memset(ref->name, 0, sizeof ref->name);
        std::strncpy(ref->name, TraceName(ref->index), sizeof ref->name - 1);
        return UCX_OK;
    }
    case kCodeNameIndex: {
        if (!pV) return UCX_ERR_GENERAL;
        auto* ref = static_cast<TraceNameRef*>(pV);
        // The client's name field may be filled to its last character without a terminator.
        // Copying its 128 bytes into 129 and ending them with a zero lets the search treat it as
        // an ordinary C string without running past the record.
        char name[129];
        std::memcpy(name, ref->name, 128);
        name[128] = '\0';
        // The found index is written even when the search fails, so after an error the record
        // holds the negative value and no longer the index the client passed in.
        ref->index = TraceIndexOfName(name);
        return ref->index < 0 ? UCX_ERR_GENERAL : UCX_OK;
    }
    // Reading and setting the trace record both refuse a null pointer here, before the
    // implementation is called. The record type is taken on trust from the code, as with the other
    // cases.
    case kCodeGetRecord:
        return pV ? Api().GetTraceRecord(static_cast<UcxTraceRecord*>(pV)) : UCX_ERR_GENERAL;
    case kCodeGetTitle:
        // The text goes 4 bytes into the client's buffer, where TraceNameRef has its name, with
        // room for 128 characters; the buffer therefore needs 132 bytes. The first 4 bytes are
        // neither read nor changed here.
        if (!pV) return UCX_ERR_GENERAL;
        return Api().GetLogManTitle(static_cast<char*>(pV) + 4, 128);
    case kCodeSetRecord:
        return pV ? Api().SetTraceRecord(static_cast<const UcxTraceRecord*>(pV)) : UCX_ERR_GENERAL;
    // Unlike reading and setting the record, storing passes a null pointer on, so what null means
    // is left to StoreSharedTrace and its answer is returned as it is.
    case kCodeStoreShared:
        return Api().StoreSharedTrace(static_cast<const UcxTraceRecord*>(pV));
    case UCX_DISPOSE_ERROR_TEXT: {
        if (!pV) return UCX_ERR_GENERAL;
        // The search asks the bus driver, which alone knows why it saw no
        // camera: a device without access, no controller, no camera.
        auto* text = static_cast<char*>(pV);
        // The client's buffer must hold UCX_ERROR_TEXT_CHARS characters, as the whole of it is
        // cleared first. A longer text is cut to leave the last character zero. The string behind
        // c_str() lives at least until the end of the copying statement, so no local copy is
        // needed.
        std::memset(text, 0, UCX_ERROR_TEXT_CHARS);
        std::strncpy(text, fw1394::BackendStatusText().c_str(), UCX_ERROR_TEXT_CHARS - 1);
        return UCX_OK;
    }
    // A code not known here is not an error yet: the implementation gets it together with the
    // camera id and decides.
    default:
        return Api().Dispose(guid, pV, code);
    }
}

// Writes the argument lines shared by the conversions that start from a tick pair. It does not
// close the dump, so the caller has to follow it with TraceEnd.
void TraceTtArgs(const char* head, uint64_t guid, Tt t, int32_t am, int32_t speed) {
    TraceLine("%s", head);
    TraceGuid(guid);
    TraceLine("(Tt.stdTicks,Tt.addTicks)=(%ld,%ld)\n", (long)t.stdTicks, (long)t.addTicks);
    TraceLine("am=%d\n", am);
    TraceLine("speed=%ld\n", (long)speed);
}

// Stands in for Out where the result is a tick pair, which does not fit the single 32-bit number
// of an ordinary result line. The additional ticks follow the standard ticks in brackets, so a
// pair of 12 and 5 ends "ticks: 12(5)".
void TraceTicksLine(int index, uint64_t guid, Tt t) {
    TraceLine("%s(%016llX) : ticks: %lu(%lu)\n", TraceName(index), (unsigned long long)guid,
              (unsigned long)t.stdTicks, (unsigned long)t.addTicks);
}

// Supplies the camera type for the conversions whose names end in ByType. It is derived from the
// id alone, so those wrappers do not call the implementation object for it.
int32_t BrandType(uint32_t lo, uint32_t hi) { return IsBrandCamera(lo, hi); }

} // namespace

// ---------------------------------------------------------------------------
// Camera search, library and identity

UCX_EXPORT int32_t ucxFindCameras(int32_t* pNumber, uint64_t* GUID_List) {
    if (TraceInOn(kTraceOfFindCameras)) {
        TraceLine("ucxFindCameras(pNumber,GUID_List);\n");
        // Shows the count as the client passed it in, before the search may change it. A null
        // pointer prints as a count of 0 instead of being read.
        TraceLine("pNumber=%p(*pNumber=%u)\n", (void*)pNumber, pNumber ? unsigned(*pNumber) : 0u);
        TraceLine("GUID_List=%p\n", (void*)GUID_List);
        TraceEnd();
    }
    // The pattern of the wrappers below: the call runs inside Guarded, which turns an exception
    // into a result, and the result is kept in r so that the trace-out step still runs and the
    // client gets exactly that value. The lambda captures by reference, which is fine because it
    // finishes before the wrapper returns.
    const int32_t r = Guarded([&] { return Api().FindCameras(pNumber, GUID_List); });
    if (TraceOutOn(kTraceOfFindCameras)) {
        // Read again after the call, because the search reports its count through the same
        // pointer. With a null list the loop does not start, and the trace shows the count without
        // ids.
        const int32_t n = pNumber ? *pNumber : 0;
        TraceLine("%s : %ld   %d camera(s) found : \n", TraceName(kTraceOfFindCameras), (long)r, n);
        for (int32_t i = 0; GUID_List && i < n; ++i) TraceLine("%016llX\n", (unsigned long long)GUID_List[i]);
    }
    return r;
}

UCX_EXPORT int32_t ucxFindCamerasEx(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, uint64_t* GUID_List) {
    if (TraceInOn(kTraceOfFindCamerasEx)) {
        TraceLine("ucxFindCamerasEx(Mask,pNumber,GUID_List);\n");
        // The mask comes in two halves like an id and is joined only to print it; the
        // implementation gets the halves as they came.
        TraceLine("%016llX\n", (unsigned long long)G(maskLo, maskHi));
        TraceLine("%p(%u)\n", (void*)pNumber, pNumber ? unsigned(*pNumber) : 0u);
        TraceLine("GUID_List=%p\n", (void*)GUID_List);
        // With tracing on, the first slot of the list is read before the search has run. A list
        // that is not null therefore needs at least one readable element, and the value shown is
        // whatever the client left there.
        TraceLine("GUID_List[0]=%016llX\n", GUID_List ? (unsigned long long)GUID_List[0] : 0ull);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().FindCamerasEx(maskLo, maskHi, pNumber, GUID_List); });
    if (TraceOutOn(kTraceOfFindCamerasEx)) {
        // Without a count there is nothing to bound the list of ids with, so only the plain result
        // is traced in that case.
        if (!pNumber) {
            TraceResultNoGuid(kTraceOfFindCamerasEx, r);
        } else {
            TraceLine("%s(): %u cameras found : %ld\n", TraceName(kTraceOfFindCamerasEx), unsigned(*pNumber), (long)r);
            for (int32_t i = 0; GUID_List && i < *pNumber; ++i)
                TraceLine("%016llX", (unsigned long long)GUID_List[i]);
        }
    }
    return r;
}

UCX_EXPORT int32_t ucxGetCameraType(uint32_t lo, uint32_t hi) {
    if (TraceInOn(kTraceOfGetCameraType)) {
        TraceLine("ucxGetCameraType(camGUID)\n");
        TraceGuid(G(lo, hi));
        TraceEnd();
    }
    // Passes 20 as Guarded's second argument, which most wrappers leave at its default. The result
    // here is a camera type rather than a status, and the types in kCameraNames run from 0 to 19,
    // so 20 matches none of them.
    const int32_t r = Guarded([&] { return Api().GetCameraType(G(lo, hi)); }, 20);
    Out(kTraceOfGetCameraType, G(lo, hi), r);
    return r;
}

UCX_EXPORT int32_t ucxInit(UcxEventProc pCB, uintptr_t UserValue) {
    if (TraceInOn(kTraceOfInit)) {
        TraceLine("ucxInit(pCB,UserValue);\n");
        TraceLine("pCB=%08lX\n", PF(pCB));
        // Callback and user value are only printed here. The trace narrows them to unsigned long,
        // while Init gets both at full width.
        TraceLine("UserValue=%ld ( %8.8lX )\n", (long)UserValue, (unsigned long)UserValue);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().Init(pCB, UserValue); });
    if (TraceOutOn(kTraceOfInit)) {
        // Has its own guard because it runs after Init has already produced r: a failure while
        // listing the modules must neither replace that result nor suppress the result line below.
        // The constant 0 merely gives the lambda a value to return, and it is discarded.
        Guarded([] {
            Api().TraceModules(kTraceOfInit);
            return 0;
        });
        TraceLine("%s():%ld\n", TraceName(kTraceOfInit), (long)r);
    }
    return r;
}

UCX_EXPORT void ucxExit() {
    if (TraceInOn(kTraceOfExit)) {
        TraceLine("ucxExit()\n");
        TraceEnd();
    }
    // Exit has no result, so the lambda supplies a 0 for Guarded to return. An exception is
    // swallowed at this point, as a void entry point has no way to report it.
    Guarded([] {
        Api().Exit();
        return 0;
    });
    if (TraceOutOn(kTraceOfExit)) TraceLine("%s(): void\n", TraceName(kTraceOfExit));
}

// Stamps out an entry point whose only argument is the camera id. Name is used twice, for the
// exported function and for its trace index, so both must exist under the same name. The call
// expression is pasted into the lambda, where it may use the local guid; head is used as a format
// string and must not contain a percent sign.
#define UCX_GUID_ONLY(Name, head, call)                      \
    UCX_EXPORT int32_t ucx##Name(uint32_t lo, uint32_t hi) { \
        const uint64_t guid = G(lo, hi);                     \
        if (TraceInOn(kTraceOf##Name)) {                     \
            TraceLine(head);                                 \
            TraceGuid(guid);                                 \
            TraceEnd();                                      \
        }                                                    \
        const int32_t r = Guarded([&] { return call; });     \
        Out(kTraceOf##Name, guid, r);                        \
        return r;                                            \
    }

// Some of the calls below carry a Guarded of their own. The inner one then meets an exception
// first, and the outer one sees an ordinary result to pass on, so the client's view is the same as
// with a single guard.
UCX_GUID_ONLY(OpenCamera, "ucxOpenCamera(camGUID)\n", Api().OpenCamera(guid))
UCX_GUID_ONLY(CloseCamera, "ucxCloseCamera(camGUID);\n", Api().CloseCamera(guid))
UCX_GUID_ONLY(IsOpen, "ucxIsOpen(camGUID)\n", Guarded([&] { return Api().IsOpen(guid); }))
UCX_GUID_ONLY(AbortAcquisition, "ucxAbortAcquisition(camGUID);\n",
              Guarded([&] { return Api().AbortAcquisition(guid); }))
UCX_GUID_ONLY(CloseImageTransfer, "ucxCloseImageTransfer(camGUID);\n",
              Guarded([&] { return Api().CloseImageTransfer(guid); }))
UCX_GUID_ONLY(GetExposureTime, "ucxGetExposureTime(camGUID);\n",
              Guarded([&] { return Api().GetExposureTime(guid); }))
UCX_GUID_ONLY(ResetScannerPositions, "ucxResetScannerPositions(camGUID,pSP);\n",
              Guarded([&] { return Api().ResetScannerPositions(guid); }))

UCX_EXPORT int32_t ucxGetVersion(int32_t comp, VersionRecord* pVer) {
    if (TraceInOn(kTraceOfGetVersion)) {
        TraceLine("ucxGetVersion(comp,pVer)\n");
        TraceLine("comp=%d\n", comp);
        TraceLine("pVer=%p\n", (void*)pVer);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().GetVersion(comp, pVer); });
    // The version belongs to a component and not to a camera, so there is no id to print and the
    // variant of the result line without one is used.
    if (TraceOutOn(kTraceOfGetVersion)) TraceResultNoGuid(kTraceOfGetVersion, r);
    return r;
}

UCX_EXPORT int32_t ucxGetInfo(uint32_t lo, uint32_t hi, ucxInfo* pucxInfo) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetInfo)) {
        TraceLine("ucxGetInfo(camGUID,pucxInfo)\n");
        TraceGuid(guid);
        TraceLine("pVer=%p\n", (void*)pucxInfo);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().GetInfo(guid, pucxInfo); });
    Out(kTraceOfGetInfo, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetSerialNumberString(uint32_t lo, uint32_t hi, char* szString) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetSerialNumberString)) {
        TraceLine("ucxGetSerialNumberString(camGUID,szString)\n");
        TraceGuid(guid);
        TraceLine("szString=%p\n", (void*)szString);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().GetSerialNumberString(guid, szString); });
    if (TraceOutOn(kTraceOfGetSerialNumberString)) {
        TraceResult(kTraceOfGetSerialNumberString, guid, r);
        // Prints at most 15 characters, so the output stays bounded even if the buffer has no
        // terminator within them. It has to follow the call, which is what fills the buffer.
        if (szString) TraceLine("%.15s \n", szString);
    }
    return r;
}

UCX_EXPORT int32_t ucxGetCameraInfo(uint32_t lo, uint32_t hi, UcxCameraInfo* pCamInfo) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetCameraInfo)) {
        TraceLine("ucxGetCameraInfo(camGUID,pCamInfo);\n");
        TraceGuid(guid);
        TraceLine("pCamInfo=%p\n", (void*)pCamInfo);
        // The fields are shown as the client left them, since the call that fills the record comes
        // later. Their values are thus the client's own input or leftovers, not the camera's data.
        if (pCamInfo) {
            static const char* const kMask[] = {"ucxBlackWhite", "ucxMaskGRBG", "ucxMaskRGGB", "ucxMaskGBRG",
                                                "ucxMaskBGGR"};
            TraceLine("SensorX=%u", pCamInfo->SensorX);
            TraceLine("SensorY=%u", pCamInfo->SensorY);
            TraceLine("BitDepth=%u", pCamInfo->BitDepth);
            // Guards the index into the five names above: 2 prints as "ucxMaskRGGB (2)", while a
            // value such as 7, possible in a record not filled yet, prints as the bare number.
            if (pCamInfo->ColorMask >= 0 && pCamInfo->ColorMask <= 4)
                TraceLine("ColorMask= %s (%d)", kMask[pCamInfo->ColorMask], pCamInfo->ColorMask);
            else
                TraceLine("ColorMask=%d", pCamInfo->ColorMask);
        }
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().GetCameraInfo(guid, pCamInfo); });
    Out(kTraceOfGetCameraInfo, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetCameraTypeInfo(int32_t type, int32_t subtype, UcxCameraTypeSummary* pCTS) {
    if (TraceInOn(kTraceOfGetCameraTypeInfo)) {
        TraceLine("ucxGetCameraTypeInfo(type,subtype,pCTS);\n");
        TraceLine("type=%d\n", type);
        TraceLine("subtype=%d\n", subtype);
        // The record itself is handed to the trace helper without a null check here, both in this
        // wrapper and in ucxGetCameraTypeSummary, so the helper has to cope with a null pointer.
        TraceTypeSummary(pCTS);
    }
    const int32_t r = Guarded([&] { return Api().GetCameraTypeInfo(type, subtype, pCTS); });
    if (TraceOutOn(kTraceOfGetCameraTypeInfo)) TraceResultNoGuid(kTraceOfGetCameraTypeInfo, r);
    return r;
}

UCX_EXPORT int32_t ucxGetCameraTypeSummary(uint32_t lo, uint32_t hi, UcxCameraTypeSummary* pCTS) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetCameraTypeSummary)) {
        TraceLine("ucxGetCameraTypeSummary(camGUID,pCTS)\n");
        TraceGuid(guid);
        TraceLine("pCTS=%p\n", (void*)pCTS);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().GetCameraTypeSummary(guid, pCTS); });
    // The summary is an output, so the dump before the call shows only its address and the
    // contents follow here, after the result.
    if (TraceOutOn(kTraceOfGetCameraTypeSummary)) {
        TraceResult(kTraceOfGetCameraTypeSummary, guid, r);
        TraceTypeSummary(pCTS);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Acquisition

UCX_EXPORT int32_t ucxGetAcquisitionInfo(uint32_t lo, uint32_t hi, UcxAcquisParams* pPars, UcxImageInfo* pImgInfo) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetAcquisitionInfo)) {
        TraceLine("ucxGetAcquisitionInfo(camGUID,pPars,pImgInfo);\n");
        TraceGuid(guid);
        TraceAcquisParams(pPars);
        TraceLine("pImgInfo=%08lX\n", P(pImgInfo));
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().GetAcquisitionInfo(guid, pPars, pImgInfo); });
    // The acquisition parameters are input and are printed before the call; the image information
    // is output and is printed after it. Swapping the two would trace a record the call has not
    // filled yet.
    if (TraceOutOn(kTraceOfGetAcquisitionInfo)) {
        TraceResult(kTraceOfGetAcquisitionInfo, guid, r);
        TraceImageInfo(pImgInfo);
        TraceLine("------------------------------\n");
    }
    return r;
}

UCX_EXPORT int32_t ucxIsAcquisitionModeSupported(uint32_t lo, uint32_t hi, int32_t amode) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfIsAcquisitionModeSupported)) {
        TraceLine("ucxIsAcquisitionModeSupported(camGUID,amode)\n");
        TraceGuid(guid);
        TraceLine("amode=%d\n", amode);
        TraceEnd();
    }
    // The answer comes back through the same 32-bit result as a status would, so it is traced and
    // returned without being interpreted here.
    const int32_t r =
        Guarded([&] { return Api().IsAcquisitionModeSupported(guid, amode); });
    Out(kTraceOfIsAcquisitionModeSupported, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxAcquire(uint32_t lo, uint32_t hi, UcxAcquisParams* pPars, UcxImage** imgList,
                              uint32_t listSize) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfAcquire)) {
        TraceLine("ucxAcquire(camGUID,pPars,imgList[],listSize);\n");
        TraceGuid(guid);
        TraceAcquisParams(pPars);
        // Walks the client's list of image pointers, so imgList must really have listSize readable
        // entries when tracing is on. A null list is skipped and still passed on, together with
        // its size, for the implementation to judge.
        for (uint32_t i = 0; imgList && i < listSize; ++i) {
            TraceLine("imgList[%d] : ", int(i));
            TraceImage(imgList[i]);
        }
        TraceLine("listSize=%lu\n---\n", (unsigned long)listSize);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().Acquire(guid, pPars, imgList, listSize); });
    Out(kTraceOfAcquire, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGrab(uint32_t lo, uint32_t hi, UcxAcquisParams* pPars, UcxImage* pImg) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGrab)) {
        TraceLine("ucxGrab(camGUID,pPars,pImg);\n");
        TraceGuid(guid);
        TraceAcquisParams(pPars);
        // One image takes the place of the list of ucxAcquire, so a single pointer is traced and
        // there is no size to pass.
        TraceImage(pImg);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().Grab(guid, pPars, pImg); });
    Out(kTraceOfGrab, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxModifyLiveAcquisParams(uint32_t lo, uint32_t hi, UcxAcquisParams* pPars) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfModifyLiveAcquisParams)) {
        TraceLine("ucxModifyLiveAcquisParams(camGUID,pPars);\n");
        TraceGuid(guid);
        TraceAcquisParams(pPars);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().ModifyLiveAcquisParams(guid, pPars); });
    Out(kTraceOfModifyLiveAcquisParams, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxFreeInternalMemory(uint32_t lo, uint32_t hi, uint32_t parts) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfFreeInternalMemory)) {
        TraceLine("ucxFreeInternalMemory(camGUID,parts);\n");
        TraceGuid(guid);
        // Printed as a number and in hexadecimal, the latter to make single bits readable: all
        // bits set shows as "-1 (FFFFFFFF)".
        TraceLine("parts= %d (%08X)\n", int(parts), parts);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().FreeInternalMemory(guid, parts); });
    Out(kTraceOfFreeInternalMemory, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetAcquisParams(uint32_t lo, uint32_t hi, UcxAcquisParams* pPars) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetAcquisParams)) {
        TraceGuid(guid);
        TraceAcquisParams(pPars);
    }
    const int32_t r = Guarded([&] { return Api().GetAcquisParams(guid, pPars); });
    Out(kTraceOfGetAcquisParams, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxLiveStatus(uint32_t lo, uint32_t hi) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfLiveStatus)) {
        TraceLine("ucxLiveStatus(camGUID)\n");
        TraceGuid(guid);
    }
    // Status and error share one return value here too, so the wrapper must not normalize it:
    // whatever LiveStatus answers reaches the client.
    const int32_t r = Guarded([&] { return Api().LiveStatus(guid); });
    Out(kTraceOfLiveStatus, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxConfigureBehavior(uint32_t lo, uint32_t hi, uint32_t behaviorFlags) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfConfigureBehavior)) {
        TraceLine("ucxConfigureBehavior(camGUID,behaviorFlags)\n");
        TraceGuid(guid);
        // Shown in hexadecimal only, because the value is a set of bits; 18 would appear as 12,
        // that is bits 4 and 1.
        TraceLine("behaviorFlags=%X\n", behaviorFlags);
    }
    const int32_t r = Guarded([&] { return Api().ConfigureBehavior(guid, behaviorFlags); });
    Out(kTraceOfConfigureBehavior, guid, r);
    return r;
}

// ---------------------------------------------------------------------------
// Escape call

UCX_EXPORT int32_t ucxDispose(uint32_t lo, uint32_t hi, void* pV, uint32_t code) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfDispose)) {
        // Four characters and the terminator that CodeText writes. A code of 0x47525054 thus
        // appears in the trace both as the number and as 'GRPT', while a code with unprintable
        // bytes still gives a readable line.
        char text[5];
        CodeText(code, text);
        TraceLine("ucxDispose(camGUID,pV,code);\n");
        TraceGuid(guid);
        TraceLine("pV=%08lX\n", P(pV));
        TraceLine("code=%8.8lX  ('%s')\n", (unsigned long)code, text);
        TraceEnd();
    }
    // Goes to DisposeCode and not straight to the implementation, since the name, trace and error
    // text requests are answered there. Both paths share this guard and the result line below.
    const int32_t r = Guarded([&] { return DisposeCode(guid, pV, code); });
    Out(kTraceOfDispose, guid, r);
    return r;
}

// ---------------------------------------------------------------------------
// Shading references

UCX_EXPORT int32_t ucxGetBlackRef(uint32_t lo, uint32_t hi, UcxPercentProc progressProc, uintptr_t progressUser) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetBlackRef)) {
        TraceLine("ucxGetBlackRef(camGUID,progressProc,progressUser);\n");
        TraceGuid(guid);
        TraceLine("progressProc=%p\n", reinterpret_cast<void*>(progressProc));
        // Only the printed value is narrowed to 32 bits. The call below gets the user value at
        // pointer width, which matters to a client that passes an address in it.
        TraceLine("progressUser= %u (%08X)\n", unsigned(progressUser), unsigned(progressUser));
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().GetBlackRef(guid, progressProc, progressUser); });
    Out(kTraceOfGetBlackRef, guid, r);
    return r;
}

// Stamps out an entry point with the id and one pointer. The parameter is always called arg, and
// the call expression has to use that name. The cast to a void pointer also drops const, so
// pointers to constant data fit. argLine must contain exactly one %p, because it is the format for
// that pointer.
#define UCX_GUID_PTR(Name, type, head, argLine, call)                  \
    UCX_EXPORT int32_t ucx##Name(uint32_t lo, uint32_t hi, type arg) { \
        const uint64_t guid = G(lo, hi);                               \
        if (TraceInOn(kTraceOf##Name)) {                               \
            TraceLine(head);                                           \
            TraceGuid(guid);                                           \
            TraceLine(argLine, (void*)arg);                            \
            TraceEnd();                                                \
        }                                                              \
        const int32_t r = Guarded([&] { return call; });               \
        Out(kTraceOf##Name, guid, r);                                  \
        return r;                                                      \
    }

// The variant without an argument dump: the trace-in bit has no effect on these entry points, but
// the result line is still written. As the argument is neither cast nor printed, it may be a
// number as well as a pointer.
#define UCX_GUID_ARG_NOTRACE(Name, type, call)                         \
    UCX_EXPORT int32_t ucx##Name(uint32_t lo, uint32_t hi, type arg) { \
        const uint64_t guid = G(lo, hi);                               \
        const int32_t r = Guarded([&] { return call; });               \
        Out(kTraceOf##Name, guid, r);                                  \
        return r;                                                      \
    }

// Saving, restoring and reading or setting the white table pass a bare pointer with no size beside
// it. Neither the wrapper nor the interface can check how far the buffer reaches, so that is the
// client's responsibility; the two length calls each report through a pointer instead of the
// return value, which stays free for the status.
UCX_GUID_PTR(GetBlackRefLength, uint32_t*, "ucxGetBlackRefLength(camGUID,pLength);\n", "pLength=%p\n",
             Api().GetBlackRefLength(guid, arg))
UCX_GUID_PTR(SaveBlackRef, void*, "ucxSaveBlackRef(camGUID,ref);\n", "ref=%p\n", Api().SaveBlackRef(guid, arg))
UCX_GUID_PTR(RestoreBlackRef, const void*, "ucxRestoreBlackRef(camGUID,ref);\n", "ref=%p\n",
             Api().RestoreBlackRef(guid, arg))
UCX_GUID_PTR(GetWhiteRefLength, uint32_t*, "ucxGetWhiteRefLength(camGUID,pLength);\n", "pLength=%p\n",
             Api().GetWhiteRefLength(guid, arg))
UCX_GUID_PTR(GetWhiteTable, void*, "ucxGetWhiteRefTable(camGUID,pTable);\n", "pTable=%p\n",
             Api().GetWhiteTable(guid, arg))
UCX_GUID_ARG_NOTRACE(SetWhiteTable, const void*, Api().SetWhiteTable(guid, arg))

UCX_EXPORT int32_t ucxGetWhiteRef(uint32_t lo, uint32_t hi, int32_t exposureTicks, UcxPercentProc progressProc,
                                  uintptr_t progressUser) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetWhiteRef)) {
        TraceLine("ucxGetWhiteRef(camGUID,exposureTicks,progressProc,progressUser);\n");
        TraceGuid(guid);
        // The exposure is given in ticks, not in a time unit, and is passed on unconverted. A
        // client that thinks in microseconds has to convert first, for example with
        // ucxMicroSecondsToTicks.
        TraceLine("exposureTicks=%ld\n", (long)exposureTicks);
        TraceLine("progressProc==%p\n", reinterpret_cast<void*>(progressProc));
        TraceLine("progressUser=%lu (%08lX)\n", (unsigned long)progressUser, (unsigned long)progressUser);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().GetWhiteRef(guid, exposureTicks, progressProc, progressUser); });
    Out(kTraceOfGetWhiteRef, guid, r);
    return r;
}

// ---------------------------------------------------------------------------
// White balance and colour

UCX_EXPORT int32_t ucxSetImageWhiteBalance(uint32_t lo, uint32_t hi, double Red, double Green, double Blue) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetImageWhiteBalance)) {
        TraceLine("ucxSetImageWhiteBalance(camGUID,Red,Green,Blue);\n");
        TraceGuid(guid);
        // The trace rounds to two decimals, so a factor of 1.2345 shows as 1.23. The call below
        // receives the unrounded values; a trace is therefore not enough to reproduce a setting
        // exactly.
        TraceLine("Red=%5.2f, Green=%5.2f, Blue=%5.2f\n", Red, Green, Blue);
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().SetImageWhiteBalance(guid, Red, Green, Blue); });
    Out(kTraceOfSetImageWhiteBalance, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxSetWhiteBalance(uint32_t lo, uint32_t hi, double Red, double Green, double Blue) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetWhiteBalance)) {
        TraceLine("ucxSetWhiteBalance(camGUID,Red,Green,Blue);\n");
        TraceGuid(guid);
        // Takes the same three factors as ucxSetImageWhiteBalance but leads to another operation
        // of the interface. The two wrappers look alike and must not be merged.
        TraceLine("Red=%5.2f, Green=%5.2f, Blue=%5.2f\n", Red, Green, Blue);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().SetWhiteBalance(guid, Red, Green, Blue); });
    Out(kTraceOfSetWhiteBalance, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetCurrentWhiteBalance(uint32_t lo, uint32_t hi, double* pRed, double* pGreen, double* pBlue) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetCurrentWhiteBalance)) {
        TraceLine("ucxGetCurrentWhiteBalance(camGUID,pRed,pGreen,pBlue);\n");
        TraceGuid(guid);
        TraceLine("pRed=%08lX, pGreen=%08lX, pBlue=%08lX\n", P(pRed), P(pGreen), P(pBlue));
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().GetCurrentWhiteBalance(guid, pRed, pGreen, pBlue); });
    // The factors are outputs, so before the call only the three addresses are shown and the
    // values follow here. Each pointer is tested on its own: a client may leave out one colour,
    // and its part then shows a zero address in place of a value.
    if (TraceOutOn(kTraceOfGetCurrentWhiteBalance)) {
        TraceResult(kTraceOfGetCurrentWhiteBalance, guid, r);
        char line[128];
        int n = pRed ? snprintf(line, sizeof line, "*pRed=%5.2f, ", *pRed) : snprintf(line, sizeof line, "pRed=%08lX, ", 0ul);
        n += pGreen ? snprintf(line + n, sizeof line - size_t(n), "*pGreen=%5.2f, ", *pGreen)
                    : snprintf(line + n, sizeof line - size_t(n), "pGreen=%08lX, ", 0ul);
        if (pBlue)
            snprintf(line + n, sizeof line - size_t(n), "*pBlue=%5.2f\n", *pBlue);
        else
            snprintf(line + n, sizeof line - size_t(n), "pBlue=%08lX\n", 0ul);
        TraceLine("%s", line);
    }
    return r;
}

UCX_EXPORT int32_t ucxSetWhiteBalanceFromRect(uint32_t lo, uint32_t hi, const int32_t* pRect) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetWhiteBalanceFromRect)) {
        TraceLine("ucxSetWhiteBalanceFromRect(camGUID,pRect);\n");
        TraceGuid(guid);
        TraceLine("pRect=%08lX\n", P(pRect));
        // The rectangle is a plain array of four numbers in the order left, top, right, bottom.
        // The parameter type says nothing about its length, so a client that passes fewer than
        // four would be read past its end.
        if (pRect)
            TraceLine("*pRect: (l,t,r,b)=(%ld,%ld,%ld, %ld)\n", (long)pRect[0], (long)pRect[1], (long)pRect[2],
                      (long)pRect[3]);
    }
    const int32_t r = Guarded([&] { return Api().SetWhiteBalanceFromRect(guid, pRect); });
    Out(kTraceOfSetWhiteBalanceFromRect, guid, r);
    return r;
}

namespace {
// Writes a complete dump including the closing TraceEnd, so its callers must not add another. The
// nine values are stored row by row: row 1 prints elements 3, 4 and 5. For ucxGetColorMatrix it
// runs before the call and so shows what the client's record held until then.
void TraceMatrix(const char* head, uint64_t guid, const UcxColorMatrix* m) {
    TraceLine("%s", head);
    TraceGuid(guid);
    TraceLine("colmat=%p\n", (const void*)m);
    if (m)
        for (int row = 0; row < 3; ++row)
            TraceLine("%6.3f, %6.3f,%6.3f\n", m->m[3 * row], m->m[3 * row + 1], m->m[3 * row + 2]);
    TraceEnd();
}
} // namespace

UCX_EXPORT int32_t ucxSetColorMatrix(uint32_t lo, uint32_t hi, const UcxColorMatrix* colmat) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetColorMatrix)) TraceMatrix("ucxSetColorMatrix(camGUID,colmat);\n", guid, colmat);
    const int32_t r =
        Guarded([&] { return Api().SetColorMatrix(guid, colmat); });
    Out(kTraceOfSetColorMatrix, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetColorMatrix(uint32_t lo, uint32_t hi, UcxColorMatrix* colmat) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetColorMatrix)) TraceMatrix("ucxGetColorMatrix(camGUID,colmat);\n", guid, colmat);
    const int32_t r =
        Guarded([&] { return Api().GetColorMatrix(guid, colmat); });
    Out(kTraceOfGetColorMatrix, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxResetColorMatrix(uint32_t lo, uint32_t hi) {
    const uint64_t guid = G(lo, hi);
    // Resetting has no arguments beyond the id, and no dump is written; with trace-out on, the
    // result line is the only sign of the call in the trace.
    const int32_t r =
        Guarded([&] { return Api().ResetColorMatrix(guid); });
    Out(kTraceOfResetColorMatrix, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxCalibrateColors(uint32_t lo, uint32_t hi, int32_t a, const void* pPatches,
                                      UcxColorMatrix* pMatrix, int32_t b) {
    const uint64_t guid = G(lo, hi);
    // The patches come as an untyped pointer and are handed on as they are, so their layout is a
    // matter between the client and the implementation. pMatrix is not constant, which leaves the
    // implementation free to write a result into it.
    const int32_t r = Guarded([&] { return Api().CalibrateColors(guid, a, pPatches, pMatrix, b); });
    Out(kTraceOfCalibrateColors, guid, r);
    return r;
}

UCX_GUID_ARG_NOTRACE(ActivateSaturationControl, const UcxSaturation*, Api().ActivateSaturationControl(guid, arg))

UCX_EXPORT int32_t ucxActivateGammaProcessing(uint32_t lo, uint32_t hi, const UcxGamma* pGamma) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfActivateGammaProcessing)) {
        TraceLine("ucxActivateGammaProcessing(camGUID,pGamma);\n");
        TraceGuid(guid);
        TraceLine("pGamma=%08lX\n", P(pGamma));
        // The null test protects only the trace. The wrapper does not refuse a null record itself:
        // it goes on to the implementation, whose answer becomes the result. The other wrappers
        // with optional dumps follow the same division.
        if (pGamma) {
            TraceLine("bActive=%d\n", pGamma->bActive);
            TraceLine("gamma=%5.2f\n", pGamma->gamma);
        }
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().ActivateGammaProcessing(guid, pGamma); });
    Out(kTraceOfActivateGammaProcessing, guid, r);
    return r;
}

// The three values mentioned in the trace text are not enforced by the type, which is a plain
// pointer to double. The dump shows only the address, as the array's contents are not meaningful
// before the call.
UCX_GUID_PTR(AWBCalibrationBright, double*, "ucxAWBCalibrationBright(camGUID,awbValues[3]);\n",
             "awbValues=%p\n", Api().AWBCalibrationBright(guid, arg))
UCX_GUID_PTR(AWBCalibrationDark, double*, "ucxAWBCalibrationDark(camGUID,awbValues[3]);\n",
             "awbValues=%p\n", Api().AWBCalibrationDark(guid, arg))

UCX_EXPORT int32_t ucxSetAWBCalibration(uint32_t lo, uint32_t hi, const double* awbBright, const double* awbDark) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetAWBCalibration)) {
        TraceLine("ucxSetAWBCalibration(camGUID,awbBright,awbDark);\n");
        TraceGuid(guid);
        TraceLine("awbBright=%p\n", (const void*)awbBright);
        // Each set is tested and printed separately, so one may be null while the other is traced.
        // A set that is present must have three readable values.
        if (awbBright) TraceLine("%6.3f, %6.3f, %6.3f\n", awbBright[0], awbBright[1], awbBright[2]);
        TraceLine("awbDark=%p\n", (const void*)awbDark);
        if (awbDark) TraceLine("%6.3f, %6.3f, %6.3f\n", awbDark[0], awbDark[1], awbDark[2]);
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().SetAWBCalibration(guid, awbBright, awbDark); });
    Out(kTraceOfSetAWBCalibration, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxStartAWB(uint32_t lo, uint32_t hi, int32_t maxSteps, ucxAwbCB pCB, void* pContext) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfStartAWB)) {
        TraceLine("ucxStartAWB(camGUID,maxSteps,pCB, pContext);\n");
        TraceGuid(guid);
        TraceLine("maxSteps=%d\n", maxSteps);
        TraceLine("pCB=%p\n", reinterpret_cast<void*>(pCB));
        // Here the client's context is a void pointer, where other entry points take an integer of
        // pointer width; it is passed on unchanged together with the callback.
        TraceLine("pContext=%p\n", pContext);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().StartAWB(guid, maxSteps, pCB, pContext); });
    Out(kTraceOfStartAWB, guid, r);
    return r;
}

// ---------------------------------------------------------------------------
// Exposure and time units

namespace {
// The Tt conversions count for types with the fine form.
constexpr uint8_t kTtForm = 1;
} // namespace

UCX_EXPORT int32_t ucxMSecToTicks(uint32_t lo, uint32_t hi, int32_t msec, int32_t am, int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfMSecToTicks)) {
        // The helper takes the format of the value line as an argument, which lets conversions
        // with different units share it. The trailing am and speed are common to them. The dump
        // still has to be closed by the caller.
        TraceConvArgs("ucxMSecToTicks(camGUID,msec,am,speed);\n", guid, "msec=%ld\n", msec, am, speed);
        TraceEnd();
    }
    // The plain tick conversions go through the implementation with the camera's id, unlike the
    // tick pair conversions below, which are computed from the brand type.
    const int32_t r = Guarded([&] { return Api().MSecToTicks(guid, msec, am, speed); });
    Out(kTraceOfMSecToTicks, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxTicksToMSec(uint32_t lo, uint32_t hi, int32_t ticks, int32_t am, int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfTicksToMSec)) {
        TraceConvArgs("ucxTicksToMSec(camGUID,ticks,am,speed);\n", guid, "ticks=%ld\n", ticks, am, speed);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().TicksToMSec(guid, ticks, am, speed); });
    Out(kTraceOfTicksToMSec, guid, r);
    return r;
}

UCX_EXPORT uint64_t ucxMSecToTt(uint32_t lo, uint32_t hi, int32_t msec, int32_t am, int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfMSecToTt)) {
        TraceConvArgs("ucxMSecToTt(camGUID,msec,am,speed);\n", guid, "msec=%ld\n", msec, am, speed);
        TraceEnd();
    }
    // Calculated directly from the type, without the implementation object. The milliseconds are
    // reinterpreted as unsigned, so the range check a negative number might need cannot be made
    // further down: -1 arrives there as 4294967295.
    const Tt t = MSecToTtByType(BrandType(lo, hi), kTtForm, uint32_t(msec), am, speed);
    if (TraceOutOn(kTraceOfMSecToTt)) TraceTicksLine(kTraceOfMSecToTt, guid, t);
    // The entry point returns a plain 64-bit number, so both tick counts are packed into it. The
    // packing lives in TtToWord, and the reverse conversions take the two counts as separate
    // arguments instead of the packed word.
    return TtToWord(t);
}

UCX_EXPORT int32_t ucxTtToMSec(uint32_t lo, uint32_t hi, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                               int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfTtToMSec)) {
        // The two counts are put back together as a pair just for the dump; the conversion below
        // takes them separately.
        TraceTtArgs("ucxTtToMSec(camGUID,Tt,am,speed);\n", guid, Tt{stdTicks, addTicks}, am, speed);
        TraceEnd();
    }
    const int32_t r = int32_t(TtToMSecByType(BrandType(lo, hi), kTtForm, stdTicks, addTicks, am, speed));
    Out(kTraceOfTtToMSec, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxTtToMicroSeconds(uint32_t lo, uint32_t hi, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                                       int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfTtToMicroSeconds)) {
        TraceTtArgs("ucxTtToMicroSeconds(camGUID,Tt,am,speed);\n", guid, Tt{stdTicks, addTicks}, am, speed);
        TraceEnd();
    }
    // A signed 32-bit result can express at most 2147483647 microseconds, about 35.8 minutes. For
    // longer exposures ucxTtToNanoSeconds is the conversion to use, since it returns 64 bits.
    const int32_t r = int32_t(TtToMicroSecondsByType(BrandType(lo, hi), kTtForm, stdTicks, addTicks, am, speed));
    Out(kTraceOfTtToMicroSeconds, guid, r);
    return r;
}

UCX_EXPORT uint64_t ucxMicroSecondsToTt(uint32_t lo, uint32_t hi, int32_t MicroSeconds, int32_t am, int32_t speed,
                                        int32_t BinningCorrection) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfMicroSecondsToTt)) {
        TraceConvArgs("ucxMicroSecondsToTt(camGUID,MicroSeconds,am,speed,BinningCorrection)\n", guid,
                      "(MicroSeconds=%ld\n", MicroSeconds, am, speed);
        TraceLine("BinningCorrection=%d\n", BinningCorrection);
        TraceEnd();
    }
    // Any non-zero BinningCorrection switches the correction on, as the client's integer is
    // reduced to a bool here. Passing 2 therefore does the same as passing 1.
    const Tt t =
        MicroSecondsToTtByType(BrandType(lo, hi), kTtForm, uint32_t(MicroSeconds), am, speed, BinningCorrection != 0);
    if (TraceOutOn(kTraceOfMicroSecondsToTt)) TraceTicksLine(kTraceOfMicroSecondsToTt, guid, t);
    return TtToWord(t);
}

UCX_EXPORT uint64_t ucxNanoSecondsToTt(uint32_t lo, uint32_t hi, uint64_t NanoSeconds, int32_t am, int32_t speed,
                                       int32_t BinningCorrection) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfNanoSecondsToTt)) {
        // The value has 64 bits and needs the %llu format, so the lines are written one by one
        // instead of through TraceConvArgs, which the neighbouring conversions call with a %ld
        // format.
        TraceLine("ucxNanoSecondsToTt(camGUID,NanoSeconds,am,speed,BinningCorrection);\n");
        TraceGuid(guid);
        TraceLine("NanoSeconds=%llu\n", (unsigned long long)NanoSeconds);
        TraceLine("am=%d\n", am);
        TraceLine("speed=%ld\n", (long)speed);
        TraceLine("BinningCorrection=%d\n", BinningCorrection);
        TraceEnd();
    }
    const Tt t = NanoSecondsToTtByType(BrandType(lo, hi), kTtForm, NanoSeconds, am, speed, BinningCorrection != 0);
    if (TraceOutOn(kTraceOfNanoSecondsToTt)) TraceTicksLine(kTraceOfNanoSecondsToTt, guid, t);
    return TtToWord(t);
}

UCX_EXPORT uint64_t ucxTtToNanoSeconds(uint32_t lo, uint32_t hi, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                                       int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfTtToNanoSeconds)) {
        TraceTtArgs("ucxTtToNanoSeconds(camGUID,Tt,am,speed);\n", guid, Tt{stdTicks, addTicks}, am, speed);
        TraceEnd();
    }
    const uint64_t r = TtToNanoSecondsByType(BrandType(lo, hi), kTtForm, stdTicks, addTicks, am, speed);
    // The result line has room for 32 bits only, so the trace shows the low half: 5000000000 ns,
    // or 5 seconds, appears as 705032704. The client still gets the full value from the return
    // below.
    Out(kTraceOfTtToNanoSeconds, guid, int32_t(uint32_t(r)));
    return r;
}

UCX_EXPORT int32_t ucxMicroSecondsToTicks(uint32_t lo, uint32_t hi, int32_t MicroSeconds, int32_t am, int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfMicroSecondsToTicks)) {
        TraceConvArgs("ucxMicroSecondsToTicks(camGUID,MicroSeconds,am,speed);\n", guid, "(MicroSeconds=%ld\n",
                      MicroSeconds, am, speed);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().MicroSecondsToTicks(guid, MicroSeconds, am, speed); });
    Out(kTraceOfMicroSecondsToTicks, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxTicksToMicroSeconds(uint32_t lo, uint32_t hi, int32_t Ticks, int32_t am, int32_t speed) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfTicksToMicroSeconds)) {
        TraceConvArgs("ucxTicksToMicroSeconds(camGUID,Ticks,am,speed);\n", guid, "(Ticks=%ld\n", Ticks, am, speed);
        TraceEnd();
    }
    // The ticks come first and the type second here, unlike in the tick pair conversions, where
    // the type leads. Both are plain integers, so the compiler would not notice if they were
    // swapped.
    const int32_t r = int32_t(TicksToMicroSecondsByType(uint32_t(Ticks), BrandType(lo, hi), am, speed));
    Out(kTraceOfTicksToMicroSeconds, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxSetExposureTime(uint32_t lo, uint32_t hi, uint32_t MicroSeconds) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetExposureTime)) {
        TraceLine("ucxSetExposureTime(camGUID,MicroSeconds);\n");
        TraceGuid(guid);
        TraceLine("(MicroSeconds=%ld\n", (long)MicroSeconds);
        TraceEnd();
    }
    // The result is a status and not the time that was set. The time has its own entry point,
    // ucxGetExposureTime, which returns it or an error in the same 32-bit number.
    const int32_t r = Guarded([&] { return Api().SetExposureTime(guid, MicroSeconds); });
    Out(kTraceOfSetExposureTime, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxSetExposureTime2(uint32_t lo, uint32_t hi, uint32_t Microseconds, uint32_t keepBrightness) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetExposureTime2)) {
        TraceLine("ucxSetExposureTime2(camGUID,Microseconds,keepBrightness);\n");
        TraceGuid(guid);
        TraceLine("Microseconds=%lu\n---\n", (unsigned long)Microseconds);
        TraceLine("keepBrightness=%u\n---\n", keepBrightness);
        TraceEnd();
    }
    // keepBrightness is passed on as the client's number and not reduced to a bool, so values
    // other than 0 and 1 reach the implementation unchanged.
    const int32_t r = Guarded([&] { return Api().SetExposureTime2(guid, Microseconds, keepBrightness); });
    Out(kTraceOfSetExposureTime2, guid, r);
    return r;
}

namespace {
// Shared by two entry points whose traces write pointers differently: wide selects the %08lX style
// through P and PF, otherwise %p is used. It leaves the dump open, because both callers add lines
// after it.
void TraceExpCtrl(const UcxExpCtrl* p, bool wide) {
    if (wide)
        TraceLine("pExpCtrl=%08lX\n", P(p));
    else
        TraceLine("pExpCtrl=%p\n", (const void*)p);
    // The address is printed first, so a null record still leaves a line in the trace; from here
    // on the record is read.
    if (!p) return;
    TraceLine("bActive=%d\n", p->bActive);
    TraceLine("targetbrightness=%5.2f\n", p->targetbrightness);
    TraceLine("roi=(%d,%d,%d,%d)\n", p->roi[0], p->roi[1], p->roi[2], p->roi[3]);
    if (wide)
        TraceLine("pExpCallback=%08lX\n", PF(p->pExpCallback));
    else
        TraceLine("pExpCallback=%p\n", reinterpret_cast<void*>(p->pExpCallback));
}
} // namespace

UCX_EXPORT int32_t ucxGetOptimalExposureTime(uint32_t lo, uint32_t hi, const UcxExpCtrl* pExpCtrl,
                                             UcxAcquisParams* pPars, uintptr_t User) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetOptimalExposureTime)) {
        TraceLine("ucxGetOptimalExposureTime(camGUID,pExpCtrl,pPars,User);\n");
        TraceGuid(guid);
        TraceExpCtrl(pExpCtrl, false);
        // The parameters are not constant in this call, so the implementation may change them. The
        // dump shows the values from before the call, and none is written afterwards.
        TraceAcquisParams(pPars);
        TraceLine("User==%lu (%08lX)\n", (unsigned long)User, (unsigned long)User);
    }
    const int32_t r = Guarded([&] { return Api().GetOptimalExposureTime(guid, pExpCtrl, pPars, User); });
    Out(kTraceOfGetOptimalExposureTime, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxActivateExposureControl(uint32_t lo, uint32_t hi, const UcxExpCtrl* pExpCtrl,
                                              uintptr_t ExpCrtlUser) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfActivateExposureControl)) {
        TraceLine("ucxActivateExposureControl(camGUID,pExpCtrl,ExpCrtlUser);\n");
        TraceGuid(guid);
        TraceExpCtrl(pExpCtrl, true);
        TraceLine("UserValue=%ld ( %8.8lX )\n", (long)ExpCrtlUser, (unsigned long)ExpCrtlUser);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().ActivateExposureControl(guid, pExpCtrl, ExpCrtlUser); });
    Out(kTraceOfActivateExposureControl, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxEnableExposureReports(uint32_t lo, uint32_t hi, int32_t enable, uintptr_t user) {
    const uint64_t guid = G(lo, hi);
    // enable and user are handed on untraced. The user value keeps pointer width all the way, so a
    // client may pass an address in it.
    const int32_t r = Guarded([&] { return Api().EnableExposureReports(guid, enable, user); });
    Out(kTraceOfEnableExposureReports, guid, r);
    return r;
}

// ---------------------------------------------------------------------------
// Camera features

UCX_EXPORT int32_t ucxActivatePeltier(uint32_t lo, uint32_t hi, int32_t bOn) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfActivatePeltier)) {
        TraceLine("ucxActivatePeltier(camGUID,bActive);\n");
        TraceGuid(guid);
        TraceLine("bOn=%d\n", bOn);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().ActivatePeltier(guid, bOn); });
    Out(kTraceOfActivatePeltier, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxSetDIBLuts(uint32_t lo, uint32_t hi, const uint8_t* pLutBW, const uint8_t* pLutRed,
                                 const uint8_t* pLutGreen, const uint8_t* pLutBlue, int32_t LutLength) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetDIBLuts)) {
        TraceLine("ucxSetDIBLuts(camGUID,pLutBW,pLutRed,pLutGreen,pLutBlue,LutLength);\n");
        TraceGuid(guid);
        TraceLine("pLutBW=%p\n", (const void*)pLutBW);
        TraceLine("pLutRed=%p\n", (const void*)pLutRed);
        TraceLine("pLutGreen=%p\n", (const void*)pLutGreen);
        TraceLine("pLutBlue=%p\n", (const void*)pLutBlue);
        TraceLine("LutLenght=%d\n", LutLength);
        TraceEnd();
    }
    // One LutLength is passed for the four tables, so it has to hold for each table the client
    // supplies. The trace prints addresses only and never reads the tables, which keeps it
    // independent of that length.
    const int32_t r = Guarded([&] { return Api().SetDIBLuts(guid, pLutBW, pLutRed, pLutGreen, pLutBlue, LutLength); });
    Out(kTraceOfSetDIBLuts, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxSetEqualizer(uint32_t lo, uint32_t hi, const UcxEqualizer* pEQ) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetEqualizer)) {
        TraceLine("ucxSetEqualizer(camGUID,pEQ);\n");
        TraceGuid(guid);
        TraceLine("pEQ=%p\n", (const void*)pEQ);
        // The fields are read only behind the null test; the record is passed on either way.
        if (pEQ) TraceLine("pEq->bEnable=%d pEq->Limit=%5.2f\n", pEQ->bEnable, pEQ->Limit);
        TraceEnd();
    }
    const int32_t r = Guarded([&] { return Api().SetEqualizer(guid, pEQ); });
    Out(kTraceOfSetEqualizer, guid, r);
    return r;
}

UCX_GUID_ARG_NOTRACE(GetEqualizer, UcxEqualizer*, Api().GetEqualizer(guid, arg))

UCX_EXPORT int32_t ucxActivateTriggerOut(uint32_t lo, uint32_t hi, const UcxTriggerOut* pTOut) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfActivateTriggerOut)) {
        TraceLine("ucxActivateTriggerOut(camGUID, pTOut);\n");
        TraceGuid(guid);
        TraceLine("pTOut=%08lX\n", P(pTOut));
        // The three conditions are printed as raw numbers, without checking them against the
        // values the camera knows. A rejected setting can thus be looked up in the trace next to
        // its result.
        if (pTOut)
            TraceLine("condition[0]=%u, condition[1]=%u, condition[2]=%u\n", pTOut->condition[0], pTOut->condition[1],
                      pTOut->condition[2]);
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().ActivateTriggerOut(guid, pTOut); });
    Out(kTraceOfActivateTriggerOut, guid, r);
    return r;
}

// The same macro serves a number passed by value here and a pointer to a number in the next line.
// That works because it does no more with arg than paste it into the call.
UCX_GUID_ARG_NOTRACE(SetTriggerOut, int32_t, Api().SetTriggerOut(guid, arg))
UCX_GUID_ARG_NOTRACE(GetTriggerOut, int32_t*, Api().GetTriggerOut(guid, arg))

UCX_EXPORT int32_t ucxActivateTriggerIn(uint32_t lo, uint32_t hi, int32_t active) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfActivateTriggerIn)) {
        TraceLine("ucxActivateTriggerIn(camGUID, active);\n");
        TraceGuid(guid);
        TraceLine("active=%d\n", active);
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().ActivateTriggerIn(guid, active); });
    Out(kTraceOfActivateTriggerIn, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxSetGain(uint32_t lo, uint32_t hi, double gain) {
    const uint64_t guid = G(lo, hi);
    // Neither the gain nor its range is checked or traced here, so a value out of range has to be
    // dealt with behind Api().
    const int32_t r = Guarded([&] { return Api().SetGain(guid, gain); });
    Out(kTraceOfSetGain, guid, r);
    return r;
}

UCX_GUID_ARG_NOTRACE(GetGain, double*, Api().GetGain(guid, arg))

UCX_EXPORT int32_t ucxSetFocusCallback(uint32_t lo, uint32_t hi, const UcxFocusSetup* pFocus, uintptr_t User) {
    const uint64_t guid = G(lo, hi);
    // The setup record and the user value are separate arguments, and both are passed on as they
    // came; the wrapper keeps neither of them.
    const int32_t r =
        Guarded([&] { return Api().SetFocusCallback(guid, pFocus, User); });
    Out(kTraceOfSetFocusCallback, guid, r);
    return r;
}

UCX_GUID_ARG_NOTRACE(IsLiveSupported, int32_t, Api().IsLiveSupported(guid, arg))

UCX_EXPORT int32_t ucxGetMeasuredValue(uint32_t lo, uint32_t hi, int32_t what, int32_t value, double* pResult) {
    const uint64_t guid = G(lo, hi);
    // The measurement itself comes back through pResult, while the return value is the status.
    // Only the status is traced, so the measured number does not appear in the trace.
    const int32_t r =
        Guarded([&] { return Api().GetMeasuredValue(guid, what, value, pResult); });
    Out(kTraceOfGetMeasuredValue, guid, r);
    return r;
}

// ---------------------------------------------------------------------------
// Sensor-shift scanning

UCX_EXPORT int32_t ucxSetScannerPositions(uint32_t lo, uint32_t hi, const UcxScannerPositions* pSP) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfSetScannerPositions)) {
        TraceLine("ucxSetScannerPositions(camGUID,pSP);\n");
        TraceGuid(guid);
        TraceLine("pSP=%p\n", (const void*)pSP);
        // The positions are input in this call and so are dumped before it, while
        // ucxGetScannerPositions dumps them afterwards. In both cases the helper is given the
        // pointer untested and has to accept null.
        TraceScannerPositions(pSP);
    }
    const int32_t r =
        Guarded([&] { return Api().SetScannerPositions(guid, pSP); });
    Out(kTraceOfSetScannerPositions, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetScannerPositions(uint32_t lo, uint32_t hi, UcxScannerPositions* pSP) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfGetScannerPositions)) {
        TraceLine("ucxGetScannerPositions(camGUID,pSP);\n");
        TraceGuid(guid);
        TraceLine("pSP=%p\n", (const void*)pSP);
        TraceEnd();
    }
    const int32_t r =
        Guarded([&] { return Api().GetScannerPositions(guid, pSP); });
    // Writes the result line first and then the positions, which the call has just delivered.
    // After a failed call the record is printed as well, so read the result before trusting the
    // numbers.
    if (TraceOutOn(kTraceOfGetScannerPositions)) {
        TraceResult(kTraceOfGetScannerPositions, guid, r);
        TraceScannerPositions(pSP);
    }
    return r;
}

UCX_EXPORT int32_t ucxCalibrateScanner(uint32_t lo, uint32_t hi, UcxAcquisParams* pAcqPars,
                                       UcxScannerCalibSet* pCalibSet, UcxScanCalibProc pCB, uintptr_t User) {
    const uint64_t guid = G(lo, hi);
    if (TraceInOn(kTraceOfCalibrateScanner)) {
        TraceLine("ucxCalibrateScanner(camGUID,pAcqPars,pCalibSet,pCB,User);\n");
        TraceGuid(guid);
        TraceLine("pAcqPars=%p\n", (const void*)pAcqPars);
        // The address and then the contents of the acquisition parameters are traced, but only the
        // address of the calibration set, which the call may fill, and of the callback.
        TraceAcquisParams(pAcqPars);
        TraceLine("pCalibSet=%p\n", (const void*)pCalibSet);
        TraceLine("pCB=%p\n", reinterpret_cast<void*>(pCB));
        TraceLine("User=%lu (%08lX)\n", (unsigned long)User, (unsigned long)User);
    }
    const int32_t r = Guarded([&] { return Api().CalibrateScanner(guid, pAcqPars, pCalibSet, pCB, User); });
    Out(kTraceOfCalibrateScanner, guid, r);
    return r;
}

// ---------------------------------------------------------------------------
// Firmware

UCX_EXPORT int32_t ucxUpdateFirmware(uint32_t lo, uint32_t hi, UcxFirmwareProc pCB, uintptr_t User) {
    const uint64_t guid = G(lo, hi);
    // The callback and its user value are passed on together, and this thread waits inside the
    // call until UpdateFirmware returns. What the client gets is the final result.
    const int32_t r = Guarded([&] { return Api().UpdateFirmware(guid, pCB, User); });
    Out(kTraceOfUpdateFirmware, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxUpdateFirmware2(uint32_t lo, uint32_t hi, UcxFirmwareProc pCB, uintptr_t User,
                                      uint32_t* pFlags) {
    const uint64_t guid = G(lo, hi);
    // Extends ucxUpdateFirmware by a flags pointer. It is neither tested nor read here, so a
    // client that passes null relies on what the implementation does with it.
    const int32_t r = Guarded([&] { return Api().UpdateFirmware2(guid, pCB, User, pFlags); });
    Out(kTraceOfUpdateFirmware2, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetFirmwareVersionFromData(uint32_t lo, uint32_t hi, VersionRecord* pVer) {
    const uint64_t guid = G(lo, hi);
    const int32_t r = Guarded([&] { return Api().GetFirmwareVersionFromData(guid, pVer); });
    Out(kTraceOfGetFirmwareVersionFromData, guid, r);
    return r;
}

UCX_EXPORT int32_t ucxGetFirmwareVersionFromData2(uint32_t lo, uint32_t hi, VersionRecord* pVer, uint32_t* pFlags) {
    const uint64_t guid = G(lo, hi);
    // Differs from the call above only in the flags pointer. The two lead to separate operations
    // of the interface, so a change to one does not carry over to the other.
    const int32_t r =
        Guarded([&] { return Api().GetFirmwareVersionFromData2(guid, pVer, pFlags); });
    Out(kTraceOfGetFirmwareVersionFromData2, guid, r);
    return r;
}

// With a single argument after the id, this call fits the macro; its successor has two and is
// written out in full. The behaviour is the same: no argument dump, the guarded call, the result
// line.
UCX_GUID_ARG_NOTRACE(GetFirmwareVersionFromCamera, VersionRecord*, Api().GetFirmwareVersionFromCamera(guid, arg))

UCX_EXPORT int32_t ucxGetFirmwareVersionFromCamera2(uint32_t lo, uint32_t hi, VersionRecord* pVer,
                                                    uint32_t* pFlags) {
    const uint64_t guid = G(lo, hi);
    // Version and flags are outputs that are not traced, so the result line shows only whether
    // they could be read.
    const int32_t r =
        Guarded([&] { return Api().GetFirmwareVersionFromCamera2(guid, pVer, pFlags); });
    Out(kTraceOfGetFirmwareVersionFromCamera2, guid, r);
    return r;
}
