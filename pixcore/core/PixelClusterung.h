#pragma once
// Labelling of the 8-connected regions of the samples above a threshold.
// Regions are numbered 1, 2, ... in the raster order of their first sample;
// background is 0.
#include <cstdint>

class CI2Matrix;

class PixelClusterung000 {
public:
    // Labels are 16-bit samples, so the label capacity is limited to 65536.
    enum { kMaxLabels = 65536 };

    // Tables of K entries; the capacity is 0 when the allocation failed.
    explicit PixelClusterung000(unsigned labelCount);
    virtual ~PixelClusterung000();
    PixelClusterung000(const PixelClusterung000&) = delete;
    PixelClusterung000& operator=(const PixelClusterung000&) = delete;

    // K <= 1 changes nothing; otherwise new tables of K entries (K above
    // 65536 taken as 65536). The old tables stay when allocation fails.
    // Returns 0.
    int SetLabelAnzahl(int labelCount);
    // Region number of every foreground sample (value > threshold) into
    // `labels`, 0 elsewhere. Once K - 2 labels are handed out, further new
    // regions share the unnumbered label K - 1 and come out as 0 unless they
    // touch a numbered region. Returns 0; -1 (nothing written) when the
    // planes differ in size.
    int Clusterung(int threshold, CI2Matrix* input, CI2Matrix* labels);

    CI2Matrix* input;     // not owned; set by Clusterung
    CI2Matrix* labels;    // not owned; set by Clusterung
    int rows;
    int columns;
    int threshold;        // samples above it are foreground
    int32_t* parent;      // per label: 0 for a root, else the label it was merged into
    int32_t* finalNumber; // per root label: its number in the result
    int capacity;         // K: length of both tables
    int counter;          // N: the highest label handed out

private:
    int NewLabel();
    int Root(int label) const;
    void Merge(int a, int b);
};
