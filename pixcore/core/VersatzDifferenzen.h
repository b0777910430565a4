#pragma once
// Differences between each pixel and its neighbours a given distance away
// along rows or columns, raised by an offset and clamped to 0..65535; the
// pixels without a partner receive the offset (its low 16 bits). in and out
// must have one size. Results: 0, or -1 (nothing written) for a size
// mismatch or a step that reaches beyond the row or column.
class CI2Matrix;

// out(r, c) = in(r, c + step) - in(r, c) + offset.
int ZeilenVersatzDifferenz(int offset, int step, CI2Matrix* in, CI2Matrix* out);
// out(r, c) = in(r + step, c) - in(r, c) + offset.
int SpaltenVersatzDifferenz(int offset, int step, CI2Matrix* in, CI2Matrix* out);
// out = in + offset - mean of the two pixels |step| away on either side.
int ZeilenVersatzDifferenzZumMittel(int offset, int step, CI2Matrix* in, CI2Matrix* out);
int SpaltenVersatzDifferenzZumMittel(int offset, int step, CI2Matrix* in, CI2Matrix* out);
