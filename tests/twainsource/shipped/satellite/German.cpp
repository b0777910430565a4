// A German satellite of the data source: the module's own description with
// a few texts translated; every other text stays English.
#include "SourceResourceTable.h"

namespace {

const pfres::ModuleResources kResources =
    pfres::Translate(MakeSourceResources(),
                     {{"&Acquire", "&Aufnehmen"},
                      {"Grayscale", "Graustufen"},
                      {"Color", "Farbe"},
                      {"Color Depth", "Farbtiefe"},
                      {"Captured Image", "Aufgenommenes Bild"}},
                     1031);
pfres::ResourceRegistration g_registration(&kResources);

} // namespace

PFRES_SATELLITE_LANGUAGE(1031)
