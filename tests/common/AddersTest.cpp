/*
 * Checks how caught exceptions, COM errors and unknown throws are turned into error records on a
 * target CKbException. Tables pair a function that calls one adder with the full list of records
 * expected afterwards, and ExpectRecords compares that list field by field. Further tests run the
 * adders while allocations fail, with a null target and with the target passed as its own source.
 * Exceptions handed to AddException and AddDispatchException are deleted by those calls, so they
 * must be on the heap and must not be touched afterwards; a counter of living objects proves the
 * deletion.
 */
#include "common/KbException.h"

#include "classlib/FileException.h"
#include "classlib/OleException.h"

#include "base/Alloc.h"
#include "com/ErrorInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Holds its own copies of the strings, so a record stays valid after the exception it was read
// from is deleted.
struct Record {
    int32_t code;
    std::string message, source, function;
    uint32_t line;
    std::string file;
};

std::vector<Record> RecordsOf(const CKbException& e) {
    std::vector<Record> records;
    for (int i = 0; i < e.GetErrorCount(); ++i) {
        const KbErrorInfo* r = e.GetErrorInfo(i);
        records.push_back({r->code, r->message, r->source, r->function, r->line, r->file});
    }
    return records;
}

// The size check is an ASSERT because the loop indexes both vectors with the same i; with unequal
// sizes it would read past the end of the shorter one.
void ExpectRecords(const CKbException& e, const std::vector<Record>& expected, const char* what) {
    std::vector<Record> got = RecordsOf(e);
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, expected[i].code) << what << ", record " << i;
        EXPECT_EQ(got[i].message, expected[i].message) << what << ", record " << i;
        EXPECT_EQ(got[i].source, expected[i].source) << what << ", record " << i;
        EXPECT_EQ(got[i].function, expected[i].function) << what << ", record " << i;
        EXPECT_EQ(got[i].line, expected[i].line) << what << ", record " << i;
        EXPECT_EQ(got[i].file, expected[i].file) << what << ", record " << i;
    }
}

// Fills the object through ICreateErrorInfo and then asks it for IErrorInfo. The detach hands that
// reference to the caller, while the local pointer releases its own on return. In the records
// below the help context 12 appears as the line and the help file as the file.
pfcom::IErrorInfo* NewErrorInfo(const char16_t* description) {
    pfcom::ComPtr<pfcom::ICreateErrorInfo> create;
    pfcom::CreateErrorInfo(create.put());
    create->SetDescription(description);
    create->SetSource(u"Microsoft.XMLDOM");
    create->SetHelpFile(u"xml.chm");
    create->SetHelpContext(12);
    return pfcom::ComPtr<pfcom::IErrorInfo>::QueryFrom(create.get()).detach();
}

// The adders delete dispatch exceptions, hence the plain new. In the resulting record the help
// context 5 becomes the line, 0xFFFF the code and the help file the file.
COleDispatchException* NewDispatch(const char* description) {
    auto* e = new COleDispatchException(description, 5, 0xFFFF);
    e->source = "Dispatcher";
    e->helpFile = "disp.chm";
    return e;
}

// Put on each target before the adder runs, so the expected lists show whether the earlier record
// survives in front of the new one.
const Record kOld{100, "old", "Earlier", "Earlier::Step", 1, "earlier.cpp"};

struct AdderCase {
    const char* caught;
    std::function<void(CKbException*)> add;
    std::vector<Record> records;   // the target's records after, oldest first
};

TEST(KbExceptionAdders, EachCaughtThingBecomesItsRecord) {
    const AdderCase cases[] = {
        {"a CKbException with two records",
         [](CKbException* t) {
             // The expected list lacks kOld: records of another CKbException replace those of the
             // target instead of being appended. An empty source on the second record stays empty,
             // and "Scope" appears nowhere.
             CKbException* k = CKbException::Create();
             k->AddError(1, "first", "KBXml", "A::a", 10, "a.cpp");
             k->AddError(2, "second", "", "B::b", 20, "b.cpp");
             CKbException::AddException(t, k, "Scope", "Scope::Run");
         },
         {{1, "first", "KBXml", "A::a", 10, "a.cpp"}, {2, "second", "", "B::b", 20, "b.cpp"}}},
        {"a COM error without error information",
         [](CKbException* t) { CKbException::AddComError(t, ComError(pfcom::E_OUTOFMEMORY), "CXmlX::Load"); },
         {kOld, {static_cast<int32_t>(0x8007000E), "", "", "", 0, ""}}},
        {"a COM error with error information",
         [](CKbException* t) {
             CKbException::AddComError(t, ComError(pfcom::E_FAIL, NewErrorInfo(u"Bad node")), "CXmlX::Load");
         },
         {kOld, {pfcom::E_FAIL, "Bad node", "Microsoft.XMLDOM", "", 12, "xml.chm"}}},
        {"a COM error whose description starts with a parenthesis",
         [](CKbException* t) {
             CKbException::AddComError(t, ComError(pfcom::E_FAIL, NewErrorInfo(u"(XML) Bad node")), "F");
         },
         {kOld, {pfcom::E_FAIL, "(XML) Bad node", "", "", 12, "xml.chm"}}},
        {"a dispatch exception",
         [](CKbException* t) { CKbException::AddDispatchException(t, NewDispatch("Bad value"), "F"); },
         {kOld, {0xFFFF, "Bad value", "Dispatcher", "", 5, "disp.chm"}}},
        {"a dispatch exception whose description starts with a parenthesis",
         [](CKbException* t) { CKbException::AddDispatchException(t, NewDispatch("(KBXml) Bad value"), "F"); },
         {kOld, {0xFFFF, "(KBXml) Bad value", "", "", 5, "disp.chm"}}},
        {"a class-library exception whose query answers false",
         [](CKbException* t) {
             CKbException::AddException(t, new COleException(pfcom::MakeHResult(0x80041234)), "KBXml", "F");
         },
         {kOld, {0, "Caught COleException\n", "KBXml", "F", 0, ""}}},
        {"a class-library exception with a message",
         [](CKbException* t) {
             CKbException::AddException(t, new CFileException(CFileException::kFileNotFound, 2, "a.xml"), "KBXml",
                                        "F");
         },
         {kOld, {0, "Caught CFileException\nThe file a.xml could not be found.", "KBXml", "F", 0, ""}}},
        {"a class-library exception with a help context",
         [](CKbException* t) { CKbException::AddException(t, new COleDispatchException("Boom", 77, 1), "S", "F"); },
         {kOld, {0, "Caught COleDispatchException\nBoom", "S", "F", 77, ""}}},
        {"a thrown wide string",
         [](CKbException* t) { CKbException::AddSystemException(t, "boom", "KBXml", "F"); },
         {kOld, {0, "Caught system exception. (boom).", "KBXml", "F", 0, ""}}},
        {"anything else",
         [](CKbException* t) { CKbException::AddSystemException(t, "KBXml", "F"); },
         {kOld, {0, "Caught system exception.", "KBXml", "F", 0, ""}}},
    };
    for (const AdderCase& c : cases) {
        CKbException* target = CKbException::Create();
        target->AddError(kOld.code, kOld.message.c_str(), kOld.source.c_str(), kOld.function.c_str(), kOld.line,
                         kOld.file.c_str());
        c.add(target);
        ExpectRecords(*target, c.records, c.caught);
        target->Delete();
    }
}

// When the normal record can't be built, a fixed text with code 0 is added after kOld. Unlike the
// normal COM and dispatch records, these fallbacks do carry the function name, here "CXmlX::Save",
// because the error's own details are lost.
TEST(KbExceptionAdders, RecordThatCannotBeBuiltGivesTheFallbackText) {
    // Made before memory runs out; only the adders meet the failure.
    const ComError com(pfcom::E_FAIL, NewErrorInfo(u"Bad"));
    const AdderCase cases[] = {
        {"a class-library exception, its class text failing",
         [](CKbException* t) { CKbException::AddException(t, new CInvalidArgException(), "KBXml", "F"); },
         {kOld, {0, "An exception was caught, but it was impossible to log it.", "KBXml", "F", 0, ""}}},
        {"a COM error, its description failing",
         [&](CKbException* t) { CKbException::AddComError(t, com, "CXmlX::Save"); },
         {kOld, {0, "An OLE exception was caught, but it was impossible to log it.", "", "CXmlX::Save", 0, ""}}},
        {"a dispatch exception, its record failing",
         [](CKbException* t) { CKbException::AddDispatchException(t, NewDispatch("Bad"), "CXmlX::Save"); },
         {kOld, {0, "An OLE exception was caught, but it was impossible to log it.", "", "CXmlX::Save", 0, ""}}},
    };
    for (const AdderCase& c : cases) {
        CKbException* target = CKbException::Create();
        target->AddError(kOld.code, kOld.message.c_str(), kOld.source.c_str(), kOld.function.c_str(), kOld.line,
                         kOld.file.c_str());
        {
            // The scope covers just the adder call. RecordsOf builds vectors and strings, so the
            // comparison has to wait until allocation works normally again.
            pfbase::AllocationFailureScope failNext(1);
            c.add(target);
        }
        ExpectRecords(*target, c.records, c.caught);
        target->Delete();
    }
}

// Caught things that count how many of them are alive, so a test sees that
// the adders delete what they were handed.
int g_alive = 0;

// The count goes down in the virtual destructor, so deletion through a CException pointer is seen
// too.
class CountedException : public CException {
public:
    CountedException() { ++g_alive; }
    ~CountedException() override { --g_alive; }
};

class CountedDispatch : public COleDispatchException {
public:
    CountedDispatch() : COleDispatchException("Bad", 5, 1) { ++g_alive; }
    ~CountedDispatch() override { --g_alive; }
};

// With every allocation failing, not even the fallback record can be added. The target must then
// come out exactly as it went in, including for the CKbException source, which would otherwise
// replace its records.
TEST(KbExceptionAdders, WithoutAnyMemoryTheTargetKeepsItsRecordsAndNothingThrows) {
    CKbException* target = CKbException::Create();
    target->AddError(kOld.code, kOld.message.c_str(), kOld.source.c_str(), kOld.function.c_str(), kOld.line,
                     kOld.file.c_str());
    // Everything caught is made before memory runs out.
    CKbException* thrown = CKbException::Create();
    thrown->AddError(1, "thrown", "", nullptr, 0, nullptr);
    ComError com(pfcom::E_FAIL, NewErrorInfo(u"Bad"));
    CException* plain = new CountedException();
    COleDispatchException* dispatch = new CountedDispatch();
    // Confirms that both counted objects are alive beforehand; the zero at the end can then come
    // only from the adders having deleted them.
    ASSERT_EQ(g_alive, 2);
    {
        pfbase::AllocationFailureScope failAll(1, true);
        CKbException::AddException(target, plain, "S", "F");
        CKbException::AddException(target, thrown, "S", "F");
        CKbException::AddComError(target, com, "F");
        CKbException::AddDispatchException(target, dispatch, "F");
        CKbException::AddSystemException(target, "boom", "S", "F");
        CKbException::AddSystemException(target, "S", "F");
    }
    ExpectRecords(*target, {kOld}, "without memory");
    EXPECT_EQ(g_alive, 0);
    target->Delete();
}

// Deletion must not depend on having a target, or a caller without one would leak what it caught.
// The call with two null pointers must simply return.
TEST(KbExceptionAdders, NullTargetStillDeletesWhatWasCaught) {
    CKbException::AddException(nullptr, new CountedException(), "S", "F");
    CKbException::AddDispatchException(nullptr, new CountedDispatch(), "F");
    CKbException::AddException(nullptr, nullptr, "S", "F");
    CKbException::AddComError(nullptr, ComError(pfcom::E_FAIL), "F");
    CKbException::AddSystemException(nullptr, "S", "F");
    EXPECT_EQ(g_alive, 0);
}

// AddException deletes its source, so it has to recognize that source and target are the same
// object. Otherwise the count below would be read from freed memory, and the Delete after it would
// be a second one.
TEST(KbExceptionAdders, TargetHandedToItselfIsNotDeleted) {
    CKbException* target = CKbException::Create();
    target->AddError(1, "kept", "", nullptr, 0, nullptr);
    CKbException::AddException(target, target, "S", "F");
    EXPECT_EQ(target->GetErrorCount(), 1);
    target->Delete();
}

} // namespace
