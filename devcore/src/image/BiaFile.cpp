/*
 * Saves an image or one plane of samples to disk as a header followed by rows. Both entry points
 * check their input first, because opening the file empties an existing one, then send the header
 * and the rows through a BiaWriter. Writing does not stop at an error: the writer remembers it and
 * Close reports it, so the result is known only after Close. A short write leaves the partial file
 * in place.
 */
#include "image/BiaFile.h"

#include "image/ImageRecord.h"

#include "base/Path.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace devcore {

namespace {

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutI32(uint8_t* p, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

// Bytes 8 to 19 belong to no field and stay zero from the memset. The fields are stored byte by
// byte, so the file is little-endian on every host: width 640 (0x0280) becomes 80 02.
void EncodeHeader(const BiaHeader& h, uint8_t out[kBiaHeaderBytes]) {
    std::memset(out, 0, kBiaHeaderBytes);
    PutU16(out + 0, h.width);
    PutU16(out + 2, h.height);
    PutU16(out + 4, h.bytesPerPixel);
    PutU16(out + 6, h.layout);
    PutI32(out + 20, h.frameNumber);
    PutI32(out + 24, h.one);
    PutI32(out + 28, h.whiteLevel);
}

// One open file; closed exactly once, by Close or by the destructor.
class BiaWriter {
public:
    // Opening can fail, so IsOpen must be tested before Write or Close, which use m_file as it is.
    explicit BiaWriter(const std::string& path) : m_file(std::fopen(pfbase::NormalizePath(path).c_str(), "wb")) {}
    ~BiaWriter() {
        if (m_file) std::fclose(m_file);
    }
    BiaWriter(const BiaWriter&) = delete;
    BiaWriter& operator=(const BiaWriter&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    void Write(const void* p, std::size_t n) {
        if (n != 0 && std::fwrite(p, 1, n, m_file) != n) m_short = true;
    }
    int Close() {
        // fclose flushes what is still buffered, so a full disk may show only here. Clearing
        // m_file afterwards keeps the destructor from closing the file again.
        bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return (closed && !m_short) ? kBiaWritten : kBiaShortWrite;
    }

private:
    std::FILE* m_file;
    bool m_short = false;
};

int WriteOpened(BiaWriter& w, const BiaHeader& header) {
    uint8_t bytes[kBiaHeaderBytes];
    EncodeHeader(header, bytes);
    w.Write(bytes, sizeof bytes);
    return 0;
}

} // namespace

// The header is written as given, so its sizes must agree with rowBytes and rows. A stride larger
// than rowBytes leaves the bytes between rows out of the file.
int WriteBiaPlane(const std::string& path, const BiaHeader& header, const void* samples, std::size_t rowBytes,
                  std::size_t stride, int rows) {
    if (path.empty()) return kBiaNothingToWrite;
    BiaWriter w(path);
    if (!w.IsOpen()) return kBiaCannotCreate;
    WriteOpened(w, header);
    const uint8_t* p = static_cast<const uint8_t*>(samples);
    for (int r = 0; r < rows; ++r) w.Write(p + std::size_t(r) * stride, rowBytes);
    return w.Close();
}

int WriteImageBia(const std::string& path, const DvcImage* image, std::optional<int32_t> frameNumber) {
    // The header stores sizes in 16 bits, where 65536 would be cut to 0.
    if (image == nullptr || image->width <= 0 || image->height <= 0 || image->width > 0xFFFF ||
        image->height > 0xFFFF)
        return kBiaNothingToWrite;
    const int width = image->width;
    const int height = image->height;
    const int bps = BytesPerSample(image->bitDepth);
    const std::size_t row = std::size_t(width) * std::size_t(bps);

    BiaHeader h;
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.frameNumber = frameNumber.value_or(0);
    h.one = 1;
    h.whiteLevel = image->whiteLevel;

    if (image->format == DVC_FORMAT_PLANES) {
        if (!image->plane[0] || !image->plane[1] || !image->plane[2]) return kBiaNothingToWrite;
        if (path.empty()) return kBiaNothingToWrite;
        h.bytesPerPixel = uint16_t(3 * bps);
        h.layout = 1;
        BiaWriter w(path);
        if (!w.IsOpen()) return kBiaCannotCreate;
        WriteOpened(w, h);
        // Planes 2, 1, 0 give blue, green, red, the same colour order as the DIB branch below.
        for (int r = 0; r < height; ++r)
            for (int p = 2; p >= 0; --p)
                w.Write(static_cast<const uint8_t*>(image->plane[p]) + std::size_t(r) * row, row);
        return w.Close();
    }
    if (image->data == nullptr || path.empty()) return kBiaNothingToWrite;
    if (image->format == DVC_FORMAT_DIB) {
        h = BiaHeader();
        h.width = uint16_t(width);
        h.height = uint16_t(height);
        h.bytesPerPixel = 3;
        h.layout = 1;
        BiaWriter w(path);
        if (!w.IsOpen()) return kBiaCannotCreate;
        WriteOpened(w, h);
        // DIB rows may end in padding, so memory advances by dibRow while only width bytes per
        // colour reach the file.
        const std::size_t dibRow = DibRowSize(width);
        std::vector<uint8_t> colour(static_cast<std::size_t>(width));
        for (int r = 0; r < height; ++r) {
            // DIB rows are stored bottom-up: image row r is memory row height-1-r.
            const uint8_t* src = static_cast<const uint8_t*>(image->data) + std::size_t(height - 1 - r) * dibRow;
            for (int c = 0; c < 3; ++c) {
                for (int x = 0; x < width; ++x) colour[std::size_t(x)] = src[3 * std::size_t(x) + std::size_t(c)];
                w.Write(colour.data(), colour.size());
            }
        }
        return w.Close();
    }
    if (image->format != DVC_FORMAT_SINGLE_PLANE) return kBiaNothingToWrite;
    h.bytesPerPixel = uint16_t(bps);
    h.layout = 0;
    return WriteBiaPlane(path, h, image->data, row, row, height);
}

} // namespace devcore
