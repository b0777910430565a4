// The resources of the data source module, registered while it is loaded.
#include "source/SourceResourceTable.h"

namespace {

const pfres::ModuleResources kResources = MakeSourceResources();
pfres::ResourceRegistration g_registration(&kResources);

} // namespace
