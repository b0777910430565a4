#pragma once
// Writes three 14-bit planes as a 24-bit Windows bitmap file.
#include "pixcore/Matrizen.h"

#include <string>

// true when the whole file was written.
bool SchreibeBmp24(const std::string& path, const CI2Matrix& red, const CI2Matrix& green,
                   const CI2Matrix& blue);
