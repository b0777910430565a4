#pragma once
// What the hardware parts know of the camera in use: its id halves, its
// type summary and the features it names, its type name and file tag. A
// read-only view over the hardware object's slot record and the module's
// camera list, so it always names the camera of the current slot (which
// the initialisation chooses); parts hold it as const and never change the
// camera through it.
//
// Threads: read on any thread that may read the slot record (the slot
// changes only while the camera is initialised, with no part running).
#include "model/CameraSlots.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CCameraFacts {
public:
    explicit CCameraFacts(const CCameraSlotState& slots) : m_slots(slots) {}
    CCameraFacts(const CCameraFacts&) = delete;
    CCameraFacts& operator=(const CCameraFacts&) = delete;

    // The slot in use, held to the list.
    int Slot() const;
    uint32_t GuidLow() const;
    uint32_t GuidHigh() const;
    const UcxCameraTypeSummary& Summary() const;
    // The 32-bit word at a byte offset of the summary is not 0 (false past
    // its end).
    bool SummaryFlag(size_t offset) const;
    // The features the summary names.
    bool Colour() const;
    bool SaturationControl() const;
    bool Scanner() const;
    bool Cooling() const;
    bool CameraGain() const;
    bool Qvora() const;
    // The type name into `text`; 2.
    int TypeName(std::string* text) const;
    // Type name and id text, tab-separated / blank-separated for files.
    std::string Id() const;
    std::string FileTag() const;

private:
    const CCameraSlotState& m_slots;
};
