#include "script/ScriptTextCheck.h"

#include <string>

#include "script/SetupScript.h"
#include "script/XmlDocument.h"
#include "text/CodePage.h"

int FirstLineNotInEncoding(const SetupScript& script) {
    if (script.Encoding() == XML_ENCODING_OTHER) return 0;
    const uint32_t codePage = CodePageOfEncoding(script.Encoding());
    const std::string& text = script.ScriptBytes();
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Valid text comes back byte for byte from its UTF-16 form; bytes
        // that are not decode to replacement characters or not at all.
        std::u16string wide;
        std::string back;
        if (!DecodeToWide(codePage, text.data() + start, end - start, wide) ||
            !EncodeFromWideExact(codePage, wide.data(), wide.size(), back) ||
            back.compare(0, std::string::npos, text, start, end - start) != 0) {
            return line;
        }
        start = end + 1;
    }
    return 0;
}
