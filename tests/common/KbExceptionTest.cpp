/*
 * Tests the exception object that carries a stack of error records: how one record is formatted,
 * how the stack grows, copies and prints newest first, and how it reaches a buffer, a message box
 * or the log. Objects are made with Create and released with Delete, mostly through a small smart
 * pointer. Allocation failures are injected in a scope to check that a failed step leaves the
 * existing records alone. The last tests cover ThrowKbException, whose logging depends on a mask.
 */
#include "common/KbException.h"

#include "ModuleLog.h"

#include "classlib/App.h"

#include "base/Alloc.h"
#include "base/Interaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// These objects must be released through their own Delete, so the default deleter will not do.
struct Deleter {
    void operator()(CKbException* e) const { e->Delete(); }
};
using KbPtr = std::unique_ptr<CKbException, Deleter>;

KbPtr NewObject() { return KbPtr(CKbException::Create()); }

TEST(KbException, RecordFormatPadsTheCodeAndShowsTheSourceInParentheses) {
    struct Case { int32_t code; const char* source; const char* message; const char* text; };
    // The code is right-aligned in ten characters: 1 gets nine spaces, -5 gets eight. It is
    // printed as a signed number, so 0x8007000E becomes -2147024882, eleven characters that are
    // not cut. An empty source drops the parentheses as well.
    const Case cases[] = {
        {1, "", "Load failed", "         1 - Load failed"},
        {1, "KBXml", "Load failed", "         1 - (KBXml) Load failed"},
        {0, "", "", "         0 - "},
        {-5, "Hardware", "No camera", "        -5 - (Hardware) No camera"},
        {static_cast<int32_t>(0x8007000E), "", "Out of memory", "-2147024882 - Out of memory"},
        {1234567890, "S", "m", "1234567890 - (S) m"},
    };
    for (const Case& c : cases) {
        KbErrorInfo record;
        record.code = c.code;
        record.source = c.source;
        record.message = c.message;
        record.function = "CXmlX::Load";   // stored, never shown
        record.file = "XmlX.cpp";
        EXPECT_EQ(CKbException::FormatError(record), c.text);
    }
}

TEST(KbException, AddErrorKeepsEveryFieldAndStoresNullTextsAsEmpty) {
    KbPtr e = NewObject();
    ASSERT_TRUE(e->AddError(7, "msg", "src", "F::g", 12, "f.cpp"));
    ASSERT_TRUE(e->AddError(0, nullptr, nullptr, nullptr, 0, nullptr));
    ASSERT_EQ(e->GetErrorCount(), 2);
    const KbErrorInfo* first = e->GetErrorInfo(0);
    EXPECT_EQ(first->code, 7);
    EXPECT_EQ(first->message, "msg");
    EXPECT_EQ(first->source, "src");
    EXPECT_EQ(first->function, "F::g");
    EXPECT_EQ(first->line, 12u);
    EXPECT_EQ(first->file, "f.cpp");
    const KbErrorInfo* second = e->GetErrorInfo(1);
    EXPECT_TRUE(second->message.empty() && second->source.empty() && second->function.empty() &&
                second->file.empty());
    // Valid indexes run from 0 to the count less one; others on either side give null.
    EXPECT_EQ(e->GetErrorInfo(2), nullptr);
    EXPECT_EQ(e->GetErrorInfo(-1), nullptr);
}

// Records are joined by line breaks with none at the end, and an object without records gives
// empty texts.
TEST(KbException, ErrorTextIsNewestFirst) {
    KbPtr e = NewObject();
    EXPECT_EQ(e->GetErrorText(), "");
    EXPECT_EQ(e->GetLastErrorText(), "");
    e->AddError(1, "A", "", nullptr, 0, nullptr);
    e->AddError(2, "B", "S", nullptr, 0, nullptr);
    e->AddError(3, "C", "", nullptr, 0, nullptr);
    EXPECT_EQ(e->GetErrorText(), "         3 - C\n         2 - (S) B\n         1 - A");
    EXPECT_EQ(e->GetLastErrorText(), "         3 - C");
}

TEST(KbException, CapacityGrowsByFiveAndNoRecordIsLost) {
    KbPtr e = NewObject();
    EXPECT_EQ(e->GetCapacity(), 5);
    // The array grows only when a record finds it full: the fifth still fits into 5, the sixth
    // raises it to 10 and the eleventh to 15.
    const int capacityAfter[] = {5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 15, 15};
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(e->AddError(i, std::to_string(i).c_str(), "", nullptr, 0, nullptr));
        EXPECT_EQ(e->GetCapacity(), capacityAfter[i]) << "after record " << i + 1;
    }
    ASSERT_EQ(e->GetErrorCount(), 12);
    // Reads all records back, since each growth has to carry the earlier ones over.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(e->GetErrorInfo(i)->code, i);
        EXPECT_EQ(e->GetErrorInfo(i)->message, std::to_string(i));
    }
}

TEST(KbException, RecordThatCannotBeAllocatedLeavesTheOthers) {
    KbPtr e = NewObject();
    for (int i = 0; i < 5; ++i) e->AddError(i, "r", "", nullptr, 0, nullptr);
    {
        // The array is full with five records, so this sixth one needs memory. The next allocation
        // fails, and both count and capacity must stay at 5.
        pfbase::AllocationFailureScope failNext(1);
        EXPECT_FALSE(e->AddError(5, "lost", "", nullptr, 0, nullptr));
    }
    EXPECT_EQ(e->GetErrorCount(), 5);
    EXPECT_EQ(e->GetCapacity(), 5);
    EXPECT_EQ(e->GetErrorInfo(4)->code, 4);
}

TEST(KbException, ErrorMessageIsCutToTheBuffer) {
    KbPtr e = NewObject();
    // The older record starts with a digit and the newest with nine spaces, so the short buffer
    // also shows which record comes first.
    e->AddError(1234567890, "A long message", "", nullptr, 0, nullptr);
    e->AddError(2, "Newest", "", nullptr, 0, nullptr);
    char text[64];
    uint32_t context = 99;

    std::memset(text, 'x', sizeof text);
    // The size includes the terminator, so 10 leaves room for nine characters. A cut text still
    // counts as success.
    EXPECT_TRUE(e->GetErrorMessage(text, 10, &context));
    EXPECT_STREQ(text, "         ");   // nine characters of the newest record's padded code
    EXPECT_EQ(context, 99u) << "the help context is not touched";

    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text, &context));
    EXPECT_EQ(std::string(text), e->GetErrorText());

    // The buffer is filled again to show that a size of 0 writes nothing, not even a terminator.
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(e->GetErrorMessage(text, 0, &context)) << "a buffer without room for the terminator";
    EXPECT_EQ(text[0], 'x');
    EXPECT_FALSE(e->GetErrorMessage(nullptr, 10, &context));
}

TEST(KbException, EmptyObjectHasNoErrorMessage) {
    KbPtr e = NewObject();
    char text[8] = "xxxxxxx";
    // No records means false, yet the buffer is still set to an empty string.
    EXPECT_FALSE(e->GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "");
}

TEST(KbException, CopyReplacesRecordsAndCapacity) {
    KbPtr source = NewObject();
    // Six records push the source's capacity to 10, which the target must take over along with
    // them.
    for (int i = 0; i < 6; ++i) source->AddError(i, "s", "", nullptr, 0, nullptr);
    KbPtr target = NewObject();
    target->AddError(100, "old", "", nullptr, 0, nullptr);

    ASSERT_TRUE(target->Copy(*source));
    EXPECT_EQ(target->GetErrorCount(), 6);
    EXPECT_EQ(target->GetCapacity(), 10);
    EXPECT_EQ(target->GetErrorText(), source->GetErrorText());
    // Copying onto itself must not drop the records before reading them.
    EXPECT_TRUE(target->Copy(*target));
    EXPECT_EQ(target->GetErrorCount(), 6);

    KbPtr empty = NewObject();
    // Even a copy of an empty object allocates, so the failure hits here. The target may let go of
    // its old records only after the new memory is there.
    pfbase::AllocationFailureScope failNext(1);
    EXPECT_FALSE(target->Copy(*empty));
    EXPECT_EQ(target->GetErrorCount(), 6) << "a copy that fails changes nothing";
}

struct ShowCase {
    const char* what;
    int records;
    const char* caption;
    std::string text;
    std::string boxCaption;
    uint32_t helpId;
};

TEST(KbException, ShowErrorsShowsOneBox) {
    // The caption given by the caller is used only when there are records. Without any, the
    // standard message appears under the application's name with its own help id.
    const ShowCase cases[] = {
        {"records, caption", 2, "Title", "         2 - (Src) second\n         1 - first", "Title", 0},
        {"records, no caption", 2, nullptr, "         2 - (Src) second\n         1 - first", "KbTest", 0},
        {"no records", 0, nullptr, "No error message is available.", "KbTest", kIdpNoErrorAvailable},
        {"no records, caption", 0, "Title", "No error message is available.", "KbTest", kIdpNoErrorAvailable},
    };
    for (const ShowCase& c : cases) {
        // The capture answers the box with Cancel, and ShowErrors must pass that answer back.
        pfbase::InteractionCapture capture({pfbase::kIdCancel});
        KbPtr e = NewObject();
        if (c.records > 0) e->AddError(1, "first", "", nullptr, 0, nullptr);
        if (c.records > 1) e->AddError(2, "second", "Src", nullptr, 0, nullptr);
        EXPECT_EQ(e->ShowErrors(pfbase::kMbOkCancel, c.caption), pfbase::kIdCancel) << c.what;
        auto boxes = capture.boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, c.text) << c.what;
        EXPECT_EQ(boxes[0].caption, c.boxCaption) << c.what;
        EXPECT_EQ(boxes[0].style, pfbase::kMbOkCancel) << c.what;
        EXPECT_EQ(boxes[0].helpId, c.helpId) << c.what;
    }
}

TEST(KbException, ReportErrorShowsTheWholeStack) {
    pfbase::InteractionCapture capture;
    KbPtr e = NewObject();
    e->AddError(1, "first", "", nullptr, 0, nullptr);
    e->AddError(2, "second", "", nullptr, 0, nullptr);
    e->ReportError();
    ASSERT_EQ(capture.boxes().size(), 1u);
    // The box holds all records, not just the newest.
    EXPECT_EQ(capture.boxes()[0].text, e->GetErrorText());
}

struct ThrowLogCase {
    const char* mask;
    bool logged;
};

TEST(KbException, ThrowLogsAtLevelOneOnlyWithMaskBitOne) {
    // Bit 1 decides: 5 is 4 + 1 and logs, while 4 and 8 lack the bit. The exception is thrown in
    // every case.
    const ThrowLogCase cases[] = {{"1", true}, {"5", true}, {"0", false}, {"4", false}, {"8", false}};
    for (const ThrowLogCase& c : cases) {
        kbtest::LogMaskScope mask(c.mask);
        tracex::Capture capture;
        CKbException* caught = nullptr;
        try {
            ThrowKbException(3, "No camera", "Hardware", "CHardware::Initialize()", 120, "Hardware.cpp");
        } catch (CKbException* e) {
            // Keeps the pointer beyond the handler; the object lives until the Delete at the end
            // of the loop.
            caught = e;
        }
        ASSERT_NE(caught, nullptr) << c.mask;
        ASSERT_EQ(caught->GetErrorCount(), 1);
        const KbErrorInfo* r = caught->GetErrorInfo(0);
        EXPECT_EQ(r->code, 3);
        EXPECT_EQ(r->message, "No camera");
        EXPECT_EQ(r->source, "Hardware");
        EXPECT_EQ(r->function, "CHardware::Initialize()");
        EXPECT_EQ(r->line, 120u);
        EXPECT_EQ(r->file, "Hardware.cpp");

        auto writes = kbtest::Writes(capture);
        if (c.logged) {
            ASSERT_EQ(writes.size(), 1u) << c.mask;
            EXPECT_EQ(writes[0].level, kTracexErrors);
            EXPECT_EQ(writes[0].text, "         3 - (Hardware) No camera");
            // The log entry names the header and the line of the throw in it, while the caller's
            // file and line are kept in the record itself.
            EXPECT_EQ(writes[0].file, kKbExceptionHeader);
            EXPECT_NE(writes[0].file.find("KbException.h"), std::string::npos);
            EXPECT_EQ(writes[0].line, kKbThrowLine);
        } else {
            EXPECT_TRUE(writes.empty()) << c.mask;
        }
        caught->Delete();
    }
}

TEST(KbException, ThrowWithoutMemoryThrowsTheMemoryException) {
    // The exception object itself cannot be allocated, so the memory exception is thrown in its
    // place. It is caught by the common base class and told apart by its runtime class name.
    pfbase::AllocationFailureScope failNext(1);
    try {
        ThrowKbException(1, "m", "s", "f", 0, nullptr);
    } catch (CException* e) {
        EXPECT_STREQ(e->GetRuntimeClass()->name, "CMemoryException");
        e->Delete();
    }
}

} // namespace
