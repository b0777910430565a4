/*
 * Turns the numeric codes of a TWAIN triplet, and the return and condition codes that answer it,
 * into text. Each lookup gives the constant's own spelling or null, and the public functions pass
 * that result through one fallback, so a code without a name still yields readable text with its
 * number. Nothing here keeps state, so the functions can be called in any order. A separate helper
 * strips spaces from a text.
 */
#include "TripletText.h"

#include "twain/Constants.h"
#include "twain/Names.h"

#include <algorithm>

namespace {

// The number is written in decimal: a code of 0x8001 gives "unknown: 32769".
std::string Unknown(unsigned long value) { return "unknown: " + std::to_string(value); }

// The null test must come before the conversion, because building a std::string from a null
// pointer is undefined.
std::string NameOr(const char* name, unsigned long value) { return name ? std::string(name) : Unknown(value); }

// The # operator takes the argument as it is spelled, before macro expansion, so the text is the
// constant's name and not its value. Two constants of equal value in one switch would not compile.
#define NAME_CASE(constant) \
    case constant: return #constant

// The result points to a string literal, so it stays valid and must not be freed. Null means no
// name: 11 ends up as "unknown: 11".
const char* DataArgumentTypeName(TW_UINT16 dat) {
    // DAT_NULL (0), DAT_PARENT (4) and 11 are left without a name.
    switch (dat) {
        NAME_CASE(DAT_CAPABILITY);
        NAME_CASE(DAT_EVENT);
        NAME_CASE(DAT_IDENTITY);
        NAME_CASE(DAT_PENDINGXFERS);
        NAME_CASE(DAT_SETUPMEMXFER);
        NAME_CASE(DAT_SETUPFILEXFER);
        NAME_CASE(DAT_STATUS);
        NAME_CASE(DAT_USERINTERFACE);
        NAME_CASE(DAT_XFERGROUP);
        NAME_CASE(DAT_CUSTOMDSDATA);
        NAME_CASE(DAT_DEVICEEVENT);
        NAME_CASE(DAT_FILESYSTEM);
        NAME_CASE(DAT_PASSTHRU);
        NAME_CASE(DAT_IMAGEINFO);
        NAME_CASE(DAT_IMAGELAYOUT);
        NAME_CASE(DAT_IMAGEMEMXFER);
        NAME_CASE(DAT_IMAGENATIVEXFER);
        NAME_CASE(DAT_IMAGEFILEXFER);
        NAME_CASE(DAT_CIECOLOR);
        NAME_CASE(DAT_GRAYRESPONSE);
        NAME_CASE(DAT_RGBRESPONSE);
        NAME_CASE(DAT_JPEGCOMPRESSION);
        NAME_CASE(DAT_PALETTE8);
        NAME_CASE(DAT_EXTIMAGEINFO);
        NAME_CASE(DAT_AUDIOFILEXFER);
        NAME_CASE(DAT_AUDIOINFO);
        NAME_CASE(DAT_AUDIONATIVEXFER);
        NAME_CASE(DAT_LIVEIMAGENATIVEXFER);
        NAME_CASE(DAT_SHADING_REFERENCE);
        NAME_CASE(DAT_WHITE_BALANCE);
        NAME_CASE(DAT_COLOR_CALIBRATION);
        NAME_CASE(DAT_FILE_OVERWRITE);
        NAME_CASE(DAT_HISTOGRAM_ARRAY);
        NAME_CASE(DAT_IMAGE_NUMBER);
        NAME_CASE(DAT_ABORT_ACQUISITION);
        NAME_CASE(DAT_CONFIGURATION);
        NAME_CASE(DAT_CAMERA_LIBRARY_HANDLE);
        NAME_CASE(DAT_LIVEIMAGENATIVEXFER2);
        NAME_CASE(DAT_BLACK_SHADING_REFERENCE);
        NAME_CASE(DAT_PROGRESS_INFO_CALLBACK);
        NAME_CASE(DAT_PROGRESS_STEPS_CALLBACK);
        NAME_CASE(DAT_SELECT_IMAGE);
        NAME_CASE(DAT_DRIVE_LENS);
    default: return nullptr;
    }
}

const char* MessageName(TW_UINT16 msg) {
    // The notifications (MSG_XFERREADY ...) never reach the dispatcher and
    // have no name here.
    switch (msg) {
        NAME_CASE(MSG_GET);
        NAME_CASE(MSG_GETCURRENT);
        NAME_CASE(MSG_GETDEFAULT);
        NAME_CASE(MSG_SET);
        NAME_CASE(MSG_RESET);
        NAME_CASE(MSG_QUERYSUPPORT);
        NAME_CASE(MSG_OPENDS);
        NAME_CASE(MSG_CLOSEDS);
        NAME_CASE(MSG_DISABLEDS);
        NAME_CASE(MSG_ENABLEDS);
        NAME_CASE(MSG_ENABLEDSUIONLY);
        NAME_CASE(MSG_PROCESSEVENT);
        NAME_CASE(MSG_ENDXFER);
        NAME_CASE(MSG_CHANGEDIRECTORY);
        NAME_CASE(MSG_CREATEDIRECTORY);
        NAME_CASE(MSG_DELETE);
        NAME_CASE(MSG_FORMATMEDIA);
        NAME_CASE(MSG_GETCLOSE);
        NAME_CASE(MSG_GETFIRSTFILE);
        NAME_CASE(MSG_GETINFO);
        NAME_CASE(MSG_GETNEXTFILE);
        NAME_CASE(MSG_RENAME);
        NAME_CASE(MSG_PASSTHRU);
    default: return nullptr;
    }
}

const char* DataGroupName(TW_UINT32 dg) {
    // The whole value is compared, not its bits, so DG_CONTROL and DG_IMAGE combined (1 | 2 = 3)
    // give "unknown: 3".
    switch (dg) {
        NAME_CASE(DG_CONTROL);
        NAME_CASE(DG_IMAGE);
        NAME_CASE(DG_AUDIO);
    default: return nullptr;
    }
}

#undef NAME_CASE

} // namespace

std::string DataGroupText(TW_UINT32 dg) { return NameOr(DataGroupName(dg), dg); }
std::string DataArgumentTypeText(TW_UINT16 dat) { return NameOr(DataArgumentTypeName(dat), dat); }
std::string MessageText(TW_UINT16 msg) { return NameOr(MessageName(msg), msg); }
std::string ReturnCodeText(TW_UINT16 rc) { return NameOr(ReturnCodeName(rc), rc); }
std::string ConditionCodeText(TW_UINT16 cc) { return NameOr(ConditionCodeName(cc), cc); }

std::string WithoutBlanks(std::string text) {
    // remove only moves the kept characters forward; erase then cuts the leftover tail. "a b c"
    // becomes "abc", while tabs and line breaks stay.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
