#pragma once
// Helpers shared by the blinking-pixel searches: an owned time table that a
// copy of a search gets afresh, zeroed region-sized work images that are
// freed on every way out of a search, and the searches' region checks.
#include "core/FilterPuffer.h"
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class BlinkerZeitTabelle {
public:
    BlinkerZeitTabelle() : table_(std::make_unique<CTimeTable>()) {}
    BlinkerZeitTabelle(const BlinkerZeitTabelle&) : table_(std::make_unique<CTimeTable>()) {}
    BlinkerZeitTabelle& operator=(const BlinkerZeitTabelle&) { return *this; }

    CTimeTable* get() const { return table_.get(); }
    void Reset() { table_->Reset(); }
    // The entry's text is the label formatted with the values given.
    void Eintrag(int id, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char text[CTimeTable::kTextLength];
        va_list a;
        va_start(a, format);
        std::vsnprintf(text, sizeof text, format, a);
        va_end(a);
        table_->AddEintrag(id, text);
    }

private:
    std::unique_ptr<CTimeTable> table_;
};

// A zeroed 16-bit image that lives for one search; throws the int 2 when it
// cannot be had.
class BlinkerArbeitsBild {
public:
    BlinkerArbeitsBild(int rows, int columns, CI2Matrix& view)
        : puffer_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)), view_(view) {
        view_.Init(rows, columns, puffer_.get());
    }
    ~BlinkerArbeitsBild() { view_.Init(0, 0, nullptr); }
    BlinkerArbeitsBild(const BlinkerArbeitsBild&) = delete;
    BlinkerArbeitsBild& operator=(const BlinkerArbeitsBild&) = delete;

private:
    FilterPuffer<uint16_t> puffer_;
    CI2Matrix& view_;
};

// A non-empty region that lies inside a usable frame.
inline bool BlinkerBereichIn(const CBereich* r, const CI2Matrix* frame) {
    return r && frame && frame->data && r->firstRow >= 0 && r->firstColumn >= 0 && r->lastRow >= r->firstRow &&
           r->lastColumn >= r->firstColumn && r->lastRow < frame->rows && r->lastColumn < frame->columns;
}
