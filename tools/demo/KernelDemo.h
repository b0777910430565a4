#pragma once
// The demo on the kernel's FireWire stack (demo --bus kernel): lists the
// 1394 nodes the host sees and grabs a frame from the first VXC410 through
// the camera API, or says in one line why it cannot. Nothing simulated is
// put on the bus.
#include <string>

int KernelDemo(const std::string& output);
