/*
 * Declares the concrete class behind the abstract piezo-scan interface, which callers obtain from
 * the factory function. Settings are written first and stay in the object, and later worker calls
 * read them and answer with an int code. The monitor, the settings and the saved callback are
 * shared by all calls without a lock, so one object serves one run at a time.
 */
#pragma once
// The piezo-scan interface's object: the three measurers on one facade,
// the parameter copies, one monitor (abort code 5) the measurers count
// through, and the facade's plain callback while a monitored run holds it.
#include "pixcore/Ablauf.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"

#include "scan/DistanceScanImage.h"

#include <cstdint>
#include <memory>

// The unique_ptr members rule out copying, which also protects the raw facade pointer from being
// deleted twice.
class PavetPiezoScanKalibrierungsInterface1 : public PavetPiezoScanKalibrierungsInterface {
public:
    // Throws std::bad_alloc or the int 2 when a member cannot be built.
    explicit PavetPiezoScanKalibrierungsInterface1(PavetInterpolationsInterface* facade);
    ~PavetPiezoScanKalibrierungsInterface1() override;

    int GetVersion(int& major, int& minor, int& build) override;
    int GetLastError() override;
    // Carries pointer-sized words for callbacks and context, whereas SetParameter takes int and
    // double arrays. Callback and context can be set through either one and land in the same
    // monitor.
    int SetAblaufParameter(int id, uintptr_t* value) override;
    int SetParameter(int id, int* ints, double* doubles) override;
    int GetAblaufParameter(int id, uintptr_t* value) override;
    int GetParameter(int id, int* ints, double* doubles) override;
    int GetParameterLen(int id, int& ints, int& doubles) override;
    int CalibrationStep(int id, CBereich_Offset* region, int perLine, int lines, CI2Matrix* images,
                        PiezoPxlPos* targets, PiezoPxlPos* measured, double* means) override;
    int MeasureImageDistance(int id, CBereich_Offset* region, CI2Matrix* first, CI2Matrix* second, double& dx,
                             double& dy) override;
    int AssembleStep3(int id, int phase, RGBScanPosition* position, CI2Matrix* raw, CI2Matrix* red,
                      CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue, int saturation,
                      CI2Matrix* counts) override;
    int AssembleStep2(int id, int phase, RGBScanPosition* position, CI2Matrix* raw, CI2Matrix* red,
                      CI2Matrix* rowGreen, CI2Matrix* columnGreen, CI2Matrix* blue) override;
    // The two AssembleStep overloads differ only in the position type, so the type of that pointer
    // decides which family of kernels runs.
    int AssembleStep(int id, int phase, RGBScanPosition* position, CI2Matrix* raw, CI2Matrix* red,
                     CI2Matrix* green, CI2Matrix* blue) override;
    int AssembleStep(int id, int phase, RGBRotPosition* position, CI2Matrix* raw, CI2Matrix* red,
                     CI2Matrix* green, CI2Matrix* blue) override;
    int MirrorScanBorders(int id, int phase, RGBScanPosition* position, CI2Matrix* red, CI2Matrix* rowGreen,
                          CI2Matrix* columnGreen, CI2Matrix* blue) override;
    int EvaluateScanStatistik(int id, RGBScanPosition* position, CBereich_Offset* region, CI2Matrix* p1,
                              CI2Matrix* p2, CI2Matrix* p3, CI2Matrix* p4, int low, int maxGrey, int phases,
                              double* m1, double* m2, double* m3, double* m4) override;
    int ScanBalance(int id, RGBScanPosition* position, int low, int maxGrey, CI2Matrix* red, CI2Matrix* rowGreen,
                    CI2Matrix* columnGreen, CI2Matrix* blue) override;
    // Without o1 to o3 the planes p1 to p4 are changed in place; the overload below takes separate
    // output planes.
    int ScanOutputWithFilter(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                             CI2Matrix* p4) override;
    int ScanOutputWithFilter(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                             CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) override;
    int ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                   CI2Matrix* p4) override;
    int ScanOutput(int id, CBereich* region, int maxGrey, CI2Matrix* p1, CI2Matrix* p2, CI2Matrix* p3,
                   CI2Matrix* p4, CI2Matrix* o1, CI2Matrix* o2, CI2Matrix* o3) override;
    CTimeTable* GetZeitTabelle(int id) override;

    // Declared first so they go last: the measurers use the facade.
    PavetInterpolationsInterface* facade = nullptr;
    // True only when the constructor made the facade itself, and then the destructor deletes it.
    bool ownsFacade = false;
    // The number in these names is the id a caller passes to select the measurer. It does not
    // follow the number of the class: 11002 belongs to DistanceScanImage005.
    std::unique_ptr<DistanceScanImage004> messer11004;
    std::unique_ptr<DistanceScanImage005> messer11002;
    std::unique_ptr<DistanceScanImage006> messer11003;
    // Copies of block 11001, filled from a measurer during construction and pushed to all three on
    // each write.
    int messInts[7] = {};
    double messDoubles[4] = {};
    int ausgabe[2] = {};  // block 15001: settings A and B
    // Holds the last value written, even zero or a negative one, which the measurers do not take
    // over.
    int maxGrauwert = 0;  // block 1999
    std::unique_ptr<CTimeTable> eigeneTabelle;  // stays empty
    // The measurers are given its address. It is destroyed before them in member order, which is
    // why the destructor body releases them first.
    AblaufUeberwachung monitor;
    uintptr_t gesicherterRueckruf = 0;  // the facade's plain callback during a run

private:
    // Used as a pair by Ueberwacht, with exactly one restore after each suspend.
    virtual int SuspendFacadeMonitor();
    virtual int RestoreFacadeMonitor();
    // The monitored frame around one worker.
    template <class Run>
    int Ueberwacht(int maxCount, Run run);
};
