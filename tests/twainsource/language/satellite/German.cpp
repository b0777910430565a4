/*
 * Registers the host's strings in German and declares 1031 as their language.
 */
#include "HostStrings.h"

namespace {
const pfres::ModuleResources kResources = pfres::Translate(MakeHostStrings(), {{"Off", "Aus"}, {"Language", "Sprache"}}, 1031);
pfres::ResourceRegistration g_registration(&kResources);
} // namespace

PFRES_SATELLITE_LANGUAGE(1031)
