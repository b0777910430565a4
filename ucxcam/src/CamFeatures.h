#pragma once
// The feature parts of the 1394 camera object, one header each: analogue
// gain, gamma, colour saturation, colour matrices, shading references,
// trigger in and out, the client's DIB tables, the automatic exposure and
// the focus measure. Each part takes what it reads of the camera and the
// callbacks its owner wires (CoreLink, the ports), never the camera object.
#include "CamAutoExposure.h"
#include "CamColorMatrix.h"
#include "CamDIBLut.h"
#include "CamFocus.h"
#include "CamGain.h"
#include "CamGamma.h"
#include "CamSaturation.h"
#include "CamShading.h"
#include "CamTrigger.h"
