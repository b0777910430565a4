#pragma once
// The root interface: reference counting and interface queries. Objects live
// until their last reference is released; whoever receives an interface
// pointer from a function owns one reference, an argument is only borrowed.
// AddRef and Release may be called from any thread.
#include "com/Guid.h"
#include "com/HResult.h"

#include <cstdint>
#include <utility>

namespace pfcom {

struct IUnknown {
    static constexpr IID kIid = {0x00000000, 0x0000, 0x0000,
                                 {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Never deleted through an interface: Release ends the object.
    ~IUnknown() = default;
};
constexpr IID IID_IUnknown = IUnknown::kIid;

// Owns one reference. Interfaces name their id as T::kIid.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to `p`.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Adopts a reference the caller already owns.
    static ComPtr Adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Releases what is held and returns the slot for an out argument.
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    // Hands the reference to the caller.
    T* detach() { return std::exchange(p_, nullptr); }

    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    // Queries `from` for U; empty when it does not offer it.
    template <class U>
    static ComPtr<T> QueryFrom(U* from) {
        ComPtr<T> r;
        if (from) {
            void* out = nullptr;
            if (SUCCEEDED(from->QueryInterface(T::kIid, &out))) r.p_ = static_cast<T*>(out);
        }
        return r;
    }

private:
    T* p_ = nullptr;
};

} // namespace pfcom
