#pragma once
// Sub-pixel displacement of sensor-shift scan images. Each raw Bayer frame is
// turned into a green image through the processing facade (id 2133); only
// pixels on straight, strong edges count, and the displacement of a second
// image follows from the brightness change at those pixels along the local
// gradient. 003 (and 004, the object the piezo-scan interface keeps for id
// 11004) gathers the normal shifts in direction histograms and fits them;
// 005 and 006 measure each axis on its own. PositionsKorrektur walks a grid
// and corrects its piezo commands (PixelPosKalibrierung).
//
// Errors are thrown as int: 2 no memory; 9 too few edge pixels, a degenerate
// fit, a black work image, a grid of fewer than two images per line, a
// region smaller than 3 x 3, a smoothing half-width outside 0..100, or
// images not of the region's size; 5 (the monitor's abort); a failure of the
// green interpolation is thrown with the facade's code. A run's buffers are
// released before the int leaves it. One measurer serves one thread.
#include <functional>

#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"
#include "scan/PixelPosKalibrierung.h"

class PavetInterpolationsInterface;

class DistanceScanImage002 {
public:
    // Without a facade the measurer makes and owns one (maximum grey 16383);
    // with one it takes the facade's maximum grey value (block 1999).
    explicit DistanceScanImage002(PavetInterpolationsInterface* facade);
    DistanceScanImage002(const DistanceScanImage002&) = delete;
    DistanceScanImage002& operator=(const DistanceScanImage002&) = delete;
    virtual ~DistanceScanImage002();

    // Edge marks of the reference work image into the current one; the
    // number of marked pixels.
    virtual int KantenMarkierung();
    virtual int KantenMarkierung(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* green, CI2Matrix* marks);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int ParameterInitUndCheck1(CI2Matrix* a, CI2Matrix* b);
    virtual int ParameterExit1();
    virtual int InitPosAktuell();
    virtual int BerechnePosAbsolut();
    virtual int SchwellenKalibrierung();
    virtual int GetGradIndex(double x, int a);
    virtual int GetMaxSendCount(int perLine, int lines);
    virtual int UpdateZeitTabelle(const char* text);
    virtual int UpdateZeitTabelleUndAblaufUeberwachung(const char* text);
    virtual int InitZeitTabelleUndAblaufUeberwachung(const char* text);
    virtual int SetAblaufUeberwachung(AblaufUeberwachung* monitor);
    // ints: tolerance, edge pixel count, minimum samples, reserved, position
    // method, smoothing half-width, fit method; doubles: the piezo limits.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    int perLine = 0;
    int lines = 0;
    CI2Matrix* images = nullptr;
    PiezoPxlPos* targets = nullptr;
    PiezoPxlPos* measured = nullptr;
    CBereich_Offset* region = nullptr;
    int imageCount = 0;
    int lineStartImage = 0;
    int currentImage = 0;
    CI2Matrix work[3];
    double means[3] = {0, 0, 0};
    int lineStartSlot = 0;
    int referenceSlot = 0;
    int currentSlot = 1;
    int slotCount = 3;
    int maxGrey = 16383;
    int threshold = 1000000;
    int tolerance = 100;
    int lowerDifferenceLimit = -16383;
    int edgePixelCount = 10000;
    int reserved = 80;
    int minimumSamples = 0;
    int smoothing = 1;
    double piezoLimits[4] = {0, 255, 0, 255};
    double meanScratch[2] = {0, 0};
    int positionMethod = 0;
    int fitMethodParameter = 0;
    int fitMethodDistance = 0;
    double dx = 0, dy = 0;
    AblaufUeberwachung* monitor = nullptr;
    int entryCounter = 0;
    CTimeTable* timeTable;
    PavetInterpolationsInterface* facade;
    bool ownsFacade;

protected:
    // The facade's green image of raw `image` over the region into `slot`,
    // with its mean (means[image] too when `alle` is given).
    void GruenBild(CI2Matrix* raw, int slot, double* alle, int image, bool schritte);
    // The first image (with the threshold calibration) into slot 0, the
    // second into slot 1.
    void ZweiBilder(CI2Matrix* first, CI2Matrix* second);
    // The grid's line walk after its first image: messe(previous) measures
    // the current image against `previous` and places it.
    void Linien(const std::function<void(int)>& messe);
    // The run's shape checks (9): region, smoothing, images per line.
    void PruefeLauf(bool gitter) const;
    // The integer edge test at (r, c) of a work
    // image: gx, gy, magnitude and whether the pixel is straight.
    struct Kante {
        int gx, gy, m, betrag;
        bool gerade;
    };
    Kante IntegerKante(const CI2Matrix& w, int r, int c) const;
    // The real variant: counts (returns true) only above the threshold.
    bool RealKante(const CI2Matrix& w, int r, int c, double& gx, double& gy, double& m, int& betrag) const;
    double Normiert(int r, int c) const;  // mean[b] x I_c / mean[c] - I_b at (r, c)
    void Freigeben();
};

class DistanceScanImage003 : public DistanceScanImage002 {
public:
    explicit DistanceScanImage003(PavetInterpolationsInterface* facade);
    ~DistanceScanImage003() override;

    virtual int PositionsKorrektur(CBereich_Offset* region, int perLine, int lines, CI2Matrix* images,
                                   PiezoPxlPos* targets, PiezoPxlPos* measured, double* means);
    virtual int VerschiebungsKreis(CI2Matrix* plot);
    virtual int VerschiebungsKreis(CBereich_Offset* region, CI2Matrix* first, CI2Matrix* second, CI2Matrix* plot);
    virtual int GradientenVerschiebungsHistogramm(CI2Matrix* plot);
    virtual int GradientenVerschiebungsHistogramm(CBereich_Offset* region, CI2Matrix* raw, int a, int b,
                                                  CI2Matrix* plot);
    virtual int GradientenVerschiebungsHistogramm(CBereich_Offset* region, CI2Matrix* first, CI2Matrix* second,
                                                  CI2Matrix* plot);
    virtual int DistanceMeasure(CBereich_Offset* region, CI2Matrix* first, CI2Matrix* second, double& dx,
                                double& dy);
    virtual int ParameterInitGrad();
    virtual int ParameterExitGrad();
    virtual int BerechneGruenBild(int image, int slot, double* means);
    virtual int BerechneBildAbstand();
    virtual int GradientenVerschiebungsHistogrammAusRichtungsVektoren0(CI2Matrix* plot);
    virtual int GradientenVerschiebungsHistogrammAusBildern0(CI2Matrix* plot);
    virtual int VerschiebungsAbstand(double& dx, double& dy);
    virtual int GradientenVermessung();
    virtual int GradientenZusammenfassungInit();
    virtual int GradientenZusammenfassung(double* preceding, double* own, double* following, double* out);
    virtual int GradientenZusammenfassung(int* preceding, int* own, int* following, int* out);
    virtual int GradientenZusammenfassung();
    virtual int UpdateGradXY(double t, double s, int* counts, double* sums);
    virtual int VerschiebungsKreisParameter();
    virtual int VerschiebungsKreisParameterKMS();
    virtual int VerschiebungsKreisParameterVVS();
    virtual int VerschiebungsRichtungsUeberlagerung();

    int centreBin = 100;
    int lastBin = 200;
    // Per sector S0..S3: raw counts and sums, summary counts and sums.
    int* rohAnzahl[4] = {nullptr, nullptr, nullptr, nullptr};
    double* rohSumme[4] = {nullptr, nullptr, nullptr, nullptr};
    int* anzahl[4] = {nullptr, nullptr, nullptr, nullptr};
    double* summe[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    void Richtung(int sektor, int bin, double& x, double& y) const;
    void Plot(CI2Matrix* plot, bool begrenzt);
    void KreisUndLinie(CI2Matrix* plot, double ex, double ey, bool ueberschreiben);
    // Runs f with the arrays and work images; releases them, also when f throws.
    template <class F>
    int Lauf(F f);
};

class DistanceScanImage004 : public DistanceScanImage003 {
public:
    explicit DistanceScanImage004(PavetInterpolationsInterface* facade);
    ~DistanceScanImage004() override;
};

class DistanceScanImage005 : public DistanceScanImage002 {
public:
    explicit DistanceScanImage005(PavetInterpolationsInterface* facade);
    ~DistanceScanImage005() override;

    virtual int PositionsKorrektur(CBereich_Offset* region, int perLine, int lines, CI2Matrix* images,
                                   PiezoPxlPos* targets, PiezoPxlPos* measured, double* means);
    virtual int DistanceMeasure(CBereich_Offset* region, CI2Matrix* first, CI2Matrix* second, double& dx,
                                double& dy);
    virtual int AchsenVerschiebung();

private:
    void Bild(int image, int slot, double* means);
};

class DistanceScanImage006 : public DistanceScanImage005 {
public:
    explicit DistanceScanImage006(PavetInterpolationsInterface* facade);
    ~DistanceScanImage006() override;

    int KantenMarkierung() override;
    int KantenMarkierung(CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* green, CI2Matrix* marks) override;
    int SchwellenKalibrierung() override;
    int AchsenVerschiebung() override;

    int xThreshold = 0;
    int yThreshold = 0;
};
