#pragma once
// The data source's folder of the user's or of all users' application data
// ("Vemor VXC410" under the platform's folder), made when missing, ending in
// a separator; empty when it cannot be had. The configurations, the colour
// calibrations, the shading references and the scanner positions live in it.
#include <string>

extern const char kProductFolder[];
std::string ProductDataFolder(bool common);
