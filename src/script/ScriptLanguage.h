#pragma once
// The user-interface language as a small code, and which language element
// of the script supplies a text in that language.
#include <cstdint>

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

// The language element whose text becomes a variable's value:
// 0 -> "zh_cn", 2 -> "zh_tw", any other code -> "en_us".
const char* VariableLanguageName(int code);

// The language element a description is taken from: 1 -> "en_us",
// 2 -> "zh_tw", 4..11 -> none (nullptr), 0, 3 and any other -> "zh_cn".
const char* TextLanguageName(int code);
