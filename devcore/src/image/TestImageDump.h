#pragma once
// The engine's test-image dumps: raw-type frames ("raw", "lli", "blc") and
// the result ("res"), written as ".bia" files into the folder of the
// camera's TestImageSettings. Each engine owns one CTestImageDump, so the
// frame workers of two cameras never share its buffers; it is used only on
// its engine's frame worker.
#include "devcore/DvcRecords.h"
#include "image/ImageBuffer.h"

#include <string>

namespace devcore {

enum DumpFlag : int {
    kDumpRaw = 1,
    kDumpLli = 2,
    kDumpBlc = 4,
    kDumpResult = 8,
};

// The number formed by the digits that end the name before its extension;
// 0 when there are none (or when it does not fit an int).
int ParseTrailingNumber(const std::string& fileName);
// The file name up to those digits, without extension; "testimage" when
// nothing is left.
std::string GetDumpBaseName(const std::string& fileName);
// The file name's extension with its dot; ".bia" when it has none.
std::string GetDumpExtension(const std::string& fileName);
// folder + "\" (unless it ends in one) + base name + tag + counter + extension.
std::string GetDumpPath(const TestImageSettings& settings, const char* tag, int frameCounter);
// True while the flag is set, the count is at least 1 and the counter is
// within the count from the configured file name's number.
bool DumpAllowed(const TestImageSettings& settings, int flag, int frameCounter);

class CTestImageDump {
public:
    // A raw-type dump (flag kDumpRaw, kDumpLli or kDumpBlc) of a one-plane
    // frame, cut to even width and height. Low byte 1 when it ran, 0 when
    // flag, count or tag did not allow it; the writer's result above it.
    int DumpFrame(const TestImageSettings& settings, int flag, int frameCounter, const DvcImage& frame);
    // The result image (one or three planes). True when a file was written.
    bool DumpResult(const TestImageSettings& settings, int frameCounter, const DvcImage& result);

private:
    CImageBuffer m_frame;
    CPlaneImageBuffer m_result;
};

} // namespace devcore
