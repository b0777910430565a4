#pragma once
// One explicit step of anisotropic diffusion from one work image into
// another, in three arithmetics (floating point on the double twin buffer,
// integer with an 8-bit fixed-point factor, table-driven with the flux of
// every 16-bit difference read from a table of InitADLUT) and for three
// kinds of plane: a colour plane of a mosaic (RB), a full-resolution plane
// and the packed green plane of a mosaic (G).
//
// Packed green plane: row m holds the greens of mosaic rows 2m and 2m+1,
// two per 2 x 2 cell in mosaic column order. The steps ending in 1 take
// planes whose even columns hold the greens of mosaic row 2m+1, those
// ending in 2 planes whose even columns hold those of row 2m.
//
// A step reads its source completely and writes its destination completely;
// source and destination are different images of one geometry. Where no
// step is defined (a partner distance of 0, K <= 0 for the steps that use
// K, a plane under 2 rows or columns, a table too short for the step) the
// step copies its source into its destination. A destination of another
// geometry, or a missing buffer, is left untouched.
//
// The floating-point steps write unclamped values; the integer and table
// steps clamp to 0 .. 16383 (14-bit data).
#include "pixcore/Matrizen.h"

#include <vector>

namespace TImageAlgorithms001 {

// Table kinds: 0 eight neighbours (straight table, then diagonal table,
// 131072 entries), 1 straight table (65536), 2 straight table for partners
// at the diagonal distance (65536).
enum TNBTyp { TNB8 = 0, TNB4 = 1, TNB4Diagonal = 2 };

// Colour plane of a mosaic.
void ADDenoiseStep_4NRBDouble(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_8NRBDouble(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_42NRBDouble(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_4NRBOptStep(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_8NRBOptStep(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_42NRBOptStep(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_4NRBOptStepLUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);
void ADDenoiseStep_8NRBOptStepLUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);
void ADDenoiseStep_42NRBOptStepLUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);

// Packed green plane. The 4-nearest-green steps always work at distance 1.
void ADDenoiseStep_8NGDouble(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_8NGOptStep(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_8NGOptStepLUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);
void ADDenoiseStep_4NGDouble1(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_4NGDouble2(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_42NGOptStep1(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_42NGOptStep2(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_42NGOptStep1LUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);
void ADDenoiseStep_42NGOptStep2LUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);

// Full-resolution plane: the colour-plane step of the same neighbourhood,
// with K doubled (floating point and integer) or unchanged (table; the
// driver builds those tables with another scale).
void ADDenoiseStep_4NDouble(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_8NDouble(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_42NDouble(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_4NOptStep(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_8NOptStep(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_42NOptStep(TImage* src, TImage* dst, double lambda, double K, unsigned c);
void ADDenoiseStep_4NOptStepLUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);
void ADDenoiseStep_8NOptStepLUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);
void ADDenoiseStep_42NOptStepLUT(TImage* src, TImage* dst, double K, std::vector<int>* lut, unsigned c);

// Fills `lut` in place: entry k of each 65536-entry table holds the flux of
// the difference whose 16-bit two's complement is k (65536 stands for one
// grey level). A table of another size is rebuilt at the size of its type;
// types outside TNBTyp are built as a single straight table. A step size of
// 0 or less gives a table of zeros.
void InitADLUT(std::vector<int>* lut, double lambda, double K, TNBTyp type, int step, double scale);

}  // namespace TImageAlgorithms001
