// Text through FreeType with the DejaVu fonts.
#include "gdi/Painter.h"

#include "gdi/TextCodes.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#ifndef VXC_FONT_DIR
// Measures and draws text for device contexts. ResolveFont maps a LOGFONT to a DejaVu face and a
// pixel size; the public calls read that from the device context, turn UTF-8 into code points and
// go through them glyph by glyph. Glyph bitmaps and the FreeType state live in one process-wide
// engine behind a mutex. Measuring and drawing add up the same rounded advances, without kerning,
// so a measured width is the width the pen moves. DrawText first builds its lines: tabs, then
// wrapping, then prefix marks, then the ellipsis.
#define VXC_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace pfui {
namespace detail {
namespace {

// The values index kFaceFiles, so both must keep the same order. Mono and serif have no oblique
// entry.
enum Face { kSans, kSansBold, kSansOblique, kSansBoldOblique, kMono, kMonoBold, kSerif, kSerifBold, kFaceCount };

const char* const kFaceFiles[kFaceCount] = {
    "DejaVuSans.ttf",     "DejaVuSans-Bold.ttf",     "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf",
    "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf",        "DejaVuSerif-Bold.ttf",
};

// The defaults make an empty glyph, which is what gets cached when FreeType cannot load a
// character: it takes no room, draws nothing and is not tried again. alpha holds width * rows
// coverage bytes without padding between rows; top counts upwards from the baseline.
struct Glyph {
    int32_t width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> alpha;
};

struct Metrics {
    int32_t ascent = 10, descent = 3, aveWidth = 6, maxWidth = 12;
};

// Fonts of the whole process. FreeType objects are not thread-safe, so
// every use goes through the engine's lock; glyphs are cached by face, size
// and character and never change once made.
class FontEngine {
public:
    static FontEngine& Get() {
        static FontEngine* engine = new FontEngine;   // outlives static destructors
        return *engine;
    }

    // Null only when no DejaVu face can be loaded at all; text then measures
    // with fixed widths and draws nothing.
    const Glyph* glyph(int face, int size, uint32_t cp) {
        std::lock_guard<std::mutex> lock(m_);
        // Face in the top byte, size in bits 32 to 47, character in the low 32 bits: face 4, size
        // 16 and 'A' give 0x0400001000000041.
        uint64_t key = (uint64_t(face) << 56) | (uint64_t(size & 0xFFFF) << 32) | cp;
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) return &it->second;
        FT_Face f = sized(face, size);
        if (!f) return nullptr;
        Glyph g;
        if (FT_Load_Char(f, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
            FT_GlyphSlot slot = f->glyph;
            g.width = int32_t(slot->bitmap.width);
            g.rows = int32_t(slot->bitmap.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            // FreeType advances are in 1/64 pixel; adding 32 rounds to the nearest pixel: 416 (6.5
            // pixels) gives 448 >> 6 = 7.
            g.advance = int32_t((slot->advance.x + 32) >> 6);
            g.alpha.resize(size_t(g.width) * size_t(g.rows));
            // Copied row by row because FreeType's pitch can be larger than the width, while alpha
            // is packed tightly.
            for (int32_t y = 0; y < g.rows; ++y)
                std::memcpy(&g.alpha[size_t(y) * size_t(g.width)], slot->bitmap.buffer + y * slot->bitmap.pitch,
                            size_t(g.width));
        }
        // A std::map does not move its nodes when it grows, so the pointer stays valid for callers
        // that read the glyph after the lock is released. Erasing entries would break that.
        return &glyphs_.emplace(key, std::move(g)).first->second;
    }

    Metrics metrics(int face, int size) {
        std::lock_guard<std::mutex> lock(m_);
        Metrics mt;
        FT_Face f = sized(face, size);
        // No face at all: the metrics are made up from the size, so layout still works. Size 12
        // gives ascent 9, descent 4, average width 6 and maximum width 12.
        if (!f) {
            mt.ascent = size - size / 4;
            mt.descent = size / 4 + 1;
            mt.aveWidth = std::max(1, size / 2);
            mt.maxWidth = size;
            return mt;
        }
        // Face metrics are in font units; this turns them into pixels. With 2048 units per em, an
        // ascender of 1901 at size 16 gives 14.85, rounded to 15.
        double scale = double(size) / double(f->units_per_EM);
        mt.ascent = int32_t(std::lround(f->ascender * scale));
        // FreeType's descender is negative below the baseline; Metrics keeps it as a positive
        // distance.
        mt.descent = int32_t(std::lround(-f->descender * scale));
        mt.maxWidth = int32_t(std::lround(f->max_advance_width * scale));
        // The advance of 'x' stands for the average width. If it cannot be loaded, the default of
        // 6 remains.
        if (FT_Load_Char(f, 'x', FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0)
            mt.aveWidth = int32_t((f->glyph->advance.x + 32) >> 6);
        return mt;
    }

private:
    FontEngine() { FT_Init_FreeType(&lib_); }

    // Opens a face on first use; the caller holds m_. An unknown index counts as kSans, and a face
    // that cannot be opened falls back to kSans, so several indexes may share one FT_Face.
    FT_Face load(int face) {
        if (face < 0 || face >= kFaceCount) face = kSans;
        if (!tried_[face]) {
            // Set before the attempt, so a missing font is looked for on disk once and not for
            // every character.
            tried_[face] = true;
            const std::string dirs[] = {VXC_FONT_DIR, "/usr/share/fonts/truetype/dejavu",
                                        "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF"};
            for (const std::string& dir : dirs) {
                if (!lib_) break;
                std::string path = dir + "/" + kFaceFiles[face];
                if (FT_New_Face(lib_, path.c_str(), 0, &faces_[face]) == 0) break;
                faces_[face] = nullptr;
            }
        }
        // The recursion ends after one step, since kSans has no fallback of its own and returns
        // null when it failed.
        if (!faces_[face] && face != kSans) return load(kSans);
        return faces_[face];
    }

    FT_Face sized(int face, int size) {
        FT_Face f = load(face);
        if (!f) return nullptr;
        // At least 1, which also keeps the size apart from the 0 that sizes_ gives a face not seen
        // before, so the first use does set the size.
        size = std::max(1, std::min(size, 512));
        // An FT_Face has one current size, shared by everyone who uses it, so it must be right
        // before each FT_Load_Char under the same lock. The map is keyed by FT_Face and not by
        // index because of the shared fallback face.
        if (sizes_[f] != size) {
            FT_Set_Pixel_Sizes(f, 0, FT_UInt(size));
            sizes_[f] = size;
        }
        return f;
    }

    std::mutex m_;   // guards every FreeType call and both maps
    FT_Library lib_ = nullptr;
    FT_Face faces_[kFaceCount]{};
    bool tried_[kFaceCount]{};
    std::map<FT_Face, int> sizes_;
    std::map<uint64_t, Glyph> glyphs_;
};

struct TextFont {
    FontSpec fontDesc;
    Metrics metrics;
};

// Takes the font description and its metrics once per call, so the helpers below need no device
// context. Without a selected font a default FontSpec is used.
TextFont FontOf(const DcData& dc) {
    TextFont f;
    f.fontDesc = dc.s.font ? dc.s.font->font : FontSpec{};
    f.metrics = FontEngine::Get().metrics(f.fontDesc.face, f.fontDesc.pixelSize);
    return f;
}

// A tab counts as one space, as in DrawLine. Without a glyph the average width is used, again the
// same step DrawLine takes; the two must stay alike or alignment and background would not fit the
// text.
int32_t Advance(const TextFont& f, uint32_t cp) {
    if (cp == '\t') cp = ' ';
    const Glyph* g = FontEngine::Get().glyph(f.fontDesc.face, f.fontDesc.pixelSize, cp);
    return g ? g->advance : f.metrics.aveWidth;
}

int32_t Measure(const TextFont& f, const std::u32string& text) {
    int32_t w = 0;
    for (uint32_t cp : text) w += Advance(f, cp);
    return w;
}

// Draws one line with its baseline at y; `underline` marks characters to
// underline (mnemonics). Background is the caller's business.
void DrawLine(Painter& p, const TextFont& f, int32_t x, int32_t baseline, const std::u32string& text,
              uint32_t colour, const std::vector<bool>* underline) {
    FontEngine& engine = FontEngine::Get();
    // The colour is a pixel value, 0xRRGGBB, which is why the callers pass theirs through ToPixel
    // first.
    const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    int32_t pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i] == '\t' ? ' ' : text[i];
        const Glyph* g = engine.glyph(f.fontDesc.face, f.fontDesc.pixelSize, cp);
        if (!g) {
            pen += f.metrics.aveWidth;
            continue;
        }
        for (int32_t gy = 0; gy < g->rows; ++gy)
            for (int32_t gx = 0; gx < g->width; ++gx) {
                uint32_t a = g->alpha[size_t(gy) * size_t(g->width) + size_t(gx)];
                if (!a) continue;
                // The bitmap's first row lies g->top above the baseline: baseline 20 and top 9 put
                // it at y 11.
                int32_t px = pen + g->left + gx, py = baseline - g->top + gy;
                if (!p.visible(px, py)) continue;
                uint32_t d = p.read(px, py);
                // Blends by coverage, with 127 added to round: source 255 over 0 at coverage 128
                // gives (32640 + 127) / 255 = 128. The target pixel is read back, so a background
                // has to be filled before the text is drawn.
                auto mix = [a](uint32_t src, uint32_t dst) { return (src * a + dst * (255 - a) + 127) / 255; };
                uint32_t out = (mix(cr, (d >> 16) & 0xFF) << 16) | (mix(cg, (d >> 8) & 0xFF) << 8) | mix(cb, d & 0xFF);
                p.plot(px, py, out, R2_COPYPEN);
            }
        const bool under = f.fontDesc.underline || (underline && i < underline->size() && (*underline)[i]);
        // One pixel high, just below the baseline, and as wide as the advance, so that
        // neighbouring underlined characters join into one line.
        if (under) p.fill(RECT{pen, baseline + 1, pen + g->advance, baseline + 2}, colour, R2_COPYPEN);
        pen += g->advance;
    }
    // Drawn in one piece after the loop, when pen stands at the end of the text; an ascent of 15
    // puts it 5 pixels above the baseline.
    if (f.fontDesc.strikeOut) {
        int32_t y = baseline - f.metrics.ascent / 3;
        p.fill(RECT{x, y, pen, y + 1}, colour, R2_COPYPEN);
    }
}

// The text of one DrawText line after prefix processing.
struct Line {
    // Both members have one entry per character. StripPrefixes and Ellipsize add and remove in
    // pairs to keep it so.
    std::u32string text;
    std::vector<bool> underline;
};

// With process set, "&File" becomes "File" with the F marked, "A && B" becomes "A & B" without a
// mark, and a single '&' at the very end is dropped. hideUnderline still removes the '&' but
// leaves the character unmarked.
Line StripPrefixes(const std::u32string& in, bool process, bool hideUnderline) {
    Line line;
    for (size_t i = 0; i < in.size(); ++i) {
        if (process && in[i] == '&') {
            if (i + 1 < in.size() && in[i + 1] == '&') {
                line.text.push_back('&');
                line.underline.push_back(false);
                ++i;
            } else if (i + 1 < in.size()) {
                line.text.push_back(in[i + 1]);
                line.underline.push_back(!hideUnderline);
                ++i;
            }
            continue;
        }
        line.text.push_back(in[i]);
        line.underline.push_back(false);
    }
    return line;
}

// Cuts a line so that it and "..." fit in `width`.
void Ellipsize(const TextFont& f, Line* line, int32_t width) {
    if (Measure(f, line->text) <= width) return;
    const std::u32string dots = U"...";
    const int32_t dotsWidth = Measure(f, dots);
    // Ten characters of 7 pixels in a width of 50, with dots of 12, are cut to five: 35 + 12 = 47.
    // When even the dots do not fit, the line becomes the dots alone and stays too wide.
    while (!line->text.empty() && Measure(f, line->text) + dotsWidth > width) {
        line->text.pop_back();
        line->underline.pop_back();
    }
    line->text += dots;
    line->underline.insert(line->underline.end(), dots.size(), false);
}

// Greedy wrapping at spaces. Leading spaces and those at a break vanish, and a run between two
// words becomes one space. The pieces still contain their '&' marks, which the caller strips
// afterwards.
std::vector<std::u32string> WrapWords(const TextFont& f, const std::u32string& paragraph, int32_t width) {
    std::vector<std::u32string> out;
    std::u32string current;
    size_t i = 0;
    while (i < paragraph.size()) {
        size_t end = i;
        while (end < paragraph.size() && paragraph[end] != ' ') ++end;
        std::u32string word = paragraph.substr(i, end - i);
        std::u32string candidate = current.empty() ? word : current + U" " + word;
        // Prefix marks take no room: measure without them.
        if (!current.empty() && Measure(f, StripPrefixes(candidate, true, true).text) > width) {
            out.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
        i = end;
        while (i < paragraph.size() && paragraph[i] == ' ') ++i;
    }
    // Also runs for an empty paragraph, so a blank line in the text keeps its height.
    out.push_back(current);
    return out;
}

std::u32string ExpandTabs(const TextFont& f, const std::u32string& in) {
    std::u32string out;
    const int32_t space = std::max(1, Advance(f, ' '));
    const int32_t tab = 8 * std::max(1, f.metrics.aveWidth);
    int32_t w = 0;
    for (uint32_t c : in) {
        if (c == '\t') {
            // Rounds up to whole spaces to reach the next stop, and gives at least one. With stops
            // every 48 pixels, w 20 and a space of 4, the 28 missing pixels take 7 spaces; a space
            // of 5 takes 6 and ends at 50, just past the stop.
            int32_t spaces = std::max(1, (tab - w % tab + space - 1) / space);
            out.append(size_t(spaces), U' ');
            w += spaces * space;
            continue;
        }
        out.push_back(c);
        w += Advance(f, c);
    }
    return out;
}

} // namespace

// Picks a face by looking for parts of the lower-cased name. The order matters: the mono names are
// tested first, so "DejaVu Sans Mono" is mono, and "sans" rules out serif, so "MS Sans Serif"
// becomes a sans face. Other names get sans, the one family here with oblique faces.
FontSpec ResolveFont(const LOGFONT& lf) {
    FontSpec fontDesc;
    std::string face;
    for (const char* c = lf.lfFaceName; *c && c < lf.lfFaceName + sizeof lf.lfFaceName; ++c)
        face.push_back(char(std::tolower(static_cast<unsigned char>(*c))));
    const bool bold = lf.lfWeight >= 600;
    const bool italic = lf.lfItalic != 0;
    if (face.find("mono") != std::string::npos || face.find("courier") != std::string::npos ||
        face.find("consol") != std::string::npos || face.find("fixedsys") != std::string::npos ||
        face.find("terminal") != std::string::npos || face.find("lucida console") != std::string::npos) {
        fontDesc.face = bold ? kMonoBold : kMono;
    } else if ((face.find("serif") != std::string::npos && face.find("sans") == std::string::npos) ||
               face.find("times") != std::string::npos || face.find("georgia") != std::string::npos) {
        fontDesc.face = bold ? kSerifBold : kSerif;
    } else {
        fontDesc.face = bold ? (italic ? kSansBoldOblique : kSansBold) : (italic ? kSansOblique : kSans);
    }
    // A negative height is the em size itself: -16 gives 16 pixels. A positive 16 gives 16 / 1.164
    // = 13.7, rounded to 14, and 0 gives 11.
    if (lf.lfHeight < 0) fontDesc.pixelSize = -lf.lfHeight;
    // A cell height: DejaVu's cell is about 1.164 em.
    else if (lf.lfHeight > 0) fontDesc.pixelSize = std::max(1, int(std::lround(lf.lfHeight / 1.164)));
    else fontDesc.pixelSize = 11;
    // The same upper limit as in FontEngine::sized, so that metrics scale by the size the glyphs
    // are rendered at.
    fontDesc.pixelSize = std::min(fontDesc.pixelSize, 512);
    fontDesc.underline = lf.lfUnderline != 0;
    fontDesc.strikeOut = lf.lfStrikeOut != 0;
    return fontDesc;
}

} // namespace detail

using namespace detail;

bool GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !metrics) return false;
    TextFont f = FontOf(*dc);
    *metrics = TEXTMETRIC{};
    metrics->tmAscent = f.metrics.ascent;
    metrics->tmDescent = f.metrics.descent;
    metrics->tmHeight = f.metrics.ascent + f.metrics.descent;
    // What the line height has beyond the em: ascent 15 and descent 4 at size 16 leave 3.
    metrics->tmInternalLeading = std::max(0, metrics->tmHeight - f.fontDesc.pixelSize);
    metrics->tmAveCharWidth = f.metrics.aveWidth;
    metrics->tmMaxCharWidth = f.metrics.maxWidth;
    // The weight asked for in the LOGFONT, not that of the face chosen for it.
    metrics->tmWeight = dc->s.font ? dc->s.font->logFont.lfWeight : FW_NORMAL;
    return true;
}

bool GetTextExtentPoint32(HDC hdc, const std::string& text, SIZE* size) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !size) return false;
    TextFont f = FontOf(*dc);
    *size = SIZE{Measure(f, CodePointsOf(text)), f.metrics.ascent + f.metrics.descent};
    return true;
}

bool ExtTextOut(HDC hdc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const std::string& text) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return false;
    Painter p(hdc);
    // A painter that is not ok draws nothing, yet the call counts as done.
    if (!p.ok()) return true;
    TextFont f = FontOf(*dc);
    std::u32string t = CodePointsOf(text);
    const int32_t width = Measure(f, t), height = f.metrics.ascent + f.metrics.descent;
    uint32_t align = dc->s.textAlign;
    // With TA_UPDATECP the caller's x and y are ignored and the current position is used.
    if (align & TA_UPDATECP) {
        x = dc->s.current.x;
        y = dc->s.current.y;
    }
    // TA_CENTER contains the bit of TA_RIGHT, so it serves as the mask and the result is compared
    // as a whole; testing single bits would take centred text for right-aligned. TA_BASELINE and
    // TA_BOTTOM work the same way.
    const uint32_t h = align & TA_CENTER;
    int32_t left = h == TA_CENTER ? x - width / 2 : h == TA_RIGHT ? x - width : x;
    const uint32_t v = align & TA_BASELINE;
    int32_t baseline = v == TA_BASELINE ? y : v == TA_BOTTOM ? y - f.metrics.descent : y + f.metrics.ascent;
    if (rect && (options & ETO_OPAQUE)) p.fill(*rect, ToPixel(dc->s.bkColour), R2_COPYPEN);
    const bool clip = rect && (options & ETO_CLIPPED);
    if (clip) {
        SaveDC(hdc);
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    }
    {
        // A second painter, made after the clip was narrowed; its scope ends before RestoreDC
        // takes the clip back.
        Painter q(hdc);
        // An opaque rectangle has been filled already, so the text's own background is left out
        // then.
        if (dc->s.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
            q.fill(RECT{left, baseline - f.metrics.ascent, left + width, baseline - f.metrics.ascent + height},
                   ToPixel(dc->s.bkColour), R2_COPYPEN);
        DrawLine(q, f, left, baseline, t, ToPixel(dc->s.textColour), nullptr);
    }
    if (clip) RestoreDC(hdc, -1);
    // Right-aligned text moves the position left by its width. This comes after RestoreDC so that
    // bringing back the saved state cannot undo it.
    if (align & TA_UPDATECP) dc->s.current.x = x + (h == TA_RIGHT ? -width : width);
    return true;
}

bool TextOut(HDC hdc, int32_t x, int32_t y, const std::string& text) { return ExtTextOut(hdc, x, y, 0, nullptr, text); }

int DrawText(HDC hdc, const std::string& text, RECT* rect, uint32_t format) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !rect) return 0;
    TextFont f = FontOf(*dc);
    const int32_t lineHeight = f.metrics.ascent + f.metrics.descent;
    const int32_t boxWidth = Width(*rect);
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool prefixes = !(format & DT_NOPREFIX);
    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;

    std::u32string all = CodePointsOf(text);
    std::vector<std::u32string> paragraphs;
    // A single line drops its line breaks without putting a space in their place: "a\nb" becomes
    // "ab".
    if (single) {
        std::u32string one;
        for (uint32_t c : all)
            if (c != '\r' && c != '\n') one.push_back(c);
        paragraphs.push_back(one);
    } else {
        std::u32string current;
        for (uint32_t c : all) {
            if (c == '\r') continue;
            if (c == '\n') {
                paragraphs.push_back(current);
                current.clear();
            } else {
                current.push_back(c);
            }
        }
        // The rest after the last '\n', even if empty: "a\n" gives two lines and an empty text
        // gives one.
        paragraphs.push_back(current);
    }
    std::vector<Line> lines;
    for (std::u32string& para : paragraphs) {
        if (format & DT_EXPANDTABS) para = ExpandTabs(f, para);
        std::vector<std::u32string> pieces{para};
        if ((format & DT_WORDBREAK) && !single) pieces = WrapWords(f, para, boxWidth);
        for (const std::u32string& piece : pieces) {
            Line line = StripPrefixes(piece, prefixes, (format & DT_HIDEPREFIX) != 0);
            // Not while calculating, so that the rectangle grows to the width of the uncut text.
            if (ellipsis && !(format & DT_CALCRECT)) Ellipsize(f, &line, boxWidth);
            lines.push_back(std::move(line));
        }
    }
    int32_t maxWidth = 0;
    for (const Line& l : lines) maxWidth = std::max(maxWidth, Measure(f, l.text));
    const int32_t total = lineHeight * int32_t(lines.size());
    // Changes just right and bottom and returns before anything is drawn. With DT_WORDBREAK the
    // width passed in has already served as the wrapping limit.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + maxWidth;
        rect->bottom = rect->top + total;
        return total;
    }
    int32_t top = rect->top;
    // A box 30 high and a line of 19 give an offset of (30 - 19) / 2 = 5. Text of several lines
    // starts at the top whatever these flags say.
    if (single && (format & DT_VCENTER)) top = rect->top + (Height(*rect) - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;
    if (!(format & DT_NOCLIP)) {
        SaveDC(hdc);
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    }
    {
        Painter p(hdc);
        if (p.ok()) {
            int32_t y = top;
            for (const Line& l : lines) {
                int32_t w = Measure(f, l.text);
                int32_t x = (format & DT_CENTER) ? rect->left + (boxWidth - w) / 2
                            : (format & DT_RIGHT) ? rect->right - w
                                                  : rect->left;
                // Fills behind the text of this line, not across the whole box.
                if (dc->s.bkMode == OPAQUE) p.fill(RECT{x, y, x + w, y + lineHeight}, ToPixel(dc->s.bkColour), R2_COPYPEN);
                DrawLine(p, f, x, y + f.metrics.ascent, l.text, ToPixel(dc->s.textColour), &l.underline);
                y += lineHeight;
            }
        }
    }
    if (!(format & DT_NOCLIP)) RestoreDC(hdc, -1);
    // The distance from the top of the box to the bottom of the line: offset 5 and line height 19
    // return 24.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + lineHeight;
    return total;
}

} // namespace pfui
