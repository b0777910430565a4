/*
 * Gives names to the numbers that make up a TWAIN call and its answer; nothing here runs. A call
 * is a triplet of data group, data argument type and message, and the data behind it carries the
 * item types, containers and capability ids further down. A return code comes back first, and a
 * condition code explains a failure. Most families are numbered on their own, so 0x0001 is
 * DG_CONTROL, DAT_CAPABILITY, MSG_GET and TWRC_FAILURE alike; the CAP_, ICAP_ and ACAP_ names
 * share one set of ids.
 */
#pragma once
// The TWAIN constants this system uses, with the values of the public TWAIN
// standard (release 2.5) and, above CAP_CUSTOMBASE and for the data
// argument types from 0x800A on, this camera's own values. Both sides of the
// source manager compile against these, so the values must never change.
//
// DAT_NULL is 0, as the standard says: a data source's notifications to the
// source manager (MSG_XFERREADY and the others) carry it. 4 is DAT_PARENT,
// which only an application's calls to the source manager use.
#include "twain/Types.h"

// Data groups.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
// Groups are single bits so that one SupportedGroups word can hold several: DG_CONTROL | DG_IMAGE
// is 0x0003.
constexpr TW_UINT32 DG_IMAGE   = 0x0002;
constexpr TW_UINT32 DG_AUDIO   = 0x0004;
// The data groups of a SupportedGroups word are its low 16 bits; the flags
// above say who speaks TWAIN 2: the source manager, an application, a
// data source.
constexpr TW_UINT32 DG_MASK    = 0xFFFF;
// These flags share the word with the groups. A TWAIN 2 data source offering control and image has
// 0x40000003; masking with DG_MASK leaves 0x0003. Comparing the unmasked word with a group value
// fails as soon as a flag is set.
constexpr TW_UINT32 DF_DSM2    = 0x10000000;
constexpr TW_UINT32 DF_APP2    = 0x20000000;
constexpr TW_UINT32 DF_DS2     = 0x40000000;

// Data argument types; 0x800A and above are this camera's custom types.
constexpr TW_UINT16 DAT_NULL                    = 0x0000;
// Carries a capability id, a container type and a handle to the container. On a get the source
// allocates the container and the application frees it; on a set the application does both.
constexpr TW_UINT16 DAT_CAPABILITY              = 0x0001;
constexpr TW_UINT16 DAT_EVENT                   = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY                = 0x0003;
constexpr TW_UINT16 DAT_PARENT                  = 0x0004;  // MSG_OPENDSM, MSG_CLOSEDSM
// Holds the count of images still to come, which MSG_ENDXFER brings up to date after each
// transfer. The field has 16 bits, and 0xFFFF says that more may come but their number is not
// known.
constexpr TW_UINT16 DAT_PENDINGXFERS            = 0x0005;
// The two setup types come before their transfers: this one tells which buffer sizes suit
// DAT_IMAGEMEMXFER, the next sets the name and format for DAT_IMAGEFILEXFER.
constexpr TW_UINT16 DAT_SETUPMEMXFER            = 0x0006;
constexpr TW_UINT16 DAT_SETUPFILEXFER           = 0x0007;
// Fetches the condition code of the last failure, so it has to be asked straight after
// TWRC_FAILURE, before another call replaces the code.
constexpr TW_UINT16 DAT_STATUS                  = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE           = 0x0009;
constexpr TW_UINT16 DAT_XFERGROUP               = 0x000A;
// The source's settings as one opaque block: an application stores it and hands it back without
// interpreting it.
constexpr TW_UINT16 DAT_CUSTOMDSDATA            = 0x000C;
constexpr TW_UINT16 DAT_DEVICEEVENT             = 0x000D;
constexpr TW_UINT16 DAT_FILESYSTEM              = 0x000E;
constexpr TW_UINT16 DAT_PASSTHRU                = 0x000F;
constexpr TW_UINT16 DAT_CALLBACK                = 0x0010;  // MSG_REGISTER_CALLBACK
constexpr TW_UINT16 DAT_CALLBACK2               = 0x0012;  // MSG_REGISTER_CALLBACK
// The number lies outside the run of control types above, yet this is a DG_CONTROL operation. It
// passes on the memory functions, which both sides need before they exchange container handles.
constexpr TW_UINT16 DAT_ENTRYPOINT              = 0x0403;  // MSG_GET (application), MSG_SET (source)
constexpr TW_UINT16 DAT_IMAGEINFO               = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT             = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER            = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER         = 0x0104;
constexpr TW_UINT16 DAT_IMAGEFILEXFER           = 0x0105;
constexpr TW_UINT16 DAT_CIECOLOR                = 0x0106;
constexpr TW_UINT16 DAT_GRAYRESPONSE            = 0x0107;
constexpr TW_UINT16 DAT_RGBRESPONSE             = 0x0108;
constexpr TW_UINT16 DAT_JPEGCOMPRESSION         = 0x0109;
constexpr TW_UINT16 DAT_PALETTE8                = 0x010A;
constexpr TW_UINT16 DAT_EXTIMAGEINFO            = 0x010B;
constexpr TW_UINT16 DAT_AUDIOFILEXFER           = 0x0201;
constexpr TW_UINT16 DAT_AUDIOINFO               = 0x0202;
constexpr TW_UINT16 DAT_AUDIONATIVEXFER         = 0x0203;
// Custom types and custom capability ids overlap in number: 0x800A is this type in a triplet and
// ICAP_GAIN as a capability. Another vendor's source may give these numbers another meaning, so an
// application has to know from the identity which source it is talking to.
constexpr TW_UINT16 DAT_LIVEIMAGENATIVEXFER     = 0x800A;
constexpr TW_UINT16 DAT_SHADING_REFERENCE       = 0x800B;
constexpr TW_UINT16 DAT_WHITE_BALANCE           = 0x800C;
constexpr TW_UINT16 DAT_COLOR_CALIBRATION       = 0x800D;
constexpr TW_UINT16 DAT_FILE_OVERWRITE          = 0x800E;
constexpr TW_UINT16 DAT_HISTOGRAM_ARRAY         = 0x800F;
constexpr TW_UINT16 DAT_IMAGE_NUMBER            = 0x8010;
constexpr TW_UINT16 DAT_ABORT_ACQUISITION       = 0x8011;
constexpr TW_UINT16 DAT_CONFIGURATION           = 0x8012;
constexpr TW_UINT16 DAT_CAMERA_LIBRARY_HANDLE   = 0x8013;
constexpr TW_UINT16 DAT_LIVEIMAGENATIVEXFER2    = 0x8014;
constexpr TW_UINT16 DAT_BLACK_SHADING_REFERENCE = 0x8015;
// The numbers are no longer consecutive from here on. A table indexed by the distance from 0x800A
// would need 41 slots for 16 types, up to 0x8032.
constexpr TW_UINT16 DAT_PROGRESS_INFO_CALLBACK  = 0x801E;
constexpr TW_UINT16 DAT_PROGRESS_STEPS_CALLBACK = 0x801F;
constexpr TW_UINT16 DAT_SELECT_IMAGE            = 0x8028;
constexpr TW_UINT16 DAT_DRIVE_LENS              = 0x8032;

// Messages.
constexpr TW_UINT16 MSG_NULL            = 0x0000;
// For a capability this returns the available values together with the current and default ones,
// while the next two messages return a single value. A reader of MSG_GET therefore has to look at
// the container type before touching the data.
constexpr TW_UINT16 MSG_GET             = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT      = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT      = 0x0003;
// Starts a walk through a list, such as the source manager's data sources under DAT_IDENTITY.
// MSG_GETNEXT continues from the remembered place until TWRC_ENDOFLIST.
constexpr TW_UINT16 MSG_GETFIRST        = 0x0004;
constexpr TW_UINT16 MSG_GETNEXT         = 0x0005;
constexpr TW_UINT16 MSG_SET             = 0x0006;
// Puts a capability back to its default; with DAT_PENDINGXFERS it discards the images still
// waiting instead.
constexpr TW_UINT16 MSG_RESET           = 0x0007;
constexpr TW_UINT16 MSG_QUERYSUPPORT    = 0x0008;
// This and the three after it run from the source towards the application. Images may be fetched
// only once MSG_XFERREADY has arrived. MSG_CLOSEDSREQ is just a request: the source stays enabled
// until the application sends MSG_DISABLEDS.
constexpr TW_UINT16 MSG_XFERREADY       = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ      = 0x0102;
// Reports that the user accepted the settings in a dialog opened by MSG_ENABLEDSUIONLY, where
// MSG_CLOSEDSREQ reports that the dialog was dismissed.
constexpr TW_UINT16 MSG_CLOSEDSOK       = 0x0103;
constexpr TW_UINT16 MSG_DEVICEEVENT     = 0x0104;
// The open, close, enable and disable messages nest: manager, then source, then enabling, and back
// in reverse. A call made out of this order is answered by TWRC_FAILURE with TWCC_SEQERROR.
constexpr TW_UINT16 MSG_OPENDSM         = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM        = 0x0302;
constexpr TW_UINT16 MSG_OPENDS          = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS         = 0x0402;
// Here the ending message has the lower number, unlike the open and close pairs above, so the
// numbers do not give the order of calls.
constexpr TW_UINT16 MSG_DISABLEDS       = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS        = 0x0502;
constexpr TW_UINT16 MSG_ENABLEDSUIONLY  = 0x0503;
constexpr TW_UINT16 MSG_PROCESSEVENT    = 0x0601;
// Goes with DAT_PENDINGXFERS and is due after every image; until it is sent the source cannot go
// on to the next one.
constexpr TW_UINT16 MSG_ENDXFER         = 0x0701;
// From here to MSG_RENAME the messages belong to DAT_FILESYSTEM and act on the storage of the
// device, not on the host's directories.
constexpr TW_UINT16 MSG_CHANGEDIRECTORY = 0x0801;
constexpr TW_UINT16 MSG_CREATEDIRECTORY = 0x0802;
constexpr TW_UINT16 MSG_DELETE          = 0x0803;
constexpr TW_UINT16 MSG_FORMATMEDIA     = 0x0804;
constexpr TW_UINT16 MSG_GETCLOSE        = 0x0805;
constexpr TW_UINT16 MSG_GETFIRSTFILE    = 0x0806;
constexpr TW_UINT16 MSG_GETINFO         = 0x0807;
constexpr TW_UINT16 MSG_GETNEXTFILE     = 0x0808;
constexpr TW_UINT16 MSG_RENAME          = 0x0809;
constexpr TW_UINT16 MSG_PASSTHRU        = 0x0901;
constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;

// Return codes.
constexpr TW_UINT16 TWRC_SUCCESS          = 0x0000;
// Return codes are plain values, not bits, and several of them are no failure: a finished image
// gives TWRC_XFERDONE, and TWRC_CHECKSTATUS says that a value was accepted with an adjustment and
// should be read back. A test for TWRC_SUCCESS alone would take both for errors.
constexpr TW_UINT16 TWRC_FAILURE          = 0x0001;
constexpr TW_UINT16 TWRC_CHECKSTATUS      = 0x0002;
// Ends a transfer without a fault, so there is no condition code to look up, but MSG_ENDXFER is
// still due.
constexpr TW_UINT16 TWRC_CANCEL           = 0x0003;
// The two possible answers to MSG_PROCESSEVENT: the source has used the event, or the application
// has to handle it itself.
constexpr TW_UINT16 TWRC_DSEVENT          = 0x0004;
constexpr TW_UINT16 TWRC_NOTDSEVENT       = 0x0005;
constexpr TW_UINT16 TWRC_XFERDONE         = 0x0006;
constexpr TW_UINT16 TWRC_ENDOFLIST        = 0x0007;
// This code and the next are set per item in a DAT_EXTIMAGEINFO answer, so the call can succeed
// while single items carry one of them.
constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 0x0008;
constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 0x0009;

// Condition codes (DAT_STATUS).
constexpr TW_UINT16 TWCC_SUCCESS           = 0x0000;
// The general failure, for cases no narrower code fits. It equals TWRC_FAILURE in number, so the
// two fields must not be mixed up.
constexpr TW_UINT16 TWCC_BUMMER            = 0x0001;
constexpr TW_UINT16 TWCC_LOWMEMORY         = 0x0002;
constexpr TW_UINT16 TWCC_NODS              = 0x0003;
constexpr TW_UINT16 TWCC_MAXCONNECTIONS    = 0x0004;
constexpr TW_UINT16 TWCC_OPERATIONERROR    = 0x0005;
// The older, general answer to a capability problem. TWCC_CAPUNSUPPORTED, TWCC_CAPBADOPERATION and
// TWCC_CAPSEQERROR tell apart an unknown capability, an operation it does not allow, and a
// dependency on another capability. The next code is 0x0009, so the list has a hole.
constexpr TW_UINT16 TWCC_BADCAP            = 0x0006;
// An unknown triplet gives this code, a known one with unsuitable data gives TWCC_BADVALUE, and a
// valid one sent in the wrong state gives TWCC_SEQERROR.
constexpr TW_UINT16 TWCC_BADPROTOCOL       = 0x0009;
constexpr TW_UINT16 TWCC_BADVALUE          = 0x000A;
constexpr TW_UINT16 TWCC_SEQERROR          = 0x000B;
constexpr TW_UINT16 TWCC_BADDEST           = 0x000C;
constexpr TW_UINT16 TWCC_CAPUNSUPPORTED    = 0x000D;
constexpr TW_UINT16 TWCC_CAPBADOPERATION   = 0x000E;
constexpr TW_UINT16 TWCC_CAPSEQERROR       = 0x000F;
constexpr TW_UINT16 TWCC_DENIED            = 0x0010;
constexpr TW_UINT16 TWCC_FILEEXISTS        = 0x0011;
constexpr TW_UINT16 TWCC_FILENOTFOUND      = 0x0012;
constexpr TW_UINT16 TWCC_NOTEMPTY          = 0x0013;
constexpr TW_UINT16 TWCC_PAPERJAM          = 0x0014;
constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED   = 0x0015;
constexpr TW_UINT16 TWCC_FILEWRITEERROR    = 0x0016;
constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 0x0017;

// Item types.
constexpr TW_UINT16 TWTY_INT8   = 0x0000;
// The type fixes the spacing of a container's items, so it has to be read before them: three
// TWTY_UINT16 items take 6 bytes, three TWTY_UINT32 items 12.
constexpr TW_UINT16 TWTY_INT16  = 0x0001;
constexpr TW_UINT16 TWTY_INT32  = 0x0002;
constexpr TW_UINT16 TWTY_UINT8  = 0x0003;
constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
constexpr TW_UINT16 TWTY_UINT32 = 0x0005;
constexpr TW_UINT16 TWTY_BOOL   = 0x0006;
// Fixed point, with a signed 16-bit whole part and an unsigned fraction in 65536ths: 2.5 is 2 and
// 32768, while -0.25 is -1 and 49152. TWTY_FRAME is four of these, for left, top, right and
// bottom.
constexpr TW_UINT16 TWTY_FIX32  = 0x0007;
constexpr TW_UINT16 TWTY_FRAME  = 0x0008;
// The number in the name is not the storage size: the standard's arrays have 34, 66, 130 and 256
// bytes, and strings in a list are spaced by those sizes.
constexpr TW_UINT16 TWTY_STR32  = 0x0009;
constexpr TW_UINT16 TWTY_STR64  = 0x000A;
constexpr TW_UINT16 TWTY_STR128 = 0x000B;
constexpr TW_UINT16 TWTY_STR255 = 0x000C;

// Containers.
constexpr TW_UINT16 TWON_ARRAY       = 0x0003;
// The current and default entries are zero-based positions in the list, not values: with items 1,
// 2 and 4 and a current index of 2, the current value is 4.
constexpr TW_UINT16 TWON_ENUMERATION = 0x0004;
constexpr TW_UINT16 TWON_ONEVALUE    = 0x0005;
// Describes evenly spaced values without listing them: minimum 0, maximum 100 and step 25 stand
// for 0, 25, 50, 75 and 100.
constexpr TW_UINT16 TWON_RANGE       = 0x0006;

// Bits of a MSG_QUERYSUPPORT answer.
constexpr TW_UINT16 TWQC_GET        = 0x0001;
// The bits do not follow the message numbers: MSG_GETCURRENT is 2, but bit value 2 means that
// setting is allowed. A capability that can only be read answers 0x0001 | 0x0004 | 0x0008, which
// is 0x000D; one that allows all five operations answers 0x001F.
constexpr TW_UINT16 TWQC_SET        = 0x0002;
constexpr TW_UINT16 TWQC_GETDEFAULT = 0x0004;
constexpr TW_UINT16 TWQC_GETCURRENT = 0x0008;
constexpr TW_UINT16 TWQC_RESET      = 0x0010;

// Memory flags of TW_MEMORY.
constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
// An owner flag is combined with either this or TWMF_HANDLE: application memory given by address
// is 0x0009. The flags therefore have to be tested one by one, and a block given by handle has to
// be locked before use.
constexpr TW_UINT32 TWMF_POINTER = 0x0008;
constexpr TW_UINT32 TWMF_HANDLE  = 0x0010;

// Transfer mechanisms (ICAP_XFERMECH).
constexpr TW_UINT16 TWSX_NATIVE = 0x0000;
constexpr TW_UINT16 TWSX_FILE   = 0x0001;
// DAT_IMAGEMEMXFER is called again and again, one piece of the image each time. TWRC_SUCCESS means
// that more follows, and TWRC_XFERDONE comes with the last piece.
constexpr TW_UINT16 TWSX_MEMORY = 0x0002;

// Pixel types (ICAP_PIXELTYPE).
constexpr TW_UINT16 TWPT_GRAY    = 0x0001;
// The types listed here begin at 1; in the standard 0 is black and white, so a zeroed field does
// not mean grey.
constexpr TW_UINT16 TWPT_RGB     = 0x0002;
constexpr TW_UINT16 TWPT_PALETTE = 0x0003;

// Palette types (TW_PALETTE8.PaletteType).
constexpr TW_UINT16 TWPA_RGB = 0x0000;

// Compression (ICAP_COMPRESSION).
constexpr TW_UINT16 TWCP_NONE = 0x0000;

// Image file formats (ICAP_IMAGEFILEFORMAT, TW_SETUPFILEXFER.Format).
constexpr TW_UINT16 TWFF_BMP = 0x0002;

// Units (ICAP_UNITS).
constexpr TW_UINT16 TWUN_INCHES      = 0x0000;
// One inch is 2.54 centimetres, 6 picas, 72 points, 1440 twips or 25.4 millimetres. Resolutions
// change with the unit too: 300 per inch is about 118.1 per centimetre.
constexpr TW_UINT16 TWUN_CENTIMETERS = 0x0001;
constexpr TW_UINT16 TWUN_PICAS       = 0x0002;
constexpr TW_UINT16 TWUN_POINTS      = 0x0003;
constexpr TW_UINT16 TWUN_TWIPS       = 0x0004;
// Not a length, so no fixed factor leads from it to the other units; the resolution is needed as
// well.
constexpr TW_UINT16 TWUN_PIXELS      = 0x0005;
constexpr TW_UINT16 TWUN_MILLIMETERS = 0x0006;

// Language codes (TW_VERSION.Language).
constexpr TW_UINT16 TWLG_ENGLISH            = 0x0002;
// These are TWAIN's own codes, not Windows language identifiers: German is 0x0006 here and 0x0407
// there, so a value must be mapped, not copied, between the two.
constexpr TW_UINT16 TWLG_FRENCH             = 0x0005;
constexpr TW_UINT16 TWLG_GERMAN             = 0x0006;
constexpr TW_UINT16 TWLG_ITALIAN            = 0x0008;
constexpr TW_UINT16 TWLG_SPANISH            = 0x000B;
// The same number as TWCY_SWITZERLAND; only the field it stands in tells language from country.
constexpr TW_UINT16 TWLG_CHINESE_SIMPLIFIED = 0x0029;
constexpr TW_UINT16 TWLG_HUNGARIAN          = 0x0041;
constexpr TW_UINT16 TWLG_JAPANESE           = 0x0044;
constexpr TW_UINT16 TWLG_KOREAN             = 0x0045;
constexpr TW_UINT16 TWLG_RUSSIAN            = 0x004E;

// Country codes (TW_VERSION.Country).
constexpr TW_UINT16 TWCY_SWITZERLAND = 0x0029;

// Capabilities of every data source; custom ids start at CAP_CUSTOMBASE.
constexpr TW_UINT16 CAP_XFERCOUNT              = 0x0001;
// A definition here does not mean that a source offers the capability. CAP_SUPPORTEDCAPS lists the
// ids it has, and MSG_QUERYSUPPORT tells what may be done with one.
constexpr TW_UINT16 CAP_AUTHOR                 = 0x1000;
constexpr TW_UINT16 CAP_CAPTION                = 0x1001;
constexpr TW_UINT16 CAP_FEEDERENABLED          = 0x1002;
constexpr TW_UINT16 CAP_FEEDERLOADED           = 0x1003;
constexpr TW_UINT16 CAP_TIMEDATE               = 0x1004;
constexpr TW_UINT16 CAP_SUPPORTEDCAPS          = 0x1005;
// Names the capabilities that may still be changed after MSG_ENABLEDS; the others have to be
// settled before it.
constexpr TW_UINT16 CAP_EXTENDEDCAPS           = 0x1006;
constexpr TW_UINT16 CAP_AUTOFEED               = 0x1007;
// This one and the next two are actions rather than settings: setting them to true moves paper.
constexpr TW_UINT16 CAP_CLEARPAGE              = 0x1008;
constexpr TW_UINT16 CAP_FEEDPAGE               = 0x1009;
constexpr TW_UINT16 CAP_REWINDPAGE             = 0x100A;
constexpr TW_UINT16 CAP_INDICATORS             = 0x100B;
constexpr TW_UINT16 CAP_PAPERDETECTABLE        = 0x100D;
// When false, the source cannot work without its own dialog, so an application that wants to hide
// it has to ask here first.
constexpr TW_UINT16 CAP_UICONTROLLABLE         = 0x100E;
constexpr TW_UINT16 CAP_DEVICEONLINE           = 0x100F;
constexpr TW_UINT16 CAP_AUTOSCAN               = 0x1010;
constexpr TW_UINT16 CAP_THUMBNAILSENABLED      = 0x1011;
// Tells what the device can do, while CAP_DUPLEXENABLED switches it on or off.
constexpr TW_UINT16 CAP_DUPLEX                 = 0x1012;
constexpr TW_UINT16 CAP_DUPLEXENABLED          = 0x1013;
// Tells whether MSG_ENABLEDSUIONLY may be used, as the next one does for DAT_CUSTOMDSDATA.
constexpr TW_UINT16 CAP_ENABLEDSUIONLY         = 0x1014;
constexpr TW_UINT16 CAP_CUSTOMDSDATA           = 0x1015;
constexpr TW_UINT16 CAP_ENDORSER               = 0x1016;
constexpr TW_UINT16 CAP_JOBCONTROL             = 0x1017;
constexpr TW_UINT16 CAP_ALARMS                 = 0x1018;
constexpr TW_UINT16 CAP_ALARMVOLUME            = 0x1019;
constexpr TW_UINT16 CAP_AUTOMATICCAPTURE       = 0x101A;
// This time and the next are in milliseconds and belong to the series that CAP_AUTOMATICCAPTURE
// starts.
constexpr TW_UINT16 CAP_TIMEBEFOREFIRSTCAPTURE = 0x101B;
constexpr TW_UINT16 CAP_TIMEBETWEENCAPTURES    = 0x101C;
constexpr TW_UINT16 CAP_CLEARBUFFERS           = 0x101D;
constexpr TW_UINT16 CAP_MAXBATCHBUFFERS        = 0x101E;
constexpr TW_UINT16 CAP_DEVICETIMEDATE         = 0x101F;
constexpr TW_UINT16 CAP_POWERSUPPLY            = 0x1020;
constexpr TW_UINT16 CAP_CAMERAPREVIEWUI        = 0x1021;
// Selects the events the application wants to hear about through MSG_DEVICEEVENT.
constexpr TW_UINT16 CAP_DEVICEEVENT            = 0x1022;
constexpr TW_UINT16 CAP_SERIALNUMBER           = 0x1024;
constexpr TW_UINT16 CAP_PRINTER                = 0x1026;
constexpr TW_UINT16 CAP_PRINTERENABLED         = 0x1027;
constexpr TW_UINT16 CAP_PRINTERINDEX           = 0x1028;
constexpr TW_UINT16 CAP_PRINTERMODE            = 0x1029;
constexpr TW_UINT16 CAP_PRINTERSTRING          = 0x102A;
constexpr TW_UINT16 CAP_PRINTERSUFFIX          = 0x102B;
constexpr TW_UINT16 CAP_LANGUAGE               = 0x102C;
constexpr TW_UINT16 CAP_FEEDERALIGNMENT        = 0x102D;
constexpr TW_UINT16 CAP_FEEDERORDER            = 0x102E;
constexpr TW_UINT16 CAP_REACQUIREALLOWED       = 0x1030;
constexpr TW_UINT16 CAP_BATTERYMINUTES         = 0x1032;
constexpr TW_UINT16 CAP_BATTERYPERCENTAGE      = 0x1033;
// The border between standard and custom ids, and itself in use as ICAP_EXPOSURE_STEPS. Custom
// CAP_ and ICAP_ names draw from the same numbers and interleave, as 0x8010 is
// CAP_CLOSE_AFTER_ACQUIRE and 0x8011 is ICAP_SHARPEN, so a new id has to be checked against both
// lists.
constexpr TW_UINT16 CAP_CUSTOMBASE             = 0x8000;
constexpr TW_UINT16 CAP_FIND_FOCUS             = 0x800F;
constexpr TW_UINT16 CAP_CLOSE_AFTER_ACQUIRE    = 0x8010;
constexpr TW_UINT16 CAP_CAMERA_TYPE            = 0x8013;
constexpr TW_UINT16 CAP_SHOW_COLOR_WHEEL       = 0x8014;
// Not the number of DAT_CONFIGURATION, which is 0x8012; as a capability id that number is
// ICAP_BINNING.
constexpr TW_UINT16 CAP_CONFIGURATION          = 0x801C;
constexpr TW_UINT16 CAP_EXPANDED_CAPS          = 0x801D;
constexpr TW_UINT16 CAP_ACQUIRE_ALLOWED        = 0x803B;
constexpr TW_UINT16 CAP_SHOW_BWGAMMA_VALUES    = 0x803D;
constexpr TW_UINT16 CAP_USER_CHANGEABLE_CAPS   = 0x803E;
constexpr TW_UINT16 CAP_CHANGE_CAMERA_ALLOWED  = 0x804D;
constexpr TW_UINT16 CAP_ERROR_INFO             = 0x804E;
// The name with the 2 has the lower id; CAP_COOLING follows at 0x805D.
constexpr TW_UINT16 CAP_COOLING2               = 0x804F;
constexpr TW_UINT16 CAP_PROGRESS_INFO          = 0x8050;
constexpr TW_UINT16 CAP_FOCUS_VALUE            = 0x805C;
constexpr TW_UINT16 CAP_COOLING                = 0x805D;
constexpr TW_UINT16 CAP_DEVICE                 = 0x8060;
constexpr TW_UINT16 CAP_TRIGGER_MODE           = 0x8061;
constexpr TW_UINT16 CAP_TRIGGER_SETTINGS       = 0x8062;
constexpr TW_UINT16 CAP_ZOOM_FOCUS             = 0x8064;
constexpr TW_UINT16 CAP_CHIPSIZE_WIDTH         = 0x806A;
constexpr TW_UINT16 CAP_CHIPSIZE_HEIGHT        = 0x806B;
constexpr TW_UINT16 CAP_SHOW_ALL_RESOLUTIONS   = 0x806E;
constexpr TW_UINT16 CAP_CAMERA_STATE           = 0x8070;
constexpr TW_UINT16 CAP_SHOW_RGB_VALUES        = 0x8075;
constexpr TW_UINT16 CAP_RDF_PATH               = 0x807A;
constexpr TW_UINT16 CAP_LIVE_THREAD_ACTIVE     = 0x807B;
constexpr TW_UINT16 CAP_SHOW_FPS_VALUES        = 0x807C;
constexpr TW_UINT16 CAP_USE_ZOOM_FOCUS         = 0x807D;
constexpr TW_UINT16 CAP_PARAMETER_RESTORE      = 0x807E;
constexpr TW_UINT16 CAP_SHOW_GAMMA_CURVE       = 0x8080;
constexpr TW_UINT16 CAP_SHADING_FOLDER         = 0x8084;
constexpr TW_UINT16 CAP_SENSOR_IDENTIFIER      = 0x8085;
constexpr TW_UINT16 CAP_BITDEPTH_SET           = 0x8087;
// The live pair comes before the plain pair here, while for the chip size the plain pair is at
// 0x806A and the live one at 0x80AA. No single offset leads from a plain id to its live one.
constexpr TW_UINT16 CAP_LIVE_PIXELSIZE_WIDTH   = 0x8088;
constexpr TW_UINT16 CAP_LIVE_PIXELSIZE_HEIGHT  = 0x8089;
constexpr TW_UINT16 CAP_PIXELSIZE_WIDTH        = 0x808A;
constexpr TW_UINT16 CAP_PIXELSIZE_HEIGHT       = 0x808B;
constexpr TW_UINT16 CAP_LARGE_DISPLAY          = 0x8092;
constexpr TW_UINT16 CAP_VERSION_INFO           = 0x80A0;
constexpr TW_UINT16 CAP_DOUBLE_ACQUIRE         = 0x80A1;
constexpr TW_UINT16 CAP_PROGRESS_INDICATOR     = 0x80A2;
constexpr TW_UINT16 CAP_HANDSHAKE_MODE         = 0x80A3;
constexpr TW_UINT16 CAP_DISPLAY_RGB_VALUES     = 0x80A6;
constexpr TW_UINT16 CAP_LIVE_CHIPSIZE_WIDTH    = 0x80AA;
constexpr TW_UINT16 CAP_LIVE_CHIPSIZE_HEIGHT   = 0x80AB;
constexpr TW_UINT16 CAP_ENABLE_NIR             = 0x80AC;

// Image capabilities; custom ids start at CAP_CUSTOMBASE.
constexpr TW_UINT16 ICAP_COMPRESSION                  = 0x0100;
// Takes a TWPT_ value. The depths that ICAP_BITDEPTH offers depend on it, so the pixel type is set
// first.
constexpr TW_UINT16 ICAP_PIXELTYPE                    = 0x0101;
// Frames, physical sizes and resolutions are all expressed in this unit, so it has to be set
// before they are read or written.
constexpr TW_UINT16 ICAP_UNITS                        = 0x0102;
constexpr TW_UINT16 ICAP_XFERMECH                     = 0x0103;
constexpr TW_UINT16 ICAP_AUTOBRIGHT                   = 0x1100;
constexpr TW_UINT16 ICAP_BRIGHTNESS                   = 0x1101;
constexpr TW_UINT16 ICAP_CONTRAST                     = 0x1103;
constexpr TW_UINT16 ICAP_CUSTHALFTONE                 = 0x1104;
// In seconds as a TWTY_FIX32, whose smallest step is 1/65536 s, about 15 microseconds.
constexpr TW_UINT16 ICAP_EXPOSURETIME                 = 0x1105;
constexpr TW_UINT16 ICAP_FILTER                       = 0x1106;
constexpr TW_UINT16 ICAP_FLASHUSED                    = 0x1107;
constexpr TW_UINT16 ICAP_GAMMA                        = 0x1108;
constexpr TW_UINT16 ICAP_HALFTONES                    = 0x1109;
constexpr TW_UINT16 ICAP_HIGHLIGHT                    = 0x110A;
constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT              = 0x110C;
constexpr TW_UINT16 ICAP_LAMPSTATE                    = 0x110D;
constexpr TW_UINT16 ICAP_LIGHTSOURCE                  = 0x110E;
constexpr TW_UINT16 ICAP_ORIENTATION                  = 0x1110;
constexpr TW_UINT16 ICAP_PHYSICALWIDTH                = 0x1111;
constexpr TW_UINT16 ICAP_PHYSICALHEIGHT               = 0x1112;
constexpr TW_UINT16 ICAP_SHADOW                       = 0x1113;
constexpr TW_UINT16 ICAP_FRAMES                       = 0x1114;
constexpr TW_UINT16 ICAP_XNATIVERESOLUTION            = 0x1116;
constexpr TW_UINT16 ICAP_YNATIVERESOLUTION            = 0x1117;
constexpr TW_UINT16 ICAP_XRESOLUTION                  = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION                  = 0x1119;
constexpr TW_UINT16 ICAP_MAXFRAMES                    = 0x111A;
constexpr TW_UINT16 ICAP_TILES                        = 0x111B;
constexpr TW_UINT16 ICAP_BITORDER                     = 0x111C;
constexpr TW_UINT16 ICAP_CCITTKFACTOR                 = 0x111D;
constexpr TW_UINT16 ICAP_LIGHTPATH                    = 0x111E;
// Tells whether a pixel value of 0 is the darkest or the lightest; reading it the wrong way round
// gives a negative.
constexpr TW_UINT16 ICAP_PIXELFLAVOR                  = 0x111F;
constexpr TW_UINT16 ICAP_PLANARCHUNKY                 = 0x1120;
constexpr TW_UINT16 ICAP_ROTATION                     = 0x1121;
constexpr TW_UINT16 ICAP_SUPPORTEDSIZES               = 0x1122;
constexpr TW_UINT16 ICAP_THRESHOLD                    = 0x1123;
// A factor, not a percentage: 1.0 leaves the size as it is.
constexpr TW_UINT16 ICAP_XSCALING                     = 0x1124;
constexpr TW_UINT16 ICAP_YSCALING                     = 0x1125;
constexpr TW_UINT16 ICAP_BITORDERCODES                = 0x1126;
constexpr TW_UINT16 ICAP_PIXELFLAVORCODES             = 0x1127;
constexpr TW_UINT16 ICAP_JPEGPIXELTYPE                = 0x1128;
constexpr TW_UINT16 ICAP_TIMEFILL                     = 0x112A;
constexpr TW_UINT16 ICAP_BITDEPTH                     = 0x112B;
constexpr TW_UINT16 ICAP_BITDEPTHREDUCTION            = 0x112C;
// When true, the size of an image may be unknown until its transfer has ended, so a buffer cannot
// be sized from DAT_IMAGEINFO beforehand.
constexpr TW_UINT16 ICAP_UNDEFINEDIMAGESIZE           = 0x112D;
constexpr TW_UINT16 ICAP_IMAGEDATASET                 = 0x112E;
constexpr TW_UINT16 ICAP_EXTIMAGEINFO                 = 0x112F;
constexpr TW_UINT16 ICAP_MINIMUMHEIGHT                = 0x1130;
constexpr TW_UINT16 ICAP_MINIMUMWIDTH                 = 0x1131;
constexpr TW_UINT16 ICAP_FLIPROTATION                 = 0x1136;
// The seven barcode ids from here have patch code twins in the same order, each 8 higher: 0x1137
// and 0x113F, up to 0x113D and 0x1145.
constexpr TW_UINT16 ICAP_BARCODEDETECTIONENABLED      = 0x1137;
constexpr TW_UINT16 ICAP_SUPPORTEDBARCODETYPES        = 0x1138;
constexpr TW_UINT16 ICAP_BARCODEMAXSEARCHPRIORITIES   = 0x1139;
constexpr TW_UINT16 ICAP_BARCODESEARCHPRIORITIES      = 0x113A;
constexpr TW_UINT16 ICAP_BARCODESEARCHMODE            = 0x113B;
constexpr TW_UINT16 ICAP_BARCODEMAXRETRIES            = 0x113C;
constexpr TW_UINT16 ICAP_BARCODETIMEOUT               = 0x113D;
constexpr TW_UINT16 ICAP_ZOOMFACTOR                   = 0x113E;
constexpr TW_UINT16 ICAP_PATCHCODEDETECTIONENABLED    = 0x113F;
constexpr TW_UINT16 ICAP_SUPPORTEDPATCHCODETYPES      = 0x1140;
constexpr TW_UINT16 ICAP_PATCHCODEMAXSEARCHPRIORITIES = 0x1141;
constexpr TW_UINT16 ICAP_PATCHCODESEARCHPRIORITIES    = 0x1142;
constexpr TW_UINT16 ICAP_PATCHCODESEARCHMODE          = 0x1143;
constexpr TW_UINT16 ICAP_PATCHCODEMAXRETRIES          = 0x1144;
constexpr TW_UINT16 ICAP_PATCHCODETIMEOUT             = 0x1145;
constexpr TW_UINT16 ICAP_FLASHUSED2                   = 0x1146;
constexpr TW_UINT16 ICAP_IMAGEFILTER                  = 0x1147;
constexpr TW_UINT16 ICAP_NOISEFILTER                  = 0x1148;
constexpr TW_UINT16 ICAP_OVERSCAN                     = 0x1149;
// The ids jump from 0x1149 to 0x1150, as if counted in decimal; 0x114A to 0x114F are not used
// here.
constexpr TW_UINT16 ICAP_AUTOMATICBORDERDETECTION     = 0x1150;
constexpr TW_UINT16 ICAP_AUTOMATICDESKEW              = 0x1151;
constexpr TW_UINT16 ICAP_AUTOMATICROTATE              = 0x1152;
constexpr TW_UINT16 ICAP_JPEGQUALITY                  = 0x1153;
constexpr TW_UINT16 ICAP_EXPOSURE_STEPS               = 0x8000;
constexpr TW_UINT16 ICAP_EXPOSURE_RANGES              = 0x8001;
constexpr TW_UINT16 ICAP_FINE_EXPOSURE_VALUE          = 0x8002;
constexpr TW_UINT16 ICAP_EXPOSURE_FACTOR              = 0x8003;
constexpr TW_UINT16 ICAP_ALL_FORMAT_ID                = 0x8009;
constexpr TW_UINT16 ICAP_GAIN                         = 0x800A;
constexpr TW_UINT16 ICAP_SHOW_UO_EXPOSURE             = 0x800B;
constexpr TW_UINT16 ICAP_FLIP_HORIZONTAL              = 0x800C;
constexpr TW_UINT16 ICAP_FLIP_VERTICAL                = 0x800D;
constexpr TW_UINT16 ICAP_WHITE_BALANCE                = 0x800E;
constexpr TW_UINT16 ICAP_SHARPEN                      = 0x8011;
constexpr TW_UINT16 ICAP_BINNING                      = 0x8012;
constexpr TW_UINT16 ICAP_AE_RECT                      = 0x8015;
constexpr TW_UINT16 ICAP_FOCUS_RECT                   = 0x8016;
constexpr TW_UINT16 ICAP_COLOR_RECT                   = 0x8017;
constexpr TW_UINT16 ICAP_ROI                          = 0x8018;
// A rectangle and the switch that puts it to use are separate capabilities: ICAP_AE_RECT goes with
// this one, ICAP_ROI with ICAP_USE_ROI.
constexpr TW_UINT16 ICAP_USE_AE_RECT                  = 0x8019;
constexpr TW_UINT16 ICAP_CHECK_COLOR                  = 0x801A;
constexpr TW_UINT16 ICAP_USE_ROI                      = 0x801B;
constexpr TW_UINT16 ICAP_WHITE_BAL_RED                = 0x801E;
constexpr TW_UINT16 ICAP_WHITE_BAL_GREEN              = 0x801F;
constexpr TW_UINT16 ICAP_WHITE_BAL_BLUE               = 0x8020;
constexpr TW_UINT16 ICAP_COLOR_CORR_HUE               = 0x8021;
constexpr TW_UINT16 ICAP_COLOR_CORR_SAT               = 0x8022;
constexpr TW_UINT16 ICAP_WHITE_BALANCE_MODE           = 0x8023;
constexpr TW_UINT16 ICAP_AUTO_CONTRAST                = 0x8024;
constexpr TW_UINT16 ICAP_AUTO_GAMMA                   = 0x8025;
// Sixteen consecutive ids in which the first digit of the name runs fastest: the id is 0x8027 +
// first digit + 4 * second digit. MATRIX12 is 0x8027 + 1 + 8, which is 0x8030, and MATRIX33 ends
// the block at 0x8036.
constexpr TW_UINT16 ICAP_COLOR_MATRIX00               = 0x8027;
constexpr TW_UINT16 ICAP_COLOR_MATRIX10               = 0x8028;
constexpr TW_UINT16 ICAP_COLOR_MATRIX20               = 0x8029;
constexpr TW_UINT16 ICAP_COLOR_MATRIX30               = 0x802A;
constexpr TW_UINT16 ICAP_COLOR_MATRIX01               = 0x802B;
constexpr TW_UINT16 ICAP_COLOR_MATRIX11               = 0x802C;
constexpr TW_UINT16 ICAP_COLOR_MATRIX21               = 0x802D;
constexpr TW_UINT16 ICAP_COLOR_MATRIX31               = 0x802E;
constexpr TW_UINT16 ICAP_COLOR_MATRIX02               = 0x802F;
constexpr TW_UINT16 ICAP_COLOR_MATRIX12               = 0x8030;
constexpr TW_UINT16 ICAP_COLOR_MATRIX22               = 0x8031;
constexpr TW_UINT16 ICAP_COLOR_MATRIX32               = 0x8032;
constexpr TW_UINT16 ICAP_COLOR_MATRIX03               = 0x8033;
constexpr TW_UINT16 ICAP_COLOR_MATRIX13               = 0x8034;
constexpr TW_UINT16 ICAP_COLOR_MATRIX23               = 0x8035;
constexpr TW_UINT16 ICAP_COLOR_MATRIX33               = 0x8036;
constexpr TW_UINT16 ICAP_AVERAGING                    = 0x8037;
constexpr TW_UINT16 ICAP_NEGATIVE_PATTERN             = 0x8039;
constexpr TW_UINT16 ICAP_SEPARATE_GAIN_VALUES         = 0x803A;
// As a data argument type the same words have another number: DAT_SHADING_REFERENCE is 0x800B.
constexpr TW_UINT16 ICAP_SHADING_REFERENCE            = 0x803C;
constexpr TW_UINT16 ICAP_CORRECT_COLORS               = 0x8051;
constexpr TW_UINT16 ICAP_CAPT_XRESOLUTION             = 0x8052;
constexpr TW_UINT16 ICAP_CAPT_YRESOLUTION             = 0x8053;
constexpr TW_UINT16 ICAP_CAPT_IMAGEOFFSET_X           = 0x8054;
constexpr TW_UINT16 ICAP_CAPT_IMAGEOFFSET_Y           = 0x8055;
constexpr TW_UINT16 ICAP_LIVE_IMAGEOFFSET_X           = 0x8056;
constexpr TW_UINT16 ICAP_LIVE_IMAGEOFFSET_Y           = 0x8057;
constexpr TW_UINT16 ICAP_LIVE_MAX_XRESOLUTION         = 0x8058;
constexpr TW_UINT16 ICAP_LIVE_MAX_YRESOLUTION         = 0x8059;
constexpr TW_UINT16 ICAP_ALWAYS_LIVE                  = 0x805A;
constexpr TW_UINT16 ICAP_AUTO_PREVIEW                 = 0x805B;
constexpr TW_UINT16 ICAP_MONITOR_FORMAT_ID            = 0x805F;
constexpr TW_UINT16 ICAP_LIVE_MODE                    = 0x8063;
constexpr TW_UINT16 ICAP_LIVE_XRESOLUTION             = 0x8065;
constexpr TW_UINT16 ICAP_LIVE_YRESOLUTION             = 0x8066;
constexpr TW_UINT16 ICAP_FLASH_SETTINGS               = 0x8067;
constexpr TW_UINT16 ICAP_DIRECT_MODE                  = 0x8068;
constexpr TW_UINT16 ICAP_SENSITIVITY_BINNING          = 0x8069;
constexpr TW_UINT16 ICAP_FAST_CAPTURE                 = 0x806C;
constexpr TW_UINT16 ICAP_SHARPEN2                     = 0x806D;
constexpr TW_UINT16 ICAP_AE_MODE                      = 0x8071;
// Capture and live formats have separate ids, next to each other here, whereas ICAP_ALL_FORMAT_ID
// and ICAP_MONITOR_FORMAT_ID lie far below.
constexpr TW_UINT16 ICAP_CAPT_FORMAT_ID               = 0x8072;
constexpr TW_UINT16 ICAP_LIVE_FORMAT_ID               = 0x8073;
constexpr TW_UINT16 ICAP_LIVE_SHADING                 = 0x8074;
constexpr TW_UINT16 ICAP_COLOR_CORR_LUMINANCE         = 0x8076;
constexpr TW_UINT16 ICAP_COLOR_SATURATION             = 0x8079;
constexpr TW_UINT16 ICAP_LIVE_SHARPENING              = 0x807F;
constexpr TW_UINT16 ICAP_HISTOGRAM_MODE               = 0x8081;
constexpr TW_UINT16 ICAP_AUTO_SHADOW                  = 0x8082;
constexpr TW_UINT16 ICAP_AUTO_HIGHLIGHT               = 0x8083;
constexpr TW_UINT16 ICAP_GAIN_2                       = 0x8086;
constexpr TW_UINT16 ICAP_MACRO_MODE                   = 0x808C;
constexpr TW_UINT16 ICAP_FOCUS_LOCK                   = 0x808D;
constexpr TW_UINT16 ICAP_FOCUS_SETTING                = 0x808E;
constexpr TW_UINT16 ICAP_ZOOMSTEP_LOCK                = 0x808F;
constexpr TW_UINT16 ICAP_SHOOTING_MODE                = 0x8090;
constexpr TW_UINT16 ICAP_APERTURE_VALUE               = 0x8091;
constexpr TW_UINT16 ICAP_DE_INTERLACE                 = 0x8093;
constexpr TW_UINT16 ICAP_RESET_AUTO_FOCUS             = 0x8094;
constexpr TW_UINT16 ICAP_COLOR_INTERPOLATION          = 0x8096;
constexpr TW_UINT16 ICAP_PSEUDO_COLOR_WL              = 0x8097;
constexpr TW_UINT16 ICAP_LIVE_SIZE_OPTIMISATION       = 0x8098;
constexpr TW_UINT16 ICAP_CROSSHAIR_INDICATOR          = 0x8099;
constexpr TW_UINT16 ICAP_PSEUDO_COLOR_RGB             = 0x809A;
constexpr TW_UINT16 ICAP_ENABLE_WB_THRESHOLD          = 0x809B;
constexpr TW_UINT16 ICAP_LIVE_ROI                     = 0x809C;
constexpr TW_UINT16 ICAP_LIVE_PIXELTYPE               = 0x809D;
constexpr TW_UINT16 ICAP_CAPT_MODE_IS_BINNED          = 0x809E;
constexpr TW_UINT16 ICAP_LIVE_MODE_IS_BINNED          = 0x809F;
constexpr TW_UINT16 ICAP_MINIMIZE_GAIN                = 0x80A4;
constexpr TW_UINT16 ICAP_HISTOGRAM_CALCULATION        = 0x80A5;
constexpr TW_UINT16 ICAP_USE_COLOR_MATRIX             = 0x80A7;
constexpr TW_UINT16 ICAP_AE_AREA_PERCENT              = 0x80A8;
constexpr TW_UINT16 ICAP_USE_WB_RECT                  = 0x80A9;
constexpr TW_UINT16 ICAP_USE_BLACK_BALANCE            = 0x80AD;
constexpr TW_UINT16 ICAP_BLACK_BALANCE_VALUE          = 0x80AE;
constexpr TW_UINT16 ICAP_USE_QVORA                    = 0x80AF;
// The highest custom capability id in these lists, counting the CAP_ names as well.
constexpr TW_UINT16 ICAP_LIVE_FORMAT_FF_ID            = 0x80B0;

// Audio capabilities.
constexpr TW_UINT16 ACAP_AUDIOFILEFORMAT = 0x1201;
// Audio has a transfer mechanism of its own, so setting ICAP_XFERMECH does not choose how sound is
// passed on.
constexpr TW_UINT16 ACAP_XFERMECH        = 0x1202;
