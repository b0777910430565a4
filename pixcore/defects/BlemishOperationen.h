#pragma once
// Operations on whole defect maps and their vectors: drawing into mark
// images, joining column marks, sorting degenerate clusters out into points
// and runs, set arithmetic on maps, and the column-defect accessors of the
// stage wrappers. They keep no state.
#include "pixcore/BlemishPixel.h"

#include <cstdint>

class CI2Matrix;

// Draws the map's defects that lie inside the image with the given marks
// (written as 16-bit values; later marks overwrite earlier ones). A negative
// cluster background leaves the unmasked pixels of a cluster's box alone.
int ErzeugeBlemishMatrix(CBlemishPixel* map, CI2Matrix* image, int pointMark, int columnMark, int rowMark);
int ErzeugeBlemishMatrix(CBlemishPixel1* map, CI2Matrix* image, int pointMark, int columnMark, int rowMark,
                         int clusterMark, int clusterBackground);
int ErzeugeBlemishMatrix(CBlemishPixel2* map, CI2Matrix* image, int pointMark, int columnMark, int rowMark,
                         int clusterMark, int clusterBackground);

// Closes gaps of at most L - 2 unmarked rows between marks of a column and
// below its last mark.
int KorreliereBlemishSpalten(CI2Matrix* image, int correlationLength);

int KonvertiereDoppelspaltenToCluster(CBlemishPixel2* map, int maximumLength);

// Each moves clusters of the overload's shape into the target list and
// returns the number of entries added; the buffer forms clear the bytes
// they used (one byte per pixel, `stride` bytes per row).
int ClusterAussortierung(ClusterDefektVektor* clusters, PunktDefektVektor* points);
int ClusterAussortierung(ClusterDefektVektor* clusters, PunktDefektVektor* points, uint8_t* buffer, int stride);
int ClusterAussortierung(ClusterDefektVektor* clusters, SpaltenDefektVektor* columns);
int ClusterAussortierung(ClusterDefektVektor* clusters, SpaltenDefektVektor* columns, uint8_t* buffer, int stride);
int ClusterAussortierung(ClusterDefektVektor* clusters, ZeilenDefektVektor* rows);
int ClusterAussortierung(ClusterDefektVektor* clusters, ZeilenDefektVektor* rows, uint8_t* buffer, int stride);
int ClusterAussortierung(ClusterDefektVektor* clusters, DoppelSpaltenDefektVektor* doubleColumns, uint8_t* buffer,
                         int stride);

int ClusterTrennung(PunktDefektVektor* in, ClusterDefektVektor* clusters, PunktDefektVektor* out);
int ClusterTrennung(SpaltenDefektVektor* in, ClusterDefektVektor* clusters, SpaltenDefektVektor* out);
int ClusterTrennung(ZeilenDefektVektor* in, ClusterDefektVektor* clusters, ZeilenDefektVektor* out);

int RandBegrenzung(DoppelSpaltenDefektVektor* doubleColumns, int rows, int columns, int border);

int CopyBlemishPixel(CBlemishPixel* source, CBlemishPixel* target);
int CopyBlemishPixel(CBlemishPixel1* source, CBlemishPixel1* target);

// Points, column and row defects only; 0 (result emptied) when the two maps
// differ in size, else 1.
int SummeBlemishPixel(CBlemishPixel* first, CBlemishPixel* second, CBlemishPixel* result);
int DifferenzBlemishPixel(CBlemishPixel* first, CBlemishPixel* second, CBlemishPixel* result);
int DurchschnittBlemishPixel(CBlemishPixel* first, CBlemishPixel* second, CBlemishPixel* result);

int SortiereBlemishPixel(CBlemishPixel* map);
int SortiereBlemishPixel(CBlemishPixel1* map);

int BlemishClusterReinigung(CBlemishPixel1* map);

// A region is first column, first row, column count, row count.
int GetSpaBlemishAnz(int firstColumn, int firstRow, int columnCount, int rowCount, CBlemishPixel2* map);
int GetSpaBlemish(int firstColumn, int firstRow, int columnCount, int rowCount, CBlemishPixel2* map,
                  int maximumCount, uint16_t* columnsOut, uint16_t* firstRowsOut, uint16_t* lengthsOut);
int SetSpaBlemish(int n, const uint16_t* columns, const uint16_t* firstRows, const uint16_t* lengths,
                  CBlemishPixel2* map);
int SetSpaBlemish2(CBlemishPixel2* source, CBlemishPixel2* target);
