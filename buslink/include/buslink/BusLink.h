#pragma once
// The 1394 camera transport's interface: the 31 BusL_ entry points and the
// records they take. Loaded by name (BusLink.so) and bound by these names.
//
// 64-bit: every field or argument that carries a pointer, a callback or a
// caller's context value is pointer-width; every other field keeps its width.
#include "base/VersionRecord.h"

#include <cstddef>
#include <cstdint>

// The Windows standard calling convention has no meaning here.
#define BUSL_CALL
#define BUSL_EXPORT extern "C" __attribute__((visibility("default")))

typedef int32_t BusLResult;

// The results of the BusL_ functions.
enum : BusLResult {
    BUSL_OK = 0,
    // A driver request failed, nobody serves or found the camera, a callback
    // pair was not registered, a camera answer outside the codes below.
    BUSL_ERR_FAILED = 1,
    BUSL_ERR_NOT_AVAILABLE = 3,          // version type 1, command area, load byte
    // Out of memory; also a command list without commands, and a frame
    // thread that did not take up an acquisition.
    BUSL_ERR_NO_MEMORY = 4,
    BUSL_ERR_BAD_PARAMETER = 5,
    BUSL_ERR_TIMEOUT = 6,                // no answer in time
    BUSL_ERR_VERSION_UNREADABLE = 7,     // the library's own version record
    BUSL_ERR_NO_CAMERA_VERSION = 8,
    BUSL_ERR_NO_FREE_SLOT = 11,          // 16 cameras connected already
    BUSL_ERR_ALREADY_CONNECTED = 12,
    BUSL_ERR_NOT_HELD = 13,              // no admin holds the camera, or connecting failed
    BUSL_ERR_TRANSFER_SETUP = 15,        // host ranges or the data request of a transfer
    BUSL_ERR_ACQUISITION_RUNNING = 16,
    BUSL_ERR_TRANSFER_MISMATCH = 19,     // the transfer's completion does not fit the request
    BUSL_ERR_TRANSFER_E10 = 20,          // completion status 0xE10
    BUSL_ERR_TRANSFER_E12 = 21,          // completion status 0xE12 on a mismatching read
    BUSL_ERR_TRANSFER_E11 = 22,          // completion status 0xE11
    // A command answer that does not echo the command; BUSL_ERR_COMMAND_ANSWER
    // + n for an answer with camera status n (1 to 255). Frame configuration
    // and queries give the same base + n for camera status 16 to 21.
    BUSL_ERR_COMMAND_ANSWER = 23,
    BUSL_ERR_COMMAND_WRITE = 28,         // the command packet could not be written
    // Opening a frame transfer: BUSL_ERR_OPEN_STATUS + n for camera status n
    // (1 to 10); BUSL_ERR_OPEN_STATUS_HIGH above 10; BUSL_ERR_OPEN_FAILED when
    // the request or its answer failed.
    BUSL_ERR_OPEN_STATUS = 29,
    BUSL_ERR_OPEN_STATUS_HIGH = 32,
    BUSL_ERR_OPEN_FAILED = 38,
    BUSL_ERR_ISO_RESOURCES = 47,         // isochronous resources not allocated
    BUSL_ERR_START_REFUSED = 48,         // the camera refused or did not answer the start
    // A transfer completion status 0xE80 to 0xEFF is returned as it is.
    BUSL_ERR_CAMERA_TRANSFER_FIRST = 0xE80,
    BUSL_ERR_CAMERA_TRANSFER_LAST = 0xEFF,
};

// What BusL_GetFrameTransferMode returns in place of a result.
enum : BusLResult {
    BUSL_TRANSFER_OPEN = 1,
    BUSL_TRANSFER_CLOSED = -1,
    BUSL_TRANSFER_NOT_HELD = -2,         // no admin holds the camera
};

// BusL_InternConfig's types that answer a plain success flag give 1.
enum : BusLResult { BUSL_CONFIG_DONE = 1 };

// BusL_InternConfig types of a 1394 camera for a caller that reads its
// frames after the frame callback has returned. With holding on (value not
// 0), an acquisition keeps every frame it reports with a buffer away from
// the driver until the caller hands that buffer back (value: the buffer's
// address, as the callback's entry gave it), so neither the next lap of a
// ring nor a later frame of a finite run that has more frames than buffers
// writes a frame that is still being read. Every frame so reported must be
// handed back, also the ones the caller does not keep; a frame not reported
// with its buffer (its status lost, or one reporting no frame) goes back to
// the driver without the caller, and a finite run that ended with frames
// not so reported reports BUSL_FRAME_RECEIVED with a null entry.
enum : uint32_t {
    BUSL_CONFIG_HOLD_FRAMES = 11,
    BUSL_CONFIG_HAND_BACK = 12,
};

// FrameCB statuses: the camera's frame status as it comes, where these two
// mark a completed frame,
enum : int32_t {
    BUSL_FRAME_COMPLETE = 5,
    BUSL_FRAME_COMPLETE_ALT = 52,
    // and the transport's own: a frame whose buffer was not found (frame
    // status path) or a frame wholly received (stream path), and one that
    // was not (stream path).
    BUSL_FRAME_RECEIVED = 7,
    BUSL_FRAME_INCOMPLETE = 6,
};

// GenCB codes.
enum {
    BUSL_GEN_NODES_CHANGED = 1,
    BUSL_GEN_LISTED_ARRIVED = 2,
    BUSL_GEN_LISTED_REMOVED = 3,
    BUSL_GEN_OTHER_ARRIVED = 4,
    BUSL_GEN_OTHER_REMOVED = 5,
};

struct FrameBufferEntry {
    void* address;   // the caller's frame buffer
    uint32_t size;   // its size in bytes
};
static_assert(offsetof(FrameBufferEntry, address) == 0 && sizeof(FrameBufferEntry::address) == sizeof(void*) &&
                  offsetof(FrameBufferEntry, size) == sizeof(void*),
              "FrameBufferEntry: {address, size}, the address pointer-width");

struct CameraCommand {
    uint8_t command[32];   // byte 0 is the command code
    uint8_t* response;     // 128 bytes for the answer; null = send only
    uint32_t timeoutMs;    // 0xFFFFFFFF is refused
    uint8_t tag;
};
static_assert(offsetof(CameraCommand, response) == 32 && sizeof(CameraCommand::response) == sizeof(void*) &&
                  offsetof(CameraCommand, timeoutMs) == 32 + sizeof(void*) &&
                  offsetof(CameraCommand, tag) == 36 + sizeof(void*),
              "CameraCommand: command, response, timeout, tag in this order");

struct FrameFeatureEntry {
    int32_t id;
    int32_t value;
};

struct FRAME_FEATURES {
    int32_t count;
    uint32_t selector;
    FrameFeatureEntry entries[1];
};
static_assert(offsetof(FRAME_FEATURES, entries) == 8 && sizeof(FrameFeatureEntry) == 8,
              "FRAME_FEATURES: 8 + 8n bytes");

struct FrameSequenceEntry {
    int32_t id;
    int32_t frames;
    int32_t bytes;
};

struct FRAME_SEQUENCE {
    int32_t count;
    FrameSequenceEntry entries[1];
};
static_assert(offsetof(FRAME_SEQUENCE, entries) == 4 && sizeof(FrameSequenceEntry) == 12,
              "FRAME_SEQUENCE: 4 + 12n bytes");

typedef void(BUSL_CALL* GenCB)(int32_t code, uintptr_t user, uint32_t p1, uint32_t p2,
                               uint32_t guidLo, uint32_t guidHi);
typedef void(BUSL_CALL* MsgCB)(int32_t code, uintptr_t user, const uint8_t* message);
typedef void(BUSL_CALL* CmdCB)(int32_t code, uintptr_t user, CameraCommand* command);
typedef void(BUSL_CALL* FrameCB)(int32_t status, uintptr_t user, FrameBufferEntry* entry);

struct ACQPARA {
    int32_t count;                 // number of frame buffers
    FrameBufferEntry** buffers;    // count pointers to the caller's entries
    int32_t frames;                // passes; -1 = continuous into a ring
    int32_t n;                     // frame-type words that follow; 0 = all
    FrameCB callback;
    uintptr_t user;
    int32_t words[1];
};
// Field order as the record always had; the buffer list, the callback and
// the user value are pointer-width, the words follow the user value.
static_assert(offsetof(ACQPARA, count) == 0 && offsetof(ACQPARA, buffers) == sizeof(void*) &&
                  offsetof(ACQPARA, frames) == 2 * sizeof(void*) &&
                  offsetof(ACQPARA, n) == 2 * sizeof(void*) + 4 &&
                  offsetof(ACQPARA, callback) == 2 * sizeof(void*) + 8 &&
                  offsetof(ACQPARA, user) == 3 * sizeof(void*) + 8 &&
                  offsetof(ACQPARA, words) == 4 * sizeof(void*) + 8,
              "ACQPARA: count, buffers, frames, n, callback, user, words");

// Library-wide.
BUSL_EXPORT BusLResult BUSL_CALL BusL_Init(GenCB callback, uintptr_t user);
BUSL_EXPORT BusLResult BUSL_CALL BusL_Exit();
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetVersion(int32_t type, VersionRecord* record);
BUSL_EXPORT BusLResult BUSL_CALL BusL_UnRegisterGenCB(GenCB callback, uintptr_t user);
BUSL_EXPORT BusLResult BUSL_CALL BusL_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber,
                                                  uint64_t* list);
BUSL_EXPORT FRAME_FEATURES* BUSL_CALL BusL_Alloc_FRAME_FEATURES(int32_t n);
BUSL_EXPORT FRAME_SEQUENCE* BUSL_CALL BusL_Alloc_FRAME_SEQUENCE(int32_t n);
BUSL_EXPORT ACQPARA* BUSL_CALL BusL_Alloc_ACQPARA(int32_t n);
BUSL_EXPORT void BUSL_CALL BusL_Free(void* block);

// Per camera: (guidLo, guidHi) first.
BUSL_EXPORT BusLResult BUSL_CALL BusL_CanHandle(uint32_t lo, uint32_t hi);
BUSL_EXPORT BusLResult BUSL_CALL BusL_ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser);
BUSL_EXPORT BusLResult BUSL_CALL BusL_ConnectLoader(uint32_t lo, uint32_t hi);
BUSL_EXPORT BusLResult BUSL_CALL BusL_DisconnectCamera(uint32_t lo, uint32_t hi);
BUSL_EXPORT BusLResult BUSL_CALL BusL_Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* record);
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetCameraVersion(uint32_t lo, uint32_t hi, VersionRecord* record);
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* status);
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetFPGALoadCapabilities(uint32_t lo, uint32_t hi, int32_t* status);
BUSL_EXPORT BusLResult BUSL_CALL BusL_OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command);
BUSL_EXPORT BusLResult BUSL_CALL BusL_SendCommands(uint32_t lo, uint32_t hi, int32_t count,
                                                   CameraCommand** list, CmdCB callback, uintptr_t user);
BUSL_EXPORT BusLResult BUSL_CALL BusL_WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                        uint32_t kind, uint32_t subkind,
                                                        uint32_t* cameraAddress, uint32_t timeoutMs);
BUSL_EXPORT BusLResult BUSL_CALL BusL_ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                         uint32_t kind, uint32_t subkind,
                                                         uint32_t* cameraAddress, uint32_t timeoutMs);
BUSL_EXPORT BusLResult BUSL_CALL BusL_ConfigureFrameInterim(uint32_t lo, uint32_t hi, FRAME_FEATURES* list);
BUSL_EXPORT BusLResult BUSL_CALL BusL_ConfigureFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list);
BUSL_EXPORT BusLResult BUSL_CALL BusL_ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list,
                                                       int32_t variant);
BUSL_EXPORT BusLResult BUSL_CALL BusL_QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list);
BUSL_EXPORT BusLResult BUSL_CALL BusL_OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* sequence);
BUSL_EXPORT BusLResult BUSL_CALL BusL_CloseFrameTransfer(uint32_t lo, uint32_t hi);
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetFrameTransferMode(uint32_t lo, uint32_t hi);
BUSL_EXPORT BusLResult BUSL_CALL BusL_StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq);
BUSL_EXPORT BusLResult BUSL_CALL BusL_AbortAcquisition(uint32_t lo, uint32_t hi);
// pValue is used as a pointer or, for most types, as a number (the pointer
// argument itself), as the type says.
BUSL_EXPORT BusLResult BUSL_CALL BusL_InternConfig(uint32_t lo, uint32_t hi, int32_t* pValue, uint32_t type);
