#pragma once
// What sets the test sources apart. TestSource.cpp is compiled once; each
// source links it with the one small file that defines its variant
// (VariantA.cpp, VariantB.cpp, VariantC.cpp).
#include "twain/Constants.h"

#include <cstddef>

struct TestSourceVariant {
    const char* productName;
    bool twain2;   // takes the manager's entry points (DAT_ENTRYPOINT)
    const TW_UINT16* mechanisms;
    size_t mechanismCount;
    TW_UINT32 groups;
};

extern const TestSourceVariant kTestSourceVariant;
