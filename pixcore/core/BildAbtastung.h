#pragma once
// Resampling of the image-algorithms interface: three subsampled colour
// planes from a Bayer mosaic, and enlargement by pixel replication or by
// two with interpolation.
class CI2Matrix;

// step made even (toward zero); with r, c the row and column parity of red
// (bits 1 and 0 of phase): first the red, second the green of the red rows,
// third the blue pixels. Returns the result of the red plane's subsampling.
int BayerUnterAbtastung(int step, int phase, CI2Matrix* bayer, CI2Matrix* first, CI2Matrix* second,
                        CI2Matrix* third);
// Every pixel repeated factor x factor times; out beyond the enlarged image
// is set to 0. -1 (nothing written) when the enlarged image does not fit
// out or factor < 1.
int BildVergroesserung(int factor, CI2Matrix* in, CI2Matrix* out);
// Each pixel g becomes the block g, (g + right) >> 1 / (g + below) >> 1,
// (g + right + below + diagonal) >> 2; missing neighbours repeat g's row or
// column. out beyond twice the image is not written. -1 when it does not fit.
int BildVergroesserung2(CI2Matrix* in, CI2Matrix* out);
