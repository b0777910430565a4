/*
 * Formats log labels, numbers time-table entries, smooths planes and compares their sizes for a
 * filter run; a Gauss mean that refuses throws an int, which Fehlercode turns into the run's
 * result.
 */
#include "filters/SchaerfeRahmen.h"

#include "filters/KastenFilter.h"

#include "pixcore/Ablauf.h"
#include "core/GaussFilter.h"

namespace schaerferahmen {

std::string Text(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters and still terminated.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

void Eintrag(CTimeTable* table, int& counter, const CBereich& region, const char* label) {
    if (!table) return;
    // lastRow is inclusive: 479 gives 480 rows.
    const int rows = region.lastRow + 1;
    table->AddEintrag(counter++, Text("%s : %d %d %d %d ", label, rows, rows, 0, 0).c_str());
}

void KastenMittel(int n, CI2Matrix* in, CI2Matrix* out) {
    KastenFilter000 f;
    f.KastenMittelung(n, in, out);
}

void GaussMittel(int n, CI2Matrix* in, CI2Matrix* out) {
    GaussFilter000 f;
    const int rc = f.GaussMittelung(n, in, out);
    // The Gauss mean refuses by result; nothing was written, so the run
    // cannot go on with an unfilled mean plane.
    if (rc == -1) throw 8;
    // Success is 1 here, not 0.
    if (rc != 1) throw 7;
}

void Mittel(int type, int n, CI2Matrix* in, CI2Matrix* out) {
    if (type == 0)
        KastenMittel(n, in, out);
    else
        GaussMittel(n, in, out);
}

bool GleicheEbenen(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e, CI2Matrix* f) {
    // Checked first because the loop reads its size for every comparison. The same plane passed
    // twice still counts as matching.
    if (!a) return false;
    CI2Matrix* all[] = {b, c, d, e, f};
    for (CI2Matrix* m : all)
        if (!m || m->rows != a->rows || m->columns != a->columns) return false;
    return true;
}

} // namespace schaerferahmen
