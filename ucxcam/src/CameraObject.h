#pragma once
// What the implementation object and the camera registry ask of a camera
// object: its identity, its open state and the few operations they call
// themselves. The camera object classes derive from it; the registry makes
// them through a factory given to it, so it never names a class.
#include "ucxcam/UcxRecords.h"

#include <cstdint>
#include <memory>

namespace ucx {

class UcxImpl;

class CameraObject {
public:
    virtual ~CameraObject() = default;

    virtual uint64_t Guid() const = 0;
    virtual bool IsOpen() const = 0;
    // The registry's record of the camera, handed over at creation.
    virtual void SetIdentity(int32_t type, int32_t code, int32_t subtype, const char* serialText,
                             int32_t serialNumber) = 0;
    virtual void SetOwner(UcxImpl* owner) = 0;
    virtual void SetOpenedState(bool opened) = 0;
    virtual void SetCameraType(int32_t type) = 0;
    virtual int32_t CameraType() const = 0;
    virtual int32_t CameraCode() const = 0;
    // The model variant (24 for the VXC410) the firmware version text names.
    virtual int32_t VariantCode() const = 0;

    virtual int32_t Open() = 0;
    virtual int32_t Close() = 0;
    virtual int32_t IsConnected() = 0;
    virtual int32_t GetTypeSummary(UcxCameraTypeSummary* summary) = 0;
    virtual int32_t Dispose(void* value, uint32_t code) = 0;
    virtual int32_t ConfigureBehavior(uint32_t flags) = 0;

    // The camera went off the bus (called on the control core's event
    // thread): the object ends its run with the run's report and from then
    // on is not open, until the client's next close or open deletes it.
    virtual void MarkRemoved() {}
    virtual bool Removed() const { return false; }
    // The removed camera's run ends now if its worker has not ended it yet,
    // or is waited for while the worker ends it: once this returns, the
    // removed run sends its client nothing more. A call from inside that
    // last report returns at once.
    virtual void FinishRemoval() {}
};

// Makes the camera object for a camera code (24 the brand's scanning
// camera) on behalf of `owner`, whose control core the object may ask at
// construction; null when there is no class for the code.
using CameraObjectFactory = std::unique_ptr<CameraObject> (*)(UcxImpl* owner, uint64_t guid, int32_t code);

// The library's factory, with the camera classes it makes (Cam1394Scan.cpp):
// the scanning 1394 camera object for the brand's camera code.
std::unique_ptr<CameraObject> MakeCameraObject(UcxImpl* owner, uint64_t guid, int32_t code);

} // namespace ucx
