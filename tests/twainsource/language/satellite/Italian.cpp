/*
 * Forms a satellite for 1040 that translates just one text, "Off".
 */
#include "HostStrings.h"

namespace {
const pfres::ModuleResources kResources = pfres::Translate(MakeHostStrings(), {{"Off", "Spento"}}, 1040);
pfres::ResourceRegistration g_registration(&kResources);
} // namespace

PFRES_SATELLITE_LANGUAGE(1040)
