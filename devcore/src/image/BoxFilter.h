#pragma once
// Moving box mean over row tables.
namespace devcore {

// Window a x b (each at least 1), element (i, k) = truncated mean of rows
// i - floor(b/2) .. i + ceil(b/2) - 1 and columns k - floor(a/2) ..
// k + ceil(a/2) - 1, cut to the image. 8-bit elements for bytes 1, 16-bit
// for any other value. Source and destination may be the same table: the
// rows are then moved into a shifted table first, so that every output row
// overwrites only rows that are no longer read. Returns false only when the
// working memory cannot be had (the destination is then unchanged).
bool BoxFilterRows(int windowWidth, int windowHeight, void* const* sourceRows, void* const* destinationRows,
                   int rowLength, int rows, int bytesPerElement);

} // namespace devcore
