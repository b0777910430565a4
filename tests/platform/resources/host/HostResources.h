#pragma once
#include "resources/Resources.h"

// The description of the test owner module, shared by its satellites.
pfres::ModuleResources MakeTestHostResources();

enum : uint32_t {
    kHostPasswordDialog = 267,
    kHostLiveMenu = 22016,
    kHostAccelerators = 128,
    kHostIcon = 2,
    kHostBitmap = 22029,
    kHostData = 105,
};
