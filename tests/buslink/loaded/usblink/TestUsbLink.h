#pragma once
// What a test UsbLink records and offers its test besides the UsbL_ names:
// every call of an entry point with its arguments, in order, and a way to
// report through the GenCB pair it was given.
#include <cstddef>
#include <cstdint>

struct UsbLinkTestCall {
    char name[40];
    int argc;
    uint64_t args[8];   // integers as they are, pointers as addresses
    int32_t result;
};

// Entry points without a meaning of their own for BusLink answer this plus
// the call's position in the record, so each call's answer is its own.
constexpr int32_t kUsbLinkTestResultBase = 1000;

// The one camera the test UsbLink knows.
constexpr uint32_t kUsbCameraLo = 0x00001234;
constexpr uint32_t kUsbCameraHi = (0x52E7A9u << 8) | 0xF5;
// What UsbL_InternConfig writes for the "HRES" and "HERR" types.
constexpr int32_t kUsbLastResult = 0x0BADF00D;

typedef const UsbLinkTestCall*(*UsbLinkTest_CallsFn)(size_t* count);
typedef void (*UsbLinkTest_ReportFn)(int32_t code, uint32_t lo, uint32_t hi);
