#pragma once
// Reference counting and interface queries for an object that offers one
// interface I (and IDispatch when I derives from it). The object ends with
// its last Release.
#include "com/Dispatch.h"
#include "com/RefCount.h"

#include <type_traits>

namespace pfcom {

template <class I>
class ComObject : public I {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == I::kIid ||
            (std::is_base_of_v<IDispatch, I> && iid == IID_IDispatch)) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.AddRef(); }
    uint32_t Release() override {
        uint32_t n = refs_.Release();
        if (n == 0) delete this;
        return n;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    RefCount refs_;
};

} // namespace pfcom
