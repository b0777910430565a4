/*
 * Builds the resources of one more language from a base set. Translate copies the base and swaps
 * each text for its catalogue entry, walking strings, dialogs, menus and version values, so the
 * base stays unchanged.
 */
#include "resources/Resources.h"

#include <cstdlib>

namespace pfres {
namespace {

// The whole text is the key and must match exactly; one without an entry keeps its base wording.
void TranslateText(std::string& text, const TextCatalogue& catalogue) {
    auto it = catalogue.find(text);
    if (it != catalogue.end()) text = it->second;
}

// Recurses because an item may hold a submenu.
void TranslateMenu(std::vector<MenuItem>& items, const TextCatalogue& catalogue) {
    for (auto& item : items) {
        TranslateText(item.text, catalogue);
        TranslateMenu(item.items, catalogue);
    }
}

} // namespace

ModuleResources Translate(const ModuleResources& base, const TextCatalogue& catalogue, uint16_t language) {
    ModuleResources res = base;
    res.language = language;
    for (auto& s : res.strings) TranslateText(s.second, catalogue);
    for (auto& d : res.dialogs) {
        TranslateText(d.caption, catalogue);
        for (auto& item : d.items) TranslateText(item.text, catalogue);
    }
    for (auto& m : res.menus) TranslateMenu(m.items, catalogue);
    if (res.hasVersion) {
        for (auto& t : res.version.translations) t.language = language;
        for (auto& table : res.version.tables) {
            // The table's name follows its translation: language, then the
            // code page it had.
            if (table.block.size() == 8 &&
                table.block.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                // For a language of 0x0407, "040904b0" gives code page 0x04b0 and becomes
                // "040704b0". The eight-digit test keeps the number within 16 bits.
                auto codePage = std::strtoul(table.block.c_str() + 4, nullptr, 16);
                table.block = VersionBlockName({language, static_cast<uint16_t>(codePage)});
            }
            for (auto& value : table.values) TranslateText(value.second, catalogue);
        }
    }
    return res;
}

} // namespace pfres
