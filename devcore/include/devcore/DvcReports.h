#pragma once
// The codes DevCore hands its client's report callback (the value beside
// each is 0 or a delivered DvcImage), and the run kinds, transfer kinds and
// read-out kinds that a start and a frame go by; named once for DevCore and
// the camera API alike.
#include <cstdint>

// Report codes. A frame status of the camera arrives mapped: the
// transport's statuses 1 to 5, 8 and 32 to 41 as they are, 7 as 6 and 6 as
// 7, 42 to 51 as 48 to 57, 52 as 64, any other as 256.
enum DvcReportCode : int32_t {
    DVC_REPORT_CAMERA_3 = 3,            // camera frame status 3: the client's completion hears 6
    DVC_REPORT_FRAME_COMPLETE = 5,      // a completed frame (transport 5); with an image, one delivered as it came
    DVC_REPORT_BUFFER_NOT_FOUND = 6,    // a completed frame whose buffer the transport did not find (its 7)
    DVC_REPORT_NO_USABLE_FRAME = 9,     // a frame set held no usable frame
    DVC_REPORT_NO_OUTPUT_IMAGE = 10,    // the output image list was empty
    DVC_REPORT_RETRIGGER_FAILED = 11,   // a queued retrigger did not start
    DVC_REPORT_SCAN_NORMALISED = 12,    // an assembled scan image whose normalisation check was positive
    DVC_REPORT_FRAME_ARRIVED = 13,      // a frame with transport status 5 came in
    DVC_REPORT_IMAGE_READY = 14,        // straight from the frame worker, never queued
    DVC_REPORT_CAMERA_34 = 34,          // camera frame status 34: with the trigger-in active, completion 4
    DVC_REPORT_CAMERA_38 = 38,          // camera frame status 38: completion 5
    DVC_REPORT_CAMERA_47 = 53,          // camera frame status 47 (mapped + 6): completion 6 on some types
    DVC_REPORT_IMAGE_DELIVERED = 64,    // queued after the image-ready report; also transport status 52
    DVC_REPORT_FRAME_ARRIVED_ALT = 65,  // a frame with transport status 52 came in
    DVC_REPORT_UNKNOWN_STATUS = 256,    // a transport status outside the table
};

// The run kind of DvcAcquisParams.
enum DvcRunKind : int32_t {
    DVC_RUN_SINGLE = 0,             // one image
    DVC_RUN_ONLINE = 1,             // live, over a cyclic output list
    DVC_RUN_ONLINE_ONCE = 2,        // live, each output image taken once (also any other value)
    DVC_RUN_AVERAGED = 3,           // one image averaged over the frames of a preset
    DVC_RUN_ONLINE_AVERAGED = 4,    // live with recursive averaging
};

// What the open frame transfer carries.
enum DvcTransferKind : int32_t {
    DVC_TRANSFER_NONE = 0,
    DVC_TRANSFER_FRAMES = 1,         // acquisition frames
    DVC_TRANSFER_DATA = 2,           // one data frame
    DVC_TRANSFER_SCAN_FRAMES = 3,    // scan frames delivered one by one
    DVC_TRANSFER_SCAN_ASSEMBLY = 4,  // scan frames assembled into one image
};

// How a frame's samples reach the engine's first step.
enum DvcReadoutKind : int32_t {
    DVC_READOUT_DIRECT = 0,          // the samples as they came
    DVC_READOUT_WITH_MARGINS = 1,    // through the substitute input, the sensor's margins kept
    DVC_READOUT_WITHOUT_MARGINS = 2, // through the substitute input, no margins
    DVC_READOUT_SMEAR_CORRECTED = 3, // the smear correction first
};
