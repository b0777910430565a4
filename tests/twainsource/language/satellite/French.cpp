/*
 * Registers the host's strings in French for 1036, looked up by their English texts.
 */
#include "HostStrings.h"

namespace {
const pfres::ModuleResources kResources = pfres::Translate(MakeHostStrings(), {{"Off", "Arr\xC3\xAAt"}, {"Language", "Langue"}}, 1036);
pfres::ResourceRegistration g_registration(&kResources);
} // namespace

PFRES_SATELLITE_LANGUAGE(1036)
