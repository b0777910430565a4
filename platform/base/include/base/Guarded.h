#pragma once
// What a library's entry point answers when its work throws, so that nothing
// thrown leaves the library: a thrown int is the result, but a thrown 0 is
// never success and gives `failure` as anything else does; a failed
// allocation gives `noMemory`.
#include <cstdint>
#include <new>

namespace pfbase {

template <class F>
int32_t GuardedResult(F&& f, int32_t noMemory, int32_t failure) {
    try {
        return f();
    } catch (int code) {
        return code != 0 ? code : failure;
    } catch (const std::bad_alloc&) {
        return noMemory;
    } catch (...) {
        return failure;
    }
}

} // namespace pfbase
