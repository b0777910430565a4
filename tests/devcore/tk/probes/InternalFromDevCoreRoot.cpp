// A DevCore internal header named from the folder devcore/.
#include "src/camera/ModelTable.h"
