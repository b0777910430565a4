#pragma once
// The engine's record of device operations bound to the methods of a test's
// device source: GetIdentity, OpenDS, CloseDS, EnableDS, DisableDS, and the
// capability look-up and change reaction (LookUpCap, ReactToCapChange), as
// the data source names them, so that a test source derived from another
// overrides any of them as a method.
#include "common/TwainSourceDD.h"

namespace twainsupport {

template <class Source>
DeviceOperations DeviceOperationsOf(Source* self) {
    // A call of `method` on the source, virtual where the method is.
    auto to = [self](auto method) { return [self, method](auto... args) { return (self->*method)(args...); }; };
    DeviceOperations device;
    device.identify = to(&Source::GetIdentity);
    device.openDevice = to(&Source::OpenDS);
    device.closeDevice = to(&Source::CloseDS);
    device.enableDevice = to(&Source::EnableDS);
    device.disableDevice = to(&Source::DisableDS);
    device.findCapability = to(&Source::LookUpCap);
    device.capabilityChanged = to(&Source::ReactToCapChange);
    return device;
}

} // namespace twainsupport
