#pragma once
// Failure messages show a Tt as {stdTicks, addTicks}. Found by argument-
// dependent lookup, so it lives where Tt does.
#include "ucxcam/UcxRecords.h"

#include <ostream>

inline void PrintTo(const Tt& t, std::ostream* os) { *os << "{" << t.stdTicks << ", " << t.addTicks << "}"; }
