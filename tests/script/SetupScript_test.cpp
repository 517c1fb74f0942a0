/*
 * Tests SetupScript as a whole: loading a script text or file, the values it defines, finding its
 * sections, Chinese encodings, and the VariableTable beneath it. The calls go in a fixed order:
 * load, set the folder variables, resolve, then read. NothingBeforeResolve shows that values and
 * sections appear only after Resolve, and FromFile shows that a new load starts from nothing.
 * Values come from SetupInfo, CustomString, CustomInfo and ActionDescString elements in document
 * order, so a later definition wins. Localized entries give the text of the language chosen for
 * the system, which ScriptOn supplies along with the typical folder provider.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptFixture.h"
#include "script/VariableTable.h"

namespace {

// ProductName gives a value to check, and Version gives one for GetInt.
const char kProduct[] =
    "<SetupInfo><ProductName>Hello</ProductName><Version>1.2.3.4</Version></SetupInfo>";

// A script must start with an XML declaration naming an encoding the loader accepts: utf-8 in any
// case and gb2312 pass, while ISO-8859-1 or no encoding is refused as bad data. The root must be
// exactly Config, otherwise the code is invalid parameter. Text that is not well-formed, or is
// empty, is a parse error.
TEST(SetupScriptLoad, WhatStopsALoad) {
    struct Case {
        const char* what;
        std::string text;
        ResultCode rc;
    } cases[] = {
        {"plain", Script(kProduct), 0},
        {"utf-8 mark", "\xEF\xBB\xBF" + Script(kProduct), 0},
        {"FE FF removed", "\xFE\xFF" + Script(kProduct), 0},
        {"upper-case name", Script(kProduct, "UTF-8"), 0},
        {"gb2312", Script(kProduct, "gb2312"), 0},
        {"no declaration", "<Config>" + std::string(kProduct) + "</Config>", ERR_BAD_DATA},
        {"comment first", "<!-- x -->" + Script(kProduct), ERR_BAD_DATA},
        {"other encoding", Script(kProduct, "ISO-8859-1"), ERR_BAD_DATA},
        {"empty encoding", "<?xml version=\"1.0\"?><Config/>", ERR_BAD_DATA},
        {"no Config", "<?xml version=\"1.0\" encoding=\"utf-8\"?><config/>", ERR_INVALID_PARAMETER},
        {"not well-formed", Script("<SetupInfo>"), ERR_XML_PARSE},
        {"empty", "", ERR_XML_PARSE},
        {"mark only", "\xEF\xBB\xBF", ERR_XML_PARSE},
    };
    // A successful load drops any leading mark, so ScriptBytes starts at the '<' of the
    // declaration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptOn on;
        EXPECT_EQ(c.rc, on.Load(c.text));
        if (c.rc == 0) {
            ASSERT_EQ(0u, on.script.Resolve());
            EXPECT_EQ("Hello", ValueOf(on.script, "ProductName"));
            EXPECT_EQ('<', on.script.ScriptBytes()[0]);
        }
    }
}

TEST(SetupScriptLoad, FromFile) {
    TempDir dir;
    ScriptOn on;
    // A missing file fails with code 2.
    EXPECT_EQ(2u, on.script.Load((dir.Path() + "missing.xml").c_str()));
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "SetupScript.xml", Script(kProduct)));
    ASSERT_EQ(0u, on.script.Load((dir.Path() + "SetupScript.xml").c_str()));
    ASSERT_EQ(0u, on.script.Resolve());
    EXPECT_EQ(1, on.script.GetInt("Version", 0));
    // Loading again starts from nothing.
    EXPECT_EQ(2u, on.script.Load((dir.Path() + "missing.xml").c_str()));
    // After the failed reload the encoding is -1, values fall back to their defaults, and no
    // section is found.
    EXPECT_EQ(-1, on.script.Encoding());
    EXPECT_EQ(-5, on.script.GetInt("Version", -5));
    EXPECT_EQ(nullptr, on.script.FindSection(nullptr, nullptr));
}

TEST(SetupScriptValues, LastDefinitionWinsAndNamesAreExact) {
    ScriptOn on;
    // Only SetupInfo and CustomInfo define values here; Other is skipped. Sections are read in
    // order, so CustomInfo's A replaces SetupInfo's, the second CustomInfo replaces B, and a and A
    // are separate names.
    ASSERT_EQ(0u, on.LoadAndResolve(Script(
                      "<SetupInfo><A>setup</A><B>b1</B><Empty>x</Empty></SetupInfo>"
                      "<Other><A>ignored</A></Other>"
                      "<CustomInfo><A>custom</A><a>lower</a><Empty/></CustomInfo>"
                      "<CustomInfo><B>b2</B></CustomInfo>"
                      "<Copy>$(A)-$(a)-$(B)-[$(Empty)]</Copy>")));
    EXPECT_EQ("custom", ValueOf(on.script, "A"));
    EXPECT_EQ("lower", ValueOf(on.script, "a"));
    EXPECT_EQ("b2", ValueOf(on.script, "B"));
    // A later empty definition empties the value.
    EXPECT_EQ("", ValueOf(on.script, "Empty"));
    auto copy = on.script.FindSection("Copy", nullptr);
    ASSERT_NE(nullptr, copy);
    EncodedString text;
    copy->GetLocalizedText(text);
    // References in Copy's text are replaced from the final values, and an empty value leaves
    // nothing between the brackets.
    EXPECT_EQ("custom-lower-b2-[]", Utf8(text));
    // The definitions table keeps every definition as written.
    uint32_t count = 0;
    XmlGetChildElements(on.script.DefinitionsTable(), nullptr, &count);
    // Three SetupInfo entries and three plus one CustomInfo entries already make 7; the folder
    // variables may add more, hence at least 7.
    EXPECT_GE(count, 7u);
}

// A run that chose its own install directory: every $(InstallDir) of the
// script, the value itself and the values built from it, follow the
// defined value, also when the script is resolved again.
TEST(SetupScriptValues, DefinedValueStandsOverTheScripts) {
    ScriptOn on;
    const std::string text = Script(
        "<SetupInfo><InstallDir>$(pf)\\Hello</InstallDir><UserInstallDir>$(localprograms)\\Hello"
        "</UserInstallDir></SetupInfo>"
        "<CustomInfo><Bin>$(InstallDir)\\bin</Bin></CustomInfo>"
        "<Copy dest=\"$(InstallDir)\\a.txt\">$(Bin)</Copy>");
    // DefineValue is refused while no script is loaded.
    EXPECT_EQ(ERR_BAD_DATA, on.script.DefineValue("InstallDir", EncodedString::FromWide(u"D:\\x", 65001)));
    ASSERT_EQ(0u, on.LoadAndResolve(text));
    // Without a defined value, InstallDir comes from pf on the 32-bit typical provider.
    EXPECT_EQ("C:\\Program Files\\Hello", ValueOf(on.script, "InstallDir"));
    EXPECT_EQ("C:\\Users\\User\\AppData\\Local\\Programs\\Hello", ValueOf(on.script, "UserInstallDir"));

    // An empty name is refused, and a second DefineValue replaces the first.
    EXPECT_EQ(ERR_INVALID_PARAMETER, on.script.DefineValue("", EncodedString::FromWide(u"D:\\x", 65001)));
    ASSERT_EQ(0u, on.script.DefineValue("InstallDir", EncodedString::FromWide(u"D:\\First", 65001)));
    ASSERT_EQ(0u, on.script.DefineValue("InstallDir", EncodedString::FromWide(u"D:\\\u5B89\u88C5", 65001)));
    // The defined value must hold over two resolves, also in the values and attributes built from
    // $(InstallDir).
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(0u, on.script.Resolve());
        EXPECT_EQ("D:\\\xE5\xAE\x89\xE8\xA3\x85", ValueOf(on.script, "InstallDir"));
        EXPECT_EQ("D:\\\xE5\xAE\x89\xE8\xA3\x85\\bin", ValueOf(on.script, "Bin"));
        auto copy = on.script.FindSection("Copy", nullptr);
        ASSERT_NE(nullptr, copy);
        EncodedString dest, body;
        ASSERT_EQ(0u, copy->GetAttribute("dest", dest));
        EXPECT_EQ("D:\\\xE5\xAE\x89\xE8\xA3\x85\\a.txt", Utf8(dest));
        copy->GetLocalizedText(body);
        EXPECT_EQ("D:\\\xE5\xAE\x89\xE8\xA3\x85\\bin", Utf8(body));
    }
    // A new script forgets what the run defined.
    ASSERT_EQ(0u, on.LoadAndResolve(text));
    EXPECT_EQ("C:\\Program Files\\Hello", ValueOf(on.script, "InstallDir"));
}

TEST(SetupScriptValues, GetIntGetBoolGetString) {
    ScriptOn on;
    ASSERT_EQ(0u, on.LoadAndResolve(Script(
                      "<CustomInfo><T>true</T><TT>True</TT><N>12ab</N><L>ab</L><M> -3</M>"
                      "<E></E></CustomInfo>")));
    // GetBool accepts only the exact text true; True gives 0, and a missing name returns the
    // default unchanged, even 7.
    EXPECT_EQ(1, on.script.GetBool("T", 0));
    EXPECT_EQ(0, on.script.GetBool("TT", 1));
    EXPECT_EQ(7, on.script.GetBool("missing", 7));
    // GetInt reads a leading number after blanks: 12ab gives 12 and " -3" gives -3, while ab or an
    // empty value give the default 5.
    EXPECT_EQ(12, on.script.GetInt("N", 5));
    EXPECT_EQ(5, on.script.GetInt("L", 5));
    EXPECT_EQ(-3, on.script.GetInt("M", 5));
    EXPECT_EQ(5, on.script.GetInt("E", 5));
    EncodedString out = EncodedString::FromWide(u"default", 65001);
    // Names are case-sensitive: t does not find T, and out keeps its text.
    EXPECT_EQ(ERR_NOT_FOUND, on.script.GetString("t", out));
    EXPECT_EQ("default", Utf8(out));
    // An empty value is found and gives an empty string, unlike a missing one.
    EXPECT_EQ(0u, on.script.GetString("E", out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(SetupScriptValues, NothingBeforeResolve) {
    ScriptOn on;
    ASSERT_EQ(0u, on.Load(Script("<CustomInfo><A>1</A></CustomInfo><Action name=\"x\"/>")));
    EncodedString out;
    // Once loaded but not yet resolved, the script has no values and no sections.
    EXPECT_EQ(ERR_NOT_FOUND, on.script.GetString("A", out));
    EXPECT_EQ(nullptr, on.script.FindSection("Action", "x"));
    SetupScript empty(&on.provider);
    // A script that was never loaded can be neither resolved nor given folder variables.
    EXPECT_EQ(ERR_BAD_DATA, empty.Resolve());
    EXPECT_FALSE(empty.SetFolderVariables("C:\\x\\"));
}

// IDS_A covers three languages and IDS_ONLY_CN only zh_cn. IDS_SHARED is defined both in
// CustomString and in the later CustomInfo, and File lacks zh_tw.
const char kLocalized[] =
    "<CustomString>"
    "<IDS_A><zh_cn>cn</zh_cn><zh_tw>tw</zh_tw><en_us>en</en_us></IDS_A>"
    "<IDS_ONLY_CN><zh_cn>cn only</zh_cn></IDS_ONLY_CN>"
    "<IDS_SHARED><zh_cn>cn shared</zh_cn></IDS_SHARED>"
    "</CustomString>"
    "<CustomInfo><IDS_SHARED>plain</IDS_SHARED></CustomInfo>"
    "<ActionDescString><File><zh_cn>fcn</zh_cn><en_us>fen</en_us></File></ActionDescString>";

TEST(SetupScriptValues, LanguageOfVariables) {
    for (int code = 0; code <= 10; ++code) {
        SCOPED_TRACE(code);
        ScriptOn on(false, code);
        ASSERT_EQ(0u, on.LoadAndResolve(Script(kLocalized)));
        EXPECT_EQ(code, on.script.Language());
        // Codes 0 and 2 read zh_cn and zh_tw; the rest read en_us.
        const char* expected = code == 0 ? "cn" : code == 2 ? "tw" : "en";
        EXPECT_EQ(expected, ValueOf(on.script, "IDS_A"));
        EXPECT_EQ(code == 0 ? "cn only" : "<missing>", ValueOf(on.script, "IDS_ONLY_CN"));
        // CustomInfo comes later and wins where it is defined.
        EXPECT_EQ("plain", ValueOf(on.script, "IDS_SHARED"));
        // The File description also defines a value. Code 2 chooses zh_tw, which File lacks, so
        // nothing is defined.
        EXPECT_EQ(code == 0 ? "fcn" : code == 2 ? "<missing>" : "fen", ValueOf(on.script, "File"));
        EXPECT_EQ(std::to_string(code), ValueOf(on.script, "language"));
    }
}

// The script's own languages: the system's, else its region's neighbour,
// else English, else the first the script writes; the same language for
// values, descriptions and the product values written in languages.
TEST(SetupScriptValues, LanguagesTheScriptWrites) {
    const std::string german =
        "<SetupInfo><ProductName><en_us>Tool</en_us><de_de>Werkzeug</de_de></ProductName></SetupInfo>"
        "<CustomString><IDS_A><en_us>en</en_us><de_de>de</de_de></IDS_A>"
        "<IDS_EN><en_us>only en</en_us></IDS_EN></CustomString>"
        "<ActionDescString><File><en_us>Copying</en_us><de_de>Kopieren</de_de></File></ActionDescString>";
    const std::string japanese =
        "<CustomString><IDS_A><ja_jp>ja</ja_jp></IDS_A></CustomString>"
        "<ActionDescString><File><ja_jp>kopi</ja_jp></File></ActionDescString>";
    const std::string austrian =
        "<CustomString><IDS_A><de_at>at</de_at><en_us>en</en_us></IDS_A></CustomString>"
        "<ActionDescString><File><de_at>Kopieren</de_at><en_us>Copying</en_us></File></ActionDescString>";
    struct Case {
        uint16_t langId;
        // body is a reference, so each case can be matched to its text by address below.
        const std::string& body;
        const char* language;
        const char* a;
        const char* file;
    } cases[] = {
        {0x0407, german, "de_de", "de", "Kopieren"},   {0x0C07, german, "de_de", "de", "Kopieren"},
        {0x0409, german, "en_us", "en", "Copying"},    {0x0411, german, "en_us", "en", "Copying"},
        {0x0407, japanese, "ja_jp", "ja", "kopi"},     {0x0409, japanese, "ja_jp", "ja", "kopi"},
        {0x0407, austrian, "de_at", "at", "Kopieren"}, {0x0804, austrian, "en_us", "en", "Copying"},
    };
    // 0x0C07 (de_at) with the German script takes de_de, the same language in another region, and
    // 0x0411 falls back to en_us. A Japanese-only script is read in ja_jp on any system, and
    // 0x0804 finds no Chinese in the Austrian script and takes en_us.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.langId) + " " + c.language);
        TypicalFolderProvider provider(false, c.langId);
        SetupScript script(&provider);
        const std::string text = Script(c.body);
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables("C:\\Temp\\P\\"));
        ASSERT_EQ(0u, script.Resolve());
        EXPECT_EQ(c.language, script.TextLanguage());
        EXPECT_EQ(c.a, ValueOf(script, "IDS_A"));
        auto descriptions = script.FindSection("ActionDescString", nullptr);
        ASSERT_NE(nullptr, descriptions);
        EncodedString out;
        ASSERT_EQ(0u, descriptions->FindChild("File")->GetLocalizedText(out));
        EXPECT_EQ(c.file, Utf8(out));
        if (&c.body == &german) {
            // ProductName in SetupInfo is localized in the same way as CustomString entries.
            EXPECT_EQ(c.langId == 0x0409 || c.langId == 0x0411 ? "Tool" : "Werkzeug", ValueOf(script, "ProductName"));
            // An entry without the chosen language defines nothing.
            EXPECT_EQ(script.TextLanguage() == "en_us" ? "only en" : "<missing>", ValueOf(script, "IDS_EN"));
        }
    }
}

// FindSection matches the element name and the name attribute with case and returns the first
// match, so of the two Insall actions the one holding C and D wins. A null name takes the first
// Action, and a null element name takes any element carrying that name.
TEST(SetupScriptSections, FindSection) {
    ScriptOn on;
    ASSERT_EQ(0u, on.LoadAndResolve(Script(
                      "<Action><A n=\"nameless\"/></Action>"
                      "<Action name=\"Uninstall\"><B/></Action>"
                      "<Action name=\"Insall\"><C/><D/></Action>"
                      "<Action name=\"Insall\"><E/></Action>"
                      "<action name=\"Insall\"/>")));
    auto list = on.script.FindSection("Action", "Insall");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2u, list->ChildCount());
    EXPECT_STREQ("C", list->FirstChild()->Name());
    EXPECT_EQ(nullptr, on.script.FindSection("Action", "insall"));
    EXPECT_EQ(nullptr, on.script.FindSection("Action", "Install"));
    auto first = on.script.FindSection("Action", nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("A", first->FirstChild()->Name());
    auto any = on.script.FindSection(nullptr, "Uninstall");
    ASSERT_NE(nullptr, any);
    EXPECT_STREQ("B", any->FirstChild()->Name());
}

TEST(SetupScriptSections, MoreThan128SectionsFindNothing) {
    // The Action is the last of the top-level elements; it is found as the 128th but not as the
    // 129th.
    for (int sections : {128, 129}) {
        std::string body;
        for (int i = 0; i < sections - 1; ++i) body += "<Pad/>";
        body += "<Action name=\"Insall\"><File/></Action>";
        ScriptOn on;
        ASSERT_EQ(0u, on.LoadAndResolve(Script(body)));
        EXPECT_EQ(sections == 128, on.script.FindSection("Action", "Insall") != nullptr) << sections;
    }
}

// The Chinese texts of a script saved in a Chinese encoding, in UTF-16.
TEST(SetupScriptEncodings, ChineseScriptsFromFile) {
    struct Case {
        const char* file;
        int encoding;
        const char16_t* welcomeTw;
    } cases[] = {
        {"SetupScript_gbk.xml", XML_ENCODING_GBK, u"\u6B61\u8FCE\u5B89\u88DD"},
        {"SetupScript_gb18030.xml", XML_ENCODING_GB18030, u"\u6B61\u8FCE\u5B89\u88DD"},
        {"SetupScript_gb2312.xml", XML_ENCODING_GB2312, u"\u6B22\u8FCE\u5B89\u88C5"},
        {"SetupScript_utf8_bom.xml", XML_ENCODING_UTF8, u"\u6B61\u8FCE\u5B89\u88DD"},
    };
    const std::u16string name = u"\u4F60\u597D\u4E16\u754C";  // 你好世界
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (int language : {LANGUAGE_ZH_CN, LANGUAGE_ZH_TW, LANGUAGE_EN_US}) {
            ScriptOn on(false, language);
            // The data files are read from the source tree.
            std::string path = SourcePath(std::string("tests/script/data/") + c.file);
            ASSERT_EQ(0u, on.script.Load(path.c_str()));
            EXPECT_EQ(c.encoding, on.script.Encoding());
            ASSERT_TRUE(on.script.SetFolderVariables("C:\\Temp\\P\\"));
            ASSERT_EQ(0u, on.script.Resolve());

            EncodedString value;
            ASSERT_EQ(0u, on.script.GetString("ProductName", value));
            EXPECT_EQ(name, value.WideString());
            ASSERT_EQ(0u, on.script.GetString("InstallDir", value));
            // InstallDir is $(pf) on the 32-bit typical provider, followed by the product name.
            EXPECT_EQ(u"C:\\Program Files\\" + name, value.WideString());
            ASSERT_EQ(0u, on.script.GetString("IDS_WELCOME", value));
            // zh_cn expects the same welcome text in every file, zh_tw expects the file's own
            // welcomeTw, and any other language expects the English text.
            if (language == LANGUAGE_ZH_CN)
                EXPECT_EQ(u"\u6B22\u8FCE\u5B89\u88C5" + name, value.WideString());
            else if (language == LANGUAGE_ZH_TW)
                EXPECT_EQ(c.welcomeTw + name, value.WideString());
            else
                EXPECT_EQ(u"Welcome to " + name, value.WideString());

            auto list = on.script.FindSection("Action", "Insall");
            ASSERT_NE(nullptr, list);
            ASSERT_NE(nullptr, list->FirstChild());
            ASSERT_EQ(0u, list->FirstChild()->GetAttribute("dest", value));
            EXPECT_EQ(u"C:\\Program Files\\" + name + u"\\\u8BF4\u660E.txt", value.WideString());

            auto descriptions = on.script.FindSection("ActionDescString", nullptr);
            ASSERT_NE(nullptr, descriptions);
            // For the Chinese languages only the first two characters of the description are
            // checked.
            ASSERT_EQ(0u, descriptions->FindChild("File")->GetLocalizedText(value));
            if (language != LANGUAGE_EN_US) {  // en_us: "Copying"
                EXPECT_EQ(u"\u6B63\u5728", value.WideString().substr(0, 2));
            }
        }
    }
}

// SetVariable replaces an existing value instead of adding one, so two names give 2 elements. A
// null value is stored as empty, lookups are case-sensitive, and an empty name finds nothing.
// CollectVariables with a null source returns 0.
TEST(VariableTable, SetAndGet) {
    XmlNode table = nullptr;
    ASSERT_EQ(0u, XmlCreateDocument(XML_ENCODING_UTF8, &table));
    EXPECT_EQ(nullptr, GetVariable(table, "a"));
    EXPECT_EQ(0u, SetVariable(table, "a", "1"));
    EXPECT_EQ(0u, SetVariable(table, "a", "2"));
    EXPECT_STREQ("2", GetVariable(table, "a"));
    EXPECT_EQ(0u, SetVariable(table, "b", nullptr));
    EXPECT_STREQ("", GetVariable(table, "b"));
    EXPECT_EQ(nullptr, GetVariable(table, "A"));
    EXPECT_EQ(nullptr, GetVariable(table, ""));
    uint32_t count = 0;
    XmlGetChildElements(table, nullptr, &count);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0u, CollectVariables(nullptr, table, "en_us"));
    XmlFreeDocument(table);
}

}  // namespace
