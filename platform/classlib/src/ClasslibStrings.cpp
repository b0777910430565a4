/*
 * Builds the library's table of English message texts once, during static initialization, and
 * registers it as the strings of one module. Simple exceptions use one fixed id each, while file
 * and archive errors use a base id plus their cause number, with "%1" marking where the file name
 * goes.
 */
#include "ClasslibStrings.h"

#include "classlib/App.h"

#include "resources/Resources.h"

namespace classlib {
namespace {

pfres::ModuleResources MakeStrings() {
    pfres::ModuleResources r;
    // The offset is the cause number itself: file cause 2 is 61710 + 2 = 61712, "could not be
    // found". File causes end at 61724 and archive causes start at 61730, so a file cause of 20 or
    // more would collide with them. Offset 1 is the fallback for unknown causes and must stay
    // generic in both groups.
    r.strings = {
        {kIdpNoErrorAvailable, "No error message is available."},
        {kIdsMemoryException, "Out of memory."},
        {kIdsInvalidArgException, "Encountered an improper argument."},
        {kIdsResourceException, "A required resource was unavailable."},
        {kIdsUnnamedFile, "an unnamed file"},

        {kIdsFileCause0 + 0, "No error occurred."},
        {kIdsFileCause0 + 1, "An unexpected error occurred while accessing %1."},
        {kIdsFileCause0 + 2, "The file %1 could not be found."},
        {kIdsFileCause0 + 3, "The path of %1 is not valid."},
        {kIdsFileCause0 + 4, "%1 could not be opened: too many files are open."},
        {kIdsFileCause0 + 5, "Access to %1 was refused."},
        {kIdsFileCause0 + 6, "%1 is not associated with a valid file handle."},
        {kIdsFileCause0 + 7, "%1 is the current directory and cannot be removed."},
        {kIdsFileCause0 + 8, "The directory is full; %1 could not be created."},
        {kIdsFileCause0 + 9, "Seeking in %1 failed."},
        {kIdsFileCause0 + 10, "A hardware I/O error occurred on %1."},
        {kIdsFileCause0 + 11, "%1 is in use by another process (sharing violation)."},
        {kIdsFileCause0 + 12, "A locked region of %1 was accessed (lock violation)."},
        {kIdsFileCause0 + 13, "The disk is full; %1 could not be written."},
        {kIdsFileCause0 + 14, "An attempt was made to read %1 past its end."},

        {kIdsArchiveCause0 + 0, "No error occurred."},
        {kIdsArchiveCause0 + 1, "An unexpected error occurred while reading or writing %1."},
        {kIdsArchiveCause0 + 2, "%1 could not be written: it is open for reading only."},
        {kIdsArchiveCause0 + 3, "The end of %1 was reached unexpectedly."},
        {kIdsArchiveCause0 + 4, "%1 could not be read: it is open for writing only."},
        {kIdsArchiveCause0 + 5, "%1 has an invalid format."},
        {kIdsArchiveCause0 + 6, "%1 holds an object of an unexpected type."},
        {kIdsArchiveCause0 + 7, "%1 holds data of an unsupported version."},
    };
    return r;
}

// Must stay above g_registration: objects in one source file are initialized in order of
// definition and destroyed in reverse, so the table exists for the registration's whole life.
const pfres::ModuleResources kStrings = MakeStrings();
pfres::ResourceRegistration g_registration(&kStrings);

} // namespace

// The handle comes from the address of the same table that was registered, which ties lookups to
// these strings.
pfbase::ModuleHandle ClasslibModule() { return pfbase::ModuleHandleOf(&kStrings); }

} // namespace classlib
