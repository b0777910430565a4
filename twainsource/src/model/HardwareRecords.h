#pragma once
// The hardware object's records as one: what CHardware keeps besides its
// parts (the capabilities and mode records, the camera slots, the exposure
// state, the references, the cancel request and the camera settings). The
// hardware object holds it privately; its parts are built with the pieces
// they use, the device source reaches it through the object's narrow
// accessors; the owner's initialisation helpers and the white-box tests
// see it whole (CHardware::Records()).
// The records' own headers say which threads write them.
#include "model/CameraSettings.h"
#include "model/CameraSlots.h"
#include "model/CancelRequest.h"
#include "model/CapabilityStore.h"
#include "model/ExposureState.h"
#include "model/ReferenceState.h"

struct CHardwareRecords : CCapabilityStore,
                          CCameraSlotState,
                          CExposureState,
                          CReferenceState,
                          CCancelRequest,
                          CCameraSettings {};
