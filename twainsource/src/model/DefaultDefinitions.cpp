/*
 * Reads flat XML definition files into arrays of doubles and writes a colour matrix in the same
 * layout. Both loaders hand a callback to one file reader, which runs it only once the document
 * has a root; the callback looks up each key of its table and stores the number found. A value
 * that cannot be used leaves its target alone, so the arrays must hold their defaults before the
 * file is read. One matrix table serves loading, collecting from the capabilities and writing,
 * which keeps order and indices the same in all three.
 */
#include "model/DefaultDefinitions.h"

#include "model/XmlNodeHolder.h"

#include "common/KbException.h"
#include "common/TwainSourceDD.h"

#include "twain/Constants.h"

#include "base/Path.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <locale.h>
#include <sstream>

namespace {

struct Key {
    const char* name;
    int index;
};

// The keys of the default-definitions file in their reading order; gain
// has none.
const Key kDefaultKeys[] = {
    {"ExposureTime", kDefaultExposureTime},
    {"WhiteBalRed", kDefaultWhiteBalRed},
    {"WhiteBalGreen", kDefaultWhiteBalGreen},
    {"WhiteBalBlue", kDefaultWhiteBalBlue},
    {"Gamma", kDefaultGamma},
    {"ColorSaturation", kDefaultColorSaturation},
    {"HighSensitivityBinning", kDefaultHighSensitivityBinning},
    {"Brightness", kDefaultBrightness},
    {"AutoExposure", kDefaultAutoExposure},
};

// The matrix entries in the order they are read and written (column by
// column), with their index in the row-by-row matrix and their capability.
struct MatrixEntry {
    const char* key;
    int index;
    uint32_t cap;
};

// The index is row * 3 + column: MATRIX10 is row 1, column 0, so 1 * 3 + 0 = 3, while MATRIX01 is
// entry 1.
const MatrixEntry kMatrixEntries[] = {
    {"MATRIX00", 0, ICAP_COLOR_MATRIX00}, {"MATRIX10", 3, ICAP_COLOR_MATRIX10}, {"MATRIX20", 6, ICAP_COLOR_MATRIX20},
    {"MATRIX01", 1, ICAP_COLOR_MATRIX01}, {"MATRIX11", 4, ICAP_COLOR_MATRIX11}, {"MATRIX21", 7, ICAP_COLOR_MATRIX21},
    {"MATRIX02", 2, ICAP_COLOR_MATRIX02}, {"MATRIX12", 5, ICAP_COLOR_MATRIX12}, {"MATRIX22", 8, ICAP_COLOR_MATRIX22},
};

constexpr const char* kEndOfLine = "\r\n";

// Runs `read` on the root of the flat file at `path` when it exists and
// the XML module gives a document with a root.
template <class Read>
void ReadFlatFile(const std::string& path, const std::string& languageName, Read read) {
    const std::string file = pfbase::ResolvePath(path);
    if (!pfbase::FileExists(file)) return;
    // The context goes first: its nodes are released before the document.
    CXmlDocument document;
    CXmlNodeHolder holder(languageName);
    if (!document.Create()) return;
    document.Initialize();
    document.Load(file);
    pfcom::IDispatch* root = document.GetRoot();
    holder.Add(root);
    if (!root) return;
    read(holder, document);
}

// Writes to the target only after a successful read, so a file that gives some of the keys changes
// just those entries.
void ReadValue(CXmlNodeHolder& holder, CXmlDocument& document, const char* key, double* target) {
    double value = 0;
    if (ReadDefinitionNumber(holder.ReadTopLevelValue(document, key), &value)) *target = value;
}

// Made on the first call and kept for the life of the process, so readings share one locale
// object. It is null when the locale cannot be made, which callers must check.
locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

} // namespace

void SetBuiltInDefaultParameters(double parameters[kDefaultParameterCount]) {
    const double builtIn[kDefaultParameterCount] = {30.0, 1.7, 1.0, 1.3, 0.6, 1.0, 0.0, 1.0, 0.0, 0.0};
    for (int i = 0; i < kDefaultParameterCount; ++i) parameters[i] = builtIn[i];
}

std::string DefaultDefinitionsPath(const std::string& folder, const std::string& typeName) {
    return pfbase::JoinPath(folder, "DEF_" + typeName + ".XML");
}

std::string ColorMatrixPath(const std::string& folder, const std::string& name, const std::string& typeName) {
    return pfbase::JoinPath(folder, name + "_" + typeName + ".XML");
}

bool ReadDefinitionNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    const locale_t c = CLocale();
    if (!c) return false;
    // No end pointer is taken, so trailing characters go unnoticed: "1.7x" reads as 1.7, and "x"
    // reads as 0 and still counts as a value.
    const double read = ::strtod_l(text.c_str(), nullptr, c);
    // Catches "inf" and "nan", which strtod accepts, and overflow: "1e999" becomes infinity.
    if (!std::isfinite(read)) return false;
    *value = read;
    return true;
}

void LoadDefaultParameters(const std::string& moduleFolder, const std::string& typeName,
                           const std::string& languageName, double parameters[kDefaultParameterCount]) {
    // Has to come before the file, whose reader may return without touching anything. Gain has no
    // key in the table, so it stays at the 1.0 set here.
    SetBuiltInDefaultParameters(parameters);
    ReadFlatFile(DefaultDefinitionsPath(moduleFolder, typeName), languageName,
                 [&](CXmlNodeHolder& holder, CXmlDocument& document) {
                     for (const Key& k : kDefaultKeys) ReadValue(holder, document, k.name, &parameters[k.index]);
                 });
}

// Sets no defaults of its own, unlike LoadDefaultParameters: the caller must have filled the
// matrix beforehand.
void LoadColorMatrix(const std::string& moduleFolder, const std::string& name, const std::string& typeName,
                     const std::string& languageName, double matrix[9]) {
    ReadFlatFile(ColorMatrixPath(moduleFolder, name, typeName), languageName,
                 [&](CXmlNodeHolder& holder, CXmlDocument& document) {
                     for (const MatrixEntry& e : kMatrixEntries) ReadValue(holder, document, e.key, &matrix[e.index]);
                 });
}

void ColorMatrixFromCaps(CTWAINSource& source, double matrix[9]) {
    for (const MatrixEntry& e : kMatrixEntries) matrix[e.index] = source.GetCapValue(e.cap, 0.0, CAPITEM_CURRENT);
}

int WriteColorMatrixFile(const std::string& path, const double matrix[9]) {
    const std::string target = pfbase::ResolvePath(path);
    // Placed in the target's own folder so that the rename stays within one file system and can
    // replace the old file in a single step.
    const std::string temporary = target + ".~new";
    bool written = false;
    try {
        std::ostringstream text;
        // Without this the stream would follow the global locale and might write a decimal comma,
        // which the reader would stop at.
        text.imbue(std::locale::classic());
        text << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << kEndOfLine
             << "<!--Default Definitions for Vemor VXC410 camera (Vemor Zaviverodoza)-->" << kEndOfLine
             << "<DefaultDefs xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" << kEndOfLine;
        for (const MatrixEntry& e : kMatrixEntries) {
            // The stream's default precision applies: 1.2345678 is written as 1.23457.
            text << "   <" << e.key << ">" << kEndOfLine << "       <Value>" << matrix[e.index] << "</Value>"
                 << kEndOfLine << "   </" << e.key << ">" << kEndOfLine;
        }
        text << "</DefaultDefs>" << kEndOfLine;
        const std::string bytes = text.str();
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffer, so a late error such as a full disk shows in the test
            // below, before the rename.
            out.close();
            written = !out.fail();
        }
        written = written && std::rename(temporary.c_str(), target.c_str()) == 0;
    } catch (const std::exception&) {
        written = false;
    }
    if (written) return 0;
    // Clears away a partly written temporary file; the result is ignored because there may be
    // none.
    std::remove(temporary.c_str());
    KbModuleLog().write(1, "CKovixTwain::WriteDefaultDefinitions(): cannot write '" + target + "'\n",
                        __FILE__, __LINE__);
    return 1;
}
