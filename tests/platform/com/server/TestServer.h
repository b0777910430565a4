#pragma once
// Identity and members of the test server's class, shared by the server and
// the tests that drive it.
#include "com/Guid.h"

namespace comtest {

constexpr const char* kProgId = "ComTest.Calculator";
constexpr pfcom::CLSID kClsid = {0x5A0B1C2D, 0x3E4F, 0x4A5B,
                                 {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};
constexpr pfcom::IID kDispatchIid = {0x5A0B1C2E, 0x3E4F, 0x4A5B,
                                     {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};

// Dispatch ids, in table order.
enum Member {
    kAdd = 1,        // (I4, I4) -> I4
    kConcat = 2,     // (BSTR, BSTR) -> BSTR
    kFail = 3,       // (I2 code) -> raises a dispatch exception with that code
    kEcho = 4,       // (VARIANT) -> a copy of the value, references looked through
    kHalf = 5,       // (R8) -> R8
    kSelf = 6,       // () -> DISPATCH, the object itself
};

} // namespace comtest
