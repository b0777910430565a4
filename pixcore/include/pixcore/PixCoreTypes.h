#pragma once
// Chief header of the image core: image, matrix and region types, the
// progress-and-abort monitor with the step time table, and the double
// matrices and vectors.
#include "pixcore/Matrizen.h"
#include "pixcore/Ablauf.h"
#include "pixcore/DMatrix.h"
