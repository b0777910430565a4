#pragma once
// The step vocabulary lives in steps/, below the services that use it. The
// camera object's files, being split at present, still reach it by its
// former name; this forward goes once they include steps/StepCodes.h.
#include "steps/StepCodes.h"
