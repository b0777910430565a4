#pragma once
// One frame configuration of a camera as named fields: a field per bit field
// of every feature register, named F<code>b<first bit> (F0b3 is bits 3-4 of
// feature 0), 32-bit quantities split over two codes as one field named
// after both (F48_49: 48 the low half, 49 the high half), and the settings
// of the signal lines (codes 80 to 100, lines 0 to 20).
//
// CFeatureTable (FeatureTable.h) decodes a configuration the camera holds
// into this record and encodes it back; BuildFrameConfig fills it from an
// acquisition. A cleared record is all zero. Not shared between threads: the
// camera object that owns it serialises every call.
#include "devcore/DvcRecords.h"

#include <cstdint>

namespace devcore {

constexpr int kSignalLines = 21;
constexpr int kFirstLineCode = 80;
constexpr int kLastLineCode = 100;

// The kind of a signal line, from its value word (FrameConfig.cpp has the
// table). Kinds change only within their group.
enum LineKind : int32_t {
    kLineNone = 0,
    kLineMode1 = 1,
    kLineMode0 = 2,
    kLineLinked = 3,            // mode 2 or 4 linked to another feature
    kLineLinked54 = 4,
    kLineLinked48 = 5,          // the exposure
    kLineLinked56 = 6,
    kLineLinked58 = 7,
    kLineMode5 = 8,
    kLineSub0 = 9,              // mode 3 with its sub-kind
    kLineSub1 = 10,
    kLineSub2 = 11,
    kLineMode6 = 12,
    kLineLinked50 = 13,
    kLineLinked46 = 14,
    kLineLinked60 = 15,
    kLineLinked62 = 16,
    kLineLinked42 = 17,
};

// The kind of a line's value word (bits 0-3 the mode, 8-15 a linked code).
int32_t LineKindOf(uint32_t word);
// Whether a line may change from one kind to the other.
bool SameLineKindGroup(int32_t a, int32_t b);

struct FrameConfigRecord {
    int32_t F0b0, F0b1, F0b2, F0b3, F0b5, F0b8, F0b9, F0b10, F0b11, F0b12, F0b13, F0b14;
    int32_t F1b0, F1b1, F1b4, F1b5, F1b8, F1b12;
    int32_t F2b0, F2b1, F2b8, F2b9, F2b12, F2b13, F2b14, F2b15;
    int32_t F3b0, F3b3, F3b4, F3b8;
    int32_t F4, F5, F6, F7;
    int32_t F16b0, F16b1, F16b2, F16b3, F16b5, F16b8;
    int32_t F17b0;
    int32_t F18b0, F18b1, F18b2;
    int32_t F24b0, F24b1, F24b2, F24b3, F24b5;
    uint32_t F26_27;   // line mask A: one bit per line
    uint32_t F28_29;   // line mask B; bit 31 the acquisition's line flag
    int32_t F32, F33, F34, F35;   // 16 bits each: two transfer values
    uint32_t F42_43, F44_45, F48_49, F54_55, F56_57, F58_59, F60_61, F62_63;
    int32_t F46, F47, F50, F51;   // signed 16-bit on the camera
    int32_t F52, F53;
    int32_t F64, F65, F66, F67;   // normal window: left, right, top, bottom
    int32_t F68, F69, F70, F71;   // second window
    int32_t F72, F73, F74, F75;   // binned window
    int32_t F76b0, F76b4, F76b8, F76b12;
    int32_t F77b0, F77b4, F77b8, F77b12;
    int32_t twoFieldMarker;       // set by the builder, never sent

    LineSetting lines[kSignalLines];
    int32_t lineCount;

    // The line whose parameter is linked to features 42, 46, 48, 50, 54,
    // 56, 58, 60 and 62, as the decoder found it. Line 0 and "no line" both
    // read 0 there, so each field has a flag that says a line really is
    // linked.
    struct Link {
        int32_t line;
        bool linked;
    };
    Link link42, link46, link48, link50, link54, link56, link58, link60, link62;

    // Sensors read in phases only (ApplySensorLineSettings): the number of sensor
    // lines the configuration's readout takes, the sensor settings switched
    // on for it with their parameters, and the readout class of its mode.
    // The decoder clears them; no feature code of the table carries them.
    struct SensorSetting {
        int32_t on;
        int32_t param;
    };
    int32_t sensorLineCount;
    SensorSetting sensorSettings[kSignalLines];
    int32_t readoutClass;

    // Applies one line's setting: its mask bits, its entry and the feature
    // its parameter is linked to. 1, changing nothing more than the mask
    // bits, when the line's kind would change across groups; 1, changing
    // nothing, for a line index outside 0..20; else 0. Nothing happens on a
    // record without lines.
    int32_t SetLine(const LineSetting& setting);
    // The entry of a line, its mask bits filled in; 1 when absent.
    int32_t GetLine(int32_t index, LineSetting& setting) const;
    // Copies the lines in index order into the caller's entries (as many
    // as its count says; a null entry ends the copy), the count copied and
    // the flag (bit 15 of line mask B).
    void GetLines(LineSettingList& list) const;
    // Features 50/51 and 46/47 with the mask-B bit of the line linked to
    // them (0 when none is).
    void GetPair50(int32_t& a, int32_t& b, int32_t& bit) const;
    void GetPair46(int32_t& a, int32_t& b, int32_t& bit) const;

    LineSetting* FindLine(int32_t index);
    const LineSetting* FindLine(int32_t index) const;
    // Appends a line while there is room; false when the list is full.
    bool AppendLine(const LineSetting& setting);
};

// One bit field of a feature register and the record field it fills.
struct FeatureField {
    uint8_t code;
    uint8_t shift;
    uint8_t width;
    int32_t FrameConfigRecord::*field;
};
// A 32-bit quantity over two codes, the low half first.
struct FeaturePair {
    uint8_t lowCode;
    uint32_t FrameConfigRecord::*field;
};
// The layout of every register except the signal lines.
const FeatureField* FeatureFields(int* count);
const FeaturePair* FeaturePairs(int* count);

// Whether the code is a signal line (80 to 100).
inline bool IsLineCode(int32_t code) { return code >= kFirstLineCode && code <= kLastLineCode; }

// Puts one value word into the record (bit fields extracted, halves OR-ed
// into their pair), and takes one back out (fields cut to their width and
// OR-ed into place, pairs split); a signal line's word is handled by the
// callers, which know the line.
void DecodeValue(int32_t code, uint32_t value, FrameConfigRecord& record);
uint32_t EncodeValue(int32_t code, const FrameConfigRecord& record);

// Everything besides the decoded record that an acquisition's frame
// configuration is built from.
struct FrameBuildInputs {
    const DvcAcquisParams* acquisition;
    int32_t sensorType;         // its binning family decides the vertical split
    int32_t transferFlag;       // from DVC_SetTransferMode
    int32_t left, top, width, height;
    uint16_t timingCode;        // the configuration's settings
    uint8_t P;
    uint16_t V5, V7;
    uint8_t Q, S, T;
    int32_t triggerMode;
    int32_t modeSelector;       // 1 to 5
    int32_t G9, G12, G13, G14, G4, G15;   // the camera object's values
    int32_t configuration;      // 0..39
};

// Fills a decoded record from an acquisition. `capability` is the camera's
// capability record and `twoField` its two-field flag (CFeatureTable).
void BuildFrameConfig(const FrameBuildInputs& in, const FrameConfigRecord& capability, bool twoField,
                      FrameConfigRecord& record);

// The windows a built record does not use get their values of `opened`,
// so what an earlier mode left there does not stay with the camera.
void RestoreUnusedWindows(const FrameConfigRecord& opened, FrameConfigRecord& record);

// Sensors read in phases: the line timing index of a readout mode (0 for a mode
// without one) and the readout class of a mode (-1: the mode sets none).
int32_t SensorTimingIndex(int32_t mode);
int32_t SensorReadoutClass(int32_t mode);
// Sensors read in phases: the line count, sensor settings and readout class of
// configuration `configuration` for `mode`, and its exposure (F48_49)
// rounded onto the sensor's line grid with the two calibration words
// (start, offset); an exposure the grid refuses stays as it was.
void ApplySensorLineSettings(int32_t mode, int32_t configuration, const int32_t calibration[2],
                             FrameConfigRecord& record);

// The two transfer values of a data transfer on frame configuration 1.
void SetTransferWindow(uint32_t first, uint32_t second, int32_t transferFlag, FrameConfigRecord& record);

} // namespace devcore
