#pragma once
// The camera object of the sensor-shift cameras: a 1394 camera whose
// multi-shot modes take several exposures at shifted sensor positions and
// run through the control core's scan functions. The Scanner keeps the
// position table (read from the camera, changed only in this object by the
// client), moves and parks the scanner and calibrates it step by step; the
// Equalizer keeps the brightness equalisation between the shots.
//
// Threads: as Cam1394Basic; scan frames arrive on the control core's
// thread, which parks the scanner after each of them.
#include "Cam1394Basic.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ucx {

// The shot counts a scan acquires and their scan types: 4 -> 1, 9 -> 2,
// 16 -> 3, 36 -> 4; 0 for any other count (25 shots are not acquired).
int32_t ScanTypeOfShots(uint32_t shots);
// The built-in positions of every grid (flags 2, the 25-shot flag 0).
void DefaultScannerPositions(UcxScannerPositions& table);
// The flag and the first position of a shot count in the table; null for
// a count without a table.
const uint8_t* ScanTableOf(const UcxScannerPositions& table, uint32_t shots);

class Cam1394Scan : public Cam1394Basic {
public:
    class Scanner;
    class Equalizer;

    Cam1394Scan(uint32_t guidLo, uint32_t guidHi, int32_t variant, UcxImpl* owner);
    ~Cam1394Scan() override;

    int32_t Open() override;
    int32_t GetAcquisitionInfo(const UcxAcquisParams* pars, UcxImageInfo* info) override;
    int32_t Grab(UcxAcquisParams* pars, UcxImage* image) override;
    int32_t Acquire(UcxAcquisParams* pars, UcxImage** list, uint32_t size) override;
    // "CFG0" and "CFG1" set the Scanner's per-shot value and second value.
    int32_t Dispose(void* value, uint32_t code) override;
    ScanIF* GetScanIF() override;
    EqualizerIF* GetEqualizerIF() override;
    Scanner& ScannerFeature() { return *scanner_; }

private:
    std::unique_ptr<Scanner> scanner_;
    std::unique_ptr<Equalizer> equalizer_;
};

class Cam1394Scan::Equalizer : public EqualizerIF {
public:
    int32_t SetEqualizer(const UcxEqualizer* record) override;
    int32_t GetEqualizer(UcxEqualizer* record) override;
    int32_t ApplyEqualizer() override { return UCX_ERR_NOT_IMPLEMENTED; }
    int32_t Enabled() const { return enable_; }
    double Limit() const { return limit_; }

private:
    int32_t enable_ = 0;
    double limit_ = 0.5;
};

class Cam1394Scan::Scanner : public ScanIF {
public:
    explicit Scanner(Cam1394Scan& cam) : cam_(cam) { std::memset(&table_, 0, sizeof table_); }
    bool IsScanMode(int32_t) override { return true; }
    int32_t ReadPositions();
    bool SetScannerPower(bool on);
    int32_t SetScannerPositions(const UcxScannerPositions* table) override;
    int32_t GetScannerPositions(UcxScannerPositions* table) override;
    int32_t ResetScannerPositions() override;
    int32_t CalibrateScanner(UcxAcquisParams* pars, UcxScannerCalibSet* set, UcxScanCalibProc callback,
                             uintptr_t user) override;
    void OnScanImage(void*) override { Move(255, 255); }
    void OnScanEnd(void*) override { Move(255, 255); }
    void SetValueA(int32_t value) { valueA_ = value; }
    void SetValueB(int32_t value) { valueB_ = value; }
    int32_t ValueA() const { return valueA_; }

    // Moves the scanner: 0, or the failed command's 1.
    int32_t Move(uint8_t x, uint8_t y);
    // The scan records of a multi-shot mode from a position table: 0 or 8.
    int32_t BuildScanRecords(const UcxAcquisParams& pars, DvcScanParams& scan, DvcProcessParams& process,
                             const UcxScannerPositions& table, uint32_t flags);
    int32_t StartScan(UcxAcquisParams* pars, UcxImage** list, uint32_t size);
    const DvcImageInfo& ScanInfo() const { return info_; }
    const UcxScannerPositions& Table() const { return table_; }
    uint32_t ShotsOf(int32_t mode) const;

private:
    int32_t ReadTable(UcxScannerPositions& table);
    static void DVC_CALL ProgressRelay(int32_t step, int32_t steps, uintptr_t camera);

    Cam1394Scan& cam_;
    UcxScannerPositions table_;
    std::vector<uint8_t> calibration_;
    DvcImageInfo info_{};
    DvcScanParams scan_{};
    DvcProcessParams process_{};
    std::vector<LineSettingList> lists_ = std::vector<LineSettingList>(36);
    int32_t valueA_ = 10000;
    int32_t valueB_ = 10000;
};

} // namespace ucx
