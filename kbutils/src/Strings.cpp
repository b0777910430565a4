/*
 * Supplies the string table that Module.cpp places in the library's resources while its statics
 * are built, ahead of the registration object declared after it. The exports reach the texts by id
 * through LoadText, with ids chosen by the functions of TextIds.h, and the prompt loads its title
 * pattern directly. Texts are UTF-8 here and become UTF-16 only when an export makes its
 * automation string. An id that is absent or empty is answered with text 1, so that entry has to
 * stay, or the fallback itself would be empty.
 */
#include "UtilsResources.h"

#include "TextIds.h"

#include "kbutils/KbUtils.h"

namespace kbutils {

// The texts this library's functions serve. The rest of the family's table
// (texts of the image-database applications, most of the imaging library's
// texts) is not carried; its ids answer text 1.
std::map<uint32_t, std::string> MakeStrings() {
    // The map keeps only one of two entries with the same id and reports nothing, so a new id must
    // be unused. In texts 18 to 31, "%1" is filled with the file name by
    // GetFileExceptionDescription, while the "%s" of kKbTextPasswordFor is replaced by the
    // prompt's own code; the two markers are not interchangeable. Long texts are adjacent literals
    // that the compiler joins, so the space before each break is part of the text. The eight texts
    // 992 to 999 are enough for the fifteen file-check codes -5 to 9, because codes at equal
    // distance from 2 share one.
    std::map<uint32_t, std::string> s = {
        {kKbTextInternalError, "Internal error."},

        {17, "No error occurred."},
        {18, "An unknown error occurred while accessing %1."},
        {19, "%1 was not found."},
        {20, "%1 contains an invalid path."},
        {21, "%1 could not be opened because there are too many open files."},
        {22, "Access to %1 was denied."},
        {23, "An invalid file handle was associated with %1."},
        {24, "%1 could not be removed because it is the current directory."},
        {25, "%1 could not be created because the directory is full."},
        {26, "Seek failed on %1"},
        {27, "A hardware I/O error was reported while accessing %1."},
        {28, "A sharing violation occurred while accessing %1."},
        {29, "A locking violation occurred while accessing %1."},
        {30, "Disk full while accessing %1."},
        {31, "An attempt was made to access %1 past its end."},

        {64, "Failed to show the common dialog."},
        {65, "The common dialog function failed to find a specified resource."},
        {66, "The common dialog function failed during initialization. This error often occurs when "
             "insufficient memory is available."},
        {67, "The common dialog function failed to load a specified resource."},
        {68, "The common dialog function failed to load a specified string."},
        {69, "The common dialog function failed to lock a specified resource."},
        {70, "The common dialog function was unable to allocate memory for internal data structures."},
        {71, "The common dialog function was unable to lock the memory associated with a handle."},
        {72, "The ENABLETEMPLATE flag was set in the Flags member of a common-dialog data structure but "
             "the application failed to provide a corresponding instance handle."},
        {73, "The ENABLEHOOK flag was set in the Flags member of a common-dialog data structure but the "
             "application failed to provide a pointer to a corresponding hook function."},
        {74, "The ENABLETEMPLATE flag was set in the Flags member of a common-dialog data structure but "
             "the application failed to provide a corresponding template."},
        {75, "The RegisterWindowMessage function returned an error code when it was called by the common "
             "dialog function."},
        {76, "The lStructSize member of the corresponding common-dialog data structure is invalid."},
        {77, "The buffer at which the member LpstrFile points is too small."},
        {78, "Invalid filename"},
        {79, "An attempt to subclass a listbox failed due to insufficient memory."},

        // Imaging library, by code: -1, -2, -9, -100, -140, -530, -729, -260, -261.
        {512, "Not enough memory available."},
        {513, "Invalid bitmap handle."},
        {520, "Unknown file format."},
        {611, "User has aborted operation."},
        {651, "Bad TIFF tag."},
        {958, "JP2 failure."},
        {982, "The files required for initializing the PDF engine were not found, or they were found, "
              "but are not correct."},
        {983, "Configuration was successful, but you need to restart Windows."},
        {984, "Invalid Handle."},

        {992, "The path has been changed automatically."},
        {993, "OK has been pressed."},
        {994, "File not found."},
        {995, "Cancel was pressed."},
        {996, "Internal error."},
        {997, "Media not found."},
        {998, "Network is not connected."},
        {999, "The file has a different date."},

        {kKbTextSystemException, "Caught system exception."},
        {kKbTextCaughtClass, "Caught %s\n"},
        {kKbTextCannotLog, "An exception was caught, but it was impossible to log it."},
        {kKbTextCannotLogOle, "An OLE exception was caught, but it was impossible to log it."},

        {kKbTextPasswordFor, "Password needed for %s"},

        {5263, "The specified attachment was not found. No message was sent."},
        {5264, "The specified attachment could not be opened. No message was sent."},
        {5265, "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent."},
        {5266, "One or more unspecified errors occurred. No message was sent."},
        {5267, "There was insufficient memory to proceed. No message was sent."},
        {5268, "One or more recipients were invalid or did not resolve to any address."},
        {5269, "There was no default logon, and the user failed to log on successfully when the logon "
               "dialog box was displayed. No message was sent."},
        {5270, "The text in the message was too large. No message was sent."},
        {5271, "There were too many file attachments. No message was sent."},
        {5272, "There were too many recipients. No message was sent."},
        {5273, "A recipient did not appear in the address list. No message was sent."},
        {5274, "The user canceled one of the dialog boxes. No message was sent."},
        {5275, "The call succeeded and the message was sent."},
        {5276, "A recipient matched more than one of the recipient descriptor structures and MAPI_DIALOG "
               "was not set. No message was sent."},
    };
    // The imaging range holds 473 ids for 449 texts: the ids no code reaches
    // are empty entries of the table.
    for (uint32_t id = kLeadFirstId; id <= kLeadLastId; ++id) {
        // emplace does not replace an existing entry, so a text listed above would survive even if
        // its id counted as unreached. Ids that a code does reach but that have no text above get
        // no entry at all. LoadText answers text 1 in both cases, so the difference shows only to
        // code that reads the table directly. Codes and ids do not keep one fixed distance: -1 has
        // 512 and -140 has 651, both 511 minus the code, but -530 has 958 and not 1041.
        if (!IsLeadIdReached(id)) s.emplace(id, std::string());
    }
    // From here on the table is not changed: Module.cpp keeps it in a const object.
    return s;
}

} // namespace kbutils
