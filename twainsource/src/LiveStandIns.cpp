// Stand-ins for operations that come with other areas of the data source:
// the capture (abort, gradation tables) and the sharpening filter, the
// camera parameter setters, the colour processing, the shading references
// and the camera change. Each does the least the live image and the
// capability reactions need to run; the whole file goes when those areas
// are in place.
#include "Hardware.h"

#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Stand-in: nothing is loaded.
void CHardware::LoadShadingReference(CTWAINCap*) {}

