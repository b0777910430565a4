#pragma once
// Fields and steps shared by the cluster correction and the cluster
// smoothing: the image and map of the run, and the current cluster placed in
// the image. A cluster is used only when its box lies at least `border`
// pixels inside the image (after the offsets), so the four-sample lines of
// both classes never leave it.
#include <cstdint>

class CBlemishPixel1;
class CI2Matrix;
class ClusterDefekt;
class ClusterDefektVektor;

class BlemishClusterFelder {
public:
    CBlemishPixel1* map;      // borrowed
    CI2Matrix* image;         // borrowed
    uint16_t* pixels;         // row-major rows x columns
    uint16_t* clusterOrigin;  // image pixel of the current cluster's top-left corner
    uint16_t* rowCursor;
    uint16_t* pixelCursor;
    int rows;
    int columns;
    int twoColumns;
    int rowOffset;
    int columnOffset;
    int borderRows;
    int borderColumns;
    int clusterCount;
    ClusterDefektVektor* clusters;  // borrowed from the map
    int clusterColumn;              // image position of the current cluster
    int clusterRow;
    int clusterWidth;
    int clusterHeight;
    int clusterArea;
    int twoWidth;

protected:
    BlemishClusterFelder();
    ~BlemishClusterFelder() = default;
    BlemishClusterFelder(const BlemishClusterFelder&) = default;
    BlemishClusterFelder& operator=(const BlemishClusterFelder&) = default;

    // Image and map a run may use: -1 for a missing one or an image with
    // pixels but no buffer, else 0 and both stored.
    int TakeRun(CI2Matrix* im, CBlemishPixel1* m);
    // Both borders 4, geometry from the image, clusters from the map (a
    // count never exceeds what the vector holds).
    void TakeGeometry();
    // The cluster of `index` made current; its record, or null when there is
    // none or it lies too close to the border or has no mask.
    const ClusterDefekt* PlaceCluster(int index);
};
