#pragma once
// The writers and the corrections walk a map's lists by its count fields. A
// field above its vector's count would walk into slots that hold nothing,
// and a negative one means nothing to walk, so every walker takes its counts
// through here.
#include "core/Numerik.h"
#include "pixcore/BlemishPixel.h"

// A count field held to 0 .. what its vector holds.
inline int GehalteneAnzahl(int field, int held) { return pixcore::Clamp(field, 0, held < 0 ? 0 : held); }

// The counts a writer walks; clusters and double columns only for the map
// classes that have them (t1, t2 the map seen as those classes, or null).
struct BlemishAnzahlen {
    int punkte = 0;
    int spalten = 0;
    int zeilen = 0;
    int cluster = 0;
    int doppelSpalten = 0;
};

inline BlemishAnzahlen GehalteneAnzahlen(const CBlemishPixel& m, const CBlemishPixel1* m1, const CBlemishPixel2* m2) {
    BlemishAnzahlen n;
    n.punkte = GehalteneAnzahl(m.pointCount, m.points->count);
    n.spalten = GehalteneAnzahl(m.columnDefectCount, m.columnDefects->count);
    n.zeilen = GehalteneAnzahl(m.rowDefectCount, m.rowDefects->count);
    if (m1) n.cluster = GehalteneAnzahl(m1->clusterCount, m1->clusters->count);
    if (m2) n.doppelSpalten = GehalteneAnzahl(m2->doubleColumnCount, m2->doubleColumns->count);
    return n;
}
