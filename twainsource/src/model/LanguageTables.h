#pragma once
// The languages of the data source's user interface: conversions between the
// TWAIN language codes that CAP_LANGUAGE carries and language ids (LANGID),
// the English language names that name the language elements of the mode
// definition files, the locale each language uses, and the built-in texts the
// language list needs whichever satellite is bound.
//
// LANGIDs compare whole: 3082 (Spanish, modern sort) is not 1034 and 2057
// (English, United Kingdom) is not 1033; both take the defaults.
//
// Texts are UTF-8. Every function may be called from any thread, except
// SetLanguageLocale, which changes the calling thread.
#include <cstdint>
#include <string>

// A TWAIN code the table lacks gives 1033.
uint16_t TwainLanguageToLangId(uint16_t code);
// A LANGID the table lacks gives TWLG_ENGLISH (2).
uint16_t LangIdToTwainLanguage(uint16_t langId);
// "English", "French", ...; a LANGID the table lacks gives "English".
std::string EnglishLanguageName(uint16_t langId);
// The POSIX locale of the language ("de_DE.UTF-8"); a LANGID the table lacks
// gives the English one.
std::string LanguageLocaleName(uint16_t langId);

// Makes the calling thread use the locale of the language for every
// category. The application's process-wide locale is never touched: the
// data source lives inside the host application. When the system lacks the
// language's locale the thread follows the process-wide locale again.
void SetLanguageLocale(uint16_t langId);

// The path's folder with its closing separator ("/a/b/" for "/a/b/c.so");
// "" for a bare name. Backslashes separate too.
std::string GetFolderOfPath(const std::string& path);

// The name of the last-used configuration in the language of a TWAIN code;
// "(Last used)" for any code without its own.
std::string LastUsedText(uint16_t code);
// The label of CAP_LANGUAGE and the names of its values follow the system's
// default language (its low 8 bits), not the selected one.
std::string LanguageCapabilityLabel();
std::string LanguageDisplayName(uint16_t code);
