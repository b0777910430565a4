/*
 * Bounds a source that may lack its zero before the UTF-8 copy cuts it to the field.
 */
#include "busswitch/ControllerInfo.h"

#include "base/Text.h"

#include <cstring>
#include <string_view>

namespace busswitch {

void CopyToField(char* field, std::size_t fieldWidth, const char* source, std::size_t sourceWidth) {
    const void* zero = std::memchr(source, 0, sourceWidth);
    // Without a zero, the full width counts: 1024 filled chars give 1024.
    const std::size_t length = zero ? std::size_t(static_cast<const char*>(zero) - source) : sourceWidth;
    pfbase::CopyUtf8ToField(field, fieldWidth, std::string_view(source, length));
}

} // namespace busswitch
