#pragma once
// The device-installation kit of the driver selector: finds the IEEE 1394
// host controllers, reports their driver details and switches their driver.
// Answers come from the fixture of devinst/Fixture.h; nothing is installed
// and no file is written: the INF path and the kit's own log are recorded.
#include <cstddef>
#include <cstdint>

namespace devinst {

// Results of the kit. 0 is success; every other value is a failure code that
// callers show or drop as it stands.
namespace kit {
constexpr int32_t kSuccess = 0;
constexpr int32_t kNoMemory = 8;
constexpr int32_t kNotSupported = 50;           // the system could not be identified
constexpr int32_t kInvalidParameter = 87;       // null pointer, unknown code, unterminated text
constexpr int32_t kNoMatchingController = 259;  // no controller at that index or with that id
} // namespace kit

// Buffer sizes the kit reads and writes, in chars.
constexpr std::size_t kPatternBytes = 128;
constexpr std::size_t kInstanceIdChars = 512;
constexpr std::size_t kTextChars = 1024;

// The controller record the install calls take: a device-instance id of
// kInstanceIdChars followed by kControllerTextCount texts of kTextChars, each
// zero-terminated within its width. The kit reads the id to find the
// controller; whatever follows the texts is the caller's.
constexpr std::size_t kControllerTextCount = 8;
constexpr std::size_t kControllerRecordBytes = kInstanceIdChars + kControllerTextCount * kTextChars;

// The PCI class pattern of IEEE 1394 OHCI host controllers; the fixture's
// controllers are all of this class, so any other pattern finds none.
constexpr const char* kOhciPattern = "PCI\\CC_0C0010";

// Controller `index` (from 0) of the class `pattern` (a kPatternBytes
// buffer). On success `instanceId` (kInstanceIdChars) and `description`
// (kTextChars) receive their texts; a text as long as its buffer fills it
// without terminating zero. `mode` is passed through; `status` and `problem`
// receive the node's status and problem numbers.
int32_t T1394DI_GetDevNodeInfo(const char* pattern, int32_t mode, int32_t index, char* instanceId,
                               char* description, uint32_t* status, uint32_t* problem);

// Detail `code` (1 to 7) of the controller `instanceId` into `text`
// (kTextChars, filled as above).
int32_t T1394DI_GetDevNodeInfoDetail(const char* instanceId, int32_t code, char* text);

// Installs the kit's bus driver from `infPath` on the controller of the record
// `controller` (layout above). `rebootNeeded` is set non-zero when the change
// takes effect only after a restart.
int32_t T1394DI_InstallD1394UdoDriver(const void* controller, const char* infPath, int32_t* rebootNeeded);

// Gives the controller the system's own 1394 driver; `legacy` 1 asks for its
// legacy variant.
int32_t T1394DI_InstallBuiltInDriver(const void* controller, int32_t legacy, int32_t* rebootNeeded);

int32_t T1394DI_GetApiVersion();
int32_t T1394DI_IsAdmin(int32_t* isAdmin);
// Writes the system id on success.
int32_t T1394DI_GetOperatingSystem(int32_t* osId);
// Asks the kit to keep its own log `fileName`; `flags` and `enable` are the
// kit's business and are recorded as given.
int32_t T1394DI_EnableLogFile(const char* fileName, uint32_t flags, int32_t enable);

} // namespace devinst
