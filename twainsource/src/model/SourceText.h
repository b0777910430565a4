#pragma once
// A string of the module's resources, or `fallback` when it has none or an
// empty one.
#include <cstdint>
#include <string>

std::string SourceText(uint32_t id, const char* fallback);
// "Version %1" (string 134) with the module's "FileVersion", ", " -> ".".
std::string GetSourceVersionText();
