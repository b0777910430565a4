#pragma once
// An owned memory block with an element count. Not synchronised: the owner
// serialises use.
#include "tk/TKMemory.h"

namespace devcore {

class CCountedBuffer : public TKMemory {
public:
    int GetCount() const { return m_count; }
    void SetCount(int count) { m_count = count; }
    void ResetCount() { m_count = 0; }

protected:
    int m_count = 0;
};

} // namespace devcore
