// A TWAIN 1 source whose identity names no DG_CONTROL, as the camera's
// source once did: the TWAIN Working Group's manager drops such a source on
// 64-bit Linux, and so must ours.
#include "TestSourceVariant.h"

#include <iterator>

namespace {
const TW_UINT16 kMechanisms[] = {TWSX_NATIVE, TWSX_MEMORY};
} // namespace

const TestSourceVariant kTestSourceVariant = {"Test Source Without Control", false, kMechanisms,
                                              std::size(kMechanisms), DG_IMAGE};
