#pragma once
// Colour-noise filters for small colour deviations: each pixel's colours are
// pulled towards green (000, 001) or towards their mean (002..007) through a
// damping table built from two cubic Bezier segments, wherever the deviation
// lies inside a noise-dependent range. Small deviations (mostly noise)
// shrink; large ones stay. In place inside the region; every variant
// returns 0.
class CBereich;
class CI2Matrix;

// `count` is the maximum grey value and sizes the table (005 ignores it).
int FarbDifferenzDaempfung000(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
int FarbDifferenzDaempfung001(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
int FarbDifferenzDaempfung002(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
int FarbDifferenzDaempfung003(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
int FarbDifferenzDaempfung004(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
int FarbDifferenzDaempfung005(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
// `threshold`: only pixels whose brightest colour lies below it are damped
// (007 also sizes its brightness table by it).
int FarbDifferenzDaempfung006(CBereich* region, int threshold, double level, double kneeFactor,
                              double rangeFactor, double midFactor, double startSlope,
                              double kneeSlope, CI2Matrix* red, CI2Matrix* green,
                              CI2Matrix* blue);
int FarbDifferenzDaempfung007(CBereich* region, int threshold, double level, double kneeFactor,
                              double rangeFactor, double midFactor, double startSlope,
                              double kneeSlope, CI2Matrix* red, CI2Matrix* green,
                              CI2Matrix* blue);

namespace pixcore {
// The damping table of these filters, exposed for its tests: entries 0..n,
// Bezier segment 0..knee from 0 to trunc(knee * midFactor), segment knee..end on
// to end with slope 1 there, then held at or below the identity. `end` and
// `knee` are limited to n. variant001 selects CreateKubischeBezierKurve001.
void BuildDaempfungsTabelle(int n, int knee, int end, double midFactor, double startSlope,
                            double kneeSlope, bool variant001, unsigned short* table);
} // namespace pixcore
