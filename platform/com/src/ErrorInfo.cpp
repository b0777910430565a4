/*
 * Keeps one detailed error object per thread, so that a failing call can leave a description,
 * source and help reference for its caller beside the plain HRESULT. ReportError creates the
 * object, fills it through its writer interface and puts its reader interface in the thread's
 * slot; GetErrorInfo later takes it out. The slot is thread-local, so the reader must run on the
 * thread that reported the error.
 */
#include "com/ErrorInfo.h"

#include "com/RefCount.h"


namespace pfcom {
namespace {

// One object serves both the writer's and the reader's interface.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        // IUnknown is answered with the IErrorInfo base whichever interface was asked, since COM
        // compares IUnknown pointers to tell whether two interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IErrorInfo) {
            *out = static_cast<IErrorInfo*>(this);
        } else if (iid == IID_ICreateErrorInfo) {
            *out = static_cast<ICreateErrorInfo*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return refs_.AddRef(); }
    uint32_t Release() override {
        uint32_t n = refs_.Release();
        if (n == 0) delete this;
        return n;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override { return Copy(source_, s); }
    HRESULT GetDescription(BSTR* s) override { return Copy(description_, s); }
    HRESULT GetHelpFile(BSTR* s) override { return Copy(helpFile_, s); }
    HRESULT GetHelpContext(uint32_t* c) override {
        if (!c) return E_INVALIDARG;
        *c = helpContext_;
        return S_OK;
    }

    HRESULT SetGUID(const GUID& guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(const OLECHAR* s) override { return Store(s, &source_); }
    HRESULT SetDescription(const OLECHAR* s) override { return Store(s, &description_); }
    HRESULT SetHelpFile(const OLECHAR* s) override { return Store(s, &helpFile_); }
    HRESULT SetHelpContext(uint32_t c) override {
        helpContext_ = c;
        return S_OK;
    }

private:
    static HRESULT Copy(const Bstr& from, BSTR* to) {
        if (!to) return E_INVALIDARG;
        *to = SysAllocStringLen(from.get(), from.length());
        return *to ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Store(const OLECHAR* s, Bstr* to) {
        // The new text is allocated before the old one is replaced, so a failure leaves the field
        // as it was. Null is stored as an empty string.
        BSTR copy = SysAllocString(s ? s : u"");
        if (!copy) return E_OUTOFMEMORY;
        *to = Bstr::Adopt(copy);
        return S_OK;
    }

    RefCount refs_;
    GUID guid_ = GUID_NULL;
    Bstr source_;
    Bstr description_;
    Bstr helpFile_;
    uint32_t helpContext_ = 0;
};

// The thread's slot owns one reference.
struct ErrorSlot {
    IErrorInfo* info = nullptr;
    ~ErrorSlot() {
        if (info) info->Release();
    }
};
thread_local ErrorSlot t_slot;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    auto* e = NewObject<ErrorObject>();
    if (!e) return E_OUTOFMEMORY;
    *info = static_cast<ICreateErrorInfo*>(e);
    e->AddRef();
    return S_OK;
}

HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info) {
    if (reserved != 0) return E_INVALIDARG;
    // The new object is referenced before the old one is released; setting the object already in
    // the slot could otherwise drop its last reference and destroy it.
    if (info) info->AddRef();
    IErrorInfo* old = t_slot.info;
    t_slot.info = info;
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    *info = t_slot.info;
    // The slot's reference passes to the caller, so no AddRef is needed, and a second call returns
    // S_FALSE until a new error is set.
    t_slot.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

HRESULT ReportError(HRESULT hr, const std::string& description, const std::string& source,
                    const std::string& helpFile, uint32_t helpContext) {
    ComPtr<ICreateErrorInfo> create;
    // hr comes back unchanged on both paths, so a caller can report and return in one statement.
    if (FAILED(CreateErrorInfo(create.put()))) return hr;
    Bstr d(description), s(source), f(helpFile);
    create->SetDescription(d.get());
    create->SetSource(s.get());
    create->SetHelpFile(f.get());
    create->SetHelpContext(helpContext);
    // The reference in read is dropped on return; the one SetErrorInfo takes keeps the object
    // alive.
    auto read = ComPtr<IErrorInfo>::QueryFrom(create.get());
    SetErrorInfo(0, read.get());
    return hr;
}

} // namespace pfcom
