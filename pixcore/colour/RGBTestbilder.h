#pragma once
// Synthetic RGB test images of the colour calibration: gradient squares and
// chromaticity triangles with marks for measured colours. The three planes
// are the red, green and blue planes of one square image (the strip forms:
// a square above a strip); any other geometry answers -1 with the planes
// untouched, else 1. Samples are written as 16-bit values.
class CBereich;
class CI2Matrix;
class Sensor_RGBVektor;

// Every sample of the region (bounds inclusive, clipped to m) := value; 1.
int SetRectInI2MatrixAufWert(CBereich* region, CI2Matrix* m, int value);

// Gradients of size n, row i, column j, with offset a and step s.
int CreateRGBTestbild(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s);
int CreateRGBTestbild1(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s);
int CreateRGBTestbild2(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s);
int CreateRGBTestbild3(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s);
// The four gradients in the quadrants (mirrored so that they meet).
int CreateRGBTestbild4(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int s);

// Chromaticity square scaled to a.
int Create_rgb_Testbild(CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a);
// Chromaticity triangle with an 8 x 8 mark per measured colour.
int Create_rgb_Testbild(Sensor_RGBVektor* marks, CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a);
// Triangle and marks of 2 half x 2 half in the upper square, and in the strip
// rows below it a ramp up to top of mark 113 (or of mark white).
int Create_rgb_Testbild(Sensor_RGBVektor* marks, CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a, int half,
                        int strip, int top);
int Create_rgb_Testbild(Sensor_RGBVektor* marks, int white, CI2Matrix* R, CI2Matrix* G, CI2Matrix* B, int a,
                        int half, int strip, int top);
