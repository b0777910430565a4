// The texts of the camera API's results.
#include "hardware/parts/CameraApi.h"

#include "classlib/App.h"

#include "base/Text.h"

namespace {

// A code's text: the string of the current language when the code has one,
// else (or when the string cannot be loaded) the English text.
struct CodeText {
    uint32_t stringId;   // 0: the English text in every language
    const char* english;
};

// The position in the table is the code itself: code 4 picks the fifth entry, "Job aborted!" with
// string 2413. The string ids do not follow the codes' order, so sorting by id or inserting an
// entry in the middle would give the later codes wrong texts.
constexpr CodeText kCodeTexts[] = {
    {0, "no Error"},
    {2407, "Firmware download failed!"},
    {2408, "Camera init failed!"},
    {2409, "No camera connected or camera does not respond!"},
    {2413, "Job aborted!"},
    {2419, "Invalid white values!"},
    {2414, "Invalid image size!"},
    {2415, "Not enough memory!"},
    {2416, "Invalid parameters!"},
    {2420, "Image not suitable for piezo calibration!"},
    {2418, "Camera is busy!"},
    {2417, "Acquisition not started!"},
    {2421, "Image is too bright to create black reference!"},
    {2422, "Image is too bright to create shading reference!"},
    {2423, "Image is too dark to create shading reference!"},
    {2424, "Image is not suitable for color calibration!"},
    {2425, "Color calibration image is overexposed!"},
    {2410, "Invalid camera connected!"},
    {0, "Not implemented"},
    {0, "Function not supported for the requested camera"},
    {0, "Low disc space available"},
    {2436, "Black reference not available!"},
    {2437, "Acquisition already running!"},
    {2438, "Fast acquisition already running!"},
    {2439, "Invalid calling parameter with respect to camera!"},
    {0, "Image transfer not open"},
    {2440, "To many cameras open, allowed are only 4!"},
    {2441, "Camera in loader mode!"},
    {0, "CC-Live is for requested acquisition mode not supported"},
    {0, "AC-Live is for requested acquisition mode not supported"},
    {0, "For instance if TRANS_MODE_ONE_CHANNEL_SMALL_PACKET is used and camera cannot handle this case"},
    {0, "General error for 'failed'"},
    {0, "special DevCore-error"},
    {0, "Camera could not open image transfer because unavailable bandwidth"},
    {0, "Non suitable focus rectangle"},
    {0, "Non suitable rectangle for auto exposure"},
    {0, "not enough memory to save found blemish pixel"},
    {0, "missing FwFlash_API.dll"},
    {0, "image memory from caller is not cohesive as required for USB cameras"},
};
// Catches an entry added or dropped by mistake, but not two entries that changed places.
static_assert(sizeof kCodeTexts / sizeof kCodeTexts[0] == 39, "codes 0 to 38 have texts");

// When the load fails, whatever it left in `text` is dropped and the English text is returned
// instead.
std::string Text(uint32_t stringId, const char* english) {
    std::string text;
    if (stringId != 0 && AfxLoadString(stringId, &text)) return text;
    return english;
}

std::string CodeTextOf(int code) {
    // Both ends are checked before the table is indexed: 38 is the last code with an entry, while
    // -1 and 39 go to the numbered text below.
    if (code >= 0 && code < int(sizeof kCodeTexts / sizeof kCodeTexts[0]))
        return Text(kCodeTexts[code].stringId, kCodeTexts[code].english);
    // The code takes the place of `%1!d!`, so 39 reads "Unknown error code (39)" in English; a
    // translation of string 2411 shows the number only if it keeps that placeholder.
    return pfbase::FormatMessageText(Text(2411, "Unknown error code (%1!d!)"), {code});
}

} // namespace

// Success is not treated apart: code 0 gives the function name followed by "no Error", so the
// caller decides whether there is an error to report.
std::string ApiErrorText(const std::string& function, int code) { return function + ": " + CodeTextOf(code); }
