#pragma once
// What the data source module carries as resources, described once: the
// module registers it, and a satellite language library built from the
// same description carries it translated.
#include "resources/Resources.h"

pfres::ModuleResources MakeSourceResources();
