// What a library that links the toolkit may include: the toolkit and
// DevCore's public header.
#include "tk/TKEvent.h"
#include "tk/TKScopedLock.h"

#include <devcore/DvcRecords.h>
