/*
 * Forms a second satellite for 1031, told apart by its "(B)".
 */
#include "HostStrings.h"

namespace {
const pfres::ModuleResources kResources = pfres::Translate(MakeHostStrings(), {{"Off", "Aus (B)"}}, 1031);
pfres::ResourceRegistration g_registration(&kResources);
} // namespace

PFRES_SATELLITE_LANGUAGE(1031)
