// A satellite that forgot to say its language: it carries resources but
// no GetLanguage.
#include "HostStrings.h"

namespace {
const pfres::ModuleResources kResources = pfres::Translate(MakeHostStrings(), {{"Off", "Nope"}}, 1040);
pfres::ResourceRegistration g_registration(&kResources);
} // namespace
