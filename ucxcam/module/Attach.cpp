// The library's load and unload work. A shared library cannot refuse its
// load here: when the shared trace block cannot be had, the shared trace
// sets simply stay empty.
#include "UcxImpl.h"

namespace {

const int kAnchor = 0;

struct LibraryAttach {
    LibraryAttach() {
        try {
            ucx::UcxImpl& impl = ucx::UcxImpl::Instance();
            impl.SetInstance(pfbase::ModuleHandleOf(&kAnchor));
            impl.Trace().Attach(ucx::kSharedTraceName);
        } catch (...) {
        }
    }
    ~LibraryAttach() {
        try {
            ucx::UcxImpl::Instance().Trace().Detach();
        } catch (...) {
        }
    }
};

const LibraryAttach kAttach;

} // namespace
