/*
 * Checks the library from the outside: which file it is loaded from, which names it exports, and
 * how its two reference-count helpers treat an object. The export test finds the loaded module
 * through the address of one of its functions, then reads the names from that very file.
 */
#include "kbutils/KbUtils.h"

#include "base/Module.h"

#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(KbUtilsLibrary, ExportsExactlyItsNamedEntryPoints) {
    std::string path;
    ASSERT_TRUE(pfbase::ModulePathOf(reinterpret_cast<const void*>(&KBLoadString), &path));
    // If the path has no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // compared.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "libKB_Utils.so");
    // The sets must be equal, so a new export fails the test just as a missing one does.
    const std::set<std::string> expected = {
        "GetFileExceptionDescription", "GetCommDlgErrorDescription", "GetLeadErrorDescription",
        "KBLoadString",                "VBAddRef",                   "VBRelease",
        "GetPassword",                 "GetCheckFileErrorDescription", "GetPasswordEx",
        "GetMapiErrorDescription",     "GetPasswordW",               "GetPasswordExW",
        "KBLoadDialog",
    };
    std::string error;
    EXPECT_EQ(testmodules::ExportedNames(path, &error), expected);
    EXPECT_TRUE(error.empty()) << error;
}

// An object that counts its references and never ends, so the test can read
// the count after the last release.
class CountedObject : public pfcom::IUnknown {
public:
    pfcom::HRESULT QueryInterface(const pfcom::IID&, void** out) override {
        if (out) *out = nullptr;
        return pfcom::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++count; }
    // Only counts and does not delete, since the test keeps its object on the stack.
    uint32_t Release() override { return --count; }
    uint32_t count = 1;
};

TEST(KbUtilsLibrary, ReferenceHelpersCallTheObjectOnceAndIgnoreNull) {
    VBAddRef(nullptr);
    VBRelease(nullptr);
    // The count goes 1, 2, 3, 2, 1; a helper that called the object twice or not at all would miss
    // the 2 or the final 1.
    CountedObject object;
    VBAddRef(&object);
    EXPECT_EQ(object.count, 2u);
    VBAddRef(&object);
    VBRelease(&object);
    VBRelease(&object);
    EXPECT_EQ(object.count, 1u);
}

} // namespace
