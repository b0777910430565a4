/*
 * Checks an error that wraps a result code and an optional IErrorInfo object. The texts are read
 * from that object and are empty without one, and each copy of the error holds its own counted
 * reference to it. The last test goes through the calling thread's error slot, which ComIssueError
 * empties as it throws.
 */
#include "classlib/ComError.h"

#include "com/ErrorInfo.h"

#include <gtest/gtest.h>

namespace {

// An error object with every field set, as a failing member leaves it.
pfcom::ComPtr<pfcom::IErrorInfo> MakeErrorInfo() {
    pfcom::ComPtr<pfcom::ICreateErrorInfo> create;
    EXPECT_EQ(pfcom::CreateErrorInfo(create.put()), pfcom::S_OK);
    create->SetDescription(u"Bad node");
    create->SetSource(u"Microsoft.XMLDOM");
    create->SetHelpFile(u"xml.chm");
    create->SetHelpContext(12);
    return pfcom::ComPtr<pfcom::IErrorInfo>::QueryFrom(create.get());
}

TEST(ComError, TextsComeFromTheErrorInformation) {
    auto info = MakeErrorInfo();
    // With true the error adds a reference of its own, so info keeps the one it holds.
    ComError e(pfcom::E_FAIL, info.get(), true);
    EXPECT_EQ(e.Error(), pfcom::E_FAIL);
    EXPECT_EQ(e.Description(), "Bad node");
    EXPECT_EQ(e.Source(), "Microsoft.XMLDOM");
    EXPECT_EQ(e.HelpFile(), "xml.chm");
    EXPECT_EQ(e.HelpContext(), 12u);
}

TEST(ComError, WithoutErrorInformationTheTextsAreEmpty) {
    ComError e(pfcom::E_OUTOFMEMORY);
    EXPECT_EQ(e.ErrorInfo(), nullptr);
    EXPECT_EQ(e.Description(), "");
    EXPECT_EQ(e.Source(), "");
    EXPECT_EQ(e.HelpFile(), "");
    EXPECT_EQ(e.HelpContext(), 0u);
}

TEST(ComError, CopiesShareTheErrorInformation) {
    auto info = MakeErrorInfo();
    // AddRef returns the new count, so one less is the count before the call; the Release that
    // follows restores it.
    uint32_t before = info->AddRef() - 1;
    info->Release();
    {
        ComError e(pfcom::E_FAIL, info.get(), true);
        ComError copy = e;
        ComError assigned(pfcom::S_OK);
        assigned = copy;
        EXPECT_EQ(assigned.ErrorInfo(), info.get());
        // e, copy and assigned hold one reference each: from a count of 1, AddRef returns 5 and
        // the reading is 4.
        EXPECT_EQ(info->AddRef() - 1, before + 3);
        info->Release();
    }
    EXPECT_EQ(info->AddRef() - 1, before);
    info->Release();
}

TEST(ComError, IssueTakesTheThreadsErrorInformation) {
    auto info = MakeErrorInfo();
    ASSERT_EQ(pfcom::SetErrorInfo(0, info.get()), pfcom::S_OK);
    try {
        ComIssueError(pfcom::DISP_E_EXCEPTION);
        FAIL() << "ComIssueError returned";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), pfcom::DISP_E_EXCEPTION);
        EXPECT_EQ(e.ErrorInfo(), info.get());
        EXPECT_EQ(e.Description(), "Bad node");
    }
    pfcom::IErrorInfo* left = nullptr;
    EXPECT_EQ(pfcom::GetErrorInfo(0, &left), pfcom::S_FALSE);
    EXPECT_EQ(left, nullptr);
}

} // namespace
