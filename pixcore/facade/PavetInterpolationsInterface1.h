#pragma once
// The processing facade's object. Members follow the facade's own order:
// the searches and corrections, the current demosaicing objects, the
// switches, the colour smoothing, the parameter-block store, the work planes,
// the time tables, the nesting flags and the monitor. Algorithm objects are
// built once with the facade; only the demosaicing objects of the numbered
// series are made on first use and replaced when another number of the same
// series is asked for.
//
// Every public operation catches: an int thrown by an algorithm or by the
// selection becomes its result, an exhausted allocation gives
// PVI_FEHLER_SPEICHER, and the nesting flags and the work planes a run took
// are released on every way out.
//
// One thread at a time; nothing here locks.
#include "pixcore/Ablauf.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include "defects/BlemishBlinkerSuche.h"
#include "defects/BlemishBlinkerSucheKontrast.h"
#include "defects/BlemishClusterGlaettung2.h"
#include "defects/BlemishClusterKorrektur3.h"
#include "defects/BlemishClusterSuche1.h"
#include "defects/BlemishClusterSuche5.h"
#include "defects/BlemishDSKorrektur000.h"
#include "defects/BlemishDSKorrektur004.h"
#include "defects/BlemishKorrektur007.h"
#include "core/DaempfungsLuts.h"
#include "demosaic/BMBinning.h"
#include "demosaic/BMFarbinterpolation14und17.h"
#include "demosaic/BMFarbinterpolationG.h"
#include "demosaic/HFFarbinterpolationC000.h"
#include "defects/BlemishKorrektur2.h"
#include "defects/BlemishNLPSuche1.h"
#include "defects/BlinkerSucheUndKorrektur000.h"
#include "defects/BlemishSpaltenSuche1.h"
#include "defects/BlemishSuche1.h"
#include "colour/RGBDynamikanpassung.h"
#include "defects/RGBBlemishDSKorrektur.h"
#include "defects/RGBBlemishKorrektur.h"
#include "facade/PviParameterSpeicher.h"
#include "filters/FarbGlaettung.h"
#include "filters/NoisefilterPAVET.h"
#include "filters/NoisefilterSUSAN.h"
#include "filters/RGBMoireFilter.h"
#include "filters/SigmaMoireFilter.h"
#include "filters/ToneMapping.h"
#include "filters/Verzeichnungskorrektur.h"
#include "highframe/HFObjekte.h"

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class BMFarbinterpolation000;
class BMFarbinterpolationD000;

class PavetInterpolationsInterface1 : public PavetInterpolationsInterface {
public:
    // Throws std::bad_alloc when a member cannot be built.
    PavetInterpolationsInterface1();
    ~PavetInterpolationsInterface1() override;

    int GetVersion(int& major, int& minor, int& build, int& revision) override;
    int GetVersion(int& major, int& minor, int& build) override;
    int GetLastError() override;
    int SetAblaufParameter(int id, uintptr_t* value) override;
    int SetParameter(int id, int* ints, double* doubles) override;
    int GetAblaufParameter(int id, uintptr_t* value) override;
    int GetParameter(int id, int* ints, double* doubles) override;
    int GetParameterLen(int id, int& ints, int& doubles) override;
    int GetParameterName(int id, char* name) override;

    int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) override;
    int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) override;
    int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) override;
    int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    int GetParameterIdsAusPrmListe(int id, int maxCount, int* count, int* sets, ProzessPrmListe* list) override;

    int BlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) override;
    int PixelBlemishSuchen(int type, CI2Matrix* image, CBlemishPixel2* map) override;
    int PixelBlemishSuchen2(int type, CI2Matrix* image, CBlemishPixel2* map) override;
    int ScanBlinkerSuche(int id, CBereich* region, CI2Matrix* image, CI2Matrix* markImage) override;
    int ScanBlinkerSuche(int id, CI2Matrix* image, CI2Matrix* markImage) override;
    int BlinkerSuche(int id, CBereich* region, CI2Matrix* image, CBlemishPixel2* map) override;
    int BlinkerSuche(int id, CI2Matrix* image, CBlemishPixel2* map) override;
    int BlinkerSucheUndKorrektur(int id, CI2Matrix* in, CI2Matrix* out) override;
    int BlinkerSucheUndKorrektur(int id, CI2Matrix* image) override;
    int ExtractBlinkerPixel(int threshold, CI2Matrix* markImage, CBlemishPixel2* map, int columnOffset,
                            int rowOffset) override;
    int BlinkerSuche4Shot(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                          CI2Matrix* markImage) override;
    int BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CI2Matrix* markImage) override;
    int BlinkerSuche4Shot(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                          CBlemishPixel2* map) override;
    int BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CBlemishPixel2* map) override;
    int RauschBlinkerMarkieren(int id, CI2Matrix* image, CI2Matrix* reference, CI4Matrix* mask) override;
    int RauschBlinkerMarkieren(int id, CI2Matrix* image, CI4Matrix* mask) override;
    int RauschBlinkerKorrigieren(int id, CI2Matrix* image, CI4Matrix* mask) override;
    int BlemishNLPSuchen(int type, int count, CI2Matrix** images, int* exposures, CBlemishPixel2* map) override;
    int BlemishSpaltenSuche(int id, CI2Matrix* image, CBlemishPixel2* map) override;
    int BlemishKorrektur(int id, CI2Matrix* image, CBlemishPixel2* map) override;
    int BlemishClusterKorrektur(int id, CI2Matrix* image, CBlemishPixel1* map) override;
    int BlemishKorrekturEinfach(int id, CI2Matrix* image, CBlemishPixel* map) override;
    int SpaltenKorrektur(int id, int columnFactor, int rowFactor, CI2Matrix* image, CBlemishPixel2* map) override;
    int SpaltenKorrektur2(int id, int columnFactor, int rowFactor, CI2Matrix* image, CBlemishPixel2* map) override;
    int BlemishKorrektur4Shot(int id, int bayerPhase, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                              CBlemishPixel* map) override;
    int BlemishKorrekturRGB(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CBlemishPixel* map) override;

    int FarbinterpolationDirekt(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                                CI2Matrix* blue, CI2Matrix* extra1, CI2Matrix* extra2,
                                CBereichsAbbildung* mapping) override;
    int Farbinterpolation(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                          CI2Matrix* blue) override;
    int GruenBildInterpolation(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* green) override;
    int GetMaxRand(int id) override;

    int HFCreate000Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate001Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate002Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate005Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate007Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate006Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate007Run2(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate007Run3(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate003Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;
    int HFCreate008Run(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* out) override;

    int HFInterpolationA12(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                           CI2Matrix* blue) override;
    int HFInterpolationA16(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                           CI2Matrix* blue) override;
    int HFInterpolationA4(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                          CI2Matrix* blue) override;
    int HFInterpolationA8(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                          CI2Matrix* blue) override;
    int HFInterpolationA10(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                           CI2Matrix* blue) override;
    int HFZeilenInterpolation_10_4__1_1(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue) override;
    int HFZeilenInterpolation_10_2__1_1(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue) override;
    int HFInterpolationB12(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                           CI2Matrix* blue) override;
    int HFInterpolationB16(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                           CI2Matrix* blue) override;
    int HFInterpolationB4(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                          CI2Matrix* blue) override;
    int HFInterpolationB8(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                          CI2Matrix* blue) override;
    int HFInterpolationD10(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                           CI2Matrix* blue) override;
    int HFZeilenInterpolation_10_8__1_2(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue) override;
    int HFZeilenInterpolation_10_4__1_2(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue) override;
    int HFGrauInterpolationB8(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* grey) override;

    int BinningInterpolation(int id, int bayerPhase, CI2Matrix* raw, CI2Matrix* plane1, CI2Matrix* plane2,
                             CI2Matrix* plane3) override;
    int BinningInterpolationOhneUnterabtastung(int id, int bayerPhase, CI2Matrix* raw, CI2Matrix* plane1,
                                               CI2Matrix* plane2, CI2Matrix* plane3) override;
    int BinningRekonstruktion(int id, int bayerPhase, CI2Matrix* in, CI2Matrix* out) override;
    int CreateBinning(int id, CI2Matrix* in, CI2Matrix* out) override;
    int BinningThinning(int id, CI2Matrix* in, CI2Matrix* out) override;
    int SetBinningBlemishPixel(CBlemishPixel2* map) override;
    int AntiSiebMoire(int filterId, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                      CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    int BandpassAntiMoire(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                          CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    int SigmaMoire(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                   CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    int FarbGlaettung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                      CI2Matrix* greenOut, CI2Matrix* blueOut) override;

    int Verzeichnungskorrektur(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int Verzeichnungskorrektur(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                               CI2Matrix* greenOut, CI2Matrix* blueOut) override;

    int RauschFilterBayermask(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) override;
    int RauschFilter(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int RauschFilter(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                     CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    int RauschFilter(int id, CI2Matrix* plane) override;
    int RauschFilter(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) override;
    int SchaerfeFilter(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int SchaerfeFilter(int id, CBereich* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                       CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) override;

    int ToneMapping(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int ToneMapping(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                    CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    int ToneMapping(int id, CI2Matrix* plane) override;
    int ToneMapping(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) override;
    int FarbRauschTiefenwertFilter(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green,
                                   CI2Matrix* blue) override;
    int RGBDynamikanpassung(int id, int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int RGBDynamikanpassung(int id, int* level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;

    int DesmearPur(int id, CI2Matrix* image) override;
    int Desmear(int id, CI2Matrix* image) override;
    int DesmearPurKodak(int id, CI2Matrix* image) override;
    int DesmearKodak(int id, CI2Matrix* image) override;
    int Destitch(int id, CI2Matrix* image) override;
    int RGBAbtastung(int id, int phase, CI2Matrix* bayer, CI2Matrix* plane1, CI2Matrix* plane2,
                     CI2Matrix* plane3) override;
    int RGBAbtastung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                     CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    int PreviewAbtastung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                         CI2Matrix* greenOut, CI2Matrix* blueOut) override;

    CTimeTable* GetZeitTabelle(int id) override;
    CTimeTable* GetZeitTabelleFilter(int id) override;
    CTimeTable* GetTimeTable(int id) override;

    int BlemishKorrekturTeil(int part, int id, CI2Matrix* image, CBlemishPixel2* map) override;
    int BlemishStreifenGetrennt(int rows, int columns) override;

    // ---- the facade's own operations, not on the interface callers see ----
    // Inside them a failure leaves as a thrown int (or std::bad_alloc), which
    // the public operation that started the work turns into its result.

    // The defect search of BlemishSuchen by type (its step 4).
    virtual int BlemishTypSuche(int type, CI2Matrix* image, CBlemishPixel2* map);
    // The correction chain of an id on one image; 0, or 2 when a cluster
    // step could not get its work buffers (the other defects are corrected).
    virtual int BlemishKorrekturKern(int id, CI2Matrix* image, CBlemishPixel2* map);
    // The chain on the whole image, then on its four 20-pixel border strips;
    // the first failure of any part, after every part has run.
    virtual int BlemishKorrekturMitRand(int id, CI2Matrix* image, CBlemishPixel2* map);
    // Border 1 right, 2 bottom, 3 top, any other left. Block 503 carries the
    // strip's offsets for its run only and is restored on every way out.
    virtual int BlemishKorrekturRandstreifen(int border, int id, CI2Matrix* image, CBlemishPixel2* map);

    // One run of the id's object on one region.
    virtual int FarbinterpolationKern(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                      CI2Matrix* green, CI2Matrix* blue);
    // The core run, then the four border strips (or the border set to 0).
    virtual int FarbinterpolationMitRand(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                         CI2Matrix* green, CI2Matrix* blue);
    // The demosaicing followed by the sieve filter through the work planes,
    // with the count of both; `total` is that of the demosaicing.
    virtual int FarbinterpolationMitSieb(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                         CI2Matrix* green, CI2Matrix* blue, int total);
    // Strip 1 right, 2 bottom, 3 top, any other left.
    virtual int FarbinterpolationRandstreifen(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    virtual int GruenInterpolationKern(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* green);
    virtual int GruenInterpolationMitRand(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* green);
    virtual int GruenInterpolationRandstreifen(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                               CI2Matrix* green);

    // Selection of the current object of a numbered series: keeps it for the
    // same number, else replaces it. Throws 7 for a number the series does
    // not have and 2 when the object cannot be made; the series is then
    // left without an object.
    virtual int WaehleFarbinterpolation(int number);
    virtual int WaehleFarbinterpolationD(int number);
    virtual int WaehleFarbinterpolationG(int number);

    // Work planes: sized to an image (Init) or to a size (Create), released
    // (Free, Clear). 0, or 2 when a plane cannot be allocated.
    virtual int InitArbeitsmatrizen(CBereich_Offset* region, CI2Matrix* image);
    virtual int FreeArbeitsmatrizen();
    virtual int AddSiebmoireZeitTabelle(CTimeTable* table);
    virtual int CreateArbeitsmatrix(int columns, int rows);
    virtual int CreateArbeitsmatrixBereich(CBereich* region);
    virtual int CreateArbeitsmatrizen(int columns, int rows);
    virtual int CreateArbeitsmatrizenBereich(CBereich* region);
    virtual int ClearArbeitsmatrizen();

    // Count shared between the facade's monitor and the objects that keep
    // their own count.
    virtual int SetSendCount(int id, int count1, int count2, int count3, int total);
    virtual int GetSendCount(int id, int* count1, int* count2, int* count3);
    virtual int GetMaxSendCount(int id, CBereich_Offset* region, CI2Matrix* image);
    virtual int GetMaxSendCountMitRand(int id, CBereich_Offset* region, CI2Matrix* image);
    // The progress total of BlemishSuchen for a type and the switches.
    virtual int GetMaxSendCountBlemish(int type, CI2Matrix* image, CBlemishPixel2* map);

    // One run of the sharpening filter of an id from three planes into
    // three planes of their size: its result, or what it throws.
    virtual int SchaerfeFilterKern(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                                   CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut);
    // The region form of the noise filters on a Bayer mosaic or on one
    // plane, with its labels and checks.
    // One high-frame row interpolation with a fresh object: its result, or
    // what it throws.
    int HFZeilenLauf(int (HFFarbinterpolationC000::*lauf)(CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*,
                                                          CI2Matrix*),
                     CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    // The high-frame pattern operations: the core of a series on an area,
    // the core and the border strips (or the cleared border), and one strip
    // (0 left, 1 right, 2 bottom, 3 top). Cores return 0; what the objects
    // throw leaves as it came.
    virtual int HFInterpolationKernA(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                     CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationMitRandA(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationRandstreifenA(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                             CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationKernB(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                     CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationMitRandB(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationRandstreifenB(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                             CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationKernD(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                     CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationMitRandD(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red,
                                        CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationRandstreifenD(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                             CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    virtual int HFInterpolationKernEinzel(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* grey);
    virtual int HFInterpolationMitRandEinzel(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* grey);
    virtual int HFInterpolationRandstreifenEinzel(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                                  CI2Matrix* grey);
    // Sets the pattern ints (fr and fc only when fr > 0), then "Start" and
    // `lauf`: its result, or what it throws.
    int HFMusterLauf(int periode, int s, int p, int fr, int fc, const std::function<int()>& lauf);
    // Column period, row step s, column step p, row factor fr, column
    // factor fc; each operation sets those it needs, the others keep theirs.
    int hfMuster[5] = {};
    // The binned frame the reconstructions read: the prefiltered copy, or
    // raw itself while the prefilter is off. Null when the copy cannot be had.
    CI2Matrix* BinningEingang(CI2Matrix* raw);
    virtual int RauschFilterEineEbene(bool bayer, int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out);

    // ---- members ----
    bool clusterSucheEin;
    BlemishClusterSuche1 clusterSuche1;
    std::unique_ptr<BlemishClusterSuche3> clusterSuche3;
    std::unique_ptr<BlemishClusterSuche4> clusterSuche4;
    std::unique_ptr<BlemishClusterSuche5> clusterSuche5;
    // The point searches with the word limit of a 10000-word map.
    BlemishSuche2 suche2{10000};
    BlemishSuche4 suche4{10000};
    BlemishNLPSuche1 nlpSuche;
    bool spaltenSucheEin;
    std::unique_ptr<BlemishSpaltenSuche1> spaltenSuche1;
    std::unique_ptr<BlemishSpaltenSuche2> spaltenSuche2;
    // The blinker searches for 14-bit data and the raw-frame repair.
    BlemishBlinkerSuche001 blinker001{0x3fff};
    BlemishBlinkerSuche002 blinker002{0x3fff};
    BlemishBlinkerSuche003 blinker003{0x3fff};
    BlemishBlinkerSuche005 blinker005{0x3fff};
    BlemishBlinkerSucheA001 blinkerA001{0x3fff};
    BlemishBlinkerSucheA002 blinkerA002{0x3fff};
    BlemishBlinkerSucheB001 blinkerB001{0x3fff};
    BlinkerSucheUndKorrektur000 blinkerErsatz{14};
    // Every blinker search of block 251, in the block's order.
    template <class F>
    void BlinkerSuchen(F&& f) {
        f(blinker001);
        f(blinker002);
        f(blinker003);
        f(blinker005);
        f(blinkerA001);
        f(blinkerA002);
        f(blinkerB001);
    }
    BlemishKorrektur2 korrektur2;
    BlemishKorrektur003 korrektur003;
    BlemishKorrektur007 korrektur007;
    BlemishClusterKorrektur3 clusterKorrektur3;
    BlemishClusterGlaettung2 clusterGlaettung2;
    BlemishDSKorrektur000 dsKorrektur000;
    BlemishDSKorrektur004 dsKorrektur004;
    // The mirrored copy of a border strip the per-frame correction works
    // on: kept from frame to frame, it grows to the largest strip once
    // instead of being taken and cleared four times a frame.
    std::vector<uint16_t> blemishStreifen;
    // The colour-plane corrections of BlemishKorrekturRGB.
    RGBBlemishKorrektur000 rgbKorrektur000;
    RGBBlemishKorrektur001 rgbKorrektur001;
    RGBBlemishDSKorrektur000 rgbDSKorrektur000;
    RGBBlemishDSKorrektur003 rgbDSKorrektur003;
    // The older demosaicing classes: 14 serves id 1015 of the direct colour
    // interpolation; 17 is held for the facade's life but never run.
    BMFarbinterpolation14 farbinterpolation14;
    BMFarbinterpolation17 farbinterpolation17;
    // Current objects of the 0xx, D and G series with their numbers (-1: none).
    std::unique_ptr<BMFarbinterpolation000> objekt0xx;
    int nummer0xx;
    std::unique_ptr<BMFarbinterpolationD000> objektD;
    int nummerD;
    std::unique_ptr<BMFarbinterpolationG000> objektG;
    int nummerG;
    HFObjekte hf;  // the high-frame objects, one of each class
    // The binned read-out's reconstructions, held for the facade's life.
    BMBinning binning;
    int randSchalter;    // demosaic border strips on (starts on although int 8 of 2000 reads 0)
    int hfRandSchalter;  // block 3001
    bool binningEin;  // int 1 of the binning block: the prefilter
    int binningWerte[4];
    // Set with a defect map by SetBinningBlemishPixel: the reconstructions
    // step around its column defects, kept in the facade's own map.
    bool binningDefekte;
    CBlemishPixel2 binningKarte;
    CI2Matrix binningVorfilter;  // owns its buffer only while the prefilter is on
    bool siebMoireEin;       // sieve moire after demosaicing
    bool zweiterSiebFilter;  // 4008 instead of 4007
    // The sieve-moire filters of 4003, 4004, 4006, 4007 (and every other
    // id) and 4008.
    RGBMoireFilter002 sieb002;
    RGBMoireFilter003 sieb003;
    RGBMoireFilter005 sieb005;
    RGBMoireFilter006 sieb006;
    RGBMoireFilter007 sieb007;
    // The sigma-moire filters of 8004 and of 8005 (and every other id).
    SigmaMoireFilter003 sigma003;
    SigmaMoireFilter004 sigma004;
    // The colour-image steps: the lens correction (tables rebuilt at the
    // first run after block 19001 is set), the tone mapping (made at its
    // first use) and the RGB dynamics with its kind (-1: none yet).
    CKameraVerzeichnungskorrektur000 verzeichnung;
    std::unique_ptr<CToneMapping> toneMapping;
    int rgbDynamikArt = -1;
    std::unique_ptr<RGBDynamikanpassung000> rgbDynamik;
    FarbGlaettung001 farbGlaettung001;
    FarbGlaettung002 farbGlaettung002;
    PviParameterSpeicher parameter;
    CI2Matrix arbeit[3];
    CBereich_Offset arbeitsBereich;
    std::unique_ptr<CTimeTable> gesamtTabelle;   // the last operation's objects' tables
    std::unique_ptr<CTimeTable> schrittTabelle;  // the last operation's own labels
    std::unique_ptr<CTimeTable> ersatzTabelle;   // for ids without a table of their own
    // Size of the border strip processed last, for the labels.
    int streifenZeilen;
    int streifenSpalten;
    bool farbinterpolationLaeuft;
    bool gruenInterpolationLaeuft;
    bool operationLaeuft;
    AblaufUeberwachung monitor;
    // Shared by the sharpening filters that damp their detail; a filter
    // rebuilds them only for values they were not built for.
    DaempfungsLut000 daempfungsLut;
    WurzelLuts000 wurzelLuts;
    // The edge-preserving filter (6002) and the SUSAN filter (6004 and every
    // noise id without a class of its own), set from block 6001 and the
    // maximum grey value by RauschMaskenParameter.
    CNoisefilterPAVET pavet;
    CNoisefilterSUSAN susan;
    void RauschMaskenParameter();

    // The corrections that take block 501, in the order they get it. The
    // double-column correction 000 is among them: chain 504 runs it on
    // border strips and on frames read with an offset, and without the
    // offsets it would rebuild the wrong columns there. Its own values are
    // the two offsets (0, 0), so the block's defaults stay those of the
    // others.
    template <class F>
    void BlockKorrekturen(F&& f) {
        f(korrektur2);
        f(korrektur003);
        f(korrektur007);
        f(dsKorrektur004);
        f(clusterKorrektur3);
        f(clusterGlaettung2);
        f(dsKorrektur000);
        f(rgbKorrektur000);
        f(rgbKorrektur001);
        f(rgbDSKorrektur000);
        f(rgbDSKorrektur003);
    }
    int MaxGrauwert() const { return parameter.Satz(ID_PVI_ALLGEMEIN_PRM)->ints[0]; }
    // Whether a plane is one of the facade's work planes (an in-place form
    // hands them to its region form as the inputs, already copies).
    bool IstArbeitsebene(const CI2Matrix* m) const {
        for (const CI2Matrix& a : arbeit)
            if (m == &a || (m && m->data && m->data == a.data)) return true;
        return false;
    }
    // The sieve filter of an id; 006 for ids without one of their own.
    RGBMoireFilter002& SiebFilter(int id);
    // The filters that take the count callbacks, interval and context.
    template <class F>
    void ZaehlendeSiebFilter(F&& f) {
        f(sieb006);
        f(sieb007);
    }
    // The five sieve filters in the order block 4001 reaches them.
    template <class F>
    void SiebFilterAlle(F&& f) {
        f(sieb002);
        f(sieb003);
        f(sieb005);
        f(sieb006);
        f(sieb007);
    }
    // The maximum grey value to the algorithm objects that keep one.
    void VerteileMaxGrauwert(int maxGrey);

private:
    // The selection of one series: the current object kept for the same
    // number, else a new one from `neu`, connected by `verbinde`, given the
    // grey value and the demosaicing block; then the values set since.
    template <class T, class Neu, class Verbinde>
    void Waehle(std::unique_ptr<T>& objekt, int& aktuell, int nummer, Neu&& neu, Verbinde&& verbinde);
    // Asks the object of a demosaicing id (selected for it); false, and
    // nothing asked, for ids without one or when the selection fails.
    template <class F>
    bool FrageAlgorithmus(int id, F&& frage);
    // The time table of an id, null when its object cannot be had; throws
    // what the selection throws.
    CTimeTable* ZeitTabelleVon(int id);
    void AddZeitTabelle(CTimeTable* table);
    void Eintrag(int id, const char* format, int a, int b, int c, int d);
    // The four-shot blinker search of one call: `lauf` runs it on a search
    // object made for the call.
    template <class F>
    int BlinkerSuche4ShotLauf(int id, CBereich* region, F&& lauf);
    // Both tables reset, then the "Start" label of a run over the region.
    void Start(const CBereich_Offset* region);
    // One border strip: the strip's source copied (mirrored) into a
    // temporary raw plane, `kern` run on it into N temporary planes, their
    // destination part copied into the outputs.
    template <size_t N, class K>
    int Randstreifen(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                     const std::array<CI2Matrix*, N>& outputs, K&& kern);
    // The four strips in their order, each labelled in the step table; ends
    // at the first strip that fails.
    template <class S>
    int MitRandstreifen(int id, S&& streifen);
    // Refuses (PVI_FEHLER_GROESSE) a region outside the frame, planes that
    // cannot hold it and missing images.
    static int PruefeBereich(const CBereich* region, const CI2Matrix* raw,
                             std::initializer_list<const CI2Matrix*> planes);
};
