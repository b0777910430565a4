#pragma once
// Chromaticity planes: red and blue become their shares of R + G + B while
// green keeps the brightness, so that filters can smooth colour without
// touching luminance, and the inverse rebuilds the colour planes afterwards.
class CI2Matrix;

// red := scale R / (R + G + B), blue := scale B / (R + G + B), both 0 where
// the sum is 0; green unchanged. 1, or 0 (planes untouched) when the three
// planes differ in size.
int Farb_Ton1(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale);

// Rebuilds red and blue from the shares in red and blue and the green value,
// each clamped to 0 .. scale. 1, or 0 (planes untouched) when the planes
// differ in size.
int Farb_Ton1Invers(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale);
