#pragma once
#include "com/Bstr.h"

#include <string>

namespace kbtest {

// Takes a string an export returned: its UTF-8 text, and frees it. "<null>"
// for the null string, so that null and empty are told apart.
inline std::string Take(pfcom::BSTR s) {
    if (!s) return "<null>";
    std::string text = pfcom::Utf8FromBstr(s);
    pfcom::SysFreeString(s);
    return text;
}

} // namespace kbtest
