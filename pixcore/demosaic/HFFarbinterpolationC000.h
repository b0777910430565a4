#pragma once
// Row resampling of a Bayer mosaic for the camera's high-frame read-out:
// every group of ten input columns becomes 2, 4 or 8 columns per colour,
// with one output row per input row (1:1) or the input rows on every second
// output row and the rows between averaged (1:2). Green is smoothed along
// the rows and down the columns; the missing red and blue rows come back
// from the green plane by colour differences. Works only in the caller's
// matrices; allocates nothing.
#include <cstdint>

class CBereich_Offset;
class CI2Matrix;

class HFFarbinterpolationC000 {
public:
    HFFarbinterpolationC000();
    virtual ~HFFarbinterpolationC000();
    HFFarbinterpolationC000(const HFFarbinterpolationC000&) = default;
    HFFarbinterpolationC000& operator=(const HFFarbinterpolationC000&) = default;

    // Geometry of the four runs (10:4 1:1, 10:8 1:2, 10:2 1:1, 10:4 1:2).
    virtual int ParameterInitUndCheck();
    virtual int ParameterInitUndCheck2();
    virtual int ParameterInitUndCheck3();
    virtual int ParameterInitUndCheck4();
    virtual int GetMaxRand();

    // One input row into its two plane rows (even and odd positions).
    virtual int ZeilenInterpolation_10_2(uint16_t* in, uint16_t* even, uint16_t* odd);
    virtual int ZeilenInterpolation_10_4(uint16_t* in, uint16_t* even, uint16_t* odd);
    virtual int ZeilenInterpolation_10_8(uint16_t* in, uint16_t* even, uint16_t* odd);
    // Colour-difference rules; the row pointers address row 0 of the rule
    // (the row rebuilt is s, or 0 for the top rule) in the colour and the
    // green plane.
    virtual int MittenInterpolation(uint16_t* colour, uint16_t* green, int step);
    virtual int RandObenInterpolation(uint16_t* colour, uint16_t* green);
    virtual int RandUntenInterpolation(uint16_t* colour, uint16_t* green);
    virtual int MittenInterpolation2(uint16_t* red, uint16_t* green, uint16_t* blue);
    virtual int RandObenInterpolation2(uint16_t* colour, uint16_t* green);
    virtual int RandUntenInterpolation2(uint16_t* colour, uint16_t* green);
    virtual int InitPointerBereich_ZeilenInterpolation();
    virtual int InitPointerBereich_MittenInterpolation(int rowsBeforeEnd);
    virtual int InitPointerBereich_MittenInterpolation2();

    // 0; 8 with nothing written when a matrix is missing or the three
    // planes differ in size. A region too small for one group (two for
    // 10_8) or two rows writes nothing.
    virtual int Interpolate_10_4__1_1(CBereich_Offset* region, CI2Matrix* input, CI2Matrix* red, CI2Matrix* green,
                                      CI2Matrix* blue);
    virtual int Interpolate_10_8__1_2(CBereich_Offset* region, CI2Matrix* input, CI2Matrix* red, CI2Matrix* green,
                                      CI2Matrix* blue);
    virtual int Interpolate_10_2__1_1(CBereich_Offset* region, CI2Matrix* input, CI2Matrix* red, CI2Matrix* green,
                                      CI2Matrix* blue);
    virtual int Interpolate_10_4__1_2(CBereich_Offset* region, CI2Matrix* input, CI2Matrix* red, CI2Matrix* green,
                                      CI2Matrix* blue);

    virtual int Zeilenfilterung_Gauss3x1(uint16_t* row);
    virtual int Spaltenfilterung_Gauss1x3(uint16_t* above, uint16_t* row, uint16_t* below);

    virtual int SetParameterA(int* ints, double* doubles);  // maximum grey = ints[0]
    virtual int GetParameterA(int* ints, double* doubles);
    virtual int SetParameter(int* ints, double* doubles);  // final-step switch = ints[0] != 0
    virtual int GetParameter(int* ints, double* doubles);

    CBereich_Offset* region;
    CI2Matrix* input;
    CI2Matrix* red;
    CI2Matrix* green;
    CI2Matrix* blue;
    uint16_t* redRow;
    uint16_t* greenRow;
    uint16_t* blueRow;
    uint16_t* endRow;
    int inputRows;
    int inputColumns;
    int firstRow;
    int firstColumn;
    int rows;
    int columns;
    int planeRows;
    int planeWidth;
    int dataRowStep;
    int outputRows;
    int validWidth;
    uint16_t* inputRow;
    uint16_t* inputEnd;
    int minGrauwert;
    int maxGrauwert;
    uint8_t zeilenGlaettung;
    uint8_t spaltenGlaettung;
    uint8_t schlussSchritt;

private:
    enum Art { k10_4_11, k10_8_12, k10_2_11, k10_4_12 };
    int Lauf(Art art, CBereich_Offset* region, CI2Matrix* input, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    void Eingangsgeometrie();
    // Output size of the current geometry for a run kind.
    void Ausgabegeometrie(Art art);
    int Zeilen(Art art, uint16_t* in, uint16_t* even, uint16_t* odd);
    uint16_t* Zeile(CI2Matrix* plane, int row) const;
    void Spiegelspalten(uint16_t* row) const;
    uint16_t Begrenze(int v) const;
};
