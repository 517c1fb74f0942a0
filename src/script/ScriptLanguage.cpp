/*
 * Converts between Windows language ids, the small LanguageCode numbers and language element names
 * such as "de_at", and picks the language a script's texts come from. LanguageCodeOfLangId and
 * LangIdOfLanguageCode map ids to codes and back by primary language. LanguageNameOfLangId looks
 * ids up in kLocales. ChooseTextLanguage matches such a name against the names a script writes,
 * falling back step by step. Nothing here keeps state; both tables are read-only.
 */
#include "script/ScriptLanguage.h"

#include "script/FolderProvider.h"

int LanguageCodeOfLangId(uint16_t langId) {
    // The id is split in two: 0x0C04 gives primary 0x04 and sub 0x03, which the Chinese case turns
    // into LANGUAGE_ZH_TW, while 0x0804 has sub 0x02 and gives LANGUAGE_ZH_CN.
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
    // The table is indexed by LanguageCode, so each id maps back to its own code: index 2
    // (LANGUAGE_ZH_TW) holds 0x0404, whose primary 0x04 and sub 0x01 give LANGUAGE_ZH_TW again.
    static const uint16_t ids[] = {0x0804, 0x0409, 0x0404, 0x040C, 0x0419, 0x0411,
                                   0x0421, 0x0407, 0x0401, 0x0412, 0x043F};
    if (code < 0 || code >= static_cast<int>(sizeof ids / sizeof ids[0])) return 0x0409;
    return ids[code];
}

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Language ids with the region they name. Windows ids: primary language in
// the low 10 bits, the sub-language (the region) above them.
struct LocaleName {
    uint16_t langId;
    const char* name;
};
// The table is searched front to back, so among ids sharing a primary language the first one
// listed decides the fallback in LanguageNameOfLangId; one name may appear under two ids (es_es).
const LocaleName kLocales[] = {
    {0x0401, "ar_sa"}, {0x0402, "bg_bg"}, {0x0403, "ca_es"}, {0x0404, "zh_tw"}, {0x0405, "cs_cz"},
    {0x0406, "da_dk"}, {0x0407, "de_de"}, {0x0408, "el_gr"}, {0x0409, "en_us"}, {0x040A, "es_es"},
    {0x040B, "fi_fi"}, {0x040C, "fr_fr"}, {0x040D, "he_il"}, {0x040E, "hu_hu"}, {0x040F, "is_is"},
    {0x0410, "it_it"}, {0x0411, "ja_jp"}, {0x0412, "ko_kr"}, {0x0413, "nl_nl"}, {0x0414, "nb_no"},
    {0x0415, "pl_pl"}, {0x0416, "pt_br"}, {0x0418, "ro_ro"}, {0x0419, "ru_ru"}, {0x041A, "hr_hr"},
    {0x041B, "sk_sk"}, {0x041C, "sq_al"}, {0x041D, "sv_se"}, {0x041E, "th_th"}, {0x041F, "tr_tr"},
    {0x0420, "ur_pk"}, {0x0421, "id_id"}, {0x0422, "uk_ua"}, {0x0423, "be_by"}, {0x0424, "sl_si"},
    {0x0425, "et_ee"}, {0x0426, "lv_lv"}, {0x0427, "lt_lt"}, {0x0429, "fa_ir"}, {0x042A, "vi_vn"},
    {0x042B, "hy_am"}, {0x042D, "eu_es"}, {0x042F, "mk_mk"}, {0x0436, "af_za"}, {0x0437, "ka_ge"},
    {0x0439, "hi_in"}, {0x043E, "ms_my"}, {0x043F, "kk_kz"}, {0x0441, "sw_ke"}, {0x0443, "uz_uz"},
    {0x0445, "bn_in"}, {0x0449, "ta_in"}, {0x0456, "gl_es"}, {0x0464, "fil_ph"}, {0x0801, "ar_iq"},
    {0x0804, "zh_cn"}, {0x0807, "de_ch"}, {0x0809, "en_gb"}, {0x080A, "es_mx"}, {0x080C, "fr_be"},
    {0x0810, "it_ch"}, {0x0813, "nl_be"}, {0x0814, "nn_no"}, {0x0816, "pt_pt"}, {0x081A, "sr_rs"},
    {0x081D, "sv_fi"}, {0x0C01, "ar_eg"}, {0x0C04, "zh_hk"}, {0x0C07, "de_at"}, {0x0C09, "en_au"},
    {0x0C0A, "es_es"}, {0x0C0C, "fr_ca"}, {0x1004, "zh_sg"}, {0x1007, "de_lu"}, {0x1009, "en_ca"},
    {0x100C, "fr_ch"}, {0x1404, "zh_mo"}, {0x1407, "de_li"}, {0x1409, "en_nz"}, {0x140C, "fr_lu"},
    {0x1809, "en_ie"}, {0x1C09, "en_za"}, {0x2009, "en_jm"}, {0x2809, "en_bz"}, {0x2C09, "en_tt"},
    {0x2C0A, "es_ar"}, {0x3009, "en_zw"}, {0x3409, "en_ph"}, {0x4009, "en_in"}, {0x4409, "en_my"},
    {0x4809, "en_sg"}, {0x580A, "es_419"},
};

// The language part of a name: what comes before the underscore.
std::string LanguageOf(const std::string& name) { return name.substr(0, name.find('_')); }

bool Has(const std::vector<std::string>& written, const char* name) {
    for (const std::string& language : written)
        if (language == name) return true;
    return false;
}

}  // namespace

bool IsLanguageElementName(const char* name) {
    if (!name) return false;
    size_t letters = 0;
    while (IsLower(name[letters])) ++letters;
    // There must be exactly two or three lower-case letters before the underscore: "fil_ph" counts
    // 3; "en_US" passes this test but fails on its upper-case region below.
    if ((letters != 2 && letters != 3) || name[letters] != '_') return false;
    const char* region = name + letters + 1;
    // The tests short-circuit, so a region that ends early stops at its terminator and no byte
    // past it is read; "es_419" passes the digit rule, while "es_41" passes neither rule.
    if (IsLower(region[0]) && IsLower(region[1]) && region[2] == '\0') return true;
    return IsDigit(region[0]) && IsDigit(region[1]) && IsDigit(region[2]) && region[3] == '\0';
}

// 0x0C07 is listed and gives "de_at". An id with primary 0x07 that is not listed reaches the
// second loop and gives "de", taken from the first German entry, 0x0407.
std::string LanguageNameOfLangId(uint16_t langId) {
    for (const LocaleName& locale : kLocales)
        if (locale.langId == langId) return locale.name;
    // A region the table does not know: the language of the first id with
    // the same primary language.
    for (const LocaleName& locale : kLocales)
        if ((locale.langId & 0x3FFu) == (langId & 0x3FFu)) return LanguageOf(locale.name);
    return std::string();
}

std::string ChooseTextLanguage(const std::string& system, const std::vector<std::string>& written) {
    if (written.empty()) return "en_us";
    if (!system.empty() && Has(written, system.c_str())) return system;
    // Chinese is written in two scripts: Hong Kong and Macao read the
    // traditional characters of Taiwan, Singapore the simplified ones.
    static const char* const kChineseNeighbours[][3] = {
        {"zh_hk", "zh_tw", "zh_mo"}, {"zh_mo", "zh_tw", "zh_hk"}, {"zh_tw", "zh_hk", "zh_mo"},
        {"zh_sg", "zh_cn", nullptr},
    };
    // Only the row whose first name equals `system` is used, and its alternatives are tried in
    // order, with nullptr marking an unused slot. System "zh_hk" with written {"zh_cn", "zh_tw"}
    // yields "zh_tw".
    for (const auto& row : kChineseNeighbours) {
        if (system != row[0]) continue;
        for (int i = 1; i < 3; ++i)
            if (row[i] && Has(written, row[i])) return row[i];
    }
    // LanguageOf keeps the whole string when there is no underscore, so a bare "de" from
    // LanguageNameOfLangId still matches. System "de_at" with written {"en_us", "de_de"} yields
    // "de_de" before the en_us fallback is reached. An empty system gives an empty language, and
    // this step is skipped.
    const std::string language = LanguageOf(system);
    if (!language.empty())
        for (const std::string& candidate : written)
            if (LanguageOf(candidate) == language) return candidate;
    if (Has(written, "en_us")) return "en_us";
    return written.front();
}
