#pragma once
// Blinking-pixel searches on a smoothed difference image: each Bayer colour
// of the region is smoothed on its own, the difference between the frame
// and its smoothed copy is marked where it passes a bright or dark threshold
// while the eight same-colour neighbours do not, and isolated marks become
// point defects in frame coordinates.
//
// 001 takes absolute differences, 002 relative ones in per mille, 003
// relative ones damped by a denominator offset, and 005 grades the marks by
// the number of failing same-colour neighbours with three limits.
//
// Regions above about 262144 pixels are searched in strips that overlap by
// 2m rows (m = 2 x smoothing length + 1); every row of the region is taken
// from exactly one strip, and a row next to a cut from the strip in which it
// lies at least m rows from that cut. Strip mode appends to the caller's
// map. Work buffers are zeroed and freed on every way out; an allocation
// failure throws the int 2 with the caller's map as it was. A smoothing
// length the smoother refuses ends the search with nothing found (-1) and
// the map unchanged.
#include "defects/BlinkerSuchHilfen.h"
#include "pixcore/BlemishPixel.h"

class BlemishBlinkerSuche001 {
public:
    explicit BlemishBlinkerSuche001(int maxGrey = 16383);
    virtual ~BlemishBlinkerSuche001();
    BlemishBlinkerSuche001(const BlemishBlinkerSuche001&) = default;
    BlemishBlinkerSuche001& operator=(const BlemishBlinkerSuche001&) = default;

    // 0; -1 (map untouched) for a missing map or frame, a region outside
    // the frame, or a smoothing length the smoother refuses.
    virtual int Suchen(CBereich* region, CI2Matrix* frame, CBlemishPixel2* map);
    // One pass over the whole region; empties the map first.
    virtual int Suchen1(CBereich* region, CI2Matrix* frame, CBlemishPixel2* map);
    // Writes mark x 1000 into the region-sized mark image over the inner
    // area (rows and columns 2 .. size - 3); -1 for a mark image of another
    // size (nothing written).
    virtual int Markieren(CBereich* region, CI2Matrix* frame, CI2Matrix* marks);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int BildDifferenz();
    virtual int BlinkerMarkierung(CI2Matrix* marks);
    virtual int BlinkerMarkierung();
    virtual int BlemishExtraktion();
    virtual int AddBlinkerPixel(int firstRow, int lastRow, CBlemishPixel2* from, CBlemishPixel2* to);
    // ints[0] smoothing length, ints[1] bright and ints[2] dark threshold; 1.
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
    CI2Matrix work;
    CI2Matrix regionCopy;
    CI2Matrix* source;
    uint8_t* markBuffer;
    int overlap;
    int maxGrey;
    int smoothingLength;
    int brightThreshold;
    int darkThreshold;
    int stripSize;
    PunktDefektVektor* points;
    BlinkerZeitTabelle timeTable;

protected:
    // The pass of Suchen1 and Markieren; marks null extracts into the map.
    int Durchlauf(CI2Matrix* marks);
    // 2 / 1 / 0 marking of the absolute and relative searches, or the
    // graded one; `pixelNull` asks for a dark pixel at 0 to be marked at
    // once.
    int Markierung(int basis, bool pixelNull, bool gestuft);
    uint16_t* Differenz(int y, int x) const { return work.data + static_cast<size_t>(y) * regionColumns + x; }
    int MarkierteNachbarn(int y, int x) const;
};

class BlemishBlinkerSuche002 : public BlemishBlinkerSuche001 {
public:
    explicit BlemishBlinkerSuche002(int maxGrey = 16383);
    ~BlemishBlinkerSuche002() override;
    BlemishBlinkerSuche002(const BlemishBlinkerSuche002&) = default;
    BlemishBlinkerSuche002& operator=(const BlemishBlinkerSuche002&) = default;

    int BildDifferenz() override;
    int BlinkerMarkierung() override;
    // ints[0], ints[3] bright and ints[4] dark threshold in per mille.
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

protected:
    virtual int Nenner(int smoothed) const { return smoothed; }
};

class BlemishBlinkerSuche003 : public BlemishBlinkerSuche002 {
public:
    explicit BlemishBlinkerSuche003(int maxGrey = 16383);
    ~BlemishBlinkerSuche003() override;
    BlemishBlinkerSuche003(const BlemishBlinkerSuche003&) = default;
    BlemishBlinkerSuche003& operator=(const BlemishBlinkerSuche003&) = default;

    // Also ints[5] denominator offset.
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    int denominatorOffset;

protected:
    int Nenner(int smoothed) const override { return smoothed + denominatorOffset; }
};

class BlemishBlinkerSuche005 : public BlemishBlinkerSuche003 {
public:
    explicit BlemishBlinkerSuche005(int maxGrey = 16383);
    ~BlemishBlinkerSuche005() override;
    BlemishBlinkerSuche005(const BlemishBlinkerSuche005&) = default;
    BlemishBlinkerSuche005& operator=(const BlemishBlinkerSuche005&) = default;

    int BlinkerMarkierung() override;
    int BlemishExtraktion() override;
    // Also ints[6] combined, ints[7] neighbour-mark, ints[8] same-colour
    // limit.
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;

    int combinedLimit;
    int neighbourLimit;
    int sameColourLimit;
};

// The older whole-frame searches: parameters fixed at construction, the
// map emptied first, points in frame coordinates, no strips and nothing
// written into their time table. Each runs the region search of its kind
// over the whole frame.
template <class Kern>
class BlemishBlinkerSucheGanz {
public:
    explicit BlemishBlinkerSucheGanz(int maxGrey = 16383) : kern(maxGrey) {}
    virtual ~BlemishBlinkerSucheGanz() = default;
    BlemishBlinkerSucheGanz(const BlemishBlinkerSucheGanz&) = default;
    BlemishBlinkerSucheGanz& operator=(const BlemishBlinkerSucheGanz&) = default;

    // 0; -1 (map untouched) for a missing frame or map or a refused
    // smoothing.
    virtual int Suchen(CI2Matrix* frame, CBlemishPixel2* map) {
        if (!frame || !frame->data || frame->rows <= 0 || frame->columns <= 0) return -1;
        CBereich ganz;
        ganz.Init(0, 0, frame->columns - 1, frame->rows - 1);
        return kern.Suchen1(&ganz, frame, map);
    }
    // Marks x 1000 into a frame-sized mark image; -1 for another size.
    virtual int Markieren(CI2Matrix* frame, CI2Matrix* marks) {
        if (!frame || !frame->data || frame->rows <= 0 || frame->columns <= 0) return -1;
        CBereich ganz;
        ganz.Init(0, 0, frame->columns - 1, frame->rows - 1);
        return kern.Markieren(&ganz, frame, marks);
    }
    CTimeTable* GetTimeTable() const { return timeTable.get(); }

protected:
    Kern kern;
    BlinkerZeitTabelle timeTable;
};

using BlemishBlinkerSuche1 = BlemishBlinkerSucheGanz<BlemishBlinkerSuche001>;
using BlemishBlinkerSuche2 = BlemishBlinkerSucheGanz<BlemishBlinkerSuche002>;
using BlemishBlinkerSuche3 = BlemishBlinkerSucheGanz<BlemishBlinkerSuche003>;
