/*
 * Carries out the library's start and end, camera search, opening, identity and firmware
 * operations on top of the control core. Init binds and starts the core; until then searching and
 * opening answer UCX_ERR_NOT_BOUND. A search puts cameras into the registry, and OpenCamera loads
 * the FPGA image of the camera's slot into firmware_, opens the camera in the core and has the
 * registry create its object, which later calls look up by id. Events and firmware progress return
 * through forwarders whose context is this object.
 */
#include "UcxImpl.h"

#include "CameraTypes.h"
#include "TypeCatalogue.h"
#include "base/DebugOutput.h"
#include "base/SystemInfo.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ucx {
namespace {

// The API version the camera API declares to the control core.
constexpr int32_t kControlCoreApiVersion = 4;
// Search patterns: company id in the high half, any model byte.
constexpr uint32_t kSearchMaskHi = 0xFFFFFF00u;
// Handed to the core as the room in searchBuffer_, so that buffer must hold at least this many
// ids.
constexpr int32_t kSearchCapacity = 32;
// Control core dispatch code 11: the interpolation option word.
constexpr int32_t kDispatchInterpolation = 11;
constexpr uint32_t kInterpolationOption = 0x101;
// Transfer 85, the camera information block: the first 12 bytes at {16, 0}.
constexpr uint32_t kInfoTransfer = 85;
// The first 4 bytes are the serial number, low byte first; the other 8 are the source of ucxInfo's
// ident, which must not be larger than that.
constexpr uint32_t kIdentityBytes = 12;
constexpr uint32_t kInfoTimeoutMs = 3000;

// The FPGA slots of the two sensors of the R26plus and NJ families; the
// brand's camera has the newer one.
constexpr int kNewerSensorSlot = 4;
constexpr int kOlderSensorSlot = 2;
// How long ucxExit waits for the trace window thread.
constexpr uint32_t kTraceWindowWaitMs = 5000;
// The control core's event of a camera of the listed makers gone off the
// bus (the transport's device-change code, with the id in the last words).
constexpr int32_t kEventListedRemoved = 3;

// The library's version, compiled in; the date is the file's.
const pfbase::VersionString kVersionStrings[] = {
    {"OriginalFilename", "UcxVCam.dll"},
    {"ProductVersion", "4.0"},
};
// Each version word packs two 16-bit numbers: (4 << 16) | 0 is 0x00040000, with 4 in the high half
// and 0 in the low. The entry count is computed from the array, so an added string is counted by
// itself.
const pfbase::VersionResource kVersionResource{(4u << 16) | 0u, (1u << 16) | 0u, "040704b0", kVersionStrings,
                                               int(sizeof kVersionStrings / sizeof kVersionStrings[0])};

// Model suffixes of the camera firmware's version text, by variant code.
const char* ModelSuffix(int32_t variant) {
    // An unlisted code gives an empty text, never null, because AppendText takes the length of
    // whatever it gets.
    switch (variant) {
    case 0: return " (Lumatic R4)";
    case 1: return " (Lumatic R8)";
    case 2: return " (Lumatic NJscan)";
    case 3: return " (Lumatic NJ cool)";
    case 4: return " (Lumatic NJ)";
    case 5: return " (Lumatic R26plus)";
    case 6: return " (Lumatic RJ)";
    case 7: return " (Lumatic RJ cool)";
    case 8: return " (Lumatic RJscan)";
    case 9: return " (Lumatic RX4)";
    case 10: return " (Lumatic R1)";
    case 24: return " (VXC410)";
    default: return "";
    }
}

// Appends to a record's text, which a control core filled: the text is cut
// to its 127 characters first, so an unterminated one is not read beyond.
void AppendText(VersionRecord* record, const char* suffix) {
    const std::size_t limit = sizeof record->text - 1;
    std::size_t n = strnlen(record->text, limit);
    // Cuts the suffix to the room left before the terminator: with 120 characters in the text only
    // 7 more fit.
    const std::size_t add = std::min(std::strlen(suffix), limit - n);
    std::memcpy(record->text + n, suffix, add);
    record->text[n + add] = '\0';
}

// Only the address of this constant matters: it lies inside this library, which lets the module
// handle and path be found from it.
const int kOwnModuleAnchor = 0;

} // namespace

// A failed version read is only noted in versionState_, and GetVersion tries again when asked.
// moduleName is kept as a pointer, so its text must outlive the object.
UcxImpl::UcxImpl(const char* moduleName, CameraObjectFactory factory)
    : module_(pfbase::ModuleHandleOf(&kOwnModuleAnchor)),
      moduleName_(moduleName),
      registry_(this, core_, factory) {
    versionState_ = ReadLibraryVersion();
}

UcxImpl::~UcxImpl() {
    for (FirmwareData& slot : firmware_) slot.Clear();
    registry_.CloseAll();
}

// The object is built on the first call, and the language lets only one thread do it; later calls
// get the same one.
UcxImpl& UcxImpl::Instance() {
    static UcxImpl instance("UcxVCam.dll", &MakeCameraObject);
    return instance;
}

// Takes the version numbers from the compiled-in resource and the date from the loaded library
// file. The record is built in a local copy and stored only after both file lookups succeed, so a
// failure leaves version_ as it was. With the strings above, which have no SpecialBuild, the text
// becomes "UcxVCam.dll accessing cameras VXC410".
int32_t UcxImpl::ReadLibraryVersion() {
    std::string path;
    if (!moduleName_ || !pfbase::LoadedModulePath(moduleName_, &path)) return UCX_ERR_CAMERA_INIT;
    int year = 0, month = 0, day = 0;
    if (!pfbase::FileWriteDate(path, &year, &month, &day)) return UCX_ERR_CAMERA_INIT;
    VersionRecord v{};
    v.year = year;
    v.month = month;
    v.day = day;
    v.major = int32_t(kVersionResource.fileVersionMS >> 16);
    v.minor = int32_t(kVersionResource.fileVersionMS & 0xFFFF);
    const char* name = pfbase::VersionValue(kVersionResource, kVersionResource.block, "OriginalFilename");
    std::string text = name ? std::string(name) + " " : std::string("UcxCam.dll ");
    text += "accessing cameras VXC410";
    if (const char* special = pfbase::VersionValue(kVersionResource, kVersionResource.block, "SpecialBuild"))
        text += special;
    // A longer text is cut to leave the last byte of the field, which is still zero from v's
    // initialisation and ends the string.
    const std::size_t n = std::min(text.size(), sizeof v.text - 1);
    std::memcpy(v.text, text.data(), n);
    version_ = v;
    const pfres::VS_FIXEDFILEINFO fixed =
        pfres::MakeFixedVersion(uint16_t(v.major), uint16_t(v.minor), uint16_t(kVersionResource.fileVersionLS >> 16),
                                uint16_t(kVersionResource.fileVersionLS));
    // The copy below moves raw bytes, so both sides must have the same size; a change to either
    // one stops the build here.
    static_assert(sizeof fixed == sizeof fixedVersion_, "the fixed file-version block is 52 bytes");
    std::memcpy(fixedVersion_, &fixed, sizeof fixedVersion_);
    return UCX_OK;
}

// Callers take an answer below 1 as failure.
int32_t UcxImpl::Bind() { return core_.Bind(nullptr, moduleName_, false); }

// Ids and count are dropped: the search is made for the registrations that FindCameras leaves
// behind. initBuffer_ must have room for the 16 ids announced here.
void UcxImpl::FindAtInit() {
    int32_t count = 16;
    FindCameras(&count, initBuffer_);
}

// The steps depend on each other: the core must be bound before it can take the API version and
// start, and it must run before the first search. A failed bind gives UCX_ERR_CAMERA_INIT and a
// failed start UCX_ERR_PARAMETER.
int32_t UcxImpl::Init(UcxEventProc procedure, uintptr_t user) {
    if (Bind() < 1) return UCX_ERR_CAMERA_INIT;
    bound_ = 1;
    core_.SetApiVersion(kControlCoreApiVersion);
    // A failed start leaves the core bound: a later ucxInit binds again.
    if (core_.Init(&ForwardEvent, uintptr_t(this)) != 0) return UCX_ERR_PARAMETER;
    window_.Start();
    // Events the core reports before this point find no procedure.
    eventProc_ = procedure;
    eventUser_ = user;
    // The outcome of this search does not change the answer, so Init succeeds with no camera
    // connected.
    FindAtInit();
    return UCX_OK;
}

// With bit 0 of flags clear nothing is bound here; the procedure is stored and the search made all
// the same, and the search then depends on an earlier bind.
int32_t UcxImpl::Init2(UcxEventProc procedure, uintptr_t user, uint32_t flags, uint32_t* resultFlags) {
    uint32_t result = 0;
    if (flags & 1u) {
        if (Bind() >= 1) {
            result |= 1u;
            bound_ = 1;
            core_.SetApiVersion(kControlCoreApiVersion);
            core_.Init(&ForwardEvent, uintptr_t(this));
        }
    }
    if (resultFlags) *resultFlags = result;
    eventProc_ = procedure;
    eventUser_ = user;
    FindAtInit();
    return UCX_ERR_CAMERA_INIT;
}

// The context is the object pointer given to the core's Init. For a removal, c and d are the low
// and high halves of the camera's id. The two unnamed words are not passed on, and the client gets
// its own user value in place of the context.
void UcxImpl::ForwardEvent(int32_t code, uintptr_t context, uint32_t, uint32_t, uint32_t c, uint32_t d) {
    UcxImpl* self = reinterpret_cast<UcxImpl*>(context);
    if (!self) return;
    // A camera of the maker went off the bus: its object ends its run and
    // is no longer open before the client hears of the removal.
    if (code == kEventListedRemoved) self->registry_.MarkRemoved(GuidOf(c, d));
    if (self->eventProc_) self->eventProc_(code, self->eventUser_, c, d);
}

// Reads the procedure and user value that UpdateFirmware stored. A null procedure is allowed and
// simply gets no reports; the third number is not passed on.
void UcxImpl::ForwardFirmwareProgress(int32_t done, int32_t total, int32_t, uintptr_t context) {
    UcxImpl* self = reinterpret_cast<UcxImpl*>(context);
    if (self && self->firmwareProc_) self->firmwareProc_(done, total, self->firmwareUser_);
}

void UcxImpl::Exit() {
    // The window thread may be stuck in a report to a log manager that does
    // not answer: the wait is bounded and says so when it runs out.
    if (!window_.Stop(kTraceWindowWaitMs))
        pfbase::OutputDebugString("ucxExit: the trace window thread did not end in time\n");
    // Camera objects are closed while the core is still bound and running, since they work through
    // it. Clearing bound_ at the end makes later searches and opens answer UCX_ERR_NOT_BOUND.
    registry_.CloseAll();
    core_.Exit();
    core_.Unbind();
    bound_ = 0;
}

// On entry *pNumber is the room in list, on return the number of ids written. Two searches share
// searchBuffer_, first for the maker's id pattern and then for the brand's, and ids that
// ClassifyCamera does not know are left out.
int32_t UcxImpl::FindCameras(int32_t* pNumber, CamGuid* list) {
    registry_.DropRemoved(0);
    // Cleared before the arguments are checked, so a refused call also forgets the cameras found
    // before.
    std::memset(found_, 0, sizeof found_);
    if (!pNumber || !list) return UCX_ERR_PARAMETER;
    // The first buffer entry is the pattern on entry; the ids found overwrite it.
    searchBuffer_[0] = GuidOf(0, kMakerGuidHigh);
    int32_t count = kSearchCapacity;
    if (!bound_) {
        *pNumber = 0;
        return UCX_ERR_NOT_BOUND;
    }
    // The zero low mask leaves the low half of the id free, and the high mask compares only the
    // top 24 bits of the high half.
    const int32_t status = core_.FindCameras(0u, kSearchMaskHi, &count, searchBuffer_);
    if (status != 0) {
        // An unbound entry's stub answers 1 and leaves the count alone.
        if (status == DVC_FAILURE && count == kSearchCapacity) {
            *pNumber = 0;
            return UCX_ERR_NOT_BOUND;
        }
        return UCX_ERR_PARAMETER;
    }
    // The count comes from the core: never more than the buffer holds.
    int32_t n = std::clamp(count, 0, kSearchCapacity);
    // The second search writes behind the first one's ids. After 3 hits the brand pattern goes
    // into entry 3 and 29 entries are left; after 32 there is no room and the search is skipped.
    // If it fails or finds nothing, n stays, so the pattern is not taken for a camera.
    if (n < kSearchCapacity) {
        searchBuffer_[n] = GuidOf(0, kBrandGuidHigh);
        int32_t more = kSearchCapacity - n;
        if (core_.FindCameras(0u, kSearchMaskHi, &more, &searchBuffer_[n]) != 0 || more <= 0)
            searchBuffer_[n] = 0;
        else
            n += std::min(more, kSearchCapacity - n);
    }
    int32_t written = 0;
    // Stops when the caller's room is used up. Skipped ids do not advance written, so the list has
    // no gaps.
    for (int32_t i = 0; i < n && written < *pNumber; ++i) {
        const CamGuid id = searchBuffer_[i];
        if (ClassifyCamera(GuidLo(id), GuidHi(id)) == kTypeUnknown) continue;
        list[written] = id;
        // written stays below n, so found_ needs no more than kSearchCapacity records.
        found_[written] = EmptyRecord(id);
        // The second argument follows bit 1 of the flags last given to ConfigureBehavior; the
        // other registrations in this file pass true.
        registry_.RegisterCamera(found_[written], behavior_ != 0);
        ++written;
    }
    *pNumber = written;
    return UCX_OK;
}

// Makes a single search with the caller's pattern and masks. list[0] is read before anything is
// written, so it must hold the pattern even though list is otherwise output.
int32_t UcxImpl::FindCamerasEx(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, CamGuid* list) {
    if (!pNumber || !list) return UCX_ERR_PARAMETER;
    searchBuffer_[0] = list[0];
    int32_t count = kSearchCapacity;
    if (!bound_) {
        *pNumber = 0;
        return UCX_ERR_NOT_BOUND;
    }
    if (core_.FindCameras(maskLo, maskHi, &count, searchBuffer_) != 0) return UCX_ERR_PARAMETER;
    const int32_t n = std::clamp(count, 0, kSearchCapacity);
    int32_t written = 0;
    for (int32_t i = 0; i < n && written < *pNumber; ++i) {
        const CamGuid id = searchBuffer_[i];
        if (ClassifyCamera(GuidLo(id), GuidHi(id)) == kTypeUnknown) continue;
        list[written++] = id;
        // The type is not used. The call matters for the types refined by code, which get
        // registered on the way.
        GetCameraTypeFull(id);
    }
    *pNumber = written;
    return UCX_OK;
}

// With both masks full only this very id matches, and the room is one entry. The answer is 1 only
// if the camera is found and its type is known; each error, including an unbound core, gives 0.
int32_t UcxImpl::FindByGUID(CamGuid guid) {
    CamGuid list[1] = {guid};
    int32_t count = 1;
    return FindCamerasEx(0xFFFFFFFFu, 0xFFFFFFFFu, &count, list) == UCX_OK && count == 1 ? 1 : 0;
}

namespace {

// Types 17 and 18 are refined by the code a registration gives them.
int32_t Refine(CameraRegistry& registry, CamGuid guid, int32_t type) {
    // Most of the work is avoided here: only types refined by code need a registration. Both
    // callers can pass kTypeUnknown, so TraitsOf must have an answer for it.
    if (!TraitsOf(type).refinedByCode) return type;
    CameraRecord record = EmptyRecord(guid);
    registry.RegisterCamera(record, true);
    if (record.code == 22) return kTypeGorvane22R;
    if (record.code == 23) return kTypeGorvane22N;
    return type;
}

} // namespace

// An open camera's object knows its type; otherwise the type is derived from the id by the brand
// test alone.
int32_t UcxImpl::GetCameraType(CamGuid guid) {
    CameraObject* object = registry_.FindOpen(guid);
    const int32_t type = object ? object->CameraType() : IsBrandCamera(GuidLo(guid), GuidHi(guid));
    return Refine(registry_, guid, type);
}

// Differs from GetCameraType only for a camera that is not open: its id goes through
// ClassifyCamera, the test the searches use to accept ids.
int32_t UcxImpl::GetCameraTypeFull(CamGuid guid) {
    CameraObject* object = registry_.FindOpen(guid);
    const int32_t type = object ? object->CameraType() : ClassifyCamera(GuidLo(guid), GuidHi(guid));
    return Refine(registry_, guid, type);
}

// The fine sensor takes precedence over the type's usual slot. The result can be negative, so
// callers test it before using it as an index.
int UcxImpl::FpgaSlotForCamera(CamGuid guid, int32_t type) const {
    if (HasFineSensor(type, GuidLo(guid))) return kNewerSensorSlot;
    return ResourceSlotOfType(type);
}

// Works in stages: type, FPGA image, registry checks, the core's open, and last the camera object.
// The type is tested before bound_, so an unknown camera gets UCX_ERR_UNKNOWN_CAMERA even without
// a bound core. Each type let through must have a resource slot, because slot indexes firmware_
// directly.
int32_t UcxImpl::OpenCamera(CamGuid guid) {
    const int32_t type = GetCameraType(guid);
    if (type < 0 || type > kTypeVXC410) return UCX_ERR_UNKNOWN_CAMERA;
    if (!bound_) return UCX_ERR_NOT_BOUND;
    // Opening, unlike the FPGA queries, gives every older-sensor camera of
    // the family that has both sensors the older sensor's slot.
    int slot;
    if (HasFineSensor(type, GuidLo(guid))) slot = kNewerSensorSlot;
    else if (TraitsOf(type).fineSensor == FineSensor::kWithIdBit15) slot = kOlderSensorSlot;
    else slot = ResourceSlotOfType(type);
    ResourceImage& fpga = firmware_[slot].image[FirmwareData::kFpga];
    // The image stays in its slot, so a second camera of the same slot opens without loading it
    // again. A failed load leaves the flag 0 and the next open tries anew.
    if (!fpga.isLoaded) {
        fpga.isLoaded = LoadFpgaResource(module_, firmware_, slot) ? 1 : 0;
        if (!fpga.isLoaded) return UCX_ERR_CAMERA_INIT;
    }
    // The object of a camera that went off the bus goes; one that came back
    // opens anew.
    registry_.DropRemoved(guid);
    // Opening an open camera succeeds without touching it. This and the limit on open cameras are
    // settled before the core's open, so nothing has to be undone.
    if (registry_.FindOpen(guid)) return UCX_OK;
    if (registry_.OpenCount() >= CameraRegistry::kSlots) return UCX_ERR_TOO_MANY_CAMERAS;

    const ByteSpan payload = FpgaPayload(fpga.data, fpga.size);
    const int32_t status = core_.OpenCamera(GuidLo(guid), GuidHi(guid), payload.data, int32_t(payload.size),
                                            DvcMessageCallback(nullptr), uintptr_t(0));
    // A camera that is no longer on the bus is not connected, whatever
    // the control core's open ran into on its way.
    if (status != 0 && !FindByGUID(guid)) return UCX_ERR_NO_CAMERA;
    if (status == DVC_DATA_ANSWER_MISMATCH) return UCX_ERR_OPEN_FAILED;
    if (status != 0) return UCX_ERR_CAMERA_INIT;

    if (!registry_.CreateCameraObject(guid)) return UCX_ERR_NO_CAMERA;
    // The new object is the last one found; it is not open by its state
    // byte yet, so a lookup of open objects would not find it.
    CameraObject* object = registry_.LastFound();
    if (!object || object->Guid() != guid) return UCX_ERR_NO_CAMERA;
    // The state is set before Open, so a lookup of open objects made while Open runs can already
    // find this one.
    object->SetOpenedState(true);
    object->SetCameraType(type);
    // A non-zero result is a failure: the object is closed first, then taken out of the registry,
    // and the caller gets the object's own code.
    if (const int32_t result = object->Open()) {
        object->Close();
        registry_.CloseCamera(guid);
        return result;
    }
    // The core takes the option through a plain void pointer, so the constant is copied into a
    // variable.
    uint32_t option = kInterpolationOption;
    return core_.Dispatch(GuidLo(guid), GuidHi(guid), kDispatchInterpolation, static_cast<void*>(&option));
}

int32_t UcxImpl::CloseCamera(CamGuid guid) {
    // A removed camera's object is still the client's to close.
    if (registry_.DropRemoved(guid)) return UCX_OK;
    // A second close of the same camera ends here, since the first one took its object away.
    if (!registry_.FindOpen(guid)) return UCX_ERR_NO_CAMERA;
    registry_.CloseCamera(guid);
    return UCX_OK;
}

// Having an object is not enough: the object's own connection state is the answer, and without an
// object it is 0.
int32_t UcxImpl::IsOpen(CamGuid guid) {
    CameraObject* object = registry_.FindOpen(guid);
    return object ? object->IsConnected() : 0;
}

int32_t UcxImpl::GetVersion(int32_t component, VersionRecord* record) {
    if (!record || component < 0 || component > 7) return UCX_ERR_PARAMETER;
    switch (component) {
    case 0:
        // The constructor has already tried; a failure from that time gets another chance with
        // each request.
        if (versionState_ != UCX_OK) versionState_ = ReadLibraryVersion();
        if (versionState_ != UCX_OK) return versionState_;
        *record = version_;
        return UCX_OK;
    case 1:
    case 2: return core_.GetVersion(component, record) == 0 ? UCX_OK : UCX_ERR_CAMERA_INIT;
    case 6:
    case 7: return UCX_ERR_NOT_IMPLEMENTED;
    default: break;
    }
    // Components 3 to 5 ask about the camera found last; without one, the
    // placeholder with the id 0 and no known type.
    const CameraObject* object = registry_.LastFound();
    const CamGuid guid = object ? object->Guid() : 0;
    const int32_t type = object ? object->CameraType() : kTypeUnknown;
    // Component 3 is asked for without a look at the type, so it goes to the core even with the
    // placeholder id 0.
    if (component == 3)
        return core_.GetCameraVersion(GuidLo(guid), GuidHi(guid), 4, record) == 0 ? UCX_OK : UCX_ERR_PARAMETER;
    // Without an object the type is kTypeUnknown and the call ends here, so object is not null
    // where its variant code is read below. Moving this test would lose that guarantee.
    if (!IsKnownType(type)) return UCX_ERR_PARAMETER;
    if (core_.GetCameraVersion(GuidLo(guid), GuidHi(guid), component == 4 ? 0 : 1, record) != 0)
        return UCX_ERR_PARAMETER;
    if (component == 4) AppendText(record, ModelSuffix(object->VariantCode()));
    return UCX_OK;
}

// bytes must have room for 12 bytes. The answer is the core's status, 0 for success; the camera
// must already be connected, since nothing is connected here.
int32_t UcxImpl::ReadIdentity(CamGuid guid, uint8_t* bytes) {
    uint32_t address[2] = {16, 0};
    return core_.ReadDataFromCamera(GuidLo(guid), GuidHi(guid), kIdentityBytes, static_cast<void*>(bytes),
                                    kInfoTransfer, 0u, address, kInfoTimeoutMs);
}

// Has two ways to an answer. An open camera is asked through its existing connection; one that is
// not open is searched for, connected through the loader if necessary, read and disconnected
// again.
int32_t UcxImpl::GetInfo(CamGuid guid, ucxInfo* info) {
    if (!info) return UCX_ERR_PARAMETER;
    const uint32_t lo = GuidLo(guid), hi = GuidHi(guid);
    uint8_t id[kIdentityBytes] = {};
    if (CameraObject* object = registry_.FindOpen(guid)) {
        const int32_t type = object->CameraType();
        if (!IsKnownType(type)) return UCX_ERR_NO_CAMERA;
        VersionRecord v{};
        if (core_.GetCameraVersion(lo, hi, 0, &v) != 0) return UCX_ERR_PARAMETER;
        // A failed identity read does not fail the call; ident then keeps what the caller had in
        // it.
        if (ReadIdentity(guid, id) == 0) std::memcpy(info->ident, id + 4, sizeof info->ident);
        info->versionMajor = uint8_t(v.major);
        info->versionMinor = uint8_t(v.minor);
        info->versionDay = uint8_t(v.day);
        info->versionMonth = uint8_t(v.month);
        info->versionYear = uint16_t(v.year);
        info->colorFlag = TraitsOf(type).monochromeSensor ? 0 : 1;
        info->serialNumber = -1;
        info->zero0 = 0;
        info->zero1 = 0;
        return UCX_OK;
    }
    if (!FindByGUID(guid)) return UCX_ERR_NO_CAMERA;
    if (!IsKnownType(IsBrandCamera(lo, hi))) return UCX_ERR_NO_CAMERA;
    bool connectedHere = false;
    // A non-zero answer means there is no connection yet. connectedHere remembers who made it, so
    // that after a successful read a connection that existed before is left alone.
    if (core_.IsConnected(lo, hi) != 0) {
        if (core_.ConnectLoader(lo, hi) != 0) return UCX_ERR_NO_CAMERA;
        connectedHere = true;
    }
    if (ReadIdentity(guid, id) != 0) {
        core_.CloseCamera(lo, hi);
        return UCX_ERR_NO_CAMERA;
    }
    info->zero0 = 0;
    info->zero1 = 0;
    std::memcpy(info->ident, id + 4, sizeof info->ident);
    // The number is stored low byte first: 39 30 00 00 in hexadecimal gives 0x3039, or 12345. Each
    // byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not shift
    // into a sign bit.
    info->serialNumber = int32_t(uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 |
                                 uint32_t(id[3]) << 24);
    info->colorFlag = 1;
    if (connectedHere) core_.CloseCamera(lo, hi);
    // A camera that is not open answers 3 even with the record filled.
    return UCX_ERR_NO_CAMERA;
}

int32_t UcxImpl::GetSerialNumberString(CamGuid guid, char* buffer) {
    if (!buffer) return UCX_ERR_PARAMETER;
    CameraRecord record;
    // A camera registered before is answered from its record; only an unknown one is registered
    // now.
    if (const CameraRecord* known = registry_.Registered(guid)) {
        record = *known;
    } else {
        record = EmptyRecord(guid);
        registry_.RegisterCamera(record, true);
    }
    // The length is limited to 15, so a serial text without a terminator is not read further and
    // the buffer needs 16 bytes at most.
    const std::size_t n = strnlen(record.serialText, 15);
    std::memcpy(buffer, record.serialText, n);
    buffer[n] = '\0';
    return UCX_OK;
}

int32_t UcxImpl::GetCameraTypeInfo(int32_t type, int32_t subtype, UcxCameraTypeSummary* summary) {
    return FillTypeSummary(core_, type, subtype, summary);
}

// An open camera's object answers for itself. Otherwise a registration supplies type and subtype,
// and the answer comes from the same source as GetCameraTypeInfo.
int32_t UcxImpl::GetCameraTypeSummary(CamGuid guid, UcxCameraTypeSummary* summary) {
    if (!summary) return UCX_ERR_PARAMETER;
    if (CameraObject* object = registry_.FindOpen(guid)) return object->GetTypeSummary(summary);
    CameraRecord record = EmptyRecord(guid);
    registry_.RegisterCamera(record, true);
    if (record.code == kCodeOtherCamera) return UCX_ERR_NO_CAMERA;
    if (record.type < 0 || record.type == kTypeUnknown || record.subtype < 0) return UCX_ERR_NO_CAMERA;
    int32_t subtype = record.subtype;
    // Within this family the subtype also depends on bit 15 of the id's low half and on the
    // firmware, and both additions can apply. Version 3.4 does not count as new firmware, while
    // 3.5 and 4.0 do. The shift by 8 drops the model byte and leaves the company id.
    if (TraitsOf(record.type).fineSensor == FineSensor::kWithIdBit15 && (GuidHi(guid) >> 8) == kMakerCompanyId) {
        if (GuidLo(guid) & 0x8000u) subtype += kSubtypeHighId;
        if (record.versionMajor > 3 || (record.versionMajor == 3 && record.versionMinor > 4))
            subtype += kSubtypeNewFirmware;
    }
    return GetCameraTypeInfo(record.type, subtype, summary);
}

int32_t UcxImpl::ConfigureBehavior(CamGuid guid, uint32_t flags) {
    // Keeps bit 1 as 0 or 1: flags 2 gives 1 and flags 1 gives 0. This happens before the camera
    // is looked up, so it holds even when the answer is UCX_ERR_NO_CAMERA.
    behavior_ = (flags >> 1) & 1u;
    if (guid == 0) return UCX_OK;
    CameraObject* object = registry_.FindOpen(guid);
    return object ? object->ConfigureBehavior(flags) : UCX_ERR_NO_CAMERA;
}

int32_t UcxImpl::LookupRegistered(CameraRecord* record) {
    // An id of 0 names no camera and is refused before it can reach the registry.
    if (!record || GuidOf(record->guidLo, record->guidHi) == 0) return UCX_ERR_NO_CAMERA;
    return registry_.RegisterCamera(*record, true);
}

// Loads the slot's firmware text on first use and keeps it. A failed load leaves the flag 0, so
// the next call tries again. The slot is used as an index unchecked and must be valid.
bool UcxImpl::EnsureFirmware(int slot) {
    ResourceImage& text = firmware_[slot].image[FirmwareData::kFirmware];
    if (!text.isLoaded) text.isLoaded = LoadFirmwareResource(module_, firmware_, slot) ? 1 : 0;
    return text.isLoaded != 0;
}

int32_t UcxImpl::UpdateFirmware(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user) {
    const uint32_t lo = GuidLo(guid), hi = GuidHi(guid);
    const int32_t type = IsBrandCamera(lo, hi);
    if (type == kTypeUnknown) return UCX_ERR_UNKNOWN_CAMERA;
    const int slot = ResourceSlotOfType(type);
    if (!EnsureFirmware(slot)) return UCX_ERR_FIRMWARE;
    // Stored before the update starts, because ForwardFirmwareProgress reads both while the core
    // is working.
    firmwareProc_ = procedure;
    firmwareUser_ = user;
    // A camera that is not open must first show up in a search and is then connected through the
    // loader. The count must match the size of ids, and the camera has to be among the first ten
    // found.
    if (!registry_.FindOpen(guid)) {
        CamGuid ids[10] = {};
        int32_t count = 10;
        if (FindCameras(&count, ids) != UCX_OK || count <= 0) return UCX_ERR_NO_CAMERA;
        if (std::find(ids, ids + count, guid) == ids + count) return UCX_ERR_NO_CAMERA;
        if (core_.ConnectLoader(lo, hi) != 0) return UCX_ERR_NO_CAMERA;
    }
    const ResourceImage& text = firmware_[slot].image[FirmwareData::kFirmware];
    if (core_.Update_Firmware(lo, hi, reinterpret_cast<const char*>(text.data), int32_t(text.size),
                              &ForwardFirmwareProgress, uintptr_t(this)) != 0) {
        CloseCamera(guid);
        return UCX_ERR_FIRMWARE;
    }
    // The camera is closed after a failed update as well as a good one, so the client has to open
    // it again.
    CloseCamera(guid);
    // The final report has done equal to total and goes straight to the client, after the camera
    // is closed.
    if (procedure) procedure(22, 22, user);
    return UCX_OK;
}

// flags[1] is cleared before the request bit is tested, so a refused request reads 0 there. After
// an attempt it holds the request word with bit 1 set, for example 3 for a request of 3, whether
// or not the update worked; only the return value tells that.
int32_t UcxImpl::UpdateFirmware2(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user, uint32_t* flags) {
    if (!flags) return UCX_ERR_PARAMETER;
    if (IsBrandCamera(GuidLo(guid), GuidHi(guid)) == kTypeUnknown) return UCX_ERR_GENERAL;
    flags[1] = 0;
    if (!(flags[0] & 2u)) return UCX_ERR_PARAMETER;
    const int32_t result = UpdateFirmware(guid, procedure, user);
    flags[1] |= flags[0] | 2u;
    return result;
}

// Works on the carried firmware text, so neither a bound core nor an open camera is needed. The
// record is filled in two steps: ParseFirmwareDefines gets the whole record, then
// ParseFirmwareGroupName writes its text, and the second one's status is the answer.
int32_t UcxImpl::GetFirmwareVersionFromData(CamGuid guid, VersionRecord* record) {
    if (!record) return UCX_ERR_PARAMETER;
    const int32_t type = IsBrandCamera(GuidLo(guid), GuidHi(guid));
    if (type == kTypeUnknown) return UCX_ERR_PARAMETER;
    const int slot = ResourceSlotOfType(type);
    if (!EnsureFirmware(slot)) return UCX_ERR_PARAMETER;
    const ResourceImage& text = firmware_[slot].image[FirmwareData::kFirmware];
    const char* chars = reinterpret_cast<const char*>(text.data);
    ParseFirmwareDefines(chars, text.size, record);
    return ParseFirmwareGroupName(chars, text.size, record->text, sizeof record->text);
}

// Loads the image anew on each call, where GetFpgaImage and OpenCamera reuse a loaded one. If that
// fails, the slot counts as not loaded and the next user loads it again.
bool UcxImpl::LoadFpgaForCamera(CamGuid guid) {
    const int slot = FpgaSlotForCamera(guid, GetCameraType(guid));
    if (slot < 0) return false;
    ResourceImage& fpga = firmware_[slot].image[FirmwareData::kFpga];
    fpga.isLoaded = LoadFpgaResource(module_, firmware_, slot) ? 1 : 0;
    return fpga.isLoaded != 0;
}

// Hands out the slot's own pointer and size, not a copy, so the caller must not free the data. On
// an error neither output is written.
int32_t UcxImpl::GetFpgaImage(const uint8_t** data, uint32_t* size, int slot) {
    if (!data || !size) return UCX_ERR_PARAMETER;
    if (slot < 0 || slot > 5) return UCX_ERR_GENERAL;
    ResourceImage& fpga = firmware_[slot].image[FirmwareData::kFpga];
    if (!fpga.isLoaded) fpga.isLoaded = LoadFpgaResource(module_, firmware_, slot) ? 1 : 0;
    if (!fpga.isLoaded) return UCX_ERR_UNKNOWN_CAMERA;
    *data = fpga.data;
    *size = fpga.size;
    return UCX_OK;
}

int32_t UcxImpl::GetFpgaImageForCamera(const uint8_t** data, uint32_t* size, CamGuid guid) {
    // A type without a slot needs no test here: a negative slot ends in GetFpgaImage's range check
    // as UCX_ERR_GENERAL.
    return GetFpgaImage(data, size, FpgaSlotForCamera(guid, GetCameraType(guid)));
}

} // namespace ucx

namespace ucx {

void UcxImpl::TraceModules(uint32_t bits) {
    std::string own;
    // If the path cannot be found, the module name given at construction stands in for it, and an
    // empty text if there was none.
    if (!pfbase::ModulePathOf(&kOwnModuleAnchor, &own)) own = moduleName_ ? moduleName_ : "";
    pfbase::OutputDebugString(own + "   running\n");
    if (!(bits & 1u)) return;
    char core[260] = {};
    // The core is asked for its path only while it is bound; otherwise it is reported as not
    // found, like a missing library.
    if (bound_ && core_.GetPath(core))
        pfbase::OutputDebugString(std::string(core) + "  running\n");
    else
        pfbase::OutputDebugString("DevCore.dll not found\n");
    for (const char* name : {"PixCore.dll", "BusLink.dll"}) {
        std::string path;
        if (pfbase::LoadedModulePath(name, &path))
            pfbase::OutputDebugString(path + " running\n");
        else
            pfbase::OutputDebugString(std::string(name) + " not found\n");
    }
}

} // namespace ucx
