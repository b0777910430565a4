#pragma once
// Which sanitizer this program is built with, whichever compiler built it:
// GCC says so with __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, Clang only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VXC_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define VXC_UNDER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VXC_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define VXC_UNDER_TSAN 1
#endif
#endif
