/*
 * Builds a small package in memory, loads one script action and checks which package entries
 * MarkPackageUses flags as needed from the package directory. Plain <File> copies flag nothing. An
 * element that reaches a package path in another way flags the files under it: a started program,
 * a .reg import, a directory copy, or a quoted command line in a child element. A source the
 * package lacks flags every entry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "../script/ScriptFixture.h"
#include "StringSink.h"
#include "appcore/PackagePlan.h"
#include "package/PackageWriter.h"

namespace {

// The package directory ScriptOn gives srcroot.
const char16_t kPackageDir[] = u"C:\\Temp\\ZerpaneV2Package_0000ABCD\\";

// Each file gets one byte of data. An ASSERT here only returns from this helper, so Package()
// carries on after a failure.
void File(PackageWriter& w, const std::u16string& name) {
    ASSERT_EQ(w.BeginFile(name), RESULT_OK);
    ASSERT_EQ(w.WriteFileData("x", 1), RESULT_OK);
    ASSERT_EQ(w.EndFile(), RESULT_OK);
}

// PackageFiles\{SetupScript.xml, Bin\{tool.exe, helper.dll}, Product\{readme.txt, docs\changes.txt},
// Reg\settings.reg}
std::string Package() {
    StringSink sink;
    PackageWriter w(sink, 1252);
    EXPECT_EQ(w.BeginDirectory(u"PackageFiles"), RESULT_OK);
    File(w, u"SetupScript.xml");
    EXPECT_EQ(w.BeginDirectory(u"Bin"), RESULT_OK);
    File(w, u"tool.exe");
    File(w, u"helper.dll");
    EXPECT_EQ(w.EndDirectory(), RESULT_OK);
    EXPECT_EQ(w.BeginDirectory(u"Product"), RESULT_OK);
    File(w, u"readme.txt");
    EXPECT_EQ(w.BeginDirectory(u"docs"), RESULT_OK);
    File(w, u"changes.txt");
    EXPECT_EQ(w.EndDirectory(), RESULT_OK);
    EXPECT_EQ(w.EndDirectory(), RESULT_OK);
    EXPECT_EQ(w.BeginDirectory(u"Reg"), RESULT_OK);
    File(w, u"settings.reg");
    EXPECT_EQ(w.EndDirectory(), RESULT_OK);
    // This closes PackageFiles; every BeginDirectory must be matched before Finish.
    EXPECT_EQ(w.EndDirectory(), RESULT_OK);
    EXPECT_EQ(w.Finish(), RESULT_OK);
    return sink.bytes;
}

// The same entry copied by <File> and used from the package directory by
// another element: the other use brings out its directory, the copy alone
// brings out nothing.
TEST(PackagePlan, MarksWhatOtherElementsUseFromThePackageDirectory) {
    // A use of tool.exe alone yields both Bin files, so a use marks the entry's whole directory.
    const std::set<std::string> bin = {"\\PackageFiles\\Bin\\tool.exe", "\\PackageFiles\\Bin\\helper.dll"};
    const std::set<std::string> all = {"\\PackageFiles\\SetupScript.xml",
                                       "\\PackageFiles\\Bin\\tool.exe",
                                       "\\PackageFiles\\Bin\\helper.dll",
                                       "\\PackageFiles\\Product\\readme.txt",
                                       "\\PackageFiles\\Product\\docs\\changes.txt",
                                       "\\PackageFiles\\Reg\\settings.reg"};
    // An explicit file, a wildcard directory copy, and $(srcexe), which lies outside the package.
    const std::string copies =
        "<File Src=\"$(srcroot)PackageFiles\\Bin\\tool.exe\" Dest=\"$(pf32)\\App\\tool.exe\" CmpVer=\"true\"/>"
        "<File Src=\"$(srcroot)PackageFiles\\Product\\*\" Dest=\"$(pf32)\\App\\*\"/>"
        "<File Src=\"$(srcexe)\" Dest=\"$(pf32)\\App\\uninstall.exe\"/>";
    struct Case {
        const char* name;
        std::string elements;
        std::set<std::string> marked;
    } cases[] = {
        {"copies only", copies, {}},
        {"a started program", copies + "<StartProcess Src=\"$(srcroot)PackageFiles\\Bin\\tool.exe\"/>", bin},
        {"a .reg import", copies + "<RunRegFile Src=\"$(srcroot)PackageFiles\\Reg\\settings.reg\"/>",
         {"\\PackageFiles\\Reg\\settings.reg"}},
        {"a directory copy read from the disk", copies + "<File Src=\"$(srcroot)PackageFiles\\Bin\" Dest=\"C:\\x\"/>",
         bin},
        {"a source the package lacks", copies + "<File Src=\"$(srcroot)PackageFiles\\none.dll\" Dest=\"C:\\x.dll\"/>",
         all},
        {"a command line in a child",
         copies + "<Custom><Run Cmd=\"cmd /c &quot;$(srcroot)PackageFiles\\Bin\\tool.exe&quot; /x\"/></Custom>", bin},
    };
    const std::string package = Package();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptOn on;
        ASSERT_EQ(0u, on.LoadAndResolve(Script("<Action name=\"Insall\">" + c.elements + "</Action>")));
        std::unique_ptr<ScriptNode> list = on.script.FindSection("Action", "Insall");
        ASSERT_NE(list, nullptr);
        PackageContent content;
        // The listing comes from the bytes, and the directory is the one $(srcroot) resolves to,
        // so resolved sources can be matched to entries.
        ASSERT_TRUE(content.OpenCopy(reinterpret_cast<const uint8_t*>(package.data()), package.size()));
        content.SetDirectory(kPackageDir);
        MarkPackageUses(*list, content);
        // Gathered into a set so the comparison does not depend on the listing's order.
        std::set<std::string> marked;
        for (const PackageEntry& e : content.Listing())
            if (content.IsMarked(e)) marked.insert(U8(e.path));
        EXPECT_EQ(marked, c.marked);
    }
}

}  // namespace
