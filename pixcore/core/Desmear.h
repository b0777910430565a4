#pragma once
// Removal of the vertical smear that a sensor read out line by line leaves
// in its columns: every sample loses a share of the signal of its column,
// either of the rows above it (recursive and differential forms, row 0
// starting each column's recursion) or of the whole column (column-sum
// forms). In place; results are limited to 0 .. max, where max is the
// maximum grey value passed last.
//
// Results: 0, or -2 with the image unchanged when a, b (and c, n) make one
// of the filter's divisors zero (a = 0 where b / a is taken, a = b where
// a / (a - b) is taken, and the derived divisors named in each function).
// The per-column buffers are allocated before any sample changes; when that
// fails the int 2 is thrown, and callers at the library's edge catch it.
#include "pixcore/Matrizen.h"

// k = b / a; v = x - k x (sum of the corrected values above, row 0 as read).
int DesmearPurRekursiv(CI2Matrix* image, double a, double b, int max);
// o = (x - previous x) + (1 - b / a) x previous o, in single precision.
int DesmearPurDifferenz(CI2Matrix* image, double a, double b, int max);
// As DesmearPurDifferenz, but a saturated sample (x >= max) whose result
// stays within 8000 of the corrected sample two rows up continues the trend
// of the rows two and four above. Row 1 has no row two above and is
// corrected plainly; rows 2 and 3 have no row four above and hold the value
// two rows up.
int DesmearPurDifferenzMitSaettigung(CI2Matrix* image, double a, double b, int max);
// l = a / (a - b); every sample becomes l x x - column sum x b l / ((a - b) + R b).
// Refused also when (a - b) + R b is 0.
int DesmearPurSpaltenMittel(CI2Matrix* image, double a, double b, int max);
// t = a + (n - 1) c / 2 (refused when 0); row 0 is scaled by a / t and not limited.
int DesmearRekursiv(CI2Matrix* image, double a, double b, double c, int n, int max);
// Every sample loses column sum / (a / ((n - 1) c + b) + R); refused when
// either divisor is 0.
int DesmearSpaltenMittel(CI2Matrix* image, double a, double b, double c, int n, int max);
