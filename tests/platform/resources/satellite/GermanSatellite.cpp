/*
 * Registers the host description in German as this satellite's resources and reports language
 * 1031; texts without a pair in the list stay English.
 */
#include "host/HostResources.h"

namespace {
const pfres::ModuleResources kResources = pfres::Translate(
    MakeTestHostResources(),
    {
        {"Camera reconnected\n\nbut failed!", "Kamera wieder verbunden,\n\naber fehlgeschlagen!"},
        {"Password needed", "Kennwort erforderlich"},
        {"Cancel", "Abbrechen"},
        {"&White Balance", "&Weissabgleich"},
    },
    1031);
pfres::ResourceRegistration g_registration(&kResources);
} // namespace

PFRES_SATELLITE_LANGUAGE(1031)
