#pragma once
// A locale whose numbers use a decimal comma, for tests that show a text of a
// number does not follow the locale. Installed ones are tried first, then the
// one the build compiles into build/locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <unistd.h>

#include "../../support/SanitizerBuild.h"

#if defined(VXC_UNDER_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace testlocale {

inline std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/'));
}

inline locale_t OpenCommaLocale() {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    for (const char* n : names)
        if (locale_t l = ::newlocale(LC_ALL_MASK, n, nullptr)) return l;
    std::string built = ProgramFolder() + "/../locale";
    ::setenv("LOCPATH", built.c_str(), 1);
#if defined(VXC_UNDER_ASAN)
    // The C library loses its copy of the search path here; that is none of
    // ours to report.
    __lsan_disable();
#endif
    locale_t l = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
#if defined(VXC_UNDER_ASAN)
    __lsan_enable();
#endif
    ::unsetenv("LOCPATH");
    return l;
}

// Makes the calling thread use a decimal-comma locale while it lives.
class CommaLocaleScope {
public:
    CommaLocaleScope() : locale_(OpenCommaLocale()) {
        if (locale_) previous_ = ::uselocale(locale_);
    }
    ~CommaLocaleScope() {
        if (locale_) {
            ::uselocale(previous_);
            ::freelocale(locale_);
        }
    }
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;

    bool active() const { return locale_ != nullptr; }

private:
    locale_t locale_ = nullptr;
    locale_t previous_ = nullptr;
};

} // namespace testlocale

// Skips the test when no decimal-comma locale can be had on this machine,
// and proves the scope really writes a comma before the test relies on it.
#define REQUIRE_COMMA_LOCALE(scope)                                                   \
    do {                                                                              \
        if (!(scope).active()) GTEST_SKIP() << "no decimal-comma locale available";   \
        char probe_[16];                                                              \
        std::snprintf(probe_, sizeof probe_, "%.1f", 1.5);                            \
        ASSERT_STREQ(probe_, "1,5");                                                  \
    } while (0)
