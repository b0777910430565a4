#pragma once
// What the road tests share: the report lines of a run and the camera the
// open source names.
#include "../DataSourceFixture.h"

#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace roadtest {

// A report line holds `text`.
inline bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The current text of CAP_DEVICE, "" when there is none.
inline std::string CurrentDevice(dstest::App& app) {
    TW_CAPABILITY cap{CAP_DEVICE, 0xFFFF, nullptr};   // any container
    if (app.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap) != TWRC_SUCCESS) return {};
    std::string text;
    if (auto* p = static_cast<const char*>(twainmem::Lock(cap.hContainer))) {
        const std::size_t size = twainsupport::BlockBytes(cap.hContainer);
        const std::size_t at = offsetof(TW_ONEVALUE, Item);
        if (size > at) text.assign(p + at, strnlen(p + at, size - at));
        twainmem::Unlock(cap.hContainer);
    }
    twainmem::Free(cap.hContainer);
    return text;
}

} // namespace roadtest
