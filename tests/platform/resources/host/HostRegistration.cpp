/*
 * Builds the host description and registers it during static initialization.
 */
#include "host/HostResources.h"

namespace {
const pfres::ModuleResources kResources = MakeTestHostResources();
pfres::ResourceRegistration g_registration(&kResources);
} // namespace
