#pragma once
// The camera's exposure as its reports tell it, and the rule that keeps a
// report from overwriting a host's change. An application's capability
// change writes values and lets the hardware react to what it reads back;
// a report that comes meanwhile is held and written when the change ends,
// unless the host sent an exposure of its own in between (the report told
// of the exposure before that one).
//
// Not synchronised: its owner calls it under one lock (the hardware
// object's image lock), the reports on the camera API's thread included.
#include <cstdint>

class CExposureReports {
public:
    // A report of `us` microseconds: true when it may be written now, false
    // when it is held for the end of the change under way.
    bool Report(uint32_t us) {
        m_reportedUs = us;
        if (m_changes == 0) return true;
        m_held = true;
        return false;
    }
    // A host's change starts and ends; changes may nest. The end of the
    // last one answers true, with the held report's microseconds, when one
    // waits to be written.
    void BeginHostChange() { ++m_changes; }
    bool EndHostChange(uint32_t* us) {
        if (--m_changes > 0 || !m_held) return false;
        m_held = false;
        *us = m_reportedUs;
        return true;
    }
    // The host sends an exposure: a held report is older than it.
    void HostSent() { m_held = false; }
    // The held report's microseconds, when there is one.
    bool Held(uint32_t* us) const {
        if (m_held) *us = m_reportedUs;
        return m_held;
    }

private:
    uint32_t m_reportedUs = 0;
    int m_changes = 0;
    bool m_held = false;
};
