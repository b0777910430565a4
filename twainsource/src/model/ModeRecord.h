#pragma once
// CMode: one acquisition mode of the camera as the data source offers it,
// hung as user data on the items of the format and resolution
// capabilities. The hardware object owns the records of its camera
// (CModeList); they live until the camera changes or the list is rebuilt.
// The names change with the interface language, nothing else does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMode {
public:
    // A name holds at most this many UTF-16 units (the old record's 260
    // wide characters with their terminating zero).
    static constexpr std::size_t kNameUnits = 259;

    // The text cut to kNameUnits UTF-16 units before a character that
    // would not fit whole.
    static std::string CutName(const std::string& name);

    int32_t m_Position = 0;      // of the mode element in the file; without a file the mode id
    int32_t m_ModeId = 0;        // the camera's acquisition mode, 0..15
    bool m_Capture = false;      // offered as capture format
    bool m_Live = false;         // offered as live format
    bool m_Neutral = true;       // offered as capture format when all resolutions are shown
    bool m_NeutralLive = true;   // offered as live format when all resolutions are shown
    bool m_DefaultLive = false;
    bool m_DefaultCapture = false;
    double m_Width = 0;          // image size of the mode in pixels
    double m_Height = 0;
    uint32_t m_Bits = 0;         // bits per sample
    uint32_t m_Channels = 0;     // samples per pixel
    uint32_t m_BytesPerSample = 0;
    std::string m_CaptureName;   // UTF-8, at most kNameUnits UTF-16 units each
    std::string m_LiveName;
    std::string m_LongName;      // shown for both formats when all resolutions are shown
    double m_ShotCount = 1.0;
    double m_ExposureFactor = 1.0;
    bool m_Binned = false;       // a colour-binning mode (5 or 6)
};

using CModeList = std::vector<std::unique_ptr<CMode>>;
