#pragma once
// The device-interface classes the camera drivers register under, the
// company ids of listed vendors, and camera ids read from interface paths.
#include "fw1394/Vhpd.h"

#include <cstdint>
#include <string>

namespace buslink {

constexpr int kInterfaceClassCount = 34;
extern const fw1394::Guid kInterfaceClasses[kInterfaceClassCount];

// True when the id's company id stands in the known-vendor table.
bool IsListedVendor(uint64_t id);

// Camera id from a device interface path. `wholeNumber` selects the form of
// systems from 6.1 on. false when the path is not a 1394 interface path.
bool ParseIdFromPath(const std::string& path, bool wholeNumber, uint64_t* id);

// Splits at '#' into at most four parts of up to 255 characters each.
int SplitDevicePath(const std::string& path, std::string parts[4]);

} // namespace buslink
