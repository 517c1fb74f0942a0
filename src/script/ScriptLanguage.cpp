#include "script/ScriptLanguage.h"

#include "script/FolderProvider.h"

int LanguageCodeOfLangId(uint16_t langId) {
    unsigned primary = langId & 0x3FFu;
    unsigned sub = langId >> 10;
    switch (primary) {
    case 0x04:  // Chinese: Taiwan, PRC, Hong Kong, Singapore, Macao
        if (sub == 0x02) return LANGUAGE_ZH_CN;
        if (sub == 0x01 || sub == 0x03 || sub == 0x04 || sub == 0x05) return LANGUAGE_ZH_TW;
        return LANGUAGE_EN_US;
    case 0x01: return LANGUAGE_AR;
    case 0x07: return LANGUAGE_DE;
    case 0x0C: return LANGUAGE_FR;
    case 0x11: return LANGUAGE_JA;
    case 0x12: return LANGUAGE_KO;
    case 0x19: return LANGUAGE_RU;
    case 0x21: return LANGUAGE_ID;
    case 0x3F: return LANGUAGE_KK;
    default: return LANGUAGE_EN_US;
    }
}

int DetectLanguage() { return LanguageCodeOfLangId(SystemFolders().SystemDefaultLangId()); }

uint16_t LangIdOfLanguageCode(int code) {
    static const uint16_t ids[] = {0x0804, 0x0409, 0x0404, 0x040C, 0x0419, 0x0411,
                                   0x0421, 0x0407, 0x0401, 0x0412, 0x043F};
    if (code < 0 || code >= static_cast<int>(sizeof ids / sizeof ids[0])) return 0x0409;
    return ids[code];
}

const char* VariableLanguageName(int code) {
    if (code == LANGUAGE_ZH_CN) return "zh_cn";
    if (code == LANGUAGE_ZH_TW) return "zh_tw";
    return "en_us";
}

const char* TextLanguageName(int code) {
    if (code == 1) return "en_us";
    if (code == 2) return "zh_tw";
    if (code >= 4 && code <= 11) return nullptr;
    return "zh_cn";
}
