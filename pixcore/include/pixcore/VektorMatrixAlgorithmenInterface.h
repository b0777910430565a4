#pragma once
// Turns a 16-bit image into vectors: profiles along a row or a column (all
// samples or one parity), per-row-pair means and deviations of the four
// Bayer channels over a band of columns, and a profile along a circle. The
// dual-output calibration measures both sides of the sensor seam with the
// Bayer-ordered row-pair means.
//
// Made by CreateVektorMatrixAlgorithmenInterface, released through the
// virtual destructor; one object serves one thread at a time. There are no
// error codes: an operation whose conditions fail writes nothing (and a count
// of 0 where it has one); every operation returns 0. Column pairs or rows
// that leave the image write nothing and count 0. The trailing bool is not
// read.

class CI2Matrix;
class CTimeTable;

class VektorMatrixAlgorithmenInterface {
public:
    virtual ~VektorMatrixAlgorithmenInterface() {}

    virtual int GetVersion(int& major, int& minor, int& build) = 0;  // 1, 1, 2
    virtual int GetLastError() = 0;                                  // always 0
    // No parameters: both touch nothing; the length is 0 and 0 for every id.
    virtual int SetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameterLen(int id, int& ints, int& doubles) = 0;

    // Row profiles need 0 <= row < rows and capacity >= columns; column
    // profiles 0 <= column < columns and capacity >= columns and >= the
    // entries written. positions[i] = the row or column taken, values[i] =
    // the sample; the even forms write (size + 1) / 2 entries, the odd ones
    // size / 2, the full ones size.
    virtual int ZeilenProfilGerade(CI2Matrix* image, int row, int capacity, int* positions, int* values,
                                   bool) = 0;
    virtual int ZeilenProfilUngerade(CI2Matrix* image, int row, int capacity, int* positions, int* values,
                                     bool) = 0;
    virtual int ZeilenProfil(CI2Matrix* image, int row, int capacity, int* positions, int* values, bool) = 0;
    virtual int SpaltenProfilGerade(CI2Matrix* image, int column, int capacity, int* positions, int* values,
                                    bool) = 0;
    virtual int SpaltenProfilUngerade(CI2Matrix* image, int column, int capacity, int* positions, int* values,
                                      bool) = 0;
    virtual int SpaltenProfil(CI2Matrix* image, int column, int capacity, int* positions, int* values,
                              bool) = 0;
    // Row-pair means over the column pairs (x, x + 1), x = firstColumn,
    // firstColumn + 2, ... <= lastColumn, handed to the channels of the
    // phase (bit 0 column parity, bit 1 row parity of channel 0).
    virtual int ZeilenpaarMittelwerteBayer(int phase, CI2Matrix* image, int firstColumn, int lastColumn,
                                           int rowCapacity, int* rows0, int* means0, int* rows1, int* means1,
                                           int* rows2, int* means2, int* rows3, int* means3, int& count,
                                           bool) = 0;
    virtual int ZeilenpaarMittelwerte(CI2Matrix* image, int firstColumn, int lastColumn, int rowCapacity,
                                      int* rowsA, int* meansA, int* rowsB, int* meansB, int* rowsC, int* meansC,
                                      int* rowsD, int* meansD, int& count, bool) = 0;
    // Means and standard deviations; one column pair gives deviation 0.
    virtual int ZeilenpaarStatistik(CI2Matrix* image, int firstColumn, int lastColumn, int firstRow, int lastRow,
                                    int rowCapacity, int* rowsA, float* meansA, float* deviationsA, int* rowsB,
                                    float* meansB, float* deviationsB, int* rowsC, float* meansC,
                                    float* deviationsC, int* rowsD, float* meansD, float* deviationsD,
                                    int& count, bool) = 0;
    // Samples along the circle through the point around the centre; angles
    // in milliradians, -1 for positions outside the image.
    virtual int KreisProfil(CI2Matrix* image, int centreRow, int centreColumn, int pointRow, int pointColumn,
                            int capacity, int* angles, int* values, int divisions, double shortening, int& count,
                            bool) = 0;
    virtual CTimeTable* GetTimeTable() = 0;
};

// A new interface (the int is not read); null when it cannot be allocated.
VektorMatrixAlgorithmenInterface* CreateVektorMatrixAlgorithmenInterface(int);
// 1, 1, 2, 1, 1, 1, 2; returns 0.
int GetVektorMatrixAlgorithmenVersion(int& a, int& b, int& c, int& d, int& e, int& f, int& g);
