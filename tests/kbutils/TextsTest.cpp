/*
 * Checks the texts the library returns: strings by id, descriptions of error codes from several
 * sources, and the description of a CFileException, which is written into a caller's variable. The
 * test program registers resources of its own under some of the same ids, so an export that
 * searched the caller's resources would return a recognisable text. Most results go through Take,
 * which turns them into UTF-8 and frees them. The last test covers the password functions when no
 * dialog can be created: they must return -1 and write nothing.
 */
#include "kbutils/KbUtils.h"

#include "KbUtilsFixture.h"

#include "classlib/App.h"
#include "classlib/FileException.h"

#include "base/Alloc.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kbtest::Take;

// The calling program has texts and a template under the library's ids, so
// a lookup that used the caller's resources would be seen.
pfres::ModuleResources CallerResources() {
    pfres::ModuleResources r;
    // 17 exists in the library as well, while 1028 exists only here, so both a wrong order of
    // search and a fallback to the caller would show.
    r.strings = {{17, "The caller's text 17"}, {1028, "The caller's text 1028"}};
    r.dialogs.push_back({kKbDialogPassword, "The caller's dialog", 0, 0, 0, 10, 10, 8, "MS Shell Dlg", {}});
    return r;
}
// Defined above the registration because objects of one source file are built in order, and the
// registration is given this object's address.
const pfres::ModuleResources kCallerResources = CallerResources();
pfres::ResourceRegistration g_callerRegistration(&kCallerResources);

TEST(KbLoadString, GivenMissingAndEmptyTexts) {
    struct Case { uint32_t id; const char* text; };
    const Case cases[] = {
        {1, "Internal error."},
        {1024, "Caught system exception."},
        {1025, "Caught %s\n"},
        {2149, "Password needed for %s"},
        {17, "No error occurred."},      // the library's, not the caller's
        {1028, "Internal error."},       // not carried, though the caller has it
        {5000, "Internal error."},       // not in the table at all
        {531, "Internal error."},        // an empty entry of the imaging range
        {0xFFFFFFFF, "Internal error."},
    };
    // Take frees each string, and the id is printed on failure, as many rows expect the same text.
    for (const Case& c : cases) EXPECT_EQ(Take(KBLoadString(c.id)), c.text) << c.id;
    // The export may switch the current module while it loads a text, but has to restore it before
    // it returns.
    EXPECT_EQ(classlib::CurrentModule(), nullptr) << "the export left its module state behind";
}

TEST(KbLoadString, WithoutMemoryGivesTheNullString) {
    // Lets the next allocation fail, so the export cannot build its string; the module state must
    // be restored on this path too.
    pfbase::AllocationFailureScope failNext(1);
    EXPECT_EQ(KBLoadString(1), nullptr);
    EXPECT_EQ(classlib::CurrentModule(), nullptr);
}

// Each row wraps its call in a function, because the exports take different parameter types,
// signed and unsigned.
struct DescriptionCase {
    const char* function;
    std::function<pfcom::BSTR()> call;
    const char* text;
};

TEST(KbDescriptions, EachFunctionMapsItsCodesToTexts) {
    // The rows aim at the edges of each mapping. For GetLeadErrorDescription, codes from 0 up and
    // from -730 down give an empty string, while a code in between without a text, such as -20,
    // gives "Internal error." INT32_MIN is included because its negation does not fit in an
    // int32_t.
    const DescriptionCase cases[] = {
        {"CommDlg 0xFFFF", [] { return GetCommDlgErrorDescription(0xFFFF); }, "Failed to show the common dialog."},
        {"CommDlg 1", [] { return GetCommDlgErrorDescription(1); },
         "The lStructSize member of the corresponding common-dialog data structure is invalid."},
        {"CommDlg 0x3002", [] { return GetCommDlgErrorDescription(0x3002); }, "Invalid filename"},
        {"CommDlg 0x3003", [] { return GetCommDlgErrorDescription(0x3003); },
         "The buffer at which the member LpstrFile points is too small."},
        {"CommDlg 13", [] { return GetCommDlgErrorDescription(13); }, "Internal error."},
        {"CommDlg 0", [] { return GetCommDlgErrorDescription(0); }, "Internal error."},

        {"Lead -1", [] { return GetLeadErrorDescription(-1); }, "Not enough memory available."},
        {"Lead -2", [] { return GetLeadErrorDescription(-2); }, "Invalid bitmap handle."},
        {"Lead -9", [] { return GetLeadErrorDescription(-9); }, "Unknown file format."},
        {"Lead -100", [] { return GetLeadErrorDescription(-100); }, "User has aborted operation."},
        {"Lead -140", [] { return GetLeadErrorDescription(-140); }, "Bad TIFF tag."},
        {"Lead -260", [] { return GetLeadErrorDescription(-260); },
         "Configuration was successful, but you need to restart Windows."},
        {"Lead -261", [] { return GetLeadErrorDescription(-261); }, "Invalid Handle."},
        {"Lead -530", [] { return GetLeadErrorDescription(-530); }, "JP2 failure."},
        {"Lead -729", [] { return GetLeadErrorDescription(-729); },
         "The files required for initializing the PDF engine were not found, or they were found, but are not "
         "correct."},
        {"Lead -20, between ranges", [] { return GetLeadErrorDescription(-20); }, "Internal error."},
        {"Lead -3, text not carried", [] { return GetLeadErrorDescription(-3); }, "Internal error."},
        {"Lead 0", [] { return GetLeadErrorDescription(0); }, ""},
        {"Lead 5", [] { return GetLeadErrorDescription(5); }, ""},
        {"Lead -730", [] { return GetLeadErrorDescription(-730); }, ""},
        {"Lead lowest", [] { return GetLeadErrorDescription(INT32_MIN); }, ""},

        {"CheckFile 2", [] { return GetCheckFileErrorDescription(2); }, "The path has been changed automatically."},
        {"CheckFile 1", [] { return GetCheckFileErrorDescription(1); }, "OK has been pressed."},
        {"CheckFile 3", [] { return GetCheckFileErrorDescription(3); }, "OK has been pressed."},
        {"CheckFile -5", [] { return GetCheckFileErrorDescription(-5); }, "The file has a different date."},
        {"CheckFile 9", [] { return GetCheckFileErrorDescription(9); }, "The file has a different date."},
        {"CheckFile 10", [] { return GetCheckFileErrorDescription(10); }, "Internal error."},
        {"CheckFile -6", [] { return GetCheckFileErrorDescription(-6); }, "Internal error."},
        {"CheckFile lowest", [] { return GetCheckFileErrorDescription(INT32_MIN); }, "Internal error."},

        {"Mapi 0", [] { return GetMapiErrorDescription(0); }, "The call succeeded and the message was sent."},
        {"Mapi 25", [] { return GetMapiErrorDescription(25); },
         "One or more recipients were invalid or did not resolve to any address."},
        {"Mapi 2", [] { return GetMapiErrorDescription(2); },
         "One or more unspecified errors occurred. No message was sent."},
        {"Mapi 0xFFFFFFFF", [] { return GetMapiErrorDescription(0xFFFFFFFF); },
         "One or more unspecified errors occurred. No message was sent."},
    };
    // Take answers "<null>" for a null string, so the rows that expect an empty text also fail on
    // null.
    for (const DescriptionCase& c : cases) EXPECT_EQ(Take(c.call()), c.text) << c.function;
}

// Callers can rely on a real string of length 0 for codes that are not errors, and it has to be
// freed like any other.
TEST(KbDescriptions, EmptyLeadDescriptionIsAStringNotNull) {
    pfcom::BSTR s = GetLeadErrorDescription(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pfcom::SysStringLen(s), 0u);
    pfcom::SysFreeString(s);
}

TEST(KbFileExceptionDescription, CauseTextWithTheFileNameReplacesTheVariable) {
    struct Case { int cause; const char* text; };
    // The path holds backslashes and is placed in the middle or at the start of the texts; causes
    // 15 and -1 have no text of their own.
    const Case cases[] = {
        {CFileException::kFileNotFound, "C:\\data\\a.xml was not found."},
        {CFileException::kNone, "No error occurred."},
        {CFileException::kBadSeek, "Seek failed on C:\\data\\a.xml"},
        {CFileException::kEndOfFile, "An attempt was made to access C:\\data\\a.xml past its end."},
        {15, "Internal error."},
        {-1, "Internal error."},
    };
    for (const Case& c : cases) {
        // Built anew in each pass, so no cause or text carries over from the row before.
        CFileException e(c.cause, 0, "C:\\data\\a.xml");
        pfcom::BSTR text = pfcom::SysAllocStringUtf8("previous content");   // freed by the export
        GetFileExceptionDescription(&text, &e);
        EXPECT_EQ(Take(text), c.text) << c.cause;
    }
}

TEST(KbFileExceptionDescription, BadArgumentsAndNoMemoryLeaveTheVariable) {
    CFileException e(CFileException::kFileNotFound, 0, "a");
    // There is no variable to write to, so the call must simply return.
    GetFileExceptionDescription(nullptr, &e);

    pfcom::BSTR text = pfcom::SysAllocStringUtf8("kept");
    GetFileExceptionDescription(&text, nullptr);
    // Reads the text without freeing it, unlike Take, because the same string is passed to the
    // export again below.
    EXPECT_EQ(pfcom::Utf8FromBstr(text), "kept");
    {
        // Confined to its own block, so the failure is over before Take needs memory. The
        // exception object was built earlier for the same reason.
        pfbase::AllocationFailureScope failNext(1);
        GetFileExceptionDescription(&text, &e);
    }
    // The new text has to be made before the old one is freed; in the other order a failed
    // allocation would leave the variable pointing to released memory.
    EXPECT_EQ(Take(text), "kept");
}

// A result of -1 tells a prompt that could not be shown from OK, which is 1, and Cancel, which is
// 2.
TEST(KbPassword, PromptCannotBeShownAndWritesNothing) {
    pfcom::BSTR password = pfcom::SysAllocStringUtf8("old");
    int32_t trusted = 7;
    // A parent that names no window: the dialog cannot be created.
    auto* gone = reinterpret_cast<pfbase::WindowHandle>(uintptr_t(0x5150));
    // All four forms get the same variables in turn, so a single form that wrote to them would be
    // noticed at the end.
    EXPECT_EQ(GetPassword(gone, &password, "init"), -1);
    EXPECT_EQ(GetPasswordW(gone, &password, u"init"), -1);
    EXPECT_EQ(GetPasswordEx(gone, &password, &trusted, "init", "Archive", 1), -1);
    EXPECT_EQ(GetPasswordExW(gone, &password, &trusted, u"init", u"Archive", 1), -1);
    EXPECT_EQ(Take(password), "old");
    EXPECT_EQ(trusted, 7);
}

} // namespace
