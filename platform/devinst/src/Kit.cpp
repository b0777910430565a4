/*
 * Answers the T1394DI calls from the current Machine description: results, texts and reboot flags
 * are looked up there, and no driver is touched. A call runs inside Guarded, which turns a failed
 * allocation into a return code, and takes a MachineAccess that keeps the machine locked while it
 * is read. The call then picks its result, fills the caller's outputs and records its name,
 * arguments and result before returning. Rejected calls are recorded too, so arguments are first
 * turned into text that can stand for a null pointer.
 */
#include "devinst/D1394Install.h"

#include "Machine.h"

#include <strings.h>

#include <cstring>

namespace devinst {
namespace {

// The text of a caller's buffer, up to its zero or its width.
std::string Bounded(const char* p, size_t width) {
    if (!p) return "(null)";
    // The search stops at the width, so a buffer filled to the brim without a zero yields exactly
    // width characters.
    const void* z = std::memchr(p, 0, width);
    return std::string(p, z ? size_t(static_cast<const char*>(z) - p) : width);
}

bool Terminated(const char* p, size_t width) { return std::memchr(p, 0, width) != nullptr; }

// The kit fills its output buffers as strncpy does: cut at the width, zero
// after a shorter text, no zero after one that fills the buffer.
void Fill(char* buffer, size_t width, const std::string& text) {
    // With a width of 8, a text of 6 bytes is copied and followed by 2 zeros, while one of 10
    // bytes is cut to 8 and gets no zero.
    const size_t n = text.size() < width ? text.size() : width;
    std::memcpy(buffer, text.data(), n);
    if (n < width) std::memset(buffer + n, 0, width - n);
}

// A controller record whose id and texts all end within their widths.
bool RecordTerminated(const void* controller) {
    // The record is read as raw bytes: the id first, then the texts back to back, text k starting
    // at kInstanceIdChars + k * kTextChars. The pointer must not be null.
    const char* p = static_cast<const char*>(controller);
    if (!Terminated(p, kInstanceIdChars)) return false;
    for (size_t k = 0; k < kControllerTextCount; ++k) {
        if (!Terminated(p + kInstanceIdChars + k * kTextChars, kTextChars)) return false;
    }
    return true;
}

int32_t Install(const char* name, const void* controller, std::string second, int32_t* rebootNeeded,
                bool builtIn) {
    MachineAccess access;
    const std::string id =
        controller ? Bounded(static_cast<const char*>(controller), kInstanceIdChars) : "(null)";
    int32_t result = kit::kSuccess;
    int c = -1;
    // A null infPath arrives here as "(null)". The null test on controller has to come before
    // RecordTerminated, which reads through the pointer.
    if (!controller || !rebootNeeded || second == "(null)" || !RecordTerminated(controller)) {
        result = kit::kInvalidParameter;
    } else if ((c = access.machine().findController(id)) < 0) {
        result = kit::kNoMatchingController;
    } else {
        // Once the controller is found, the reboot flag is written even when the stored result is
        // a failure; the rejections above leave it alone.
        const Controller& ctl = access.machine().controllers[size_t(c)];
        result = builtIn ? ctl.builtInResult : ctl.kitResult;
        *rebootNeeded = builtIn ? ctl.builtInReboot : ctl.kitReboot;
    }
    access.record(name, {id, std::move(second)}, result);
    return result;
}

} // namespace

int32_t T1394DI_GetDevNodeInfo(const char* pattern, int32_t mode, int32_t index, char* instanceId,
                               char* description, uint32_t* status, uint32_t* problem) {
    return Guarded<int32_t>(kit::kNoMemory, [&]() -> int32_t {
        MachineAccess access;
        const Machine& m = access.machine();
        const std::string pat = Bounded(pattern, kPatternBytes);
        int32_t result = kit::kSuccess;
        if (!pattern || !instanceId || !description || !status || !problem) {
            result = kit::kInvalidParameter;
        } else if (::strcasecmp(pat.c_str(), kOhciPattern) != 0 || index < 0 ||
                   size_t(index) >= m.controllers.size()) {
            // A caller counting up from 0 meets this result one past the last controller: with two
            // controllers, 0 and 1 answer and 2 ends the loop.
            result = kit::kNoMatchingController;
        } else {
            const Controller& c = m.controllers[size_t(index)];
            result = c.infoResult;
            if (result == kit::kSuccess) {
                // An id that fills the buffer goes out without a zero, and Install refuses a
                // record carrying such an id.
                Fill(instanceId, kInstanceIdChars, c.instanceId);
                Fill(description, kTextChars, c.description);
                *status = c.status;
                *problem = c.problem;
            }
        }
        access.record("T1394DI_GetDevNodeInfo", {pat, std::to_string(mode), std::to_string(index)}, result);
        return result;
    });
}

int32_t T1394DI_GetDevNodeInfoDetail(const char* instanceId, int32_t code, char* text) {
    return Guarded<int32_t>(kit::kNoMemory, [&]() -> int32_t {
        MachineAccess access;
        const Machine& m = access.machine();
        const std::string id = Bounded(instanceId, kInstanceIdChars);
        int32_t result = kit::kSuccess;
        int c = -1;
        if (!instanceId || !text || code < 1 || code > 7) {
            result = kit::kInvalidParameter;
        } else if ((c = m.findController(id)) < 0) {
            result = kit::kNoMatchingController;
        } else {
            const Controller& ctl = m.controllers[size_t(c)];
            // The range check above keeps code within 1 to 7, so it indexes the arrays of 8
            // directly.
            result = ctl.detailResults[size_t(code)];
            if (result == kit::kSuccess) Fill(text, kTextChars, ctl.details[size_t(code)]);
        }
        access.record("T1394DI_GetDevNodeInfoDetail", {id, std::to_string(code)}, result);
        return result;
    });
}

int32_t T1394DI_InstallD1394UdoDriver(const void* controller, const char* infPath, int32_t* rebootNeeded) {
    return Guarded<int32_t>(kit::kNoMemory, [&]() -> int32_t {
        // A path is a caller's text of any length; the kit reads it to its zero.
        return Install("T1394DI_InstallD1394UdoDriver", controller, infPath ? infPath : "(null)", rebootNeeded,
                       false);
    });
}

int32_t T1394DI_InstallBuiltInDriver(const void* controller, int32_t legacy, int32_t* rebootNeeded) {
    return Guarded<int32_t>(kit::kNoMemory, [&]() -> int32_t {
        // The legacy value is only recorded; it does not affect the result.
        return Install("T1394DI_InstallBuiltInDriver", controller, std::to_string(legacy), rebootNeeded, true);
    });
}

int32_t T1394DI_GetApiVersion() {
    // The return value is the version itself, so running out of memory gives 0 instead of an error
    // code that would read as a version.
    return Guarded<int32_t>(0, [&]() -> int32_t {
        MachineAccess access;
        const int32_t v = access.machine().apiVersion;
        access.record("T1394DI_GetApiVersion", {}, v);
        return v;
    });
}

int32_t T1394DI_IsAdmin(int32_t* isAdmin) {
    return Guarded<int32_t>(kit::kNoMemory, [&]() -> int32_t {
        MachineAccess access;
        int32_t result = kit::kSuccess;
        // Success only means the question was answered; the answer itself is in *isAdmin.
        if (!isAdmin) result = kit::kInvalidParameter;
        else *isAdmin = access.machine().admin;
        access.record("T1394DI_IsAdmin", {}, result);
        return result;
    });
}

int32_t T1394DI_GetOperatingSystem(int32_t* osId) {
    return Guarded<int32_t>(kit::kNoMemory, [&]() -> int32_t {
        MachineAccess access;
        const Machine& m = access.machine();
        int32_t result = kit::kSuccess;
        // The order matters: a stored failure wins even when an osId is known, while a stored
        // success without an osId still ends as kNotSupported.
        if (!osId) result = kit::kInvalidParameter;
        else if (m.hasOsResult && m.osResult != kit::kSuccess) result = m.osResult;
        else if (!m.hasOs) result = kit::kNotSupported;
        else *osId = m.osId;
        access.record("T1394DI_GetOperatingSystem", {}, result);
        return result;
    });
}

int32_t T1394DI_EnableLogFile(const char* fileName, uint32_t flags, int32_t enable) {
    return Guarded<int32_t>(kit::kNoMemory, [&]() -> int32_t {
        MachineAccess access;
        // No log file is opened; only a null name changes the result.
        const int32_t result = fileName ? kit::kSuccess : kit::kInvalidParameter;
        access.record("T1394DI_EnableLogFile", {fileName ? fileName : "(null)", std::to_string(flags),
                                                std::to_string(enable)},
                      result);
        return result;
    });
}

} // namespace devinst
