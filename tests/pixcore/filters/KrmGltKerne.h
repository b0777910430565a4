#pragma once
// The curvature kernel of a variant number 0..8, for tables of cases; 006
// and 008 take the curvature offset.
#include "filters/KrmGltFilter.h"

#include <memory>

inline std::unique_ptr<CKrmGltFilter000> Kern(int variant, int offset = 1) {
    switch (variant) {
    case 0: return std::make_unique<CKrmGltFilter000>();
    case 1: return std::make_unique<CKrmGltFilter001>();
    case 2: return std::make_unique<CKrmGltFilter002>();
    case 3: return std::make_unique<CKrmGltFilter003>();
    case 4: return std::make_unique<CKrmGltFilter004>();
    case 5: return std::make_unique<CKrmGltFilter005>();
    case 6: return std::make_unique<CKrmGltFilter006>(offset);
    case 7: return std::make_unique<CKrmGltFilter007>();
    default: return std::make_unique<CKrmGltFilter008>(offset);
    }
}
