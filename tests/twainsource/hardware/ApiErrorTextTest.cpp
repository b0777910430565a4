// The texts of the camera API's results and the report of a buffer that
// could not be had.
#include "Hardware.h"
#include "KovixTwain.h"

#include "twain/Constants.h"

#include <gtest/gtest.h>

namespace {

// Checks how camera API result codes become text and how a failed buffer allocation is reported.
// One test feeds codes through GetApiErrorText and expects the given function name, a colon, a
// space and then a fixed text, or the number itself for a code that has none. The other calls
// ShowMemoryError and reads the outcome back from the source's CAP_ERROR_INFO. The source is
// declared before the CHardware that gets its address, so it is destroyed after it.
TEST(ApiErrorText, EveryCodeHasItsTextAfterTheFunctionName) {
    CKovixTwain source;
    CHardware hw(&source);
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "no Error"},
        {1, "Firmware download failed!"},
        {3, "No camera connected or camera does not respond!"},
        {4, "Job aborted!"},
        {5, "Invalid white values!"},
        {6, "Invalid image size!"},
        {9, "Image not suitable for piezo calibration!"},
        {10, "Camera is busy!"},
        {11, "Acquisition not started!"},
        {12, "Image is too bright to create black reference!"},
        {14, "Image is too dark to create shading reference!"},
        {17, "Invalid camera connected!"},
        {18, "Not implemented"},
        {19, "Function not supported for the requested camera"},
        {21, "Black reference not available!"},
        {25, "Image transfer not open"},
        {26, "To many cameras open, allowed are only 4!"},
        {30, "For instance if TRANS_MODE_ONE_CHANNEL_SMALL_PACKET is used and camera cannot handle this case"},
        {31, "General error for 'failed'"},
        {32, "special DevCore-error"},
        {37, "missing FwFlash_API.dll"},
        {38, "image memory from caller is not cohesive as required for USB cameras"},
        {39, "Unknown error code (39)"},
        {47, "Unknown error code (47)"},
        {48, "Unknown error code (48)"},
        {49, "Unknown error code (49)"},
        {57, "Unknown error code (57)"},
        {-1, "Unknown error code (-1)"},
        {-2147483647 - 1, "Unknown error code (-2147483648)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hw.GetApiErrorText("ucxGrab", c.code), std::string("ucxGrab: ") + c.text) << c.code;
    // The name is put in front exactly as given, so a qualified method name works like the name of
    // an API function.
    EXPECT_EQ(hw.GetApiErrorText("CHardware::AbortAcquisition", 10),
              "CHardware::AbortAcquisition: Camera is busy!");
}

TEST(ApiErrorText, AMemoryErrorIsToldThroughTheErrorInformation) {
    CKovixTwain source;
    source.CreateCapabilities();
    CHardware hw(&source);
    // Going back to true after false shows that each report replaces the one before: 300, then
    // 301, then 300 again.
    for (bool capture : {true, false, true}) {
        hw.ShowMemoryError(capture);
        EXPECT_EQ(source.GetCapValue(CAP_ERROR_INFO, -1, CAPITEM_CURRENT), capture ? 300 : 301);
    }
    CHardware none(nullptr);
    none.ShowMemoryError(true);   // no source: nothing to tell
}

} // namespace
