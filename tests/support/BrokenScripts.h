#pragma once
// Scripts with one mistake each, the check's message about it, and how the
// installer refuses the same script. The packer's test runs `zpack check`
// on each; the Windows test runs the installer's own steps on each (the
// factory, Parse and Describe of every element, as before a list runs; the
// lookup of the lists; Execute where only running finds the fault), so the
// check and the installer are held to one table.
#include <string>
#include <vector>

#include "CompleteScript.h"
#include "ResultCode.h"

enum class RefusedBy {
    Element,   // the first element of "Insall": no kind (ERR_NOT_FOUND) or Parse/Describe fail
    List,      // the list named in `list` is not found (ERR_NOT_FOUND)
    Execute,   // the first element of "Insall" passes Parse and Describe; Execute fails
    Wizard     // the wizard (its own tests show it): no element is refused
};

struct BrokenScript {
    const char* what;
    ScriptParts parts;
    const char* message;  // what `zpack check --package DIR` prints
    RefusedBy by;
    ResultCode refusal;
    const char* list = "Insall";
};

// The installer's lists around one install element.
inline ScriptParts InstallOf(const std::string& element) {
    ScriptParts parts;
    parts.lists = "<Action name=\"Insall\">\n" + element + "\n</Action>\n<Action name=\"Uninstall\"></Action>\n";
    return parts;
}

inline ScriptParts ListsOf(const std::string& lists) {
    ScriptParts parts;
    parts.lists = lists;
    return parts;
}

inline ScriptParts Without(ScriptParts parts, const std::string& text, const std::string& kindTemplate) {
    parts.skipText = text;
    parts.skipTemplate = kindTemplate;
    return parts;
}

inline std::vector<BrokenScript> BrokenScripts() {
    const std::string reg = "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\Zerpane Tests\" ValueName=\"v\" ";
    std::vector<BrokenScript> scripts = {
        {"misspelt element", InstallOf("<Flie Src=\"$(srcroot)a.txt\" Dest=\"$(InstallDir)\\a.txt\"/>"),
         ":47:1: error: unknown element <Flie>: the installer refuses the list (did you mean File?)", RefusedBy::Element,
         ERR_NOT_FOUND},
        {"misspelt attribute", InstallOf("<File Scr=\"$(srcroot)a.txt\" Dest=\"$(InstallDir)\\a.txt\"/>"),
         "error: <File> without Src, which it requires", RefusedBy::Element, ERR_XML_NO_ATTRIBUTE},
        {"empty required attribute", InstallOf("<DelDir Src=\"\"/>"), "error: <DelDir> Src is empty",
         RefusedBy::Element, ERR_INVALID_PARAMETER},
        {"registry root outside its set",
         InstallOf("<AddRegister Root=\"HKCU\" SubKey=\"Software\\Zerpane Tests\" ValueType=\"REG_SZ\" ValueData=\"x\"/>"),
         "error: <AddRegister> Root=\"HKCU\" is not one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
         "HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG or HKEY_SCOPE (exact case)",
         RefusedBy::Element, ERR_INVALID_PARAMETER},
        {"value type outside its set", InstallOf(reg + "ValueType=\"reg_sz\" ValueData=\"x\"/>"),
         "error: <AddRegister> ValueType=\"reg_sz\" is not one of REG_SZ, REG_DWORD or REG_BINARY (exact case)",
         RefusedBy::Element, ERR_INVALID_PARAMETER},
        {"REG_DWORD that is no number", InstallOf(reg + "ValueType=\"REG_DWORD\" ValueData=\"twenty-five\"/>"),
         "error: REG_DWORD ValueData 'twenty-five' is not a decimal number", RefusedBy::Element, ERR_BAD_DATA},
        {"REG_BINARY that is no hex", InstallOf(reg + "ValueType=\"REG_BINARY\" ValueData=\"0A 0B\"/>"),
         "error: REG_BINARY ValueData '0A 0B' is not hexadecimal", RefusedBy::Element, ERR_BAD_DATA},
        {"os outside its set", InstallOf("<DelFile Src=\"$(InstallDir)\\a.txt\" os=\"OS64\"/>"),
         "error: <DelFile> os=\"OS64\" is not one of os64 or os32 (exact case)", RefusedBy::Element,
         ERR_INVALID_PARAMETER},
        {"task type outside its set", InstallOf("<SetAppTaskScheduler Name=\"t\" Type=\"Make\"/>"),
         "error: <SetAppTaskScheduler> Type=\"Make\" is not one of Create, Delete, Run or End", RefusedBy::Element,
         ERR_INVALID_PARAMETER},
        {"task created without a program",
         InstallOf("<SetAppTaskScheduler Name=\"t\" Type=\"Create\" Interval=\"5\"/>"),
         "error: <SetAppTaskScheduler> without AppPath, which it requires", RefusedBy::Element,
         ERR_XML_NO_ATTRIBUTE},
        {"process to end not named", InstallOf("<KillProcess Pid=\"0\"/>"),
         "error: <KillProcess> names no process: give Name, or a non-zero Pid", RefusedBy::Element,
         ERR_SCRIPT_INCOMPLETE},
        {"empty store name", InstallOf("<RegCertFile Src=\"$(srcroot)a.txt\" StoreName=\"\"/>"),
         "error: <RegCertFile> StoreName is empty", RefusedBy::Element, ERR_INVALID_PARAMETER},
        {"missing description template", Without(InstallOf("<DelFile Src=\"$(InstallDir)\\a.txt\"/>"), "", "DelFile"),
         ":46:1: error: no description template for DelFile: add <DelFile>", RefusedBy::Element,
         ERR_SCRIPT_INCOMPLETE},
        {"install list misspelt", ListsOf("<Action name=\"Install\"></Action>\n<Action name=\"Uninstall\"></Action>\n"),
         "error: list \"Install\" is never run: the engine's list is named \"Insall\" (spelt so)", RefusedBy::List,
         ERR_NOT_FOUND, "Insall"},
        {"uninstall list missing", ListsOf("<Action name=\"Insall\"></Action>\n"),
         "error: an \"Insall\" list but no \"Uninstall\" list: the uninstaller would fail", RefusedBy::List,
         ERR_NOT_FOUND, "Uninstall"},
        {"source not in the package",
         InstallOf("<File Src=\"$(srcroot)PackageFiles\\helo.exe\" Dest=\"$(srcroot)out\\hello.exe\"/>"),
         "error: <File> Src names PackageFiles\\helo.exe in the package, but ", RefusedBy::Execute, 2},
        {"wizard text missing", Without(ScriptParts(), "IDS_BTN_FININSH", ""), "error: missing text IDS_BTN_FININSH that the wizard shows",
         RefusedBy::Wizard, RESULT_OK},
    };
    return scripts;
}
