// A DevCore internal header named from the folder devcore/src/.
#include "camera/ModelTable.h"
