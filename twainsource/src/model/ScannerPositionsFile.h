#pragma once
// The " Pzc" file: the sensor-shift scanner's calibrated positions, kept in
// the common data folder as "Pads." + camera file tag + " Pzc". Its content
// is exactly the 256 bytes of the camera API's positions record, no header;
// the data source does not interpret them. The scanner calibration writes
// it, camera initialisation reads it back and hands it to the camera API.
//
// Writing goes through a temporary file beside it that is renamed over the
// old one, so a failed write keeps the last good positions.
#include "ucxcam/UcxRecords.h"

#include <string>

// The file's path for a camera file tag (CHardware::GetCameraFileTag); ""
// when there is no common data folder.
std::string ScannerPositionsPath(const std::string& cameraFileTag);
// true when the whole record was written.
bool WriteScannerPositions(const std::string& path, const UcxScannerPositions& positions);
// The first 256 bytes of the file; false, with `positions` unchanged, when
// the file is missing or shorter.
bool ReadScannerPositions(const std::string& path, UcxScannerPositions* positions);
