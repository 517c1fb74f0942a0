#pragma once
// The system language: as a small code (the $(language) variable), and as
// the name of a language element, from which the language of a script's
// texts is chosen among those the script writes.
#include <cstdint>
#include <string>
#include <vector>

enum LanguageCode : int {
    LANGUAGE_ZH_CN = 0,  // Simplified Chinese
    LANGUAGE_EN_US = 1,  // English
    LANGUAGE_ZH_TW = 2,  // Traditional Chinese
    LANGUAGE_FR = 3,     // French
    LANGUAGE_RU = 4,     // Russian
    LANGUAGE_JA = 5,     // Japanese
    LANGUAGE_ID = 6,     // Indonesian
    LANGUAGE_DE = 7,     // German
    LANGUAGE_AR = 8,     // Arabic
    LANGUAGE_KO = 9,     // Korean
    LANGUAGE_KK = 10,    // Kazakh
};

// Maps a Windows language id (primary language in the low 10 bits, the
// sub-language above them) to its code; unknown languages are English.
int LanguageCodeOfLangId(uint16_t langId);

// The system's default language as a code (through SystemFolders()).
int DetectLanguage();

// A language id that maps back to `code` (0x409 for codes outside 0..10).
uint16_t LangIdOfLanguageCode(int code);

// Whether `name` has the shape of a language element: two or three
// lower-case letters, an underscore and a region of two lower-case letters
// or three digits ("en_us", "de_at", "fil_ph", "es_419").
bool IsLanguageElementName(const char* name);

// The language element name of a Windows language id ("de_de" for 0x0407,
// "zh_hk" for 0x0C04). An id whose region the table
// does not know gives the language alone ("de" for a German of another
// region); an unknown language gives "".
std::string LanguageNameOfLangId(uint16_t langId);

// The language whose texts a script shows on a system whose language is
// `system` (a name as LanguageNameOfLangId gives it), chosen from the
// languages the script writes (`written`, in document order, without
// repeats): the system's language itself; else the same language in
// another region (for Chinese, Hong Kong and Macao read zh_tw before
// zh_cn, Singapore zh_cn before zh_tw); else en_us; else the first the
// script writes. "en_us" when the script writes none.
std::string ChooseTextLanguage(const std::string& system, const std::vector<std::string>& written);
