#pragma once
// Typed values of elements: the data type names of the "dt:dt" attribute, and
// the texts of values of those types. Texts are written and read in the C
// locale: numbers with a decimal point, reals as the shortest text that
// reads back to the same value.
#include "com/Variant.h"

#include <string>

namespace pfxml {

enum class DataType { None, I2, I4, R4, R8, DateTime, String, Boolean, UI1, UI2, UI4, Base64, Unknown };

// Unknown for a name that is not one of the listed types.
DataType DataTypeFromName(const std::string& name);
const char* DataTypeName(DataType type);

// The value a text stands for. DISP_E_TYPEMISMATCH (or DISP_E_OVERFLOW) with
// `why` filled when the text is no value of the type. None, String and
// Unknown give the text as a string.
pfcom::HRESULT TextToTyped(DataType type, const std::string& text, pfcom::VARIANT* value,
                           std::string* why);
// The text of `value` (looked through when passed by reference) as a value of
// the type; None and Unknown write the value's plain text.
pfcom::HRESULT TypedToText(DataType type, const pfcom::VARIANT& value, std::string* text,
                           std::string* why);

std::string EncodeBase64(const uint8_t* data, size_t size);
// Blanks between the characters are skipped; false for anything else that
// is not base64.
bool DecodeBase64(const std::string& text, std::string* bytes);

} // namespace pfxml
