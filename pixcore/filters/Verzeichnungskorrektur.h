#pragma once
// Lens distortion removed from three-plane colour images: a pinhole model
// with radial and tangential coefficients is turned once into four remap
// tables (source column and row, and their fractions in 1/512 pixel), then
// any number of images of that size are corrected by nearest-neighbour
// lookup or by a blend of the neighbouring source pixels.
#include "pixcore/Matrizen.h"

class CKameraVerzeichnungskorrektur000 {
public:
    CKameraVerzeichnungskorrektur000();
    CKameraVerzeichnungskorrektur000(const CKameraVerzeichnungskorrektur000&) = delete;
    CKameraVerzeichnungskorrektur000& operator=(const CKameraVerzeichnungskorrektur000&) = delete;
    virtual ~CKameraVerzeichnungskorrektur000();

    // Model 1: k1, k2, k3, p1, p2; any other: k1, k2, p1, p2 (k3 = 0). The
    // tables are not touched; 0.
    int SetKameraModell(const double matrix[9], int model, const double* coefficients, int columns, int rows);
    // 0; 2 when a table cannot be allocated, -1 for fx or fy of 0 or a size
    // whose indices 16 bits cannot hold (tables as they were). The
    // corrections refuse while no tables match the stored size.
    int ErzeugeKorrekturTabellen();
    // -1 (out unchanged) when in or out differ from the tables' size.
    int KorrekturNaechsterNachbar(const C3I2Matrizen* in, C3I2Matrizen* out);
    int KorrekturInterpoliert(const C3I2Matrizen* in, C3I2Matrizen* out);

    double matrix[9];
    int model;
    double coefficients[10];
    int columns;
    int rows;
    CI2Matrix spalten, zeilen, spaltenAnteil, zeilenAnteil;

private:
    bool Passt(const C3I2Matrizen* in, const C3I2Matrizen* out) const;
    int tabellenSpalten = 0, tabellenZeilen = 0;  // size the tables were built for
};
