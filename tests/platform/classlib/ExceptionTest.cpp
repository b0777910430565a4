/*
 * Checks the exception classes by throwing each through its thrower function and catching it by
 * pointer as CException. CatchFrom hands the caught pointer to the test, which looks at its
 * runtime class, message and fields and then has to call Delete on it. MessageOf turns the query
 * for the message into a string that a table can compare. The later tests cover the memory
 * exception's single static object, the cutting of messages to small buffers, and the message
 * boxes of ReportError, whose caption is the title of the application object.
 */
#include "classlib/App.h"
#include "classlib/Exception.h"
#include "classlib/FileException.h"
#include "classlib/OleException.h"

#include "base/Alloc.h"
#include "base/Interaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Catches what `thrower` throws as the family's root and hands it over.
CException* CatchFrom(const std::function<void()>& thrower) {
    // The exceptions are thrown as pointers, so the caught object outlives this handler and the
    // caller must end it with Delete. A thrower that returns normally gives null.
    try {
        thrower();
    } catch (CException* e) {
        return e;
    }
    return nullptr;
}

// The error message through a generous buffer; "<none>" when the query
// answers false.
std::string MessageOf(const CException* e) {
    char text[512];
    // The filler leaves no zero byte in the buffer, so a message written without its terminator
    // would not compare equal.
    std::memset(text, 'x', sizeof text);
    if (!e->GetErrorMessage(text, sizeof text)) return "<none>";
    return text;
}

// An exception of a caller's own class that keeps the root's query.
class CPlainException : public CException {
    CLASSLIB_DECLARE_DYNAMIC(CPlainException)
};
// Supplies what the DECLARE macro promised in the class: the runtime class object with the name
// and base that GetRuntimeClass and IsKindOf report.
CLASSLIB_IMPLEMENT_DYNAMIC(CPlainException, CException)

struct ThrowCase {
    // Labels a failed check, since all cases run through the same lines.
    const char* what;
    std::function<void()> thrower;
    const char* className;
    std::string message;
};

// The handler only knows the root class, so the runtime class name shows which class was really
// thrown. Causes that are out of range, such as 15, fall back to a general text, and a missing
// file name reads as "an unnamed file". An OLE result without a known text and a dispatch
// exception without a description answer false instead of inventing a message.
TEST(ClasslibExceptions, EachThrowerThrowsItsClassWithItsMessage) {
    const ThrowCase cases[] = {
        {"memory", [] { AfxThrowMemoryException(); }, "CMemoryException", "Out of memory."},
        {"invalid argument", [] { AfxThrowInvalidArgException(); }, "CInvalidArgException",
         "Encountered an improper argument."},
        {"resource", [] { AfxThrowResourceException(); }, "CResourceException",
         "A required resource was unavailable."},
        {"file not found", [] { AfxThrowFileException(CFileException::kFileNotFound, 2, "a.txt"); },
         "CFileException", "The file a.txt could not be found."},
        {"file cause out of range, no name", [] { AfxThrowFileException(15); }, "CFileException",
         "An unexpected error occurred while accessing an unnamed file."},
        {"archive bad schema", [] { AfxThrowArchiveException(CArchiveException::kBadSchema, "s.dat"); },
         "CArchiveException", "s.dat holds data of an unsupported version."},
        {"archive end of file", [] { AfxThrowArchiveException(CArchiveException::kEndOfFile, "s.dat"); },
         "CArchiveException", "The end of s.dat was reached unexpectedly."},
        {"OLE, known result", [] { AfxThrowOleException(pfcom::E_NOINTERFACE); }, "COleException",
         "No such interface supported."},
        {"OLE, unknown result", [] { AfxThrowOleException(pfcom::MakeHResult(0x80041234)); }, "COleException",
         "<none>"},
        {"dispatch", [] { AfxThrowOleDispatchException(7, "Bad value", 42); }, "COleDispatchException",
         "Bad value"},
        {"dispatch without description", [] { AfxThrowOleDispatchException(7, nullptr); },
         "COleDispatchException", "<none>"},
        {"a class without a message", [] { throw new CPlainException(); }, "CPlainException", "<none>"},
    };
    for (const ThrowCase& c : cases) {
        CException* e = CatchFrom(c.thrower);
        // Has to be an ASSERT: the lines below dereference e, which is null when nothing was
        // thrown.
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_STREQ(e->GetRuntimeClass()->name, c.className) << c.what;
        EXPECT_TRUE(e->IsKindOf(CException::ThisClass())) << c.what;
        EXPECT_EQ(MessageOf(e), c.message) << c.what;
        // Delete and not the delete operator, because the memory exception in this table is a
        // static object and must not be freed.
        e->Delete();
    }
}

// IsKindOf climbs from the object's class to its bases: the memory exception is a
// CSimpleException, the file exception is not, although both derive from CException.
TEST(ClasslibExceptions, FamilyMembersAreKindsOfTheirBasesOnly) {
    CException* e = CatchFrom([] { AfxThrowMemoryException(); });
    EXPECT_TRUE(e->IsKindOf(CSimpleException::ThisClass()));
    EXPECT_FALSE(e->IsKindOf(CFileException::ThisClass()));
    e->Delete();
    e = CatchFrom([] { AfxThrowFileException(CFileException::kDiskFull); });
    EXPECT_FALSE(e->IsKindOf(CSimpleException::ThisClass()));
    EXPECT_TRUE(e->IsKindOf(CFileException::ThisClass()));
    e->Delete();
}

TEST(ClasslibExceptions, DispatchExceptionCarriesItsFields) {
    CException* e = CatchFrom([] { AfxThrowOleDispatchException(0xFFFF, "(KBXml) failed", 42); });
    // The cast is unchecked and relies on this thrower creating a COleDispatchException; the
    // fields are not reachable through the root class.
    auto* d = static_cast<COleDispatchException*>(e);
    EXPECT_EQ(d->code, 0xFFFF);
    EXPECT_EQ(d->description, "(KBXml) failed");
    // The thrower was given no source, so the field holds the title that the application object
    // was constructed with.
    EXPECT_EQ(d->source, "Classlib Test");
    EXPECT_EQ(d->helpContext, 42u);
    uint32_t context = 0;
    char text[64];
    // The third argument is optional and receives the help context along with the text.
    EXPECT_TRUE(d->GetErrorMessage(text, sizeof text, &context));
    EXPECT_EQ(context, 42u);
    e->Delete();
}

TEST(ClasslibExceptions, MemoryExceptionIsOneStaticObjectThatSurvivesDelete) {
    CException* first = CatchFrom([] { AfxThrowMemoryException(); });
    first->Delete();
    CException* second = CatchFrom([] { AfxThrowMemoryException(); });
    // Compares the two addresses only; the same object is thrown again after the first Delete and
    // still has its message.
    EXPECT_EQ(first, second);
    EXPECT_EQ(MessageOf(second), "Out of memory.");
    second->Delete();
}

TEST(ClasslibExceptions, ThrowerWithoutMemoryThrowsTheMemoryException) {
    // Makes the allocation of the file exception fail. The memory exception can still be thrown
    // because its object already exists.
    pfbase::AllocationFailureScope failNext(1);
    CException* e = CatchFrom([] { AfxThrowFileException(CFileException::kBadPath, 3, "x"); });
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetRuntimeClass()->name, "CMemoryException");
    e->Delete();
}

TEST(ClasslibExceptions, ErrorMessageKeepsToItsBuffer) {
    // Each "é" takes two bytes in UTF-8, which lets the sizes below cut the text in the middle of
    // a character.
    CFileException e(CFileException::kFileNotFound, 2, "\xC3\xA9t\xC3\xA9.txt");   // "été.txt"
    char text[16];

    std::memset(text, 'x', sizeof text);
    // A size of zero leaves no room even for the terminator, so the query answers false and writes
    // nothing; a null buffer is refused whatever its size.
    EXPECT_FALSE(e.GetErrorMessage(text, 0));
    EXPECT_EQ(text[0], 'x');
    EXPECT_FALSE(e.GetErrorMessage(nullptr, 10));

    // One byte holds just the terminator: the message is cut to nothing, yet the query answers
    // true.
    EXPECT_TRUE(e.GetErrorMessage(text, 1));
    EXPECT_STREQ(text, "");
    // "The file " has nine characters, so with the terminator it fills the ten bytes exactly.
    EXPECT_TRUE(e.GetErrorMessage(text, 10));
    EXPECT_STREQ(text, "The file ");
    // "The file é" needs 11 bytes: the cut never leaves half of "é".
    EXPECT_TRUE(e.GetErrorMessage(text, 11));
    EXPECT_STREQ(text, "The file ");
    // Nine bytes, two for "é" and one for the terminator make twelve, the first size at which the
    // letter fits.
    EXPECT_TRUE(e.GetErrorMessage(text, 12));
    EXPECT_STREQ(text, "The file \xC3\xA9");
}

TEST(ClasslibExceptions, ReportErrorShowsTheMessageOrTheNoMessagePrompt) {
    // Takes the place of the user while it lives: the one listed answer goes to the first box, and
    // the second, with none left, returns kIdOk.
    pfbase::InteractionCapture capture({pfbase::kIdCancel});
    CFileException file(CFileException::kAccessDenied, 13, "b.txt");
    EXPECT_EQ(file.ReportError(pfbase::kMbOkCancel), pfbase::kIdCancel);
    // This class keeps the root's query, which has no message to give, so ReportError falls back
    // to the prompt checked below.
    CPlainException plain;
    EXPECT_EQ(plain.ReportError(), pfbase::kIdOk);

    auto boxes = capture.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Access to b.txt was refused.");
    EXPECT_EQ(boxes[0].caption, "Classlib Test");
    EXPECT_EQ(boxes[0].style, pfbase::kMbOkCancel);
    EXPECT_EQ(boxes[1].text, "No error message is available.");
    EXPECT_EQ(boxes[1].helpId, kIdpNoErrorAvailable);
}

} // namespace
