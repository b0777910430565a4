#pragma once
// The processing facade: the one object through which the camera core runs
// every image-processing step of an acquisition (defect search and
// correction, demosaicing, reduced and high-frame interpolation, binning,
// moire, noise and sharpening filters, distortion, tone mapping, colour
// noise, RGB dynamics, desmearing, destitching and preview sampling). It owns
// one instance of every algorithm it can run, keeps numbered parameter
// blocks, and wraps every run in one calling frame with a progress-and-abort
// monitor and step time tables.
//
// Made by CreatePavetInterpolationsInterface with the maximum grey value and
// released through the virtual destructor. The object holds all its state
// and takes no locks: one facade serves one thread at a time; a caller that
// processes in parallel makes one facade per thread. Images, regions and
// maps stay the caller's; the facade writes the planes it is given and frees
// none of them.
//
// Results: PVI_OK, or one of the codes below; any other value is the result
// of the algorithm that failed, passed through. No exception leaves an
// operation. GetLastError keeps nothing and always answers 0.
//
// The order of the virtual operations is the interface: callers built
// against it reach them through the table, so new operations go after the
// last one and none moves.
//
// Run control is pointer-wide: the value slot of SetAblaufParameter and
// GetAblaufParameter (ids 1002, 1004, 1005), and the arrays SetParameter and
// GetParameter take for ids 1002 and 1005, carry uintptr_t words (callback
// or context first, then for 1002 the count interval). The arrays of every
// other id are ints and doubles as GetParameterLen reports them.
#include <cstdint>

class CBereich;
class CBereich_Offset;
class CBereichsAbbildung;
class CBlemishPixel;
class CBlemishPixel1;
class CBlemishPixel2;
class CI2Matrix;
class CI4Matrix;
class CTimeTable;
class ProzessPrmListe;

// Results of the facade's operations.
enum PviErgebnis {
    PVI_OK = 0,
    PVI_FEHLER_SPEICHER = 2,           // an object, a work plane or a strip could not be allocated
    PVI_ABBRUCH_OBJEKT = 3,            // the demosaicing object's own count callback asked to stop
    PVI_ABBRUCH = 5,                   // the facade monitor's callback asked to stop
    PVI_UNBEKANNTER_ALGORITHMUS = 7,   // no algorithm of that id (or not in this library)
    PVI_FEHLER_GROESSE = 8             // region outside the frame, planes too small, null image
};

// Parameter blocks that have a name (GetParameterName); aliases of a block
// share its record.
enum PviBlock {
    ID_BLEMISH_SUCHE_PRM = 1,             // also 2, 5, 7, 9, 10
    ID_BLEMISH_SUCHE_BLK_PRM = 251,       // also 252 to 254
    ID_BLEMISH_KORREKTUR_PRM = 501,       // also 503 to 509
    ID_PVI_ALLGEMEIN_PRM = 1999,          // int 0 maximum grey value, int 1 hot-pixel offset
    ID_BMINTERPOLATION_PRM = 2000,        // demosaicing: int 0, 1 sieve switches, int 8 border switch
    ID_SIEBMOIREFILTER_PRM = 4001,
    ID_BINNING_INTERPOLATION_PRM = 5001,  // also 5003
    ID_NOISEFILTER_PRM = 6001,
    ID_BPMOIREFILTER_PRM = 7001,
    ID_SCHAERFEFILTER_PRM = 11001,
    ID_PROCESSING_PRM = 18001,            // default algorithm ids for id -1
    ID_VERZEICHNUNG_PRM = 19001,
    ID_HDRI_PRM = 20001
};

// Ids without a name of their own.
enum PviId {
    PVI_ID_SIEBSCHALTER = 1001,     // ints 0 and 1 of block 2000
    PVI_ID_COUNTMSG = 1002,         // plain count callback (and interval through SetParameter)
    PVI_ID_COUNTINTERVALL = 1003,   // count interval, at least 1
    PVI_ID_COUNTMSG_MC = 1004,      // count callback with context (SetAblaufParameter only)
    PVI_ID_KONTEXT = 1005,          // the context value handed to that callback
    PVI_ID_MAXGRAUWERT = 2001,      // works like 1999 for SetParameter and GetParameter
    PVI_ID_HF_RANDSCHALTER = 3001,
    PVI_ID_SIEBFILTER_A = 4002,     // ints 0 to 3 of block 4001
    PVI_ID_SIEBFILTER_B = 4008,     // ints 4 to 7 of block 4001
    PVI_ID_SIGMAMOIRE = 8001,
    PVI_ID_FARBRAUSCHEN = 12001,
    PVI_ID_DESMEAR = 13001,
    PVI_ID_RGB_DYNAMIK = 14001,
    PVI_ID_AUSGANGSNAHT = 16001,
    PVI_ID_VORSCHAU = 17001
};

class PavetInterpolationsInterface {
public:
    PavetInterpolationsInterface();
    virtual ~PavetInterpolationsInterface();
    PavetInterpolationsInterface(const PavetInterpolationsInterface&) = delete;
    PavetInterpolationsInterface& operator=(const PavetInterpolationsInterface&) = delete;

    virtual int GetVersion(int& major, int& minor, int& build, int& revision) = 0;  // 2, 70, 34, 1
    virtual int GetVersion(int& major, int& minor, int& build) = 0;                 // 2, 70, 34
    virtual int GetLastError() = 0;

    // ---- run control and parameter blocks ----
    // 1002 plain callback int(int count, int max), 1004 callback with
    // context int(int count, int max, uintptr_t context), 1005 context; the
    // last callback installed decides which one reports. Other ids: nothing.
    virtual int SetAblaufParameter(int id, uintptr_t* value) = 0;
    // Stores the block and hands it to the algorithms that use it; unknown
    // ids change nothing. A null array the block needs changes nothing.
    virtual int SetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetAblaufParameter(int id, uintptr_t* value) = 0;
    // Besides the blocks: 2015 (int 2 of block 2000), 2027 (its double) and
    // 2031 (its int 3). 1999 and 2001 write ints[0] only.
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    // Arrays must hold the counts reported here (40 and 20 for unnamed ids).
    virtual int GetParameterLen(int id, int& ints, int& doubles) = 0;
    // At most 29 characters with the terminator; "ID_UNBEKANNT_PRM" for
    // ids without a name (2001 among them).
    virtual int GetParameterName(int id, char* name) = 0;

    // ---- parameter sets in a list ----
    virtual int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int GetParameterIdsAusPrmListe(int id, int maxCount, int* count, int* sets,
                                           ProzessPrmListe* list) = 0;

    // ---- defect and blinker operations ----
    virtual int BlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) = 0;
    virtual int PixelBlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) = 0;
    // The second pixel search: kind 5 or the first point search.
    virtual int PixelBlemishSuchen2(int type, CI2Matrix* image, CBlemishPixel2* map) = 0;
    // Adds 1 to the mark image at each blinker of the region, in region
    // coordinates: the mark image has the region's rows and columns (8
    // otherwise, nothing marked).
    virtual int ScanBlinkerSuche(int id, CBereich* region, CI2Matrix* image, CI2Matrix* markImage) = 0;
    virtual int ScanBlinkerSuche(int id, CI2Matrix* image, CI2Matrix* markImage) = 0;
    virtual int BlinkerSuche(int id, CBereich* region, CI2Matrix* image, CBlemishPixel2* map) = 0;
    virtual int BlinkerSuche(int id, CI2Matrix* image, CBlemishPixel2* map) = 0;
    virtual int BlinkerSucheUndKorrektur(int id, CI2Matrix* in, CI2Matrix* out) = 0;
    virtual int BlinkerSucheUndKorrektur(int id, CI2Matrix* image) = 0;
    virtual int ExtractBlinkerPixel(int threshold, CI2Matrix* markImage, CBlemishPixel2* map, int columnOffset,
                                    int rowOffset) = 0;
    virtual int BlinkerSuche4Shot(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                  CI2Matrix* markImage) = 0;
    virtual int BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                  CI2Matrix* markImage) = 0;
    virtual int BlinkerSuche4Shot(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                  CBlemishPixel2* map) = 0;
    virtual int BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                  CBlemishPixel2* map) = 0;
    virtual int RauschBlinkerMarkieren(int id, CI2Matrix* image, CI2Matrix* reference, CI4Matrix* mask) = 0;
    virtual int RauschBlinkerMarkieren(int id, CI2Matrix* image, CI4Matrix* mask) = 0;
    virtual int RauschBlinkerKorrigieren(int id, CI2Matrix* image, CI4Matrix* mask) = 0;
    virtual int BlemishNLPSuchen(int type, int count, CI2Matrix** images, int* exposures, CBlemishPixel2* map) = 0;
    virtual int BlemishSpaltenSuche(int id, CI2Matrix* image, CBlemishPixel2* map) = 0;
    virtual int BlemishKorrektur(int id, CI2Matrix* image, CBlemishPixel2* map) = 0;
    virtual int BlemishClusterKorrektur(int id, CI2Matrix* image, CBlemishPixel1* map) = 0;
    virtual int BlemishKorrekturEinfach(int id, CI2Matrix* image, CBlemishPixel* map) = 0;
    virtual int SpaltenKorrektur(int id, int columnFactor, int rowFactor, CI2Matrix* image, CBlemishPixel2* map) = 0;
    // As SpaltenKorrektur, with the column offset raised in one binning mode.
    virtual int SpaltenKorrektur2(int id, int columnFactor, int rowFactor, CI2Matrix* image,
                                  CBlemishPixel2* map) = 0;
    virtual int BlemishKorrektur4Shot(int id, int bayerPhase, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                      CBlemishPixel* map) = 0;
    virtual int BlemishKorrekturRGB(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                    CBlemishPixel* map) = 0;

    // ---- demosaicing ----
    // Regions are inclusive and carry the red phase (bit 0 column, bit 1
    // row parity of the red samples in the frame). Output sample (0, 0)
    // belongs to the region's first row and column; the planes must hold the
    // region. Only id 1015 uses the last three arguments.
    virtual int FarbinterpolationDirekt(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue, CI2Matrix* extra1, CI2Matrix* extra2,
                                        CBereichsAbbildung* mapping) = 0;
    // The core of the region, then four border strips demosaiced on mirrored
    // copies; a negative id runs the default of block 18001 (2133).
    virtual int Farbinterpolation(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                  CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int GruenBildInterpolation(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* green) = 0;
    // Border width the algorithm of an id needs around a region (60 for
    // ids without an algorithm).
    virtual int GetMaxRand(int id) = 0;

    // ---- reduced-image builders ----
    virtual int HFCreate000Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate001Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate002Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate005Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate007Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate006Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    // The next two run the same builder as HFCreate007Run.
    virtual int HFCreate007Run2(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate007Run3(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate003Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;
    virtual int HFCreate008Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) = 0;

    // ---- high-frame interpolation ----
    virtual int HFInterpolationA12(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                   CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationA16(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                   CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationA4(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                  CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationA8(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                  CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationA10(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                   CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFZeilenInterpolation_10_4__1_1(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                                CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFZeilenInterpolation_10_2__1_1(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                                CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationB12(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                   CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationB16(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                   CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationB4(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                  CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationB8(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                  CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFInterpolationD10(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                   CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFZeilenInterpolation_10_8__1_2(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                                CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFZeilenInterpolation_10_4__1_2(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                                CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int HFGrauInterpolationB8(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* grey) = 0;

    // ---- binning and moire ----
    virtual int BinningInterpolation(int id, int bayerPhase, CI2Matrix* raw, CI2Matrix* plane1, CI2Matrix* plane2,
                                     CI2Matrix* plane3) = 0;
    virtual int BinningInterpolationOhneUnterabtastung(int id, int bayerPhase, CI2Matrix* raw, CI2Matrix* plane1,
                                                       CI2Matrix* plane2, CI2Matrix* plane3) = 0;
    virtual int BinningRekonstruktion(int id, int bayerPhase, CI2Matrix* in, CI2Matrix* out) = 0;
    virtual int CreateBinning(int id, CI2Matrix* in, CI2Matrix* out) = 0;
    virtual int BinningThinning(int id, CI2Matrix* in, CI2Matrix* out) = 0;
    virtual int SetBinningBlemishPixel(CBlemishPixel2* map) = 0;
    virtual int AntiSiebMoire(int filterId, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn,
                              CI2Matrix* blueIn, CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;
    virtual int BandpassAntiMoire(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn,
                                  CI2Matrix* blueIn, CI2Matrix* redOut, CI2Matrix* greenOut,
                                  CI2Matrix* blueOut) = 0;
    virtual int SigmaMoire(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                           CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;
    virtual int FarbGlaettung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                              CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;

    // ---- distortion ----
    virtual int Verzeichnungskorrektur(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int Verzeichnungskorrektur(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                                       CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;

    // ---- noise and sharpening ----
    virtual int RauschFilterBayermask(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) = 0;
    virtual int RauschFilter(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int RauschFilter(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn,
                             CI2Matrix* blueIn, CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;
    virtual int RauschFilter(int id, CI2Matrix* plane) = 0;
    virtual int RauschFilter(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) = 0;
    virtual int SchaerfeFilter(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int SchaerfeFilter(int id, CBereich* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                               CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;

    // ---- tone mapping, colour noise, RGB dynamics ----
    virtual int ToneMapping(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int ToneMapping(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn,
                            CI2Matrix* blueIn, CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;
    virtual int ToneMapping(int id, CI2Matrix* plane) = 0;
    virtual int ToneMapping(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) = 0;
    virtual int FarbRauschTiefenwertFilter(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green,
                                           CI2Matrix* blue) = 0;
    virtual int RGBDynamikanpassung(int id, int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int RGBDynamikanpassung(int id, int* level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;

    // ---- desmear, destitch, sampling and preview ----
    virtual int DesmearPur(int id, CI2Matrix* image) = 0;
    virtual int Desmear(int id, CI2Matrix* image) = 0;
    virtual int DesmearPurKodak(int id, CI2Matrix* image) = 0;
    virtual int DesmearKodak(int id, CI2Matrix* image) = 0;
    virtual int Destitch(int id, CI2Matrix* image) = 0;
    virtual int RGBAbtastung(int id, int phase, CI2Matrix* bayer, CI2Matrix* plane1, CI2Matrix* plane2,
                             CI2Matrix* plane3) = 0;
    virtual int RGBAbtastung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                             CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;
    virtual int PreviewAbtastung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                                 CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) = 0;

    // ---- time tables (the facade's or its algorithms'; never freed by the caller) ----
    // The table of the object an id runs; null when no object of that id
    // can be had.
    virtual CTimeTable* GetZeitTabelle(int id) = 0;
    // The filters' tables, else the facade's step table.
    virtual CTimeTable* GetZeitTabelleFilter(int id) = 0;
    // The filters' tables, else the table of the whole last operation.
    virtual CTimeTable* GetTimeTable(int id) = 0;

    // ---- the defect correction in parts ----
    // One of the five parts BlemishKorrektur runs one after another: 0 the
    // core (the chain on the whole image), 1 the left, 2 the right, 3 the
    // top and 4 the bottom border strip. Run in this order, on facades with
    // the same parameters, they give BlemishKorrektur's image; the step
    // tables are left alone. PVI_FEHLER_GROESSE for another part, a null
    // image or map.
    virtual int BlemishKorrekturTeil(int part, int id, CI2Matrix* image, CBlemishPixel2* map) = 0;
    // Which pairs of strips of an image of this size may run at once, each
    // on a facade of its own: bit 0 the left and the right strip, bit 1 the
    // top and the bottom strip (neither reads nor writes what the other
    // writes). 0 for an image without pixels.
    virtual int BlemishStreifenGetrennt(int rows, int columns) = 0;
};

// A new facade whose algorithms work up to maxGrey, or null when it or any
// of its algorithm objects cannot be built.
PavetInterpolationsInterface* CreatePavetInterpolationsInterface(int maxGrey);
// Size in bytes of the object the factory makes.
int GetSizeOfPavetInterpolationsInterface();
// The library's version: 3, 10, 50, 8 in the first four outputs; the last
// three are the sums of the major, minor and build numbers of the
// interfaces' and stage classes' own three-value versions (facade,
// anti-moire, colour management, colour transformation, ICC profile
// transformation, piezo-scan, AWB, the four stage bases and the development
// pipeline). An interface that cannot be made adds nothing. Returns 0.
int GetPavetInterpolationLibVersion(int& a, int& b, int& c, int& d, int& major, int& minor, int& build);
// 3, 10, 50, 2, 8 in the first five outputs; the sums run over the facade,
// anti-moire, colour management, piezo-scan and AWB interfaces, the four
// stage bases, the image-algorithms, vector-matrix and dual-output
// calibration interfaces and the development pipeline. Returns 0.
int GetPavetInterpolationLibVersion(int& a, int& b, int& c, int& d, int& e, int& major, int& minor, int& build);
