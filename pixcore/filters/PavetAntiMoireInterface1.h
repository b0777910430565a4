#pragma once
// The anti-moire interface's object: two sigma filters, the mask filter, the
// parameter blocks as last written and one monitor (abort code 5) that all
// three filters count through.
#include "pixcore/Ablauf.h"
#include "pixcore/PavetAntiMoireInterface.h"

#include "filters/MaskMoireFilter.h"
#include "filters/SigmaMoireFilter.h"

#include <memory>

class PavetAntiMoireInterface1 : public PavetAntiMoireInterface {
public:
    // Throws std::bad_alloc when a member cannot be built.
    PavetAntiMoireInterface1();
    ~PavetAntiMoireInterface1() override;

    int GetVersion(int& major, int& minor, int& build) override;
    int GetLastError() override;
    int SetAblaufParameter(int id, intptr_t* values) override;
    int SetParameter(int id, int* ints, double* doubles) override;
    int GetAblaufParameter(int id, intptr_t* values) override;
    int GetParameter(int id, int* ints, double* doubles) override;
    int GetParameterLen(int id, int& ints, int& doubles) override;
    int SigmaMoire(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                   CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    int MaskMoire(int id, int pixelsPerRow, CI1Matrix* mask, CI1Matrix* rgbIn, CI1Matrix* rgbOut) override;
    int MaskMoire(int id, CI1Matrix* mask, CI1Matrix* redIn, CI1Matrix* greenIn, CI1Matrix* blueIn,
                  CI1Matrix* redOut, CI1Matrix* greenOut, CI1Matrix* blueOut) override;
    int MaskMoire(int id, CI1Matrix* mask, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                  CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) override;
    CTimeTable* GetZeitTabelle(int id) override;

    // The maximum grey value to the three filters and the object, unchecked
    // (the factory's way; block 1999 hands on only values above 0).
    void SetzeMaxGrauwert(int maxGrey);

    SigmaMoireFilter003 sigmaA;  // 8004
    SigmaMoireFilter004 sigmaB;  // 8005 and every other id
    MaskMoireFilter000 maske;
    int sigmaInts[2];
    double sigmaDoubles[2];  // only handed on; the filters read no doubles
    int maskeInts[2];
    double maskeDoubles[2];
    int maxGrauwert;
    std::unique_ptr<CTimeTable> eigeneTabelle;  // stays empty
    AblaufUeberwachung monitor;

private:
    // One run under the monitor: counter reset, the filter's count as the
    // maximum, the run, the count reported; what it throws is the result.
    template <class Zaehlung, class Run>
    int Lauf(Zaehlung zaehlung, Run run);
};
