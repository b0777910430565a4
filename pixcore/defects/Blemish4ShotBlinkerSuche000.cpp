/*
 * Finds 2 x 2 pixel blocks that stand out from their surroundings in exactly one of three colour
 * planes. Each plane's region is filtered along its rows and, transposed, along its columns; the
 * marks of all colours add up in two shared work planes. A block counts when both directions agree
 * on a single colour. The public calls store their arguments in members and pass to one common
 * run, which checks everything, filters, and then writes a point list, raised marks or a combined
 * code image. Because the state sits in members, one object can serve only one search at a time.
 */
#include "defects/Blemish4ShotBlinkerSuche000.h"

#include "core/BildFunktionen.h"
#include "defects/BlemishKorrekturHilfen.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

// The int 8 of a bad plane or window size.
constexpr int kFalscheGroesse = 8;

inline bool Nutzbar(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

inline bool HatGroesse(const CI2Matrix* m, int rows, int columns) {
    return Nutzbar(m) && m->rows == rows && m->columns == columns;
}

// Saturates at both ends, so repeated marking cannot wrap a high count back to a low one.
inline void Addiere(uint16_t& mark, int increment) {
    mark = static_cast<uint16_t>(std::clamp<long long>(static_cast<long long>(mark) + increment, 0, 0xffff));
}

} // namespace

// Adds each row to the one below and looks at the steps between neighbouring column sums. A large
// step, a small one and a large step back the other way mean two columns brighter or darker than
// both sides, and the mark goes to the upper left pixel of that 2 x 2 block. Marks are added to
// what the plane already holds. Images too small for the pattern return 0 unmarked.
int BlinkerFilter4Shot(int increment, int factor, int shift, CI2Matrix* in, CI2Matrix* marks) {
    if (!Nutzbar(in) || !Nutzbar(marks) || in->rows != marks->rows || in->columns != marks->columns) return -1;
    const int rows = in->rows, columns = in->columns;
    if (columns < 4 || rows < 2) return 0;
    // A shift outside what a 64-bit sum can take is held at its ends.
    const int s = std::clamp(shift, 0, 62);
    std::vector<long long> summe(static_cast<std::size_t>(columns));
    std::vector<long long> diff(static_cast<std::size_t>(columns));
    for (int y = 0; y + 1 < rows; ++y) {
        const uint16_t* a = in->data + static_cast<std::ptrdiff_t>(y) * columns;
        const uint16_t* b = a + columns;
        for (int x = 0; x < columns; ++x) summe[x] = static_cast<long long>(a[x]) + b[x];
        diff[0] = 0;
        for (int x = 1; x < columns; ++x) diff[x] = summe[x] - summe[x - 1];
        uint16_t* m = marks->data + static_cast<std::ptrdiff_t>(y) * columns;
        // Starting at 3 keeps the placeholder diff[0] out of the test; marks can therefore fall
        // only on columns 1 to columns - 3.
        for (int x = 3; x < columns; ++x) {
            // A flat middle counts as a step of 1, so factor still contributes to the threshold.
            const long long M = diff[x - 1] == 0 ? 1 : diff[x - 1];
            const long long vor = diff[x - 2] == 0 ? 1 : diff[x - 2];
            // With factor 20 and shift 4, the sums 200, 2000, 2000, 200 give T = (2200 >> 4) + 20
            // = 157; the outer steps 1800 and -1800 both exceed it, so column 1 is marked.
            const long long T = ((summe[x - 1] + summe[x]) >> s) + static_cast<long long>(factor) * pixcore::Abs(M);
            const long long d = diff[x];
            if (pixcore::Abs(d) > T && pixcore::Abs(vor) > T && ((d > 0 && vor < 0) || (d < 0 && vor > 0)))
                Addiere(m[x - 2], increment);
        }
    }
    return 0;
}

// Until SetParameter is called, the threshold is a sixteenth of two neighbouring column sums plus
// 20 times the middle step.
Blemish4ShotBlinkerSuche000::Blemish4ShotBlinkerSuche000()
    : red(nullptr), green(nullptr), blue(nullptr), region(nullptr), planeRows(0), planeColumns(0), regionRows(0),
      regionColumns(0), twoRegionRows(0), twoRegionColumns(0), source(nullptr), factor(20), shift(4), increment(2),
      map(nullptr) {}

Blemish4ShotBlinkerSuche000::~Blemish4ShotBlinkerSuche000() = default;

int Blemish4ShotBlinkerSuche000::Markieren(CBereich* r, CI2Matrix* rot, CI2Matrix* gruen, CI2Matrix* blau,
                                           CI2Matrix* marks) {
    region = r;
    red = rot;
    green = gruen;
    blue = blau;
    return Lauf(kMarken, marks);
}

int Blemish4ShotBlinkerSuche000::Suchen(CBereich* r, CI2Matrix* rot, CI2Matrix* gruen, CI2Matrix* blau,
                                        CBlemishPixel* m) {
    // Checked here because the common run never looks at the map; the members stay unchanged on
    // this throw.
    if (m == nullptr || m->points == nullptr) throw kFalscheGroesse;
    region = r;
    red = rot;
    green = gruen;
    blue = blau;
    map = m;
    return Lauf(kKarte, nullptr);
}

int Blemish4ShotBlinkerSuche000::MarkierenKombiniert(CBereich* r, CI2Matrix* rot, CI2Matrix* gruen,
                                                     CI2Matrix* blau, CI2Matrix* out) {
    region = r;
    red = rot;
    green = gruen;
    blue = blau;
    return Lauf(kKombiniert, out);
}

int Blemish4ShotBlinkerSuche000::Lauf(Ziel ziel, CI2Matrix* bild) {
    // Everything is checked before any work.
    if (!Nutzbar(red) || !HatGroesse(green, red->rows, red->columns) || !HatGroesse(blue, red->rows, red->columns) ||
        !BlinkerBereichIn(region, red))
        throw kFalscheGroesse;
    // The output image must have the size of the region, not of the planes.
    if (ziel != kKarte && !HatGroesse(bild, region->Rows(), region->Columns())) throw kFalscheGroesse;

    // Must come before the work images, which are sized from the region members set here.
    ParameterInitUndCheck();
    timeTable.Reset();
    if (ziel == kKarte)
        ZeitEintrag("Start", 0);
    else
        timeTable.Eintrag(0, "Start Suche : %d %d %d %d ", region->Rows(), region->Columns(), 0, 0);

    const int R = regionRows, C = regionColumns;
    BlinkerArbeitsBild zeilen(R, C, rowMarks);
    BlinkerArbeitsBild spalten(C, R, columnMarks);
    BlinkerArbeitsBild gespiegelt(C, R, transposed);
    std::unique_ptr<BlinkerArbeitsBild> kopie;
    // The same size test as in SetQuellBild decides whether regionCopy is needed; the two must
    // stay in step.
    if (R != planeRows || C != planeColumns) kopie = std::make_unique<BlinkerArbeitsBild>(R, C, regionCopy);

    struct Farbe {
        CI2Matrix* plane;
        int increment;
        const char* labels[3];
    };
    // Increments 1, 4 and 16 keep the colours apart in one sum: a pass marks a pixel at most once,
    // so red and green together give 5 and all three give 21. This relies on mark planes that
    // start at zero.
    const Farbe farben[3] = {
        {red, 1, {"Rot-Waagerecht", "Rot-Spiegel", "Rot-Senkrecht"}},
        {green, 4, {"Gruen-Waagerechtrecht", "Gruen-Spiegel", "Gruen-Senkrecht"}},
        {blue, 16, {"Blau-Waagerecht", "Blau-Spiegel", "Blau-Senkrecht"}},
    };
    int id = 1;
    for (const Farbe& f : farben) {
        SetQuellBild(f.plane);
        BlinkerFilter4Shot(f.increment, factor, shift, source, &rowMarks);
        ZeitEintrag(f.labels[0], id++);
        BildSpiegelung(source, &transposed);
        ZeitEintrag(f.labels[1], id++);
        // On the transposed plane the row filter tests the column direction; the upper left pixel
        // of a block stays its upper left pixel, so both mark planes can later be compared index
        // by index.
        BlinkerFilter4Shot(f.increment, factor, shift, &transposed, &columnMarks);
        ZeitEintrag(f.labels[2], id++);
    }
    // The column marks back in region layout, in the transposed plane's
    // buffer.
    transposed.rows = R;
    transposed.columns = C;
    BildSpiegelung(&columnMarks, &transposed);
    switch (ziel) {
        case kKarte: BlemishExtraktion(); break;
        case kMarken: BlinkerMarkierung(bild); break;
        case kKombiniert: KombinierteMarkierung(bild); break;
    }
    // Three steps for each of three colours have used the ids 1 to 9.
    ZeitEintrag("Extraktion", 10);
    ParameterExit();
    return 0;
}

int Blemish4ShotBlinkerSuche000::SetQuellBild(CI2Matrix* plane) {
    // A region as large as the plane is read in place, without a copy.
    if (regionRows == plane->rows && regionColumns == plane->columns) {
        source = plane;
    } else {
        BVA_CopyMatrix(region, plane, &regionCopy);
        source = &regionCopy;
    }
    return 1;
}

int Blemish4ShotBlinkerSuche000::ParameterInitUndCheck() {
    planeRows = red->rows;
    planeColumns = red->columns;
    regionRows = region->Rows();
    regionColumns = region->Columns();
    twoRegionRows = 2 * regionRows;
    twoRegionColumns = 2 * regionColumns;
    return 1;
}

int Blemish4ShotBlinkerSuche000::ParameterExit() {
    // The work images themselves go with the search's scope.
    source = nullptr;
    return 1;
}

// True when both directions carry the same mark from one colour alone. A sum such as 5 is rejected
// even when both directions agree, since a block seen in two colours does not count. Valid only
// once the column marks are back in region layout.
bool Blemish4ShotBlinkerSuche000::Block(std::size_t i) const {
    const int r = rowMarks.data[i];
    return r != 0 && r == transposed.data[i] && (r == 1 || r == 4 || r == 16);
}

// Replaces the map's earlier points. Coordinates are relative to the region, in row order, and
// pointCount is taken from the list only after the last point is in.
int Blemish4ShotBlinkerSuche000::BlemishExtraktion() {
    map->rows = regionRows;
    map->columns = regionColumns;
    map->points->count = 0;
    for (int y = 0; y < regionRows; ++y)
        for (int x = 0; x < regionColumns; ++x)
            if (Block(static_cast<std::size_t>(y) * regionColumns + x)) map->points->AddPunktDefekt(y, x);
    map->pointCount = map->points->count;
    return 1;
}

int Blemish4ShotBlinkerSuche000::BlinkerMarkierung(CI2Matrix* marks) {
    const std::size_t n = static_cast<std::size_t>(regionRows) * regionColumns;
    for (std::size_t i = 0; i < n; ++i)
        if (Block(i)) Addiere(marks->data[i], increment);
    return 1;
}

// Overwrites the output with two bits per colour, the lower for the row direction and the upper
// for the column direction: red gives 1, 2 or 3, green 4, 8 or 12, blue 16, 32 or 48. Unlike the
// other two results it also shows hits in one direction only.
int Blemish4ShotBlinkerSuche000::KombinierteMarkierung(CI2Matrix* out) {
    const std::size_t n = static_cast<std::size_t>(regionRows) * regionColumns;
    for (std::size_t i = 0; i < n; ++i)
        out->data[i] = static_cast<uint16_t>(2 * transposed.data[i] + rowMarks.data[i]);
    return 1;
}

// The array must reach at least index 20; the double array is ignored. Values are stored as given,
// and shift is limited only when the filter runs.
int Blemish4ShotBlinkerSuche000::SetParameter(int* ints, double*) {
    if (ints == nullptr) return -1;
    factor = ints[18];
    shift = ints[19];
    increment = ints[20];
    return 1;
}

int Blemish4ShotBlinkerSuche000::GetParameter(int* ints, double*) {
    if (ints == nullptr) return -1;
    ints[18] = factor;
    ints[19] = shift;
    ints[20] = increment;
    return 1;
}

int Blemish4ShotBlinkerSuche000::ZeitEintrag(const char* label, int id) {
    timeTable.Eintrag(id, "%s : %d %d %d %d ", label, regionRows, regionColumns, 0, 0);
    return 1;
}
