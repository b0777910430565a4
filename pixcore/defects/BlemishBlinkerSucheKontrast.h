#pragma once
// Blinking-pixel searches on the contrast filters: A001 asks all eight
// same-colour neighbours to differ, A002 tolerates failures and has a
// configurable isolation, B001 also drops contrast pixels that lie in dense
// groups (box filter and band segmentation) and can count its finds into a
// mark image.
//
// Points are in frame coordinates. The last four columns of a region carry
// contrasts but are never extracted. A contrast filter that refuses its
// arguments (threshold or offset below 1) leaves the search with nothing
// found. Work images are zeroed and freed on every way out; when one cannot
// be had the int 2 is thrown and the map is left as it was.
#include "defects/BlinkerSuchHilfen.h"
#include "pixcore/BlemishPixel.h"

class BlemishBlinkerSucheA001 {
public:
    explicit BlemishBlinkerSucheA001(int maxGrey = 16383);
    virtual ~BlemishBlinkerSucheA001();
    BlemishBlinkerSucheA001(const BlemishBlinkerSucheA001&) = default;
    BlemishBlinkerSucheA001& operator=(const BlemishBlinkerSucheA001&) = default;

    // Empties the map's point list and fills it. 0; -1 (map untouched) for a
    // missing map, frame or a region outside the frame.
    virtual int Suchen(CBereich* region, CI2Matrix* frame, CBlemishPixel2* map);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int BlemishExtraktion();
    // ints[9] offset, ints[10] threshold (and the derived classes' own); 1.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    CTimeTable* GetTimeTable() const { return timeTable.get(); }

    CBlemishPixel2* map;
    CI2Matrix* frame;
    CBereich* region;
    int frameRows;
    int frameColumns;
    int regionRows;
    int regionColumns;
    int twoRegionRows;
    int twoRegionColumns;
    CI2Matrix contrast;
    CI2Matrix regionCopy;
    CI2Matrix* source;
    int maxGrey;
    int contrastOffset;
    int contrastThreshold;
    PunktDefektVektor* points;
    BlinkerZeitTabelle timeTable;

protected:
    // Runs the steps between the check and the release with the work images
    // held; the filter's result decides whether anything is extracted.
    int Lauf();
    virtual int Filter();
    // How many of the eight immediate neighbours of a contrast pixel are
    // non-zero.
    int MarkierteNachbarn(const uint16_t* p) const;
    bool filterOk_;
};

class BlemishBlinkerSucheA002 : public BlemishBlinkerSucheA001 {
public:
    explicit BlemishBlinkerSucheA002(int maxGrey = 16383);
    ~BlemishBlinkerSucheA002() override;
    BlemishBlinkerSucheA002(const BlemishBlinkerSucheA002&) = default;
    BlemishBlinkerSucheA002& operator=(const BlemishBlinkerSucheA002&) = default;

    int Suchen(CBereich* region, CI2Matrix* frame, CBlemishPixel2* map) override;
    int BlemishExtraktion() override;
    // Also ints[11] neighbour limit, ints[12] fail limit.
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    int neighbourLimit;
    int failLimit;

protected:
    int Filter() override;
};

class BlemishBlinkerSucheB001 : public BlemishBlinkerSucheA002 {
public:
    explicit BlemishBlinkerSucheB001(int maxGrey = 16383);
    ~BlemishBlinkerSucheB001() override;
    BlemishBlinkerSucheB001(const BlemishBlinkerSucheB001&) = default;
    BlemishBlinkerSucheB001& operator=(const BlemishBlinkerSucheB001&) = default;

    // Adds 1 to the region-sized mark image at every find (region
    // coordinates). Throws the int 8 before any work when the mark image
    // has another size than the region.
    virtual int Suchen(CBereich* region, CI2Matrix* frame, CI2Matrix* marks);
    // Also sets the map's rows and columns to the region's.
    int Suchen(CBereich* region, CI2Matrix* frame, CBlemishPixel2* map) override;
    virtual int ParameterInitUndCheck(CI2Matrix* marks);
    virtual int BlemishExtraktion(CI2Matrix* marks);
    int BlemishExtraktion() override;
    // Also ints[13] area limit, ints[14] box length.
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    CI2Matrix box;
    int areaLimit;
    int boxLength;

private:
    // The checks of the base stay the base's own.
    using BlemishBlinkerSucheA002::ParameterInitUndCheck;
    int LaufB(CI2Matrix* marks);
};
