#include "base/Delay.h"

#include "base/Thread.h"

#include <mutex>

namespace pfbase {
namespace {
std::mutex g_hookMutex;   // guards g_hook
DelayHook g_hook;
} // namespace

void Delay(uint32_t ms) {
    DelayHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook) hook(ms);
    else Sleep(ms);
}

ScopedDelayHook::ScopedDelayHook(DelayHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    previous_ = std::move(g_hook);
    g_hook = std::move(hook);
}

ScopedDelayHook::~ScopedDelayHook() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(previous_);
}

} // namespace pfbase
