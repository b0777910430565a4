#pragma once
// The frame of every export: the library's own resources for the call, and
// the export's empty result when anything escapes its body.
#include "UtilsResources.h"

#include "classlib/App.h"
#include "classlib/Exception.h"

namespace kbutils {

template <class R, class Body>
R Guarded(R failed, Body&& body) noexcept {
    classlib::ModuleStateScope state(LibraryAnchor());
    try {
        return body();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return failed;
}

} // namespace kbutils
