#pragma once
// The machine's IEEE 1394 OHCI host controllers, as the kit reports them, and
// the devices found below each in the device tree. Every failure shortens
// the result instead of being reported.
//
// Runs on the one thread of the program (the user-interface thread, or the
// silent run's).
#include "busswitch/ControllerInfo.h"

#include "devinst/DeviceTree.h"

#include <string>

namespace busswitch {

// At most this many controllers are asked for.
constexpr int kMaxControllers = 64;

// Rebuilds `table` from nothing: controllers 0, 1, ... until the kit fails an
// index or a detail-3 read. Returns the count.
int EnumerateHostControllers(ControllerTable& table);

// Fills the controller's camera map from the tree below its node.
void CollectAttachedCameras(ControllerInfo& controller);

// Records the matching nodes of the sibling chain that starts at `node` and,
// depth first, of their children (a node's children before its next sibling).
void WalkDeviceTree(devinst::DEVINST node, ControllerInfo& controller);

// The node's friendly name, else its device description, else "Unknown Device".
std::string GetDeviceDisplayName(devinst::DEVINST node);

// Whether one device record shows a camera of the brand: the brand firm's
// company id in the instance id, or the camera maker's with the camera unit's
// compatible id; blind to case.
bool IsBrandCameraRecord(const CameraInfo& camera);

// Whether controller `index` of `table` carries a camera of the brand.
bool HasBrandCamera(const ControllerTable& table, int index);

} // namespace busswitch
