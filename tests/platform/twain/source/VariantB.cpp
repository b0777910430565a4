// Test Source B: a TWAIN 1 source without the file transfer.
#include "TestSourceVariant.h"

#include <iterator>

namespace {
const TW_UINT16 kMechanisms[] = {TWSX_NATIVE, TWSX_MEMORY};
} // namespace

const TestSourceVariant kTestSourceVariant = {"Test Source B", false, kMechanisms, std::size(kMechanisms),
                                              DG_IMAGE | DG_CONTROL};
