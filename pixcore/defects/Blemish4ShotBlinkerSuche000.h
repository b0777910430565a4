#pragma once
// Blinking-pixel search on the three colour planes of a four-shot scan. A
// blinking sensor pixel shows there as a 2 x 2 block of one plane that
// stands out from its surroundings. BlinkerFilter4Shot marks blocks that
// stand out along the rows; the same filter on the transposed plane marks
// those that stand out along the columns. A block counts when both
// directions flagged it in exactly one colour (red 1, green 4, blue 16).
//
// The result goes as point defects into a map, as increments into the
// caller's region-sized mark image, or as a combined diagnostic image.
// Images of the wrong size and regions outside the planes are refused with
// the int 8 before any work; the work images are zeroed per search, freed
// on every way out, and a failed allocation throws the int 2.
#include "defects/BlinkerSuchHilfen.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

// Adds `increment` to marks[y][x - 2] for every pair of rows y, y + 1 in
// which columns x - 2 and x - 1 jump away from column x - 3 and back at
// column x (x = 3 .. columns - 1). Marks accumulate over calls (saturating
// at 65535). 0; -1 when the images are missing or differ in size.
int BlinkerFilter4Shot(int increment, int factor, int shift, CI2Matrix* in, CI2Matrix* marks);

class Blemish4ShotBlinkerSuche000 {
public:
    Blemish4ShotBlinkerSuche000();
    virtual ~Blemish4ShotBlinkerSuche000();
    Blemish4ShotBlinkerSuche000(const Blemish4ShotBlinkerSuche000&) = default;
    Blemish4ShotBlinkerSuche000& operator=(const Blemish4ShotBlinkerSuche000&) = default;

    // Each returns 0. The mark image and the combined output have the
    // region's size.
    virtual int Markieren(CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CI2Matrix* marks);
    // The map gets the region's size and, in place of its points, the
    // blocks found (top-left pixel, region coordinates).
    virtual int Suchen(CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CBlemishPixel* map);
    virtual int MarkierenKombiniert(CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                    CI2Matrix* out);
    virtual int SetQuellBild(CI2Matrix* plane);
    virtual int ParameterInitUndCheck();
    virtual int ParameterExit();
    virtual int BlinkerMarkierung(CI2Matrix* marks);
    virtual int BlemishExtraktion();
    virtual int KombinierteMarkierung(CI2Matrix* out);
    // ints[18] factor, ints[19] shift, ints[20] mark increment; 1, or -1
    // for no ints.
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);
    virtual int ZeitEintrag(const char* label, int id);

    CTimeTable* GetTimeTable() const { return timeTable.get(); }

    CI2Matrix* red;  // borrowed
    CI2Matrix* green;
    CI2Matrix* blue;
    CBereich* region;
    int planeRows;
    int planeColumns;
    int regionRows;
    int regionColumns;
    int twoRegionRows;
    int twoRegionColumns;
    CI2Matrix rowMarks;     // region rows x region columns
    CI2Matrix columnMarks;  // region columns x region rows
    CI2Matrix regionCopy;   // empty when the region is the whole plane
    CI2Matrix transposed;   // region columns x region rows
    CI2Matrix* source;
    int factor;
    int shift;
    int increment;
    CBlemishPixel* map;  // borrowed, Suchen only
    BlinkerZeitTabelle timeTable;

private:
    enum Ziel { kKarte, kMarken, kKombiniert };
    int Lauf(Ziel ziel, CI2Matrix* bild);
    // A block: both directions flagged it, in exactly one colour.
    bool Block(std::size_t i) const;
};
