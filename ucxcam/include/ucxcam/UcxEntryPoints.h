#pragma once
// The camera API's entry points a host program binds by name after loading
// UcxVCam.so, with their types: one member per entry of the camera API's
// list, named without the "ucx" prefix (Init for ucxInit).
#include "ucxcam/UcxEntryList.h"

#include <dlfcn.h>

#include <type_traits>

namespace ucx {

struct UcxEntryPoints {
#define UCX_ENTRY_POINT_MEMBER(Name, trace, R, P, unbound) R(*Name) P = nullptr;
    UCX_ENTRY_POINTS(UCX_ENTRY_POINT_MEMBER)
#undef UCX_ENTRY_POINT_MEMBER

    // Binds every entry from a loaded library; false when one is missing.
    bool Bind(void* library) {
        bool all = true;
        auto get = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            all = all && slot != nullptr;
        };
#define UCX_ENTRY_POINT_BIND(Name, trace, R, P, unbound) get(Name, "ucx" #Name);
        UCX_ENTRY_POINTS(UCX_ENTRY_POINT_BIND)
#undef UCX_ENTRY_POINT_BIND
        return all;
    }
};

} // namespace ucx
