#pragma once
// Edge-preserving noise filter of one plane, or of a Bayer mosaic colour
// phase by colour phase. Edges are marked by a Sobel measure weighted by a
// table indexed by the pixel's own grey value (so the same relative
// contrast is an edge in dark and bright parts); a flat pixel far from
// edges becomes the mean of the flat pixels of its N x N window (N, the
// span, 3, 5 or 7), a flat pixel near an edge the mean of the connected
// flat region it belongs to, and edge pixels stay as they are.
//
// Spans 1 and negative odd spans have no window: the plane goes through
// unchanged. Even spans and spans above 7 make Work() return without
// writing and the region and mosaic operations do nothing. Grey values
// above m index the weight table at m. Edge terms are kept whole.
//
// The object owns its work maps and weight table (copies get their own);
// it does not own the planes. One run at a time.
#include "pixcore/Matrizen.h"

#include <cstdint>
#include <vector>

class CNoisefilterPAVET {
public:
    CNoisefilterPAVET();
    // Takes the planes as input and output when both are given with equal
    // sizes (with edge factor 0.1); otherwise the views stay empty. The other
    // settings are those of the default constructor either way.
    CNoisefilterPAVET(CI2Matrix* in, CI2Matrix* out);

    void SetParameter(int maxGrey, double edgeFactor, int span, bool ramp, double fraction);
    void GetParameter(int* maxGrey, double* edgeFactor, int* span, bool* ramp, double* fraction) const;
    // The threshold only; the stored factor and the table stay.
    void SetEdgeFactor(double edgeFactor);
    void SetFilterSpan(int span) { this->span = span; }
    void SetModeSobel(bool fourDirections) { this->fourDirections = fourDirections; }
    void SetModeMask(int mode) { maskMode = mode; }
    void SetFilterWindow(CBereich window) { this->window = window; }
    // 0: all mask weights 1; 1: the mask of the current span (3, 5 or 7).
    void SetFilterTyp(int type);
    void SetInputOutput(CI2Matrix* in, CI2Matrix* out);

    // The input view into the output view (same size).
    void Work();
    // The region of `in` into `out`, which has the region's size; the added
    // border repeats the outermost pixels, so the whole region is filtered.
    // 0, or 1 with nothing written for a span that runs no filter, planes
    // or a region that do not fit, a grey value of 0 or no memory.
    int Work(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out);
    int WorkBM(CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out);

    int maxGrey;
    CI2Matrix input;
    CI2Matrix output;
    bool fourDirections;
    bool ramp;
    double fraction;
    int span;
    CBereich window;
    int mapRows, mapColumns;
    std::vector<uint16_t> edgeMap;      // E
    std::vector<uint16_t> meanEdgeMap;  // M
    std::vector<uint16_t> flatMap;      // F
    double edgeFactor;
    int maskMode;
    double threshold;
    std::vector<double> weights;  // m + 1 entries
    uint16_t maskWeights[49];     // row stride 7

protected:
    void GenerateLUT(bool ramp, double fraction);
    void Voreinstellung();
    bool Gueltig() const { return span <= 7 && span % 2 != 0; }
    double Gewicht(int value) const;
    // The connected cells of `flags` (N x N, row-major) from the centre.
    int Verbunden(const std::vector<uint8_t>& flags, std::vector<uint8_t>& sel) const;
    // Runs Work() on a padded plane of `rows` x `columns` filled by `quelle`
    // (padded row, padded column) and hands the inner part to `ziel`.
    template <class Q, class Z>
    bool Gepolstert(int rows, int columns, int d, Q&& quelle, Z&& ziel);
};
