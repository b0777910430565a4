// Merging two maps through a mark image: both are drawn into one image and
// the direction-classifying search rebuilds the lists from the marks.
#include "defects/BlemishClusterSuche4.h"
#include "defects/BlemishOperationen.h"
#include "pixcore/BlemishPixel.h"
#include "defects/BlemishUebernahme.h"

#include "pixcore/Matrizen.h"

#include <cstring>

namespace {

// The mark image is freed on every way out, also when the search throws.
struct MarkImage {
    CI2Matrix m;
    ~MarkImage() { m.Clear(); }
};

} // namespace

int CBlemishPixel2::GetMaxSendCount_Add(int a, int b) {
    BlemishClusterSuche4 search(monitor);
    return search.GetMaxSendCount(a, b);
}

// The lists are rebuilt into a scratch map and taken over only when the
// rebuild has finished, so an abort or a failure leaves this map as it was.
int CBlemishPixel2::Merge(CBlemishPixel2* other, bool correlateColumns) {
    if (other->columns != columns || other->rows != rows) return -1;

    CBlemishPixel2 result(sizeHint);
    result.correlationLength = correlationLength;
    result.rows = rows;
    result.columns = columns;
    if (rows > 0 && columns > 0) {
        MarkImage image;
        if (image.m.Create(rows, columns) != 0) throw 2;
        std::memset(image.m.data, 0, static_cast<size_t>(rows) * static_cast<size_t>(columns) * sizeof(uint16_t));
        ErzeugeBlemishMatrix(this, &image.m, 1, 1, 1, 1, -1);
        ErzeugeBlemishMatrix(other, &image.m, 1, 1, 1, 1, -1);
        if (correlateColumns) KorreliereBlemishSpalten(&image.m, correlationLength);
        BlemishClusterSuche4 search(monitor);
        search.Erzeugen(&image.m, &result);
    }

    UebernimmKarte(result, this, this, this);
    return 1;
}

int CBlemishPixel2::AddCBlemishPixel2(CBlemishPixel2* other) { return Merge(other, false); }

int CBlemishPixel2::AddCBlemishPixel2mitSpaKrl(CBlemishPixel2* other) { return Merge(other, true); }
