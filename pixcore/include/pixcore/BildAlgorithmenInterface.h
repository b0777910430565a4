#pragma once
// The library's general image-algorithms interface: about 130 image
// operations (copies, grey-value arithmetic, Fourier and wavelet filters,
// smoothing, look-up tables, shading, histogram limits and the recursive
// temporal low pass that averages camera frames) behind one abstract class,
// with five numbered parameter groups that can be set, read, named and kept
// in a parameter list.
//
// Made by CreateBildAlgorithmenInterface, released through the virtual
// destructor. The object holds state (time table, Fourier, wavelet and
// low-pass objects, the low pass's reference image, the groups) and takes no
// locks: one object serves one thread at a time.
//
// Results: 0, also when the routine an operation runs refuses its input (the
// output images then show it); the exceptions say so. No thrown int leaves
// an operation: an int thrown by a filter is returned, and an exhausted
// allocation returns 2.
//
// Images are CI2Matrix (16-bit, rows x columns), colour images C3I2Matrizen;
// sizes come from the objects. The trailing int of most operations has no
// effect (callers pass 0); where it selects a variant it is named.

class CBereich;
class CI2Matrix;
class C3I2Matrizen;
class CPunkt;
class CTimeTable;
class IVektor;
class ProzessPrmListe;

// Parameter groups.
enum {
    IDBA_WAVELET_PRM = 1000,
    IDBA_REKURSIVER_TIEFPASS_PRM = 1100,
    IDBA_CLUSTERUNG_PRM = 1200,
    IDBA_FOURIER_PRM = 1300,
    IDBA_LUT_PRM = 1400,
};

class BildAlgorithmenInterface {
public:
    virtual ~BildAlgorithmenInterface() {}

    virtual int GetVersion(int& major, int& minor, int& build) = 0;  // 3, 34, 1
    virtual int GetLastError() = 0;                                  // always 0

    // ---- parameter groups ----
    // Unknown ids: SetParameter and GetParameter do nothing, GetParameterLen
    // gives (8, 8), GetParameterName "IDBA_UNBEKANNT_PRM" (29 characters
    // are enough for every name).
    virtual int SetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameterLen(int id, int& nInts, int& nDoubles) = 0;
    virtual int GetParameterName(int id, char* name) = 0;
    // Records keyed (2, id, set); storing replaces the record of that key
    // and puts it in front of the list.
    virtual int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets, ProzessPrmListe* list) = 0;

    // ---- copies and placed copies ----
    virtual int SchnelleBildCopy(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int BildEinfuegen(CPunkt* at, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int BildEinfuegenZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int BildEinfuegenUmPunkt(int* point, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int BildEinfuegenUeberSchwelle(CPunkt* at, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2, int t3,
                                           int reserved) = 0;
    virtual int BildEinfuegenUeberSchwelle(CPunkt* at, CI2Matrix* in, CI2Matrix* out, int threshold,
                                           int reserved) = 0;
    virtual int BildEinfuegenUeberSchwelleUmPunkt(int* point, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2,
                                                  int t3, int reserved) = 0;
    virtual int BildEinfuegenUeberSchwelleUmPunkt(int* point, CI2Matrix* in, CI2Matrix* out, int threshold,
                                                  int reserved) = 0;
    virtual int BildXOREinfuegen(int value, CPunkt* at, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int BildXOREinfuegenUmPunkt(int value, int* point, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;

    // ---- grey-value arithmetic ----
    virtual int GrauwertShiftLinksBegrenzt(int shift, int max, CI2Matrix* m, int reserved) = 0;
    virtual int GrauwertShiftLinks(int shift, CI2Matrix* m, int reserved) = 0;
    virtual int GrauwertShiftRechts(int shift, CI2Matrix* m, int reserved) = 0;
    virtual int FarbGrauwertAdditionBegrenzt(int offset, int max, C3I2Matrizen* planes, int reserved) = 0;
    virtual int GrauwertAddition(int value, C3I2Matrizen* planes, int mode) = 0;  // logged
    virtual int GrauwertAdditionBegrenzt(int offset, int max, CI2Matrix* m, int reserved) = 0;
    virtual int GrauwertAdditionPositiv(int offset, CI2Matrix* m, int reserved) = 0;
    virtual int GrauwertMultiplikation(float factor, CI2Matrix* m, int reserved) = 0;
    virtual int GrauwertKomplement(int max, CI2Matrix* m, int reserved) = 0;
    virtual int BayerKehrwert(int* numerators, int shift, CI2Matrix* bayer, int reserved) = 0;
    virtual int GrauwertKehrwert(int numerator, int shift, CI2Matrix* m, int reserved) = 0;
    virtual int BildMischungMitEigengewicht(int max, CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;
    virtual int BildMischungMitGewichtsbild(int max, CI2Matrix* in, CI2Matrix* inout, CI2Matrix* weight,
                                            int reserved) = 0;
    virtual int BildMischung(int a, int b, CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;
    virtual int BildSummeOffset(int offset, CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;
    virtual int BildDifferenzOffset(int offset, CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;
    virtual int BildDifferenzPlusNull(CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;
    virtual int BildQuotientUmNiveau(int scale, int level, CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;
    virtual int BildProduktNormiert(int divisor, CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;
    virtual int BildProduktShift(int shift, CI2Matrix* in, CI2Matrix* inout, int reserved) = 0;

    // ---- Fourier filters ----
    virtual int FourierBetragVektor(IVektor* in, IVektor* out, int reserved) = 0;
    virtual int FourierBetrag(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierBetragVektorZentriert(IVektor* in, IVektor* out, int reserved) = 0;
    virtual int FourierBetragZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierPhaseVektor(IVektor* in, IVektor* out, int reserved) = 0;
    virtual int FourierPhase(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierPhaseVektorZentriert(IVektor* in, IVektor* out, int reserved) = 0;
    virtual int FourierPhaseZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierRueckVektor(IVektor* in, IVektor* out, int reserved) = 0;
    virtual int FourierRueck(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierFaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out, int reserved) = 0;
    virtual int FourierEntfaltung(CI2Matrix* in, CI2Matrix* kernel, CI2Matrix* out, int reserved) = 0;
    virtual int FourierLeistungZentriert(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierBetragZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierBetragZeilenGesamt(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierPhaseZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierPhaseZeilenGesamt(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierRueckZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int FourierBetragVektorGesamt(IVektor* in, IVektor* out, int reserved) = 0;
    virtual int FourierPhaseVektorGesamt(IVektor* in, IVektor* out, int reserved) = 0;

    // ---- wavelet filters ----
    virtual int WaveletTransformation(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int WaveletRueck(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int WaveletZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int WaveletZeilenGesamt(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int WaveletRueckZeilen(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;

    // ---- curvature smoothing ----
    virtual int KrmGltFilterung000(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int KrmGltFilterung001(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    // variant 1: kernel 008, otherwise 006.
    virtual int KrmGltFilterungMitKonstante(int constant, CI2Matrix* in, CI2Matrix* out, int variant) = 0;
    // variant 1..4: kernels 003, 004, 005, 007; otherwise 002.
    virtual int KrmGltFilterungVariante(CI2Matrix* in, CI2Matrix* out, int variant) = 0;

    // ---- colour differences and chromaticities ----
    virtual int FarbDifferenzenHalb(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max,
                                    int reserved) = 0;
    virtual int FarbDifferenzenInvers(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max,
                                      int reserved) = 0;
    virtual int FarbDifferenzenPaarweise(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max,
                                         int reserved) = 0;
    virtual int FarbAbweichungenVomMittel(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max,
                                          int reserved) = 0;
    virtual int FarbAbweichungsBetraege(CBereich* region, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, int max,
                                        int reserved) = 0;
    virtual int Farb_Ton1(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale, int reserved) = 0;
    virtual int Farb_Ton1Invers(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale, int reserved) = 0;

    // ---- gradients and shifted differences ----
    virtual int GradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int GradientenBetrag2(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int DiagonalGradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int ZeilenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int ZeilenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int SpaltenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int SpaltenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int ZeilenVersatzDifferenz(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int SpaltenVersatzDifferenz(int offset, int shift, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int ZeilenVersatzDifferenzZumMittel(int offset, int shift, CI2Matrix* in, CI2Matrix* out,
                                                int reserved) = 0;
    virtual int SpaltenVersatzDifferenzZumMittel(int offset, int shift, CI2Matrix* in, CI2Matrix* out,
                                                 int reserved) = 0;

    // ---- resampling ----
    virtual int BildUnterAbtastung(int step, int firstRow, int firstColumn, CI2Matrix* in, CI2Matrix* out,
                                   int reserved) = 0;
    virtual int BayerUnterAbtastung(int step, int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                                    CI2Matrix* blue, int reserved) = 0;
    virtual int BildVergroesserung(int factor, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int BildVergroesserung2(CI2Matrix* in, CI2Matrix* out, int reserved) = 0;

    // ---- tone transfer of three planes and of one plane ----
    // variant 1 looks value 0 up as 1, others look values up as they are.
    virtual int SRGBTransformation(int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int variant) = 0;
    virtual int SRGBInversTransformation(int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                         int variant) = 0;
    virtual int GammaTransformation(double gamma, int count, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                    int reserved) = 0;
    virtual int GammaInversTransformation(double gamma, int count, CI2Matrix* red, CI2Matrix* green,
                                          CI2Matrix* blue, int reserved) = 0;
    virtual int WurzelTransformation(int count, int bits, CI2Matrix* m, int reserved) = 0;
    virtual int QuadratTransformation(int count, int bits, CI2Matrix* m, int reserved) = 0;
    virtual int WurzelQuadratTransformation(int count, int bits, CI2Matrix* m, int reserved) = 0;

    // ---- smoothing ----
    virtual int BayerGaussMittelung(int n, CI2Matrix* bayer, int reserved) = 0;
    virtual int BayerFarbeGaussMittelung(int phase, int n, CI2Matrix* bayer, int reserved) = 0;
    virtual int GaussMittelung(int n, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int TKastenMittelung000(int radius, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int TKastenMittelung001(int radius, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    // Returns the box-mean filter's thrown int (8 sizes differ, 7 bad
    // length, 2 no memory), else 0.
    virtual int KastenMittelung(int radius, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;
    virtual int SchachbrettFilter(int phase, CI2Matrix* bayer, CI2Matrix* green, int reserved) = 0;  // logged
    virtual int GaussSchaerfungsFilter(int max, CI2Matrix* in, CI2Matrix* out, int reserved) = 0;    // logged

    // ---- recursive temporal low pass (frame averaging, group 1100) ----
    // Takes the frame as the reference and (re)reads the table settings.
    virtual int InitRekursivenTiefpassReferenz(CI2Matrix* frame, int reserved) = 0;
    // 0 copied, 1 when out's size differs from the reference's.
    virtual int GetRekursivenTiefpassReferenz(CI2Matrix* out, int reserved) = 0;
    // variant 0..3 picks the table index (reference, frame, mean, mean with
    // a second blend); before the first initialisation nothing changes.
    virtual int RekursiverTiefpassStep(CI2Matrix* frame, int variant) = 0;

    // ---- point operations and clustering ----
    virtual int Digitalisierung(int threshold, int below, int above, CI2Matrix* m, int reserved) = 0;
    virtual int Segmentierung0(int low, int high, int vLow, int vMid, int vHigh, CI2Matrix* m, int reserved) = 0;
    // Largest label count from group 1200.
    virtual int PixelClusterung(int threshold, CI2Matrix* in, CI2Matrix* labels, int reserved) = 0;

    // ---- look-up tables (count + 1 entries, v becomes lut[min(v, count)]) ----
    virtual int LookUpTransformation2(int count, unsigned short* lut, C3I2Matrizen* planes, int reserved) = 0;
    virtual int LookUpTransformation2(int count, short* lut, CI2Matrix* m, int reserved) = 0;
    virtual int InverseLookUpTransformation2(int count, unsigned short* lut, C3I2Matrizen* planes,
                                             int reserved) = 0;
    virtual int InverseLookUpTransformation2(int count, unsigned short* lut, CI2Matrix* m, int reserved) = 0;
    virtual int CreateLut(int count, unsigned short* lut) = 0;  // the table group 1400 selects
    virtual int CreateLinearLut(int count, unsigned short* lut, int reserved) = 0;
    virtual int CreateGaussLut(int count, unsigned short* lut, double height, double sigma, int reserved) = 0;
    virtual int CreatePotenzLut(int count, double power, unsigned short* lut, int reserved) = 0;
    virtual int CreateExpLut(int count, unsigned short* lut, int reserved) = 0;
    virtual int CreateLogLut(int count, unsigned short* lut, int reserved) = 0;
    virtual int CreateInverseLut(int count, unsigned short* lut, unsigned short* inverse, int reserved) = 0;
    virtual int CreateBezierLut(int count, double* params, unsigned short* lut, int reserved) = 0;
    virtual int CreateBezierLut2(int count, double* params, unsigned short* lut, int reserved) = 0;
    virtual int CreateSRGBLut(int count, unsigned short* lut, int reserved) = 0;

    // ---- white balance, shading, histogram limits ----
    virtual int WeissAbgleichRGB(int max, double* whites, int level, CI2Matrix* first, CI2Matrix* second,
                                 CI2Matrix* third, int reserved) = 0;
    // mode 1 the fixed-point routine, otherwise the floating-point one; logged.
    virtual int WeissAbgleich(int max, double* whites, int type, int level, CI2Matrix* bayer, int mode) = 0;
    virtual int BlackShading(int max, int offset, CI2Matrix* image, CI2Matrix* black, int reserved) = 0;
    virtual int WhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* gain, int reserved) = 0;
    virtual int BlackWhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* black,
                                  CI2Matrix* gain, int reserved) = 0;
    virtual int HistogrammGrenze(int count, double percent, CI2Matrix* m, int& limit, int reserved) = 0;
    virtual int BayerHistogrammGrenzen(int count, double percent, CI2Matrix* bayer, int* limits, int reserved) = 0;

    virtual CTimeTable* GetTimeTable() = 0;
};

// A new interface (the int is not used; callers pass 0x3fff); null when it
// cannot be allocated.
BildAlgorithmenInterface* CreateBildAlgorithmenInterface(int);
// 3, 34, 1, 1, 1, 34, 1; returns 0.
int GetBildAlgorithmenVersion(int& a, int& b, int& c, int& d, int& e, int& f, int& g);
