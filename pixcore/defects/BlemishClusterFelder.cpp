/*
 * Starts a run and picks the current cluster for the correction and smoothing classes. TakeRun
 * stores image and map, TakeGeometry reads sizes, pixels and clusters from them, and PlaceCluster
 * relies on both, so they must run in that order. The row and column offsets are left alone here
 * and carry over from run to run.
 */
#include "defects/BlemishClusterFelder.h"

#include "pixcore/Matrizen.h"
#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"

#include <algorithm>
#include <cstddef>

BlemishClusterFelder::BlemishClusterFelder()
    : map(nullptr), image(nullptr), pixels(nullptr), clusterOrigin(nullptr), rowCursor(nullptr),
      pixelCursor(nullptr), rows(0), columns(0), twoColumns(0), rowOffset(0), columnOffset(0), borderRows(4),
      borderColumns(4), clusterCount(0), clusters(nullptr), clusterColumn(0), clusterRow(0), clusterWidth(0),
      clusterHeight(0), clusterArea(0), twoWidth(0) {}

int BlemishClusterFelder::TakeRun(CI2Matrix* im, CBlemishPixel1* m) {
    // An image without rows or columns passes even with no buffer; TakeGeometry then leaves pixels
    // null and PlaceCluster refuses any index.
    if (im == nullptr || m == nullptr || (im->data == nullptr && im->rows > 0 && im->columns > 0)) return -1;
    image = im;
    map = m;
    return 0;
}

void BlemishClusterFelder::TakeGeometry() {
    borderRows = borderColumns = 4;
    const bool has = image != nullptr && image->data != nullptr && image->rows > 0 && image->columns > 0;
    rows = has ? image->rows : 0;
    columns = has ? image->columns : 0;
    twoColumns = static_cast<int>(2LL * columns);
    pixels = has ? image->data : nullptr;
    clusters = map ? map->clusters : nullptr;
    clusterCount = clusters ? std::max(0, std::min(map->clusterCount, clusters->count)) : 0;
}

const ClusterDefekt* BlemishClusterFelder::PlaceCluster(int index) {
    if (pixels == nullptr || clusters == nullptr || index < 0 || index >= clusterCount || index >= clusters->count)
        return nullptr;
    const ClusterDefekt& k = clusters->data[index];
    int row = 0, column = 0;
    if (!blemishkorrektur::PlatziereCluster(k, rowOffset, columnOffset, rows, columns, borderColumns, row, column))
        return nullptr;
    clusterRow = row;
    clusterColumn = column;
    clusterWidth = k.width;
    clusterHeight = k.height;
    clusterArea = k.width * k.height;
    twoWidth = 2 * k.width;
    // The offset counts pixels: with 100 columns, row 10 and column 20 give 1020.
    clusterOrigin = pixels + static_cast<std::ptrdiff_t>(row) * columns + column;
    return &k;
}
