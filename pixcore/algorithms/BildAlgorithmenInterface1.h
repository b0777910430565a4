/*
 * Declares the class that carries out the image operations and keeps five groups of settings and
 * its helper objects between calls. Settings enter through SetParameter, directly or from a record
 * of a ProzessPrmListe, and take effect when an operation or an initialiser reads them. Guarded
 * turns certain exceptions into result codes, and Logged adds entries in the time table around it.
 * The temporal low pass has to be initialised with a frame before its steps do anything, because
 * they blend with the stored reference. The class declares no lock for this shared state, so calls
 * on one object must not overlap.
 */
#pragma once
// The implementation of the image-algorithms interface. Its owned objects
// (time table, Fourier, wavelet and low-pass objects, reference image) live
// from first use until destruction; temporary filter objects live for one
// call. Not for callers: they see BildAlgorithmenInterface only.
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include <new>

// Forward declarations are enough for the pointers below, but a source file that deletes one of
// these objects has to include the full class, or its destructor would not run.
class BildDWT01;
class BildFFT01;
class RekursiverTiefpass003;

// Room for any group's values, and whether SetParameter has stored them.
struct BildAlgorithmenGruppe {
    // The widest group uses 8 of these; entries past a group's own count stay 0 from construction,
    // as SetParameter does not reach them.
    int ints[21];
    double doubles[20];
    // Tells stored values from defaults. InitDWT reads it to decide whether the wavelet object
    // gets the group or keeps its own settings.
    bool set;
};

class BildAlgorithmenInterface1 : public BildAlgorithmenInterface {
public:
    BildAlgorithmenInterface1();
    // Overrides a virtual destructor, so deleting through the BildAlgorithmenInterface pointer of
    // CreateBildAlgorithmenInterface frees the owned objects too.
    ~BildAlgorithmenInterface1() override;
    // Copying is ruled out because the object owns raw pointers: two copies would delete the same
    // helpers twice.
    BildAlgorithmenInterface1(const BildAlgorithmenInterface1&) = delete;
    BildAlgorithmenInterface1& operator=(const BildAlgorithmenInterface1&) = delete;

    int GetVersion(int& major, int& minor, int& build) override;
    // Answers 0 whatever happened before; an operation's failure is reported only by its own
    // return value.
    int GetLastError() override;
    // The arrays must hold at least the counts GetParameterLen reports for the id. doubles may be
    // null for a group without doubles; ints may not.
    int SetParameter(int id, int* ints, double* doubles) override;
    // Either array may be null to skip that half. For an unknown id both stay unchanged, so the
    // caller has to fill them beforehand if it reads them regardless.
    int GetParameter(int id, int* ints, double* doubles) override;
    // An unknown id answers 8 and 8, the largest counts of any group, so buffers sized from the
    // answer fit in either case.
    int GetParameterLen(int id, int& nInts, int& nDoubles) override;
    int GetParameterName(int id, char* name) override;
    // Files the group under the key of 2, id and set. Several sets of one group can therefore
    // stand side by side in a list, and the calls below find them by the same three numbers.
    int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) override;
    int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) override;
    int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) override;
    // Answers 0 whether or not a record was there, and leaves the group's values in this object
    // alone.
    int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    // sets needs room for max entries; count tells how many were filled.
    int GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets, ProzessPrmListe* list) override;
    // This member hides the global function of the same name inside the class, which is why the
    // low-pass operations write ::SchnelleBildCopy to reach the version with two arguments.
    int SchnelleBildCopy(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BildEinfuegen(CPunkt* at, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BildEinfuegenZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BildEinfuegenUmPunkt(int* point, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BildEinfuegenUeberSchwelle(CPunkt* at, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2, int t3, int reserved) override;
    int BildEinfuegenUeberSchwelle(CPunkt* at, CI2Matrix* in, CI2Matrix* out, int threshold, int reserved) override;
    int BildEinfuegenUeberSchwelleUmPunkt(int* point, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2, int t3, int reserved) override;
    int BildEinfuegenUeberSchwelleUmPunkt(int* point, CI2Matrix* in, CI2Matrix* out, int threshold, int reserved) override;
    int BildXOREinfuegen(int value, CPunkt* at, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BildXOREinfuegenUmPunkt(int value, int* point, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int GrauwertShiftLinksBegrenzt(int shift, int max, CI2Matrix* m, int reserved) override;
    int GrauwertShiftLinks(int shift, CI2Matrix* m, int reserved) override;
    int GrauwertShiftRechts(int shift, CI2Matrix* m, int reserved) override;
    int FarbGrauwertAdditionBegrenzt(int offset, int max, C3I2Matrizen* planes, int reserved) override;
    int GrauwertAddition(int value, C3I2Matrizen* planes, int mode) override;
    int GrauwertAdditionBegrenzt(int offset, int max, CI2Matrix* m, int reserved) override;
    int GrauwertAdditionPositiv(int offset, CI2Matrix* m, int reserved) override;
    int GrauwertMultiplikation(float factor, CI2Matrix* m, int reserved) override;
    int GrauwertKomplement(int max, CI2Matrix* m, int reserved) override;
    int BayerKehrwert(int* numerators, int shift, CI2Matrix* bayer, int reserved) override;
    int GrauwertKehrwert(int numerator, int shift, CI2Matrix* m, int reserved) override;
    int BildMischungMitEigengewicht(int max, CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int BildMischungMitGewichtsbild(int max, CI2Matrix* in, CI2Matrix* inout, CI2Matrix* weight, int reserved) override;
    int BildMischung(int a, int b, CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int BildSummeOffset(int offset, CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int BildDifferenzOffset(int offset, CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int BildDifferenzPlusNull(CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int BildQuotientUmNiveau(int scale, int level, CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int BildProduktNormiert(int divisor, CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int BildProduktShift(int shift, CI2Matrix* in, CI2Matrix* inout, int reserved) override;
    int FourierBetragVektor(IVektor* in, IVektor* out, int reserved) override;
    int FourierBetrag(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierBetragVektorZentriert(IVektor* in, IVektor* out, int reserved) override;
    int FourierBetragZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierPhaseVektor(IVektor* in, IVektor* out, int reserved) override;
    int FourierPhase(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierPhaseVektorZentriert(IVektor* in, IVektor* out, int reserved) override;
    int FourierPhaseZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierRueckVektor(IVektor* in, IVektor* out, int reserved) override;
    int FourierRueck(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierFaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out, int reserved) override;
    int FourierEntfaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out, int reserved) override;
    int FourierLeistungZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierBetragZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierBetragZeilenGesamt(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierPhaseZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierPhaseZeilenGesamt(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierRueckZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int FourierBetragVektorGesamt(IVektor* in, IVektor* out, int reserved) override;
    int FourierPhaseVektorGesamt(IVektor* in, IVektor* out, int reserved) override;
    int WaveletTransformation(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int WaveletRueck(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int WaveletZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int WaveletZeilenGesamt(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int WaveletRueckZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    // Builds a fresh filter for the call, so nothing carries over to the next one. The trailing
    // int is ignored, and the result is 0 unless Guarded catches an exception.
    int KrmGltFilterung000(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int KrmGltFilterung001(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    // Variant 1 runs CKrmGltFilter008 and any other value CKrmGltFilter006; both get the constant
    // in their constructor.
    int KrmGltFilterungMitKonstante(int constant, CI2Matrix* in, CI2Matrix* out, int variant) override;
    // Variants 1, 2, 3 and 4 run the classes 003, 004, 005 and 007, and any other value runs 002.
    // Numbers 006 and 008 are left out because they need a constant and belong to
    // KrmGltFilterungMitKonstante.
    int KrmGltFilterungVariante(CI2Matrix* in, CI2Matrix* out, int variant) override;
    int FarbDifferenzenHalb(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max, int reserved) override;
    int FarbDifferenzenInvers(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max, int reserved) override;
    int FarbDifferenzenPaarweise(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max, int reserved) override;
    int FarbAbweichungenVomMittel(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max, int reserved) override;
    int FarbAbweichungsBetraege(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max, int reserved) override;
    int Farb_Ton1(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale, int reserved) override;
    int Farb_Ton1Invers(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale, int reserved) override;
    int GradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int GradientenBetrag2(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int DiagonalGradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int ZeilenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int ZeilenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int SpaltenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int SpaltenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int ZeilenVersatzDifferenz(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int SpaltenVersatzDifferenz(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int ZeilenVersatzDifferenzZumMittel(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int SpaltenVersatzDifferenzZumMittel(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BildUnterAbtastung(int step, int firstRow, int firstColumn, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BayerUnterAbtastung(int step, int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int reserved) override;
    int BildVergroesserung(int factor, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int BildVergroesserung2(CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int SRGBTransformation(int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int variant) override;
    int SRGBInversTransformation(int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int variant) override;
    int GammaTransformation(double gamma, int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int reserved) override;
    int GammaInversTransformation(double gamma, int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int reserved) override;
    int WurzelTransformation(int count, int bits, CI2Matrix* m, int reserved) override;
    int QuadratTransformation(int count, int bits, CI2Matrix* m, int reserved) override;
    int WurzelQuadratTransformation(int count, int bits, CI2Matrix* m, int reserved) override;
    int BayerGaussMittelung(int n, CI2Matrix* bayer, int reserved) override;
    int BayerFarbeGaussMittelung(int phase, int n, CI2Matrix* bayer, int reserved) override;
    int GaussMittelung(int n, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    // Leaves out untouched, and still answers 0, when the two sizes differ or either matrix has no
    // data. The filter is told only the input's size, so without that test it could write past a
    // smaller output.
    int TKastenMittelung000(int radius, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    // Keeps the same size and data conditions as TKastenMittelung000, but runs TKastenFilter001.
    int TKastenMittelung001(int radius, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int KastenMittelung(int radius, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    int SchachbrettFilter(int phase, CI2Matrix* bayer, CI2Matrix* green, int reserved) override;
    int GaussSchaerfungsFilter(int max, CI2Matrix* in, CI2Matrix* out, int reserved) override;
    // Switches the steps off first, then copies the frame into a reference of the same size and
    // hands the settings to the filter. Answers 2 when the reference cannot be created. Refused
    // settings still answer 0, and the steps then do nothing.
    int InitRekursivenTiefpassReferenz(CI2Matrix* frame, int reserved) override;
    // out must already have the size of the reference; otherwise it stays as it is and the result
    // is 1.
    int GetRekursivenTiefpassReferenz(CI2Matrix* out, int reserved) override;
    // Mode 1 steps into the reference and mode 2 into both images. Any other mode steps into the
    // frame and, if the step returned 0, copies the frame to the reference. In mode 2, variant 3
    // runs TiefpassStepBeide, while an unknown variant 7 falls back to variant 0 on the frame and
    // leaves the reference uncopied. The step's own result is not passed on.
    int RekursiverTiefpassStep(CI2Matrix* frame, int variant) override;
    int Digitalisierung(int threshold, int below, int above, CI2Matrix* m, int reserved) override;
    int Segmentierung0(int low, int high, int vLow, int vMid, int vHigh, CI2Matrix* m, int reserved) override;
    int PixelClusterung(int threshold, CI2Matrix* in, CI2Matrix* labels, int reserved) override;
    int LookUpTransformation2(int count, unsigned short* lut, C3I2Matrizen* planes, int reserved) override;
    // This overload takes a signed table, unlike the other three; an unsigned short table does not
    // convert to it implicitly.
    int LookUpTransformation2(int count, short* lut, CI2Matrix* m, int reserved) override;
    int InverseLookUpTransformation2(int count, unsigned short* lut, C3I2Matrizen* planes, int reserved) override;
    int InverseLookUpTransformation2(int count, unsigned short* lut, CI2Matrix* m, int reserved) override;
    int CreateLut(int count, unsigned short* lut) override;
    int CreateLinearLut(int count, unsigned short* lut, int reserved) override;
    int CreateGaussLut(int count, unsigned short* lut, double height, double sigma, int reserved) override;
    int CreatePotenzLut(int count, double power, unsigned short* lut, int reserved) override;
    int CreateExpLut(int count, unsigned short* lut, int reserved) override;
    int CreateLogLut(int count, unsigned short* lut, int reserved) override;
    int CreateInverseLut(int count, unsigned short* lut, unsigned short* inverse, int reserved) override;
    int CreateBezierLut(int count, double* params, unsigned short* lut, int reserved) override;
    int CreateBezierLut2(int count, double* params, unsigned short* lut, int reserved) override;
    int CreateSRGBLut(int count, unsigned short* lut, int reserved) override;
    int WeissAbgleichRGB(int max, double* whites, int level, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third, int reserved) override;
    int WeissAbgleich(int max, double* whites, int type, int level, CI2Matrix* bayer, int mode) override;
    int BlackShading(int max, int offset, CI2Matrix* image, CI2Matrix* black, int reserved) override;
    int WhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* gain, int reserved) override;
    int BlackWhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* black, CI2Matrix* gain, int reserved) override;
    int HistogrammGrenze(int count, double percent, CI2Matrix* m, int& limit, int reserved) override;
    int BayerHistogrammGrenzen(int count, double percent, CI2Matrix* bayer, int* limits, int reserved) override;
    // The table stays owned by this object and must not be deleted or used after it. It shows the
    // latest logged operation, because each one resets it.
    CTimeTable* GetTimeTable() override;

    // Creates the wavelet object when absent and hands it group 1000 while
    // that group is set; returns value.
    virtual int InitDWT(int value);

    // Set from construction to destruction; Logged relies on that and does not test it.
    CTimeTable* timeTable;
    // Null until first needed; go through Fourier() to reach it.
    BildFFT01* fourier;
    BildDWT01* wavelet;
    // Null until the first initialisation, then reused by later ones. One object serves all four
    // variants, since the step selection binds it to references of the classes 000, 001 and 002 as
    // well.
    RekursiverTiefpass003* lowPass;
    // Takes the size of the frame given to the latest initialisation.
    CI2Matrix reference;  // owns its pixels once initialised
    // The groups have to be accessible from outside the class, because the table in the source
    // file forms pointers to these members.
    BildAlgorithmenGruppe wavelet1000;
    BildAlgorithmenGruppe fourier1300;
    // Entries 0 and 3, the mode and the step's a, are read at every step, so a change acts at
    // once. Entries 1, 2, 4, 5 and 6 reach the filter only at the next initialisation.
    BildAlgorithmenGruppe lowPass1100;
    BildAlgorithmenGruppe clustering1200;
    BildAlgorithmenGruppe lut1400;

private:
    // Null for an unknown id, so callers test before use.
    BildAlgorithmenGruppe* Gruppe(int id);
    // Creates the object on first use. A failed allocation throws std::bad_alloc, which becomes 2
    // only if the caller runs inside Guarded.
    BildFFT01& Fourier();
    // Defined in the source file that includes the full filter class, which the delete needs.
    // Resets the pointer to null, so a second call does no harm.
    void FreeLowPass();  // lives with the low-pass operations
    // False until an initialisation whose settings the filter took: steps
    // before it change nothing.
    bool lowPassReady = false;
    // Every operation runs its work through here: a thrown int comes back as
    // the result, an exhausted allocation as 2.
    template <class F>
    int Guarded(F work);
    template <class F>
    int Logged(const char* label, F work);
};

// ---- the guards every operation runs through ----

template <class F>
int BildAlgorithmenInterface1::Guarded(F work) {
    // The work has to return an int on every path. Exceptions other than int and std::bad_alloc
    // pass through to the caller.
    try {
        return work();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

// Resets the table first, so that its entries belong to this operation alone. For the same reason
// the work must not call another logged operation: the inner reset would remove the outer Start
// entry.
template <class F>
int BildAlgorithmenInterface1::Logged(const char* label, F work) {
    timeTable->Reset();
    timeTable->AddEintrag(0, "Start");
    const int result = Guarded(work);
    // Runs after Guarded has returned, so an operation that ended in a caught exception gets its
    // closing entry as well.
    timeTable->AddEintrag(1, label);
    return result;
}
