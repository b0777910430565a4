/*
 * Calls a member of an automation object with arguments given in natural order. DispatchInvoke
 * builds the reversed argument block, adds the named argument a property put needs, makes the call
 * and completes the error record when the callee deferred it. ClearExcepInfo frees the strings of
 * such a record.
 */
#include "com/Dispatch.h"

#include <vector>

namespace pfcom {

HRESULT DispatchInvoke(IDispatch* target, DISPID id, uint16_t flags, const VARIANT* args,
                       size_t count, VARIANT* result, EXCEPINFO* excep) {
    if (!target) return E_POINTER;
    if (count && !args) return E_INVALIDARG;
    if (count > UINT32_MAX) return E_INVALIDARG;
    try {
        // The callee reads the arguments and never frees them, so shallow
        // copies in reverse order are enough.
        std::vector<VARIANT> reversed(args ? args : nullptr, args ? args + count : nullptr);
        // Swapping the ends is enough: for a, b, c one swap gives c, b, a and the middle one
        // stays.
        for (size_t i = 0; i < count / 2; ++i) std::swap(reversed[i], reversed[count - 1 - i]);
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(count), 0};
        // A property put names its value argument, as callees expect.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        EXCEPINFO local{};
        // The callee gets a record even if the caller wants none. A caller's record is
        // overwritten, not freed, so it must own no strings on entry.
        EXCEPINFO* e = excep ? excep : &local;
        *e = EXCEPINFO{};
        uint32_t argError = 0;
        HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, e,
                                    &argError);
        if (hr == DISP_E_EXCEPTION && e->pfnDeferredFillIn) {
            auto fill = e->pfnDeferredFillIn;
            // Cleared before the call so that the fill-in cannot be run a second time from this
            // record.
            e->pfnDeferredFillIn = nullptr;
            fill(e);
        }
        // Only the local record is freed here; the strings in a caller's record are the caller's
        // to free with ClearExcepInfo.
        if (e == &local) ClearExcepInfo(&local);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void ClearExcepInfo(EXCEPINFO* e) {
    if (!e) return;
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    *e = EXCEPINFO{};
}

} // namespace pfcom
