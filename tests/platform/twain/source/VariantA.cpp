// Test Source A: a TWAIN 2 source with every transfer mechanism.
#include "TestSourceVariant.h"

#include <iterator>

namespace {
const TW_UINT16 kMechanisms[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
} // namespace

const TestSourceVariant kTestSourceVariant = {"Test Source A", true, kMechanisms, std::size(kMechanisms),
                                              DG_IMAGE | DG_CONTROL | DF_DS2};
