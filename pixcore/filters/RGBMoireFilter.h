#pragma once
// Colour moire filters that walk a demosaiced RGB image in the geometry of
// the Bayer mosaic it came from: 2 x 2 cells with red at the top left, green
// at the top right and bottom left, blue at the bottom right. At every red
// and blue position the local shape of green is classified with fuzzy
// memberships and a rule table; where a grating is recognised, red and blue
// are pulled towards green, green is smoothed across the detected pixels and
// red and blue are re-estimated (002, 003, 005) or rescaled (006, 007).
//
// Results of Korrektur: 0 after a run; 2 when the class map cannot be had;
// 8 (before anything is written) when a plane is missing, an input does not
// contain the region or an output is not region-sized. A count callback that
// asks to stop makes Korrektur throw the int 3 after the class map is freed.
//
// The region's flag byte is not read: outputs always have the region's size.
// Copies get time tables, fuzzy sets of their own and no class map, so no
// two objects ever free the same buffer. One run per object at a time.
#include "core/FuzzyKlassifikation.h"
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>
#include <memory>

enum RGBMoireFehler {
    RGBMOIRE_OK = 0,
    RGBMOIRE_FEHLER_SPEICHER = 2,
    RGBMOIRE_ABBRUCH = 3,
    RGBMOIRE_FEHLER_GROESSE = 8
};

class RGBMoireFilter000 {
public:
    enum { kMaxPasses = 20 };

    RGBMoireFilter000();
    virtual ~RGBMoireFilter000();
    RGBMoireFilter000(const RGBMoireFilter000&) = default;
    RGBMoireFilter000& operator=(const RGBMoireFilter000&) = default;

    virtual int Korrektur(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                          CI2Matrix* out2, CI2Matrix* out3);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int InitPointerBereich();
    virtual int UpdatePointerUndWerteZeilenanfang();
    virtual int UpdatePointerBayerzelle();
    virtual int UpdatePointerZeilenende();
    virtual int UpdateArbeitsbereich();
    virtual int CopyMatrix(CI2Matrix* in, CI2Matrix* out);
    virtual int UpdatePixelCounter();
    virtual int SetCountMsg(void* callback);
    virtual int SetCountMsgmC(void* callback);
    virtual int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* in);

    CBereich_Offset* region;
    CI2Matrix* in1;
    CI2Matrix* in2;
    CI2Matrix* in3;
    CI2Matrix* out1;
    CI2Matrix* out2;
    CI2Matrix* out3;
    int regionFirstRow, regionFirstColumn, regionRows, regionColumns;
    int passCount;
    int passIndex;
    int shrink[kMaxPasses];
    int pixelRest;
    int startRest;
    int passWeight[kMaxPasses];
    int currentWeight;
    int count;
    int maxCount;
    int interval;
    int inRows, inColumns;
    int areaFirstRow, areaFirstColumn, areaRows, areaColumns;
    int outRows, outColumns;
    int outAreaRow, outAreaColumn;
    // Offsets of the current cell's red pixel in the inputs and outputs.
    std::ptrdiff_t inRowStart, inCell;
    std::ptrdiff_t outRowStart, outCell;
    CTimeTable timeTable;
    uintptr_t context;
    int mode;  // 0 none, 1 plain, 2 with context
    CountMsgFunktion countMsg;
    CountMsgFunktionmC countMsgmC;

protected:
    // The cell walk over the current area: `zelle` once per cell, the
    // counter after every row pair when `zaehlen`.
    template <class Z>
    void Zellenlauf(Z&& zelle, bool zaehlen);
    // The working area of ParameterInitUndCheck from the stored region and
    // input; false when the planes do not fit the region.
    bool SetzeArbeitsbereich();
    void Eintrag(int id, const char* text);
};

class RGBMoireFilter001 : public RGBMoireFilter000 {
public:
    enum { kHalbeTabelle = 16384, kRegeln = 256 };

    RGBMoireFilter001();
    ~RGBMoireFilter001() override;
    RGBMoireFilter001(const RGBMoireFilter001& other);
    RGBMoireFilter001& operator=(const RGBMoireFilter001& other);

    int Korrektur(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                  CI2Matrix* out2, CI2Matrix* out3) override;
    int ParameterInitUndCheck() override;
    virtual int GruenAufBlauKorrektur();
    virtual int GruenAufRotKorrektur();
    virtual int FarbOutIniAufBayermaske();
    // Curvature of the green input at `x` along `d`.
    virtual int GruenKruemmung(const uint16_t* x, std::ptrdiff_t d);
    // Classifies the green input at `x`; the degrees of rule 1 and rule 2.
    virtual int PixelKlassifizierung(const uint16_t* x, int* regel1, int* regel2);
    virtual int PixelKorrektur();
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    // Membership of a curvature in table 1 (horizontal, vertical) or 2.
    int Zugehoerigkeit(const CFuzzySet2& set, int curvature) const;

    std::unique_ptr<CFuzzySet2> fuzzy1;
    std::unique_ptr<CFuzzySet2> fuzzy2;
    int32_t* centre1;
    int32_t* centre2;
    int parameter[4];
    CIPPxlKls klassen1;
    CIPPxlKls klassen2;
    int regeln[kRegeln];
    // Degrees of rules 1 and 2 at the position classified last.
    int regel1Grad;
    int regel2Grad;
    std::ptrdiff_t letztePosition;  // its output offset
};

class RGBMoireFilter002 : public RGBMoireFilter001 {
public:
    explicit RGBMoireFilter002(int maxGrey = 16383);
    ~RGBMoireFilter002() override;
    RGBMoireFilter002(const RGBMoireFilter002& other);
    RGBMoireFilter002& operator=(const RGBMoireFilter002& other);

    int Korrektur(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                  CI2Matrix* out2, CI2Matrix* out3) override;
    int ParameterInitUndCheck() override;
    int ParameterExit() override;
    int InitPointerBereich() override;
    int UpdatePointerUndWerteZeilenanfang() override;
    int UpdatePointerBayerzelle() override;
    int UpdatePointerZeilenende() override;

    virtual int GruenAufBlauKlassifizierung();
    virtual int GruenAufRotKlassifizierung();
    virtual int GruenAufBlauKorrektur1();
    virtual int GruenAufRotKorrektur1();
    // At output offset `x` of a red or blue position, with the green input
    // at `g`.
    virtual int PixelKorrektur0(std::ptrdiff_t x, const uint16_t* g);
    virtual int PixelKorrektur1(std::ptrdiff_t x);
    virtual int PixelKorrektur2(std::ptrdiff_t x, const uint16_t* g);
    virtual int FarbKorrelation1(std::ptrdiff_t y, std::ptrdiff_t d);
    virtual int FarbKorrelation2(std::ptrdiff_t y, std::ptrdiff_t d1, std::ptrdiff_t d2);
    virtual int FarbKorrelation3(const uint16_t* green, const uint16_t* colour, std::ptrdiff_t d);

    CI2Matrix klassenKarte;
    std::ptrdiff_t mapRowStart, mapCell;
    int minimum;
    int maxGrey;
    int blendScale;
    int greenTotal;
    int blendShift;
    int greenShift;
    int doneMark;
    std::ptrdiff_t inStride;
    std::ptrdiff_t outStride;

protected:
    // Stores the planes, sets the run up and copies the region into the
    // outputs; the set-up's error after ParameterExit.
    int Vorbereiten(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                    CI2Matrix* out2, CI2Matrix* out3);
    // The passes over the cells, counted or not.
    void Klassifikationslauf(bool zaehlen);
    void Gruenlauf(bool zaehlen);
    void RotBlauLauf();
    // Classification at the cell's red (0) or blue (1) position, then `k`.
    template <class K>
    void Klassifiziere(int position, K&& k);
    // Offsets of a cell's four positions from its red pixel.
    std::ptrdiff_t Position(int position, std::ptrdiff_t stride) const;
    uint16_t& Karte(std::ptrdiff_t x) { return klassenKarte.data[x]; }
    uint16_t Karte(std::ptrdiff_t x) const { return klassenKarte.data[x]; }
    // The green shift of 002 at a green output position from the class map
    // and the green input at `g`.
    int GruenGewichtet(std::ptrdiff_t x, const uint16_t* g) const;
};

class RGBMoireFilter003 : public RGBMoireFilter002 {
public:
    explicit RGBMoireFilter003(int maxGrey = 16383);
    int GruenKruemmung(const uint16_t* x, std::ptrdiff_t d) override;
    int PixelKorrektur1(std::ptrdiff_t x) override;
    int FarbKorrelation2(std::ptrdiff_t y, std::ptrdiff_t d1, std::ptrdiff_t d2) override;
};

class RGBMoireFilter005 : public RGBMoireFilter003 {
public:
    explicit RGBMoireFilter005(int maxGrey = 16383);
    int Korrektur(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                  CI2Matrix* out2, CI2Matrix* out3) override;
    int PixelKorrektur0(std::ptrdiff_t x, const uint16_t* g) override;
    int PixelKorrektur2(std::ptrdiff_t x, const uint16_t* g) override;
    int FarbKorrelation1(std::ptrdiff_t y, std::ptrdiff_t d) override;
    int FarbKorrelation2(std::ptrdiff_t y, std::ptrdiff_t d1, std::ptrdiff_t d2) override;
    virtual int PixelKorrektur4(std::ptrdiff_t x);

    int colourGreenTotal;  // 2048
    int colourGreenShift;  // 11

protected:
    void Farbpixellauf();
    // G' at a red or blue output position from its four green neighbours.
    int GruenFarbpixel(std::ptrdiff_t x) const;
};

class RGBMoireFilter006 : public RGBMoireFilter002 {
public:
    explicit RGBMoireFilter006(int maxGrey = 16383);
    int Korrektur(CBereich_Offset* region, CI2Matrix* in1, CI2Matrix* in2, CI2Matrix* in3, CI2Matrix* out1,
                  CI2Matrix* out2, CI2Matrix* out3) override;
    int GruenKruemmung(const uint16_t* x, std::ptrdiff_t d) override;
    int GruenAufRotKlassifizierung() override;
    int GruenAufBlauKlassifizierung() override;
    virtual int PixelKlassifizierung0(std::ptrdiff_t x, const uint16_t* g);
    int PixelKorrektur2(std::ptrdiff_t x, const uint16_t* g) override;
    virtual int PixelKorrektur4(std::ptrdiff_t x);

    int colourGreenTotal;  // 2048
    int colourGreenShift;  // 11

protected:
    void Farbpixellauf();
    void Eintrag4(int id, const char* label);
};

class RGBMoireFilter007 : public RGBMoireFilter006 {
public:
    explicit RGBMoireFilter007(int maxGrey = 16383);
    int GruenKruemmung(const uint16_t* x, std::ptrdiff_t d) override;
    int SetParameter(int* ints, double* doubles) override;
    int GetParameter(int* ints, double* doubles) override;
};
