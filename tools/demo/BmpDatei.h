#pragma once
// Writes a 24-bit Windows bitmap file.
#include <cstdint>
#include <string>

// `dib` holds the rows as the control core's "DIB " images do: blue, green,
// red, rows padded to 4 bytes, bottom row first. true when the whole file
// was written.
bool SchreibeDib24(const std::string& path, int width, int height, const uint8_t* dib);
