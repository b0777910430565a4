#pragma once
// Percentile limits of grey-value histograms: the largest grey value at
// which at most `percent` of the pixels lie at or below it, counted from
// the top bin down (values above count fall into bin count).
class CI2Matrix;

// 0; -1 (limit untouched) for a negative count.
int HistogrammGrenze(int count, double percent, CI2Matrix* m, int& limit);
// One limit per place in the 2 x 2 Bayer cell (0 even row and column, 1 even
// row odd column, 2 odd row even column, 3 both odd), over whole cells only.
// 0; -1 (limits untouched) for a negative count.
int BayerHistogrammGrenzen(int count, double percent, CI2Matrix* bayer, int* limits);
