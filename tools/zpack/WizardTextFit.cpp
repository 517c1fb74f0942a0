#include "WizardTextFit.h"

#include <cstring>
#include <vector>

#include "script/SetupScript.h"
#include "text/CodePage.h"

namespace {

// The message control, in dialog units, and the dialog's font: Tahoma 8
// at 96 dots per inch has a character cell 13 pixels high.
const int kControlWidthDlu = 300;
const int kControlHeightDlu = 45;
const int kLineHeightPx = 13;

// Advance widths of Tahoma 8 in tenths of a pixel, for the characters
// from ' ' to '~'.
const int kAsciiWidths[95] = {
    35, 34, 44, 80, 60, 108, 74, 23, 42, 42, 60, 80, 34, 39, 34, 42,  //  !"#$%&'()*+,-./
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 39, 39, 80, 80, 80, 52,  // 0-9 :;<=>?
    100, 66, 64, 66, 74, 62, 58, 73, 74, 42, 45, 66, 55, 85, 74, 77,  // @A-O
    61, 77, 68, 61, 61, 72, 66, 99, 64, 64, 60, 42, 42, 42, 80, 60,  // P-Z [\]^_
    60, 58, 62, 52, 62, 58, 34, 62, 63, 25, 31, 55, 25, 95, 63, 60,  // `a-o
    62, 62, 39, 49, 37, 63, 55, 82, 55, 55, 49, 50, 42, 50, 80};     // p-z {|}~

// Dialog base units of the font, as Windows derives them: the average
// width of the 52 letters, rounded, and the cell height.
int BaseUnitX() {
    int sum = 0;
    for (char c = 'A'; c <= 'Z'; ++c) sum += kAsciiWidths[c - ' '];
    for (char c = 'a'; c <= 'z'; ++c) sum += kAsciiWidths[c - ' '];
    return (sum / 26 + 10) / 20;  // tenths of a pixel: (average + 1/2) in pixels
}

bool IsEastAsian(char16_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0xD800 && c <= 0xDBFF);  // the first half of a pair
}

// Width of one UTF-16 unit in tenths of a pixel; the second half of a
// surrogate pair adds nothing, its first half counts as an East Asian
// character.
int WidthOf(char16_t c) {
    if (c >= 0xDC00 && c <= 0xDFFF) return 0;
    static const int average = BaseUnitX() * 10;
    if (IsEastAsian(c)) return 2 * average;
    if (c >= 0x20 && c <= 0x7E) return kAsciiWidths[c - 0x20];
    if (c == u'\t') return 8 * kAsciiWidths[0];
    return average;
}

// Lines of one paragraph (a text without line breaks), in a line
// `width` tenths of a pixel wide.
int ParagraphLines(const std::u16string& paragraph, int width) {
    // Units that are not broken: a run of other characters (a word), or a
    // single East Asian character; the blanks between them.
    int lines = 1;
    int used = 0;  // on the current line, blanks before the next unit included
    size_t i = 0;
    while (i < paragraph.size()) {
        int blanks = 0;
        while (i < paragraph.size() && paragraph[i] == u' ') blanks += WidthOf(paragraph[i++]);
        if (i == paragraph.size()) break;  // trailing blanks hang past the edge
        size_t end = i + 1;
        if (!IsEastAsian(paragraph[i]))
            while (end < paragraph.size() && paragraph[end] != u' ' && !IsEastAsian(paragraph[end])) ++end;
        else if (end < paragraph.size() && paragraph[end] >= 0xDC00 && paragraph[end] <= 0xDFFF)
            ++end;
        int word = 0;
        for (size_t k = i; k < end; ++k) word += WidthOf(paragraph[k]);
        if (used > 0 && used + blanks + word > width) {
            ++lines;  // the blanks at the break are not drawn
            used = 0;
        } else {
            used += blanks;
        }
        if (used + word <= width) {
            used += word;
        } else {
            // A word longer than the line is broken where the line ends.
            for (size_t k = i; k < end; ++k) {
                const int w = WidthOf(paragraph[k]);
                if (used > 0 && used + w > width) {
                    ++lines;
                    used = 0;
                }
                used += w;
            }
        }
        i = end;
    }
    return lines;
}

// The texts the message control shows.
const char* const kMessageTexts[] = {"IDS_WELCOME_INSTALL", "IDS_WELCOME_UNINSTALL", "IDS_TIP_INSTALLING_PRODUCT",
                                     "IDS_TIP_UNINSTALLING_PRODUCT", "IDS_INSTALL_OK", "IDS_INSTALL_FAILED",
                                     "IDS_UNINSTALL_OK", "IDS_UNINSTALL_FAILED"};

bool IsMessageText(const char* name) {
    for (const char* key : kMessageTexts)
        if (!std::strcmp(key, name)) return true;
    return false;
}

XmlNode ConfigOf(XmlNode document) {
    XmlNode config = nullptr;
    XmlFindChild(document, "Config", &config);
    return config;
}

}  // namespace

int MessageControlLines() {
    const int heightPx = kControlHeightDlu * kLineHeightPx / 8;  // vertical base unit: the cell height
    return heightPx / kLineHeightPx;
}

int WrappedLineCount(const std::u16string& text) {
    if (text.empty()) return 0;
    const int width = kControlWidthDlu * BaseUnitX() * 10 / 4;
    int lines = 0;
    size_t start = 0;
    while (true) {
        size_t end = text.find(u'\n', start);
        std::u16string paragraph = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
        lines += ParagraphLines(paragraph, width);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return lines;
}

void CheckWizardTextFit(SetupScript& script, CheckReport& report, const ListCheckOptions& options) {
    // The texts with their variables substituted, at the place the script
    // writes them (the two documents have the same sections and entries).
    const std::vector<XmlNode> resolved = ChildElements(ConfigOf(script.ResolvedDocument()));
    const std::vector<XmlNode> written = ChildElements(ConfigOf(script.SourceDocument()));
    const int shown = MessageControlLines();
    for (size_t s = 0; s < resolved.size(); ++s) {
        if (std::strcmp(NameOf(resolved[s]), "CustomString")) continue;
        const std::vector<XmlNode> entries = ChildElements(resolved[s]);
        const std::vector<XmlNode> writtenEntries =
            s < written.size() ? ChildElements(written[s]) : std::vector<XmlNode>();
        for (size_t e = 0; e < entries.size(); ++e) {
            if (!IsMessageText(NameOf(entries[e]))) continue;
            const std::vector<XmlNode> languages = ChildElements(entries[e]);
            const std::vector<XmlNode> writtenLanguages =
                e < writtenEntries.size() ? ChildElements(writtenEntries[e]) : std::vector<XmlNode>();
            for (size_t l = 0; l < languages.size(); ++l) {
                const char* text = nullptr;
                if (XmlGetText(languages[l], &text) != RESULT_OK || !text) continue;
                const std::string utf8 = options.show(text);
                std::u16string wide;
                if (!DecodeToWide(CODEPAGE_UTF8, utf8.data(), utf8.size(), wide)) continue;
                const int lines = WrappedLineCount(wide);
                if (lines <= shown) continue;
                const XmlNode place = languages.size() == writtenLanguages.size() ? writtenLanguages[l] : languages[l];
                report.WarningAt(place, std::string("text ") + NameOf(entries[e]) + " <" + NameOf(languages[l]) +
                                            "> takes about " + std::to_string(lines) +
                                            " lines in the wizard, whose message shows " + std::to_string(shown) +
                                            " at a time: shorten it");
            }
        }
    }
}
