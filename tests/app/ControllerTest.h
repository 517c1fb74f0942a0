#pragma once
// Pieces shared by the Windows tests of the setup controller and the action
// list runner: packages written with the package writer, setup scripts in
// their usual shape, and a controller whose seams keep boxes and
// self-deletion out of the test process.
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StringSink.h"
#include "TestSupport.h"
#include "app/SetupController.h"
#include "package/PackageWriter.h"

namespace ctltest {

inline std::wstring W(const std::string& utf8) {
    std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string Read(const std::string& path) {
    std::string bytes;
    return ReadFileBytes(path, bytes) ? bytes : "<missing>";
}

inline std::string Utf8(const EncodedString& s) { return U8(s.WideString()); }

// A package of the given files; paths use '/' between components.
inline std::string BuildPackage(const std::map<std::string, std::string>& files) {
    struct Node {
        std::map<std::string, std::unique_ptr<Node>> dirs;
        std::map<std::string, std::string> files;
    } root;
    for (const auto& file : files) {
        Node* node = &root;
        std::string path = file.first;
        size_t slash;
        while ((slash = path.find('/')) != std::string::npos) {
            std::unique_ptr<Node>& child = node->dirs[path.substr(0, slash)];
            if (!child) child.reset(new Node);
            node = child.get();
            path.erase(0, slash + 1);
        }
        node->files[path] = file.second;
    }
    StringSink sink;
    PackageWriter writer(sink, 1252);
    struct Walk {
        static void Tree(PackageWriter& w, const Node& node) {
            for (const auto& dir : node.dirs) {
                w.BeginDirectory(U16(dir.first));
                Tree(w, *dir.second);
                w.EndDirectory();
            }
            for (const auto& file : node.files) {
                w.BeginFile(U16(file.first));
                w.WriteFileData(file.second.data(), file.second.size());
                w.EndFile();
            }
        }
    };
    Walk::Tree(writer, root);
    return writer.Finish() == RESULT_OK ? sink.bytes : std::string();
}

// A setup script: the product values (each line a complete element, so a
// test can leave one out or change it) and the rest of Config.
inline std::string ScriptText(const std::string& setupInfo, const std::string& rest) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n<SetupInfo>" + setupInfo +
           "</SetupInfo>\n" + rest + "\n</Config>\n";
}

inline std::string ProductInfo(const std::string& version = "6.2.3.11",
                               const std::string& installDir = "<InstallDir>$(srcroot)App</InstallDir>") {
    return "<ProductCode>{ZS-TEST-PRODUCT}</ProductCode>"
           "<ProductName>Hello</ProductName>"
           "<Publisher>Pelmora</Publisher>"
           "<Version>" + version + "</Version>" + installDir;
}

// What the seams saw.
struct SeamLog {
    int administrator = 1;
    std::vector<std::string> boxes;  // "caption|text"
    int selfDeletes = 0;
};

SeamLog& Seams();

// A controller of its own for each test, with the seams set.
inline void UseTestSeams(SetupController& controller) {
    ControllerSeams seams;
    seams.isAdministrator = [] { return Seams().administrator; };
    seams.messageBox = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) {
        std::wstring c(caption), t(text);
        Seams().boxes.push_back(U8(std::u16string(c.begin(), c.end())) + "|" +
                                U8(std::u16string(t.begin(), t.end())) + "|" +
                                std::to_string(flags));
        return IDOK;
    };
    seams.selfDelete = [] {
        ++Seams().selfDeletes;
        return 1;
    };
    controller.SetSeams(seams);
}

}  // namespace ctltest
