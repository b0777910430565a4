#pragma once
// The flat definition files beside the data source module: the default
// camera parameters ("DEF_" + camera type name + ".XML") and the default
// colour matrix (name + "_" + camera type name + ".XML", "USER_CC" at camera
// initialisation), one element per value below the root, keys compared
// without case, the first element of a key counting. A saved colour
// calibration writes its matrix in the same layout.
//
// Numbers are read and written in the C locale (a decimal point whatever
// the interface language); a text is read up to its leading number. Files
// come from outside: a missing file, an XML module that is not registered
// or a file the parser refuses leave the defaults without a message of the
// data source's own.
//
// Thread rules: the thread that initialises the hardware or saves the
// colour calibration; every reading has its own document object.
#include <cstdint>
#include <string>

class CTWAINSource;

// The hardware object's ten default parameters, in their order.
enum DefaultParameter : int {
    kDefaultExposureTime,            // milliseconds
    kDefaultWhiteBalRed,
    kDefaultWhiteBalGreen,
    kDefaultWhiteBalBlue,
    kDefaultGamma,
    kDefaultColorSaturation,
    kDefaultHighSensitivityBinning,
    kDefaultGain,                    // not read from the file
    kDefaultBrightness,
    kDefaultAutoExposure,
    kDefaultParameterCount
};

// The built-in values: 30, 1.7, 1.0, 1.3, 0.6, 1.0, 0, 1.0, 0, 0.
void SetBuiltInDefaultParameters(double parameters[kDefaultParameterCount]);

// folder + "DEF_" + type + ".XML", and folder + name + "_" + type + ".XML".
std::string DefaultDefinitionsPath(const std::string& folder, const std::string& typeName);
std::string ColorMatrixPath(const std::string& folder, const std::string& name, const std::string& typeName);

// The built-in values, then those the default-definitions file in
// `moduleFolder` gives. `languageName` goes to the reading context.
void LoadDefaultParameters(const std::string& moduleFolder, const std::string& typeName,
                           const std::string& languageName, double parameters[kDefaultParameterCount]);

// The nine entries the file name + "_" + type + ".XML" in `moduleFolder`
// gives, row by row (entry r * 3 + c is row r, column c); the others keep
// what `matrix` held.
void LoadColorMatrix(const std::string& moduleFolder, const std::string& name, const std::string& typeName,
                     const std::string& languageName, double matrix[9]);

// The leading number of a definition text in the C locale (leading blanks
// skipped, reading stops at the first character that does not fit; 0 when
// there is none). false for an empty text and for a value that is not
// finite, which a camera parameter cannot take: the default then stays.
bool ReadDefinitionNumber(const std::string& text, double* value);

// The current values of ICAP_COLOR_MATRIX00 to ICAP_COLOR_MATRIX22 of
// `source`, row by row; 0 for a missing capability.
void ColorMatrixFromCaps(CTWAINSource& source, double matrix[9]);

// Writes the matrix (row by row) as a definition file at `path`, in column
// order, each value with at most six significant digits. Written to a
// temporary file beside it and renamed over the old one, so a failed write
// leaves the previous file. 0 when written; 1, with a line in the log,
// when it could not be.
int WriteColorMatrixFile(const std::string& path, const double matrix[9]);
