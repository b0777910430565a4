#pragma once
// The custom triplets of applications that know the VXC410, sent by the
// test application as a small script: each named step runs in the source's
// state 4 (open), 5 (a capture of the source's window running) or 6 (an
// image ready) and reports its return code, the source's condition code on
// failure and what came back.
//
// Steps (a comma-separated list, in the order given):
//   livethread    CAP_LIVE_THREAD_ACTIVE set to 1: without the source's
//                 window nothing else takes the live frames, and the live
//                 poll, the histogram, the white balance and the colour
//                 calibration measure live frames
//   live          the live-image poll twice in state 4 (a new frame each, or
//                 none within about a second), and once in state 6 (refused)
//   livewait      the live-image poll in state 4 until it gives a bitmap (at
//                 most 30 polls), and once in state 6 (refused)
//   histogram     the histogram block; the totals of its four histograms
//   overwrite     the file-overwrite flag set (with a data byte 0), read,
//                 reset and read again
//   reset         ICAP_FLIP_HORIZONTAL and ICAP_AUTOBRIGHT set to 1, then the
//                 image parameters reset to their defaults; a few of them
//                 before and after
//   whitebalance  a white balance on the middle of the image, one on an
//                 empty rectangle and the reset; after each the white
//                 balance's name, factors and the progress information
//   calibration   the colour matrix reset to the default one
//   colorcal      the colour matrix read, calibrated on the whole image, on
//                 a rectangle too small for the chart and reset, read after
//                 each
//   imagenumber   a custom type the source serves no message of
//   shading=PATH  a white reference taken and saved at PATH, the progress
//                 information (the take's outcome), then the name in use
//                 read back
//   black         a black reference taken; the camera API's result
//   progress      both progress callbacks handed over; every call they get
//                 is reported as it comes
//   abort         an abort of the camera's acquisition, in state 6
//   captureabort  with the source's window: an abort of the capture its
//                 Acquire button started, sent while the capture runs
//   supportedcaps CAP_SUPPORTEDCAPS read: how many, and whether the
//                 transfer mechanism, pixel type, bit depth and resolution
//                 are among them
//   resolution    ICAP_XRESOLUTION read, set to its current value and read
//                 back
//
// One script runs at a time in a process (the callbacks are plain
// functions); run it on the application's thread.
#include "twainapp/Acquisition.h"

#include <string>
#include <vector>

namespace twainapp {

class CustomTriplets {
public:
    CustomTriplets() = default;
    ~CustomTriplets();
    CustomTriplets(const CustomTriplets&) = delete;
    CustomTriplets& operator=(const CustomTriplets&) = delete;

    // false, with the reason in error(), for an unknown step or a shading
    // path that does not fit the source's 260-byte name buffer.
    bool Parse(const std::string& list);
    const std::string& error() const { return error_; }

    // Options::atState's work: the steps of `state`, each reported.
    void Run(int state, const SourceCall& call, const Reporter& report);

private:
    struct Step {
        std::string name;
        std::string argument;
    };
    std::vector<Step> steps_;
    std::string error_;
    bool callbacksHanded_ = false;
};

} // namespace twainapp
