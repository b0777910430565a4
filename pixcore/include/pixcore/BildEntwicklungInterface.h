#pragma once
// The image-development pipeline: turns one raw Bayer image into three
// colour planes by running a list of Bayer corrections, exactly one
// Bayer-to-RGB step and a list of RGB steps. Each step names a step type,
// a parameter-set number and an algorithm id; the pipeline does no pixel
// work of its own but hands every step to one of the three interfaces it
// creates and owns (the processing facade, the colour-transformation
// interface and the image-algorithms interface). Step parameters and the
// step lists themselves are numbered sets in a caller's parameter list,
// under the key {3, block id, set} for the pipeline's own blocks.
//
// Made by CreateBildEntwicklungInterface, released through the virtual
// destructor. No part of the system drives it; it is the library's
// interface for outside hosts. One object serves one thread at a time.
//
// Results: 0 done; BE_KEIN_BAYER_RGB_SCHRITT when the Bayer-to-RGB list does
// not hold exactly one enabled step; BE_FEHLER_ARGUMENT for null pointers,
// step lists longer than their storage or a run, output planes of the wrong
// size and a tone table maximum outside 1..65535 (stored data and images are
// then left as they were); BE_FEHLER_SPEICHER when memory runs out. A run
// otherwise returns the first non-zero result of its steps (7 for an id
// that the called interface does not know), having run every step.
#include <cstdint>

class BildAlgorithmenInterface;
class C3I2Matrizen;
class CI2Matrix;
class CTimeTable;
class PavetFarbtransformationsInterface;
class PavetInterpolationsInterface;
class ProzessPrmListe;

enum BildEntwicklungErgebnis {
    BE_OK = 0,
    BE_KEIN_BAYER_RGB_SCHRITT = 1,
    BE_FEHLER_SPEICHER = 2,
    BE_FEHLER_ARGUMENT = -1
};

// Parameter blocks of the pipeline.
enum BildEntwicklungBlock {
    IDBE_BM_I2_PIPELINE_PRM = 1000,    // Bayer step list
    IDBE_RGB_I2_PIPELINE_PRM = 2000,   // RGB step list
    IDBE_BM_RGB_I2_PRM = 3000,         // Bayer-to-RGB step list
    IDBE_BILD_KORREKTUR_PRM = 4000,    // ints offset, curve mode, maximum grey value, Bayer phase;
                                       // doubles white red, green, blue, gamma
    IDBE_PIPELINE_AUSWAHL_PRM = 5000,  // set numbers of the three step lists
    IDBE_BILD_INOUT_PRM = 6000         // ints offset, curve mode, maximum of the developed image; double 3 gamma
};

// Step types: the index of the step catalogue.
enum BildEntwicklungSchritt {
    IDBE_BM_RGB_INTERPOLATION_I2 = 0,
    IDBE_BM_BLACK_SHADING = 1,
    IDBE_BM_WHITE_SHADING = 2,
    IDBE_BM_BLACK_WHITE_SHADING = 3,
    IDBE_BM_BLEMISH_KORREKTUR = 4,
    IDBE_BM_BLINKER_KORREKTUR = 5,
    IDBE_RGB_NOISE_FILTER = 6,
    IDBE_RGB_SHARP_FILTER = 7,
    IDBE_RGB_OFFSET_KORREKTUR = 8,
    IDBE_RGB_FARBTRANSFORMATION_M = 9,
    IDBE_RGB_FARBTRANSFORMATION = 10,
    IDBE_RGB_FARBTRANSFORMATION_RG = 11,
    IDBE_RGB_FARBTRANSFORMATION_BG = 12,
    IDBE_RGB_FARBTRANSFORMATION_RB = 13,
    IDBE_RGB_LUTTRANSFORMATION = 14,
    IDBE_BM_WHITE_CORRECTION = 15,
    IDBE_BM_RGB_ABTASTUNG_I2 = 16,
    IDBE_RGB_OFFSET_KORREKTUR2 = 17,
    IDBE_RGB_FARBTRANSFORMATION_MIT_WEISS = 18,
    IDBE_BM_RGB_BINNING = 19,
    IDBE_BM_RGB_HIGHFRAME_R26 = 20,
    IDBE_BM_RGB_HIGHFRAME_R26_2x = 21
};

class BildEntwicklungInterface {
public:
    BildEntwicklungInterface();
    virtual ~BildEntwicklungInterface();
    // Copies share the three interfaces; they never own them.
    BildEntwicklungInterface(const BildEntwicklungInterface&) = default;
    BildEntwicklungInterface& operator=(const BildEntwicklungInterface&) = default;

    virtual int GetVersion(int& major, int& minor, int& build) = 0;  // 1, 0, 0
    virtual int GetLastError() = 0;                                  // always 0

    // ---- parameter blocks ----
    // A step list is int count n, then n entries {type, set, algorithm, off}.
    virtual int SetParameter(int id, const int* ints, const double* doubles) = 0;
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameterLen(int id, int& ints, int& doubles) = 0;
    // "IDBE_UNBEKANNT_PRM" for other ids; 32 characters are enough.
    virtual int GetParameterName(int id, char* name) = 0;

    // ---- parameter sets in a list (the overloads without a list use the attached one) ----
    virtual int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int SetParameterInPrmListe(int id, int set) = 0;
    virtual int SetAlleParameterInPrmListe(int set) = 0;
    virtual int GetParameterAusPrmListe(int id, int set) = 0;
    virtual int GetAlleParameterAusPrmListe(int set) = 0;
    virtual int GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets, ProzessPrmListe* list) = 0;
    virtual int GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets) = 0;
    virtual int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int DelParameterInPrmListe(int id, int set) = 0;
    // Attaches the list (not owned) and loads the selection, the three step
    // lists and block 4000 from it; null detaches.
    virtual int SetPrmListe(ProzessPrmListe* list) = 0;
    virtual int GetPrmListe(ProzessPrmListe*& list) = 0;

    // ---- step parameters, kept by the interface that runs the step ----
    virtual int SetSchrittParameterInPrmListe(int type, int set) = 0;
    virtual int GetSchrittParameterAusPrmListe(int type, int set) = 0;
    virtual int DelSchrittParameterInPrmListe(int type, int set) = 0;
    virtual int GetSchrittParameterIdsAusPrmListe(int type, int max, int& count, int* sets) = 0;

    // ---- step catalogue ----
    // ids[0] = -1, then the type's ids; ids holds at least 6.
    virtual int GetAlgorithmusIds(int type, int ignored, int& count, int* ids) = 0;
    // Three, one or no values; ids holds at least 3.
    virtual int GetAlgorithmusVorgaben(int type, int ignored, int& count, int* ids) = 0;
    // "IDBE_NO_FUNKTION" for types outside the catalogue; 40 characters are enough.
    virtual int GetSchrittName(int type, char* name) = 0;
    virtual int GetSchrittTyp(int& type, const char* name) = 0;  // exact name, else -1
    virtual int GetSchrittKlasse(int type, int& klasse) = 0;     // 0 Bayer, 1 Bayer to RGB, 2 RGB, -1
    virtual int ResetSchrittParameterSatz(int type) = 0;

    // ---- the run ----
    // in and out are {columns, rows}. The binning step keeps the rows and
    // gives (columns - 2) / f + 1 columns for the facade's binning factor f
    // (at least 1): what the facade's binning reconstruction fills.
    virtual int GetAusgabeGroesse(const int in[2], int out[2]) = 0;
    virtual int Entwickle(CI2Matrix* bayer, C3I2Matrizen* rgb) = 0;
    virtual CTimeTable* GetTimeTable() = 0;

    BildAlgorithmenInterface* bildAlgorithmen;
    PavetInterpolationsInterface* fassade;
    PavetFarbtransformationsInterface* farbTransformation;
};

// A new pipeline, or null when it or one of its interfaces cannot be made.
// The argument is not used.
BildEntwicklungInterface* CreateBildEntwicklungInterface(int ignored);
// 1, 0, 0, 1, 1, 0, 0; returns 0.
int GetBildEntwicklungVersion(int& a, int& b, int& c, int& d, int& e, int& f, int& g);
