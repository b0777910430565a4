#pragma once
// Piezo command correction of a sensor-shift scan grid: from the commands
// that were used, the measured pixel positions and the wanted pixel
// positions, each model computes corrected commands, then rounds and limits
// them to the actuators' range.
//
// Grid point k lies in line k / perLine at position k mod perLine. The
// measured array M holds the commands used and the measured positions (M[0]
// the wanted position of image 0); the target array T holds the commands
// used and the wanted positions on entry, the corrected commands on exit.
//
// PiezoPosUpdate answers 0, or 1 with the targets unchanged: a grid of fewer
// than two points per line (000 also fewer than two lines), or (002, 003) a
// first line of targets running along y. Where a model's span, step or
// denominator is 0, the point keeps the command that was used for it.

// One grid point: piezo x, piezo y (commands), pixel x, pixel y.
class PiezoPxlPos {
public:
    PiezoPxlPos() = default;
    PiezoPxlPos(double px, double py, double x, double y) : piezoX(px), piezoY(py), pixelX(x), pixelY(y) {}
    int Init(double px, double py, double x, double y);
    // Both set each value to a - b.
    int InitDifferenz(PiezoPxlPos* a, PiezoPxlPos* b);
    int InitSumme(PiezoPxlPos* a, PiezoPxlPos* b);
    // piezo x = pixel x / a x piezo x, piezo y = pixel y / b x piezo y.
    int UpdatePiezoPos(double a, double b);

    double piezoX = 0, piezoY = 0, pixelX = 0, pixelY = 0;
};

class PixelPosKalibrierung000 {
public:
    PixelPosKalibrierung000(double xMin = 0, double xMax = 255, double yMin = 0, double yMax = 255);
    PixelPosKalibrierung000(const PixelPosKalibrierung000&) = default;
    PixelPosKalibrierung000& operator=(const PixelPosKalibrierung000&) = default;
    virtual ~PixelPosKalibrierung000();

    virtual int PiezoPosUpdate(int perLine, int lines, PiezoPxlPos* measured, PiezoPxlPos* targets);
    // The three-point local update of point i from neighbours a and b.
    virtual int UpdatePiezoPos(int point, int neighbour, int other);
    // Rounded (+0.5, then limited, then truncated) to the actuators' range.
    virtual int GrenzPruefung();

    int perLine = 0;
    int lines = 0;
    PiezoPxlPos* M = nullptr;
    PiezoPxlPos* T = nullptr;
    double xMin, xMax, yMin, yMax;
    int gain = 100;

protected:
    bool Speichere(int perLine, int lines, PiezoPxlPos* measured, PiezoPxlPos* targets, int minLines);
};

#define PIXCORE_PIXELPOS(Name)                                                                     \
    class Name : public PixelPosKalibrierung000 {                                                  \
    public:                                                                                        \
        Name(double xMin = 0, double xMax = 255, double yMin = 0, double yMax = 255);              \
        ~Name() override;                                                                          \
        int PiezoPosUpdate(int perLine, int lines, PiezoPxlPos* measured, PiezoPxlPos* targets) override; \
    }

// Per-axis ratios of the line spans and line steps (the camera's method).
PIXCORE_PIXELPOS(PixelPosKalibrierung001);
// The span difference of each line spread along it; lines must run in x.
PIXCORE_PIXELPOS(PixelPosKalibrierung002);
// A symmetric linear model per line and per line step; lines must run in x.
PIXCORE_PIXELPOS(PixelPosKalibrierung003);
#undef PIXCORE_PIXELPOS
