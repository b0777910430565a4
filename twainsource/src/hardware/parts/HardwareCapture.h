#pragma once
// The parts of a capture that need no camera: the conversion of the
// delivered 16-bit samples into the final bitmap rows, the gradation
// tables, and the length of the capture's wait. The capture
// (CHardwareCapturer, HardwareCapturer.h) puts them together; tests and
// benchmarks call them directly.
// No state: any thread may call them on buffers it owns.
#include "ucxcam/UcxRecords.h"
#include "ui/Types.h"

#include <cstddef>
#include <cstdint>

// How the capture buffer becomes the bitmap rows.
struct CaptureLayout {
    // The delivered image: the capture format's size, channels (1 or 3, in
    // the buffer blue, green, red) and bits per sample (8 to 16).
    int width = 0;
    int height = 0;
    int channels = 3;
    int captureBits = 14;
    // The output rectangle in capture-format pixels.
    pfui::RECT rect{0, 0, 0, 0};
    // Of the output: 1 (grey) or 3, and 8 or 16 bits per sample.
    int samplesPerPixel = 3;
    int bitsPerSample = 8;
    // Colour samples red, green, blue (a memory transfer) instead of the
    // bitmap's blue, green, red.
    bool redFirst = false;
};

// Bytes of one output row (whole 32-bit words); 0 for a layout that cannot be
// converted.
uint32_t CaptureRowBytes(const CaptureLayout& layout);

// Converts the samples in `buffer` (width x height x channels words, rows
// without gaps) through `table` (65536 entries) into the output rows, row 0
// of the output first at the start of the buffer, each row padded with
// zeros to its whole words. Works in place: an input row that an output row
// would overwrite before it is read is copied aside first. false, with the
// buffer unchanged, when the layout is not one this can convert or the
// buffer of `bytes` cannot hold the input or the output.
bool ConvertCaptureImage(uint8_t* buffer, size_t bytes, const CaptureLayout& layout, const uint16_t* table);

// The capture buffer a delivered image must fit: the capture format's size
// and channels, and the bytes of the buffer (null while no capture waits).
struct CaptureTarget {
    const void* buffer = nullptr;
    int width = 0;
    int height = 0;
    int channels = 3;
    size_t bytes = 0;
};

// Whether the camera API's `image` may be copied into `target`: an image
// (not null) of the target's size and channels, with 16-bit planes (1 or 3,
// never a bitmap), each plane present and at least as long as its samples
// (a plane length of 0 says nothing), and all of them within the buffer.
bool CaptureImageFits(const UcxImage* image, const CaptureTarget& target);

// The gradation tables for live samples of `bits` bits (1 to 16): `table16`
// gets 2^bits entries of 0 .. 2^bits - 1, `table8` 256 entries; entries
// beyond are left to the caller. Values are truncated toward zero; a gamma
// below 0.1 counts as 0.1. `shadow` and `highlight` are on the 0 .. 255
// scale.
struct GradationSettings {
    int bits = 14;
    double shadow = 0.0;
    double highlight = 255.0;
    double gamma = 1.0;
    double gain = 1.0;
    bool negative = false;
};
bool FillGradationTables(const GradationSettings& settings, uint16_t* table16, uint8_t* table8);

// The longest a capture waits for its image, in milliseconds: 60 s up to an
// effective exposure (seconds x factor) of one second, else sixty times it,
// six hundred times in the Qvora case.
int64_t CaptureWaitLimitMs(double exposureSeconds, double factor, bool qvora);
