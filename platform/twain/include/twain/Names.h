/*
 * Maps the 16-bit codes of a TWAIN call to the spelling of their constants through two
 * independent, stateless switches, one for the call's result and one for the reason behind a
 * failure.
 */
#pragma once
// Constant names of return and condition codes, for reports and logs.
// Values without a name (7 and 8 among the condition codes) give null, so
// each caller writes unknown values in its own form.
#include "twain/Constants.h"

// The result points to a string literal, so it stays valid for the whole run and must not be freed
// or written to.
inline const char* ReturnCodeName(TW_UINT16 rc) {
    switch (rc) {
    case TWRC_SUCCESS: return "TWRC_SUCCESS";
    // Says only that the call failed; the reason is a separate condition code, for example
    // TWCC_SEQERROR, which ConditionCodeName spells out.
    case TWRC_FAILURE: return "TWRC_FAILURE";
    case TWRC_CHECKSTATUS: return "TWRC_CHECKSTATUS";
    case TWRC_CANCEL: return "TWRC_CANCEL";
    case TWRC_DSEVENT: return "TWRC_DSEVENT";
    case TWRC_NOTDSEVENT: return "TWRC_NOTDSEVENT";
    case TWRC_XFERDONE: return "TWRC_XFERDONE";
    case TWRC_ENDOFLIST: return "TWRC_ENDOFLIST";
    case TWRC_INFONOTSUPPORTED: return "TWRC_INFONOTSUPPORTED";
    case TWRC_DATANOTAVAILABLE: return "TWRC_DATANOTAVAILABLE";
    default: return nullptr;
    }
}

// Takes TW_STATUS::ConditionCode, not a return code: both are TW_UINT16, so the compiler accepts a
// mix-up, and 1 would read TWCC_BUMMER instead of TWRC_FAILURE.
inline const char* ConditionCodeName(TW_UINT16 cc) {
    switch (cc) {
    case TWCC_SUCCESS: return "TWCC_SUCCESS";
    case TWCC_BUMMER: return "TWCC_BUMMER";
    case TWCC_LOWMEMORY: return "TWCC_LOWMEMORY";
    case TWCC_NODS: return "TWCC_NODS";
    case TWCC_MAXCONNECTIONS: return "TWCC_MAXCONNECTIONS";
    case TWCC_OPERATIONERROR: return "TWCC_OPERATIONERROR";
    case TWCC_BADCAP: return "TWCC_BADCAP";
    case TWCC_BADPROTOCOL: return "TWCC_BADPROTOCOL";
    case TWCC_BADVALUE: return "TWCC_BADVALUE";
    case TWCC_SEQERROR: return "TWCC_SEQERROR";
    case TWCC_BADDEST: return "TWCC_BADDEST";
    case TWCC_CAPUNSUPPORTED: return "TWCC_CAPUNSUPPORTED";
    case TWCC_CAPBADOPERATION: return "TWCC_CAPBADOPERATION";
    case TWCC_CAPSEQERROR: return "TWCC_CAPSEQERROR";
    case TWCC_DENIED: return "TWCC_DENIED";
    case TWCC_FILEEXISTS: return "TWCC_FILEEXISTS";
    case TWCC_FILENOTFOUND: return "TWCC_FILENOTFOUND";
    case TWCC_NOTEMPTY: return "TWCC_NOTEMPTY";
    case TWCC_PAPERJAM: return "TWCC_PAPERJAM";
    case TWCC_PAPERDOUBLEFEED: return "TWCC_PAPERDOUBLEFEED";
    case TWCC_FILEWRITEERROR: return "TWCC_FILEWRITEERROR";
    case TWCC_CHECKDEVICEONLINE: return "TWCC_CHECKDEVICEONLINE";
    // Test for null before formatting with %s or building a std::string.
    default: return nullptr;
    }
}
