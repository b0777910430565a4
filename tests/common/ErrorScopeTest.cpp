/*
 * Checks that whatever a method body throws inside RunInKbErrorScope ends in one message box and
 * does not leave the scope. A table pairs each kind of exception with the box text and with
 * whether the scope itself writes a log record. The loop runs the bodies under a box capture and a
 * log capture, then compares both. A second test turns the log off and expects the box all the
 * same.
 */
#include "common/KbErrorScope.h"

#include "ModuleLog.h"

#include "classlib/FileException.h"
#include "classlib/OleException.h"

#include "base/Interaction.h"
#include "com/ErrorInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace {

// The scope's records carry this file and line, which tells them apart from a record written by
// ThrowKbException.
constexpr const char* kMethodFile = "XmlX.cpp";
constexpr int kScopeLine = 42;

struct ScopeCase {
    const char* thrown;
    std::function<void()> body;
    const char* box;        // null: no box
    bool scopeLogs;         // the scope writes the newest record
};

// The code E_FAIL shows as -2147467259 when printed as a signed number. The detach passes on a
// reference that the temporary pointer would otherwise release.
ComError ComErrorWithInfo() {
    pfcom::ComPtr<pfcom::ICreateErrorInfo> create;
    pfcom::CreateErrorInfo(create.put());
    create->SetDescription(u"Bad node");
    create->SetSource(u"Microsoft.XMLDOM");
    return ComError(pfcom::E_FAIL, pfcom::ComPtr<pfcom::IErrorInfo>::QueryFrom(create.get()).detach());
}

TEST(KbErrorScope, HandlersInTheirOrderEndInOneBox) {
    const ScopeCase cases[] = {
        {"nothing", [] {}, nullptr, false},
        {"a CKbException from the thrower",
         [] { ThrowKbException(1, "Parser failed", "KBXml", "CXmlX::Load", 10, "XmlX.cpp"); },
         "         1 - (KBXml) Parser failed", false},
        {"a CKbException with two records",
         [] {
             // Built by hand and not through ThrowKbException, so this case reaches the box
             // without any log record.
             CKbException* e = CKbException::Create();
             e->AddError(1, "first", "", nullptr, 0, nullptr);
             e->AddError(2, "second", "KBXml", nullptr, 0, nullptr);
             throw e;
         },
         "         2 - (KBXml) second\n         1 - first", false},
        {"a COM error", [] { throw ComErrorWithInfo(); },
         "-2147467259 - (Microsoft.XMLDOM) Bad node", true},
        {"a dispatch exception", [] { AfxThrowOleDispatchException(7, "Bad value"); },
         "         7 - (KbTest) Bad value", true},
        {"another class-library exception",
         [] { AfxThrowFileException(CFileException::kFileNotFound, 2, "a.xml"); },
         "         0 - (KBXml) Caught CFileException\nThe file a.xml could not be found.", true},
        {"the memory exception", [] { AfxThrowMemoryException(); },
         "         0 - (KBXml) Caught CMemoryException\nOut of memory.", true},
        {"a wide string", [] { throw u"boom"; }, "         0 - (KBXml) Caught system exception. (boom).", true},
        {"an int", [] { throw 5; }, "         0 - (KBXml) Caught system exception.", true},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "         0 - (KBXml) Caught system exception.", true},
    };
    // Level-one records are written only while bit 1 of the mask is set.
    kbtest::LogMaskScope mask("1");
    for (const ScopeCase& c : cases) {
        pfbase::InteractionCapture boxes;
        tracex::Capture log;
        bool result = false;
        RunInKbErrorScope("KBXml", "CXmlX::Load", kMethodFile, kScopeLine, [&] {
            c.body();
            // Reached only when the body returns, so a throw leaves the initial false in place.
            result = true;
        });
        EXPECT_EQ(result, c.box == nullptr) << c.thrown << ": the method keeps its initial result";

        auto shown = boxes.boxes();
        if (!c.box) {
            EXPECT_TRUE(shown.empty()) << c.thrown;
        } else {
            // Must stop the test here, because the checks below read the first box.
            ASSERT_EQ(shown.size(), 1u) << c.thrown;
            EXPECT_EQ(shown[0].text, c.box) << c.thrown;
            EXPECT_EQ(shown[0].caption, "KbTest") << c.thrown;
            EXPECT_EQ(shown[0].style, pfbase::kMbOk) << c.thrown;
        }

        int scopeWrites = 0;
        for (const tracex::Entry& e : kbtest::Writes(log)) {
            // Skips records from elsewhere, such as the one ThrowKbException logs for itself.
            if (e.file != kMethodFile) continue;
            ++scopeWrites;
            EXPECT_EQ(e.level, kTracexErrors) << c.thrown;
            EXPECT_EQ(e.line, kScopeLine) << c.thrown;
            EXPECT_EQ(e.text, c.box) << c.thrown;   // the one record the handler added
        }
        EXPECT_EQ(scopeWrites, c.scopeLogs ? 1 : 0) << c.thrown;
    }
}

// The mask 8 lacks bit 1, which silences the log but must not hold back the box.
TEST(KbErrorScope, WithoutMaskBitOneNothingIsLogged) {
    kbtest::LogMaskScope mask("8");
    pfbase::InteractionCapture boxes;
    tracex::Capture log;
    RunInKbErrorScope("KBXml", "CXmlX::Save", kMethodFile, kScopeLine, [] { throw 5; });
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(kbtest::Writes(log).empty());
}

} // namespace
