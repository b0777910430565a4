// A UsbLink for tests, compiled once and linked in several forms: it
// defines every name BusLink calls, and a form that offers fewer (only
// UsbL_GetVersion, none at all) hides the others at its link (Sparse.map,
// Empty.map); one form also depends on the two runtime libraries
// (NeedsRuntime.cpp). It holds one camera, which it connects and
// disconnects.
#include "TestUsbLink.h"
#include "buslink/UsbLink.h"

#include <cstring>
#include <initializer_list>
#include <mutex>

// C linkage keeps the names unmangled, so they can be looked up by plain name at run time; default
// visibility exports them even where the build hides symbols by default.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_m;   // guards everything below
// Entries are only appended, and the array has a fixed place, so a pointer handed out by
// UsbLinkTest_Calls stays valid while the library is loaded.
UsbLinkTestCall g_calls[512];
size_t g_count = 0;
GenCB g_callback = nullptr;
uintptr_t g_user = 0;
bool g_connected = false;

// Takes g_m itself, and std::mutex is not recursive, so an entry point must release the lock
// before calling this. A result of -1 stands for "none given" and is replaced by a numbered
// answer; an entry point therefore cannot answer -1 through here.
int32_t Record(const char* name, std::initializer_list<uint64_t> args, int32_t result = -1) {
    std::lock_guard<std::mutex> g(g_m);
    // Computed before g_count moves on, so the answer matches the entry's index: the third
    // recorded call finds g_count at 2 and answers 1002.
    if (result == -1) result = kUsbLinkTestResultBase + int32_t(g_count);
    // Once 512 calls are held, further ones are dropped from the record but still get an answer;
    // the numbered answer then stays at 1512.
    if (g_count < sizeof g_calls / sizeof g_calls[0]) {
        UsbLinkTestCall& c = g_calls[g_count++];
        // Copies at most 39 characters. Each slot is written once and starts zeroed as static
        // storage, so the last byte remains the terminator.
        std::strncpy(c.name, name, sizeof c.name - 1);
        c.argc = 0;
        // Arguments beyond the eighth would be dropped; the longest calls here, the data read and
        // write, pass exactly eight.
        for (uint64_t a : args)
            if (c.argc < 8) c.args[c.argc++] = a;
        c.result = result;
    }
    return result;
}

uint64_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Both halves must match; one equal half does not make it the test camera.
bool Ours(uint32_t lo, uint32_t hi) { return lo == kUsbCameraLo && hi == kUsbCameraHi; }

} // namespace

// Hands out the live array, not a copy, with the count as of now. Calls made later are appended
// behind that count, so a test must ask again to see them. The count pointer must not be null.
TEST_EXPORT const UsbLinkTestCall* UsbLinkTest_Calls(size_t* count) {
    std::lock_guard<std::mutex> g(g_m);
    *count = g_count;
    return g_calls;
}

// Copies the callback pair under the lock and calls it after releasing: a callback that enters any
// UsbL_ function would otherwise block on g_m, which this thread would still hold. Without a
// callback from UsbL_Init it does nothing.
TEST_EXPORT void UsbLinkTest_Report(int32_t code, uint32_t lo, uint32_t hi) {
    GenCB cb;
    uintptr_t user;
    {
        std::lock_guard<std::mutex> g(g_m);
        cb = g_callback;
        user = g_user;
    }
    if (cb) cb(code, user, 0, 0, lo, hi);
}

// Only the address of the record is noted; the record itself is left unfilled, so a caller sees
// its own contents unchanged.
TEST_EXPORT BusLResult UsbL_GetVersion(int32_t type, VersionRecord* record) {
    return Record("UsbL_GetVersion", {uint64_t(type), P(record)});
}

// A later call replaces the stored pair, and a null callback turns UsbLinkTest_Report into a
// no-op.
TEST_EXPORT BusLResult UsbL_Init(GenCB callback, uintptr_t user) {
    {
        std::lock_guard<std::mutex> g(g_m);
        g_callback = callback;
        g_user = user;
    }
    return Record("UsbL_Init", {P(reinterpret_cast<const void*>(callback)), user}, 0);
}

// Leaves the callback pair and the connection as they are, so a report made after this still
// reaches the callback.
TEST_EXPORT BusLResult UsbL_Exit() { return Record("UsbL_Exit", {}, 0); }

TEST_EXPORT void UsbL_FinalizeDevices() {
    {
        std::lock_guard<std::mutex> g(g_m);
        g_connected = false;
    }
    Record("UsbL_FinalizeDevices", {}, 0);
}

// The count goes in as an explicit result, so 0 and 1 are answered as they are and not replaced by
// a position number.
TEST_EXPORT int32_t UsbL_GetDeviceCount() {
    int32_t n;
    {
        std::lock_guard<std::mutex> g(g_m);
        n = g_connected ? 1 : 0;
    }
    return Record("UsbL_GetDeviceCount", {}, n);
}

TEST_EXPORT BusLResult UsbL_IsConnected(uint32_t lo, uint32_t hi) {
    bool held;
    {
        std::lock_guard<std::mutex> g(g_m);
        held = g_connected && Ours(lo, hi);
    }
    return Record("UsbL_IsConnected", {lo, hi}, held ? 0 : BUSL_ERR_NOT_HELD);
}

// Neither the masks nor the connection state affect the outcome. *pCount is the room in the list
// on entry and the number found on return; with a null pointer or no room, both outputs stay
// untouched.
TEST_EXPORT BusLResult UsbL_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pCount, uint64_t* list) {
    BusLResult r = BUSL_ERR_BAD_PARAMETER;
    if (pCount && list && *pCount > 0) {
        // The high half goes into the upper 32 bits: 0x52E7A9F5 and 0x00001234 give
        // 0x52E7A9F500001234.
        list[0] = (uint64_t(kUsbCameraHi) << 32) | kUsbCameraLo;
        *pCount = 1;
        r = BUSL_OK;
    }
    return Record("UsbL_FindCameras", {maskLo, maskHi, P(pCount), P(list)}, r);
}

// The message callback is recorded but not kept, so nothing here calls it. A foreign id is refused
// and leaves the connection state alone.
TEST_EXPORT BusLResult UsbL_ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser) {
    bool ours = Ours(lo, hi);
    if (ours) {
        std::lock_guard<std::mutex> g(g_m);
        g_connected = true;
    }
    return Record("UsbL_ConnectCamera", {lo, hi, P(reinterpret_cast<const void*>(msgCb)), msgUser},
                  ours ? BUSL_OK : BUSL_ERR_NOT_HELD);
}

// Answers 0 for a foreign id too, though only the test camera's id clears the connection.
TEST_EXPORT BusLResult UsbL_DisconnectCamera(uint32_t lo, uint32_t hi) {
    {
        std::lock_guard<std::mutex> g(g_m);
        if (Ours(lo, hi)) g_connected = false;
    }
    return Record("UsbL_DisconnectCamera", {lo, hi}, 0);
}

// For the two types below, value must be the address of a writable int32_t; for other types it is
// only recorded as a number.
TEST_EXPORT BusLResult UsbL_InternConfig(uint32_t lo, uint32_t hi, uintptr_t value, uint32_t type) {
    // "HRES" and "HERR" hand in a place for the last result.
    if (type == 0x48524553 || type == 0x48455252) *reinterpret_cast<int32_t*>(value) = kUsbLastResult;
    // The returned answer is still the position number, so a test can tell it from the
    // kUsbLastResult written through value.
    return Record("UsbL_InternConfig", {lo, hi, value, type});
}

TEST_EXPORT BusLResult UsbL_GetCameraVersion(uint32_t lo, uint32_t hi, VersionRecord* record) {
    return Record("UsbL_GetCameraVersion", {lo, hi, P(record)});
}
TEST_EXPORT BusLResult UsbL_Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* record) {
    return Record("UsbL_Get1394DriverVersion", {lo, hi, P(record)});
}
TEST_EXPORT BusLResult UsbL_GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* status) {
    return Record("UsbL_GetFPGAStatus", {lo, hi, P(status)});
}
TEST_EXPORT BusLResult UsbL_OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command) {
    return Record("UsbL_OperateCommand", {lo, hi, P(command)});
}
// The commands are not read and the callback is not called; a test sees only their addresses. The
// signed count is sign-extended, so -1 would be recorded as 0xFFFFFFFFFFFFFFFF.
TEST_EXPORT BusLResult UsbL_SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list,
                                         CmdCB callback, uintptr_t user) {
    return Record("UsbL_SendCommands",
                  {lo, hi, uint64_t(count), P(list), P(reinterpret_cast<const void*>(callback)), user});
}
TEST_EXPORT BusLResult UsbL_WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                              uint32_t subkind, uint32_t* address, uint32_t timeoutMs) {
    return Record("UsbL_WriteDataToCamera", {lo, hi, length, P(data), kind, subkind, P(address), timeoutMs});
}
// The data buffer is not written, so a test cannot expect bytes from it.
TEST_EXPORT BusLResult UsbL_ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                               uint32_t subkind, uint32_t* address, uint32_t timeoutMs) {
    return Record("UsbL_ReadDataFromCamera", {lo, hi, length, P(data), kind, subkind, P(address), timeoutMs});
}
TEST_EXPORT BusLResult UsbL_ConfigureFrameInterim(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return Record("UsbL_ConfigureFrameInterim", {lo, hi, P(list)});
}
TEST_EXPORT BusLResult UsbL_ConfigureFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return Record("UsbL_ConfigureFrame", {lo, hi, P(list)});
}
TEST_EXPORT BusLResult UsbL_ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list, int32_t variant) {
    return Record("UsbL_ConfigureFrameEx", {lo, hi, P(list), uint64_t(variant)});
}
TEST_EXPORT BusLResult UsbL_QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return Record("UsbL_QueryFrame", {lo, hi, P(list)});
}
TEST_EXPORT BusLResult UsbL_OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* sequence) {
    return Record("UsbL_OpenFrameTransfer", {lo, hi, P(sequence)});
}
TEST_EXPORT BusLResult UsbL_CloseFrameTransfer(uint32_t lo, uint32_t hi) {
    return Record("UsbL_CloseFrameTransfer", {lo, hi});
}
TEST_EXPORT BusLResult UsbL_StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq) {
    return Record("UsbL_StartAcquisition", {lo, hi, P(acq)});
}
TEST_EXPORT BusLResult UsbL_AbortAcquisition(uint32_t lo, uint32_t hi) {
    return Record("UsbL_AbortAcquisition", {lo, hi});
}
// Bound, never called by BusLink: a frame-transfer mode of its own shows
// that BusLink answers for USB cameras without asking.
TEST_EXPORT BusLResult UsbL_GetFrameTransferMode(uint32_t lo, uint32_t hi) {
    return Record("UsbL_GetFrameTransferMode", {lo, hi}, 3);
}
