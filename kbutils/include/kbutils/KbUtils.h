#pragma once
// KB_Utils (libKB_Utils.so): the support library family's English texts and
// a few dialog templates, served by id, and the error descriptions built
// from them. Every export uses the library's own resources, whatever module
// calls it, and lets no exception out: where it cannot do its work it gives
// its empty result (a null string, a null template, -1 for the password
// prompts).
//
// A result typed BSTR is a new automation string owned by the caller, who
// frees it with pfcom::SysFreeString. Texts are UTF-16 there and UTF-8
// where a narrow form takes them. All exports may be called from any thread.
#include "base/WindowMessage.h"
#include "com/Bstr.h"
#include "com/Unknown.h"
#include "resources/Resources.h"

#include <cstdint>

#define KBUTILS_EXPORT extern "C" __attribute__((visibility("default")))

class CFileException;

// Texts other modules load by id.
enum : uint32_t {
    kKbTextInternalError = 1,          // "Internal error.", the fallback of every lookup
    kKbTextSystemException = 1024,     // "Caught system exception."
    kKbTextCaughtClass = 1025,         // "Caught %s" and a line feed
    kKbTextCannotLog = 1026,           // an exception that could not be logged
    kKbTextCannotLogOle = 1027,        // an OLE exception that could not be logged
    kKbTextPasswordFor = 2149,         // "Password needed for %s"
};

// Dialog templates of the library.
enum : int32_t {
    kKbDialogConvertArchive = 129,
    kKbDialogPassword = 267,
    kKbDialogAssignArchive = 464,
    kKbDialogDatabaseLogin = 540,
    kKbDialogCameraPanel = 791,
};

// The text of the exception's cause (0..14; any other cause gives text 1)
// with its file name for "%1", in place of what `description` held (freed).
// A null `description` or `exception` changes nothing.
KBUTILS_EXPORT void GetFileExceptionDescription(pfcom::BSTR* description, const CFileException* exception);
// The text of a common-dialog extended error; text 1 for an unknown code.
KBUTILS_EXPORT pfcom::BSTR GetCommDlgErrorDescription(uint32_t code);
// The text of an imaging-library error -729 .. -1 (text 1 where the library
// has none); an empty string for any other code.
KBUTILS_EXPORT pfcom::BSTR GetLeadErrorDescription(int32_t code);
// Text `id`; text 1 when it is missing or empty.
KBUTILS_EXPORT pfcom::BSTR KBLoadString(uint32_t id);
// Call the interface's AddRef or Release once; null does nothing.
KBUTILS_EXPORT void VBAddRef(pfcom::IUnknown* object);
KBUTILS_EXPORT void VBRelease(pfcom::IUnknown* object);
// The archive password prompt: a modal dialog (template 267) with a masked
// edit of at most 14 characters, OK and Cancel; the extended forms name the
// archive in the title ("Password needed for <name>"; an empty or null name
// keeps "Password needed") and show the "Save for trusted connection" check
// box when `showCheckBox` is not 0. The result is 1 (OK), 2 (Cancel) or -1
// when the dialog cannot be shown.
//
// On OK the entered text replaces `*password` (the previous string is freed)
// and the extended forms store the check box (1 ticked, 0 not) in
// `*saveTrusted` when it is given; Cancel and -1 write nothing. A null
// `initial` starts empty. The narrow forms take UTF-8 and use the wide
// forms' logic. The dialog's and the edit's copies of the password are
// wiped when the dialog ends. Call from the thread that runs the caller's
// windows; the dialog runs its own loop.
KBUTILS_EXPORT int32_t GetPassword(pfbase::WindowHandle parent, pfcom::BSTR* password, const char* initial);
KBUTILS_EXPORT int32_t GetPasswordEx(pfbase::WindowHandle parent, pfcom::BSTR* password, int32_t* saveTrusted,
                                     const char* initial, const char* archiveName, int32_t showCheckBox);
KBUTILS_EXPORT int32_t GetPasswordW(pfbase::WindowHandle parent, pfcom::BSTR* password,
                                    const char16_t* initial);
KBUTILS_EXPORT int32_t GetPasswordExW(pfbase::WindowHandle parent, pfcom::BSTR* password, int32_t* saveTrusted,
                                      const char16_t* initial, const char16_t* archiveName,
                                      int32_t showCheckBox);
// The text of a file-check result: codes 2 - k and 2 + k share one text;
// text 1 outside -5 .. 9.
KBUTILS_EXPORT pfcom::BSTR GetCheckFileErrorDescription(int32_t code);
// The text of a simple-mail result; an unknown code gives the text of
// unspecified errors.
KBUTILS_EXPORT pfcom::BSTR GetMapiErrorDescription(uint32_t code);
// The library's dialog template "#<id>"; null when it has none. The template
// stays valid while the library is loaded.
KBUTILS_EXPORT const pfres::DialogTemplate* KBLoadDialog(int32_t id);
