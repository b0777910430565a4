#include "host/HostResources.h"

namespace {
const pfres::ModuleResources kResources =
    pfres::Translate(MakeTestHostResources(), {{"Cancel", "Annuler"}}, 1036);
pfres::ResourceRegistration g_registration(&kResources);
} // namespace

// The high bits are not part of the language id.
PFRES_SATELLITE_LANGUAGE(0xABCD0000u | 1036)
