/*
 * Builds the English table afresh per call, for satellites to translate.
 */
#include "HostStrings.h"

pfres::ModuleResources MakeHostStrings() {
    pfres::ModuleResources r;
    r.strings = {{kOffText, "Off"}, {kLanguageLabel, "Language"}};
    return r;
}
