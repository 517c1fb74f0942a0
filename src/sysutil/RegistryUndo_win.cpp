// Putting back what the run changed: Registry (the undo of this area), and
// the savers the registry operations call before each change.
#include "sysutil/RegistryUndo.h"

#include <set>

#include "sysutil/Handles.h"
#include "sysutil/RegFileImport.h"
#include "sysutil/RegFileNames.h"
#include "sysutil/RegistryOps.h"
#include "sysutil/RegistryOpsCore.h"
#include "sysutil/RegistryTreeImage.h"
#include "sysutil/RegistryUndoRules.h"

// W() hands char16_t buffers to the system as wchar_t, which is only sound when both are two bytes
// wide.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the system as wchar_t");

namespace {

// A value or a tree whose image is larger than this is not saved: one
// journal record holds at most 64 MiB, and the record's other fields need
// room too.
constexpr size_t kMaxSavedBytes = 48u * 1024u * 1024u;

// The pointer is into the string's own buffer, so it is valid only while that string lives and is
// not changed.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A null result is how a bad root number is rejected. UndoRegistryChange refuses the record, and
// Scope in SaveRegFileBeforeImport skips the item.
HKEY RootKeyOf(uint64_t undoRoot) {
    const uint32_t value = RegistryRootFromUndoRoot(undoRoot);
    if (value == 0) return nullptr;
    // Predefined keys are sign-extended 32-bit values.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(value)));
}

// The journal's number of one of the five predefined keys; false for any
// other handle (an opened key's handle may share the low 32 bits of one).
bool UndoRootOf(HKEY root, uint32_t& undoRoot) {
    // Truncating to 32 bits, then rebuilding the full handle and comparing it, accepts only the
    // exact predefined handle.
    const uint32_t value = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(root));
    return UndoRootFromRegistryRoot(value, undoRoot) && RootKeyOf(undoRoot) == root;
}

// The fixed positions are number 0 for the root, number 1 for the view and text 0 for the path.
// Value records append the name as text 1, and existence and type as numbers 2 and 3;
// UndoRegistryChange and UndoValue read them back by these positions.
UndoRecord RegistryRecord(uint16_t kind, enum UndoChange change, uint32_t undoRoot, uint32_t view,
                          const std::u16string& subKey) {
    UndoRecord record;
    record.kind = kind;
    record.change = change;
    record.numbers = {undoRoot, view};
    record.texts = {subKey};
    return record;
}

// The value's type and bytes, whatever their size. 2 when it does not exist.
ResultCode ReadValue(HKEY key, const std::u16string& name, DWORD& type, std::vector<uint8_t>& data) {
    // Starts with 256 bytes. For example, a 1000-byte value fails once with ERROR_MORE_DATA and
    // size set to 1000; the retry succeeds and the vector is cut to the bytes written.
    DWORD size = 256;
    for (;;) {
        data.resize(size);
        // The size is passed in as the buffer's room and comes back as the bytes written or
        // needed, so it is reset before each call.
        size = static_cast<DWORD>(data.size());
        const LSTATUS rc = RegQueryValueExW(key, W(name), nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            data.resize(size);
            return RESULT_OK;
        }
        if (rc != ERROR_MORE_DATA) return static_cast<ResultCode>(rc);
        // The value may have grown since: ask again with what it needs now.
        if (size <= data.size()) size = static_cast<DWORD>(data.size() * 2);
        if (size > kMaxSavedBytes) return ERROR_FILE_TOO_LARGE;
    }
}

// Reads the key's values and, key by key, its sub-keys into `image`;
// `bytes` counts the image's size so far, which must stay below
// kMaxSavedBytes.
ResultCode ReadTree(HKEY key, REGSAM readRights, RegistryKeyImage& image, size_t& bytes, uint32_t depth) {
    // The same limit DecodeRegistryTree enforces, so any tree saved here can also be read back
    // from the journal.
    if (depth > kRegistryImageMaxDepth) return ERR_BAD_DATA;
    // The counts and longest name and data lengths size the buffers once, so the usual enumeration
    // needs no retry.
    DWORD subKeys = 0, maxSubKeyChars = 0, values = 0, maxValueChars = 0, maxDataBytes = 0;
    LSTATUS rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKeyChars, nullptr,
                                  &values, &maxValueChars, &maxDataBytes, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);

    // The reported longest name excludes the terminating null, hence the extra room; the data
    // buffer also gets one byte beyond the largest value.
    std::vector<wchar_t> name(maxValueChars + 2);
    std::vector<uint8_t> data(maxDataBytes + 1);
    // A retry with ERROR_MORE_DATA decrements the index, so the loop's increment lands on the same
    // value again.
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        rc = RegEnumValueW(key, index, name.data(), &nameChars, nullptr, &type, data.data(), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) {
            // Changed since the key was asked about: larger room, same index.
            name.resize(name.size() < 16384 ? 16384 : name.size());
            // The data buffer takes the size just reported, or doubles when that is not larger. It
            // stops at kMaxSavedBytes rather than growing without end.
            data.resize(size > data.size() ? size : data.size() * 2);
            if (data.size() > kMaxSavedBytes) return ERROR_FILE_TOO_LARGE;
            --index;
            continue;
        }
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        RegistryValueImage value;
        value.name.assign(reinterpret_cast<const char16_t*>(name.data()), nameChars);
        value.type = type;
        value.data.assign(data.begin(), data.begin() + size);
        // This mirrors EncodeRegistryTree's layout: 12 bytes for name length, type and data
        // length, two per UTF-16 character, then the data. A value named Path with 20 bytes adds
        // 12 + 8 + 20 = 40.
        bytes += 12 + 2 * static_cast<size_t>(nameChars) + size;
        if (bytes > kMaxSavedBytes) return ERROR_FILE_TOO_LARGE;
        image.values.push_back(std::move(value));
    }

    // At least 260 characters, and two beyond the longest sub-key name reported.
    std::vector<wchar_t> keyName(maxSubKeyChars + 2 < 260 ? 260 : maxSubKeyChars + 2);
    for (DWORD index = 0;; ++index) {
        DWORD chars = static_cast<DWORD>(keyName.size());
        rc = RegEnumKeyExW(key, index, keyName.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        RegistryKeyImage sub;
        sub.name.assign(reinterpret_cast<const char16_t*>(keyName.data()), chars);
        RegKey child;
        // The child is opened with the same rights, so it stays in the view that key64 chose.
        rc = RegOpenKeyExW(key, keyName.data(), 0, readRights, child.Receive());
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        const ResultCode read = ReadTree(child.Get(), readRights, sub, bytes, depth + 1);
        if (read != RESULT_OK) return read;
        // A sub-key adds 12 bytes (name length, value count, sub-key count) plus its name. It is
        // counted after its own tree, which has already added its contents to `bytes`.
        bytes += 12 + 2 * sub.name.size();
        if (bytes > kMaxSavedBytes) return ERROR_FILE_TOO_LARGE;
        image.subKeys.push_back(std::move(sub));
    }
    return RESULT_OK;
}

// Makes the key (and the path to it) under `parent` and writes the image
// into it.
ResultCode WriteTree(HKEY parent, const std::u16string& subKey, REGSAM writeRights,
                     const RegistryKeyImage& image) {
    // RegCreateKeyExW opens the key if it exists and otherwise creates it with any missing
    // parents. Values are written before sub-keys; the first failure returns at once and leaves
    // what was already written in place.
    RegKey key;
    LSTATUS rc = RegCreateKeyExW(parent, W(subKey), 0, nullptr, REG_OPTION_NON_VOLATILE, writeRights,
                                 nullptr, key.Receive(), nullptr);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    for (const RegistryValueImage& value : image.values) {
        rc = RegSetValueExW(key.Get(), W(value.name), 0, value.type,
                            value.data.empty() ? nullptr : value.data.data(),
                            static_cast<DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    }
    for (const RegistryKeyImage& sub : image.subKeys) {
        const ResultCode written = WriteTree(key.Get(), sub.name, writeRights, sub);
        if (written != RESULT_OK) return written;
    }
    return RESULT_OK;
}

// Where the savers stand: the journal and the item's root and view.
struct SaveScope {
    // The journal is set even when Scope returns false; the other fields are valid only after it
    // returns true.
    ChangeJournal* journal = nullptr;
    HKEY root = nullptr;
    uint32_t undoRoot = 0;
    uint32_t view = 0;
    int32_t key64 = 0;
};

// False with rc 0 when there is nothing to save (no journal, a null root).
bool Scope(HKEY root, int32_t key64, SaveScope& scope, ResultCode& rc) {
    // Preset to 0, so the no-journal and null-root exits report nothing to save rather than an
    // error.
    rc = RESULT_OK;
    scope.journal = ActiveChangeJournal();
    if (scope.journal == nullptr || root == nullptr) return false;
    if (!UndoRootOf(root, scope.undoRoot)) {
        rc = ERR_INVALID_PARAMETER;
        return false;
    }
    scope.root = root;
    scope.key64 = key64;
    scope.view = RegistryUndoView(key64);
    return true;
}

// The record of the outermost missing key of `subKey`, the first time it
// is missing in this run; nothing when the whole path exists.
ResultCode CollectKeyCreation(const SaveScope& scope, const std::u16string& subKey, TouchScope& touches,
                              std::vector<UndoRecord>& records) {
    // If the whole path opens, nothing is missing and nothing is recorded.
    const REGSAM readRights = RegistryAccessRights(false, scope.key64);
    RegKey key;
    LSTATUS rc = RegOpenKeyExW(scope.root, W(subKey), 0, readRights, key.Receive());
    if (rc == ERROR_SUCCESS) return RESULT_OK;
    if (rc != ERROR_FILE_NOT_FOUND) return static_cast<ResultCode>(rc);

    std::vector<std::u16string> prefixes;
    // The prefixes are tried in the order RegistryKeyPrefixes gives them. The first one that
    // cannot be opened is recorded, and its undo deletes it with everything the run put below it.
    if (!RegistryKeyPrefixes(subKey, prefixes)) return ERR_FAILED;
    for (const std::u16string& prefix : prefixes) {
        rc = RegOpenKeyExW(scope.root, W(prefix), 0, readRights, key.Receive());
        if (rc == ERROR_SUCCESS) continue;
        if (rc != ERROR_FILE_NOT_FOUND) return static_cast<ResultCode>(rc);
        // The loop stops at the first missing prefix even when it was recorded earlier in the run.
        // A deeper missing key lies inside that tree, so it needs no record of its own.
        if (touches.FirstTouch(RegistryKeyCreatedTouchKey(scope.undoRoot, scope.view, prefix)))
            records.push_back(RegistryRecord(UNDO_REGISTRY_KEY_CREATED, UNDO_CHANGE_WRITE, scope.undoRoot,
                                             scope.view, prefix));
        break;
    }
    return RESULT_OK;
}

// A write into a missing key yields two records, the created key's record first and then the
// value's record with existed 0. Every registry read finishes before FirstTouch is asked about the
// value.
ResultCode CollectValue(const SaveScope& scope, const std::u16string& subKey, const std::u16string& valueName,
                        enum UndoChange change, TouchScope& touches, std::vector<UndoRecord>& records) {
    const REGSAM readRights = RegistryAccessRights(false, scope.key64);
    RegKey key;
    LSTATUS rc = RegOpenKeyExW(scope.root, W(subKey), 0, readRights, key.Receive());
    bool existed = false;
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (rc == ERROR_FILE_NOT_FOUND) {
        // Nothing to delete; a write makes the missing keys first.
        if (change == UNDO_CHANGE_REMOVE) return RESULT_OK;
        const ResultCode created = CollectKeyCreation(scope, subKey, touches, records);
        if (created != RESULT_OK) return created;
    } else if (rc != ERROR_SUCCESS) {
        return static_cast<ResultCode>(rc);
    } else {
        const ResultCode read = ReadValue(key.Get(), valueName, type, data);
        // A missing value is a normal state to save and gives existed 0. Any other read error
        // fails the change.
        if (read != RESULT_OK && read != ERROR_FILE_NOT_FOUND) return read;
        existed = read == RESULT_OK;
    }
    if (!touches.FirstTouch(RegistryValueTouchKey(scope.undoRoot, scope.view, subKey, valueName)))
        return RESULT_OK;
    UndoRecord record = RegistryRecord(UNDO_REGISTRY_VALUE, change, scope.undoRoot, scope.view, subKey);
    record.texts.push_back(valueName);
    // For a value that did not exist, the type is 0 and the data stays empty.
    record.numbers.push_back(existed ? 1 : 0);
    record.numbers.push_back(existed ? type : 0);
    record.data = std::move(data);
    records.push_back(std::move(record));
    return RESULT_OK;
}

// The tree is read into memory and its size checked before FirstTouch. A tree too large or too
// deep fails the deletion instead of being marked as saved.
ResultCode CollectTree(const SaveScope& scope, const std::u16string& subKey, TouchScope& touches,
                       std::vector<UndoRecord>& records) {
    if (subKey.empty()) return RESULT_OK;
    const REGSAM readRights = RegistryAccessRights(false, scope.key64);
    RegKey key;
    LSTATUS rc = RegOpenKeyExW(scope.root, W(subKey), 0, readRights, key.Receive());
    if (rc == ERROR_FILE_NOT_FOUND) return RESULT_OK;
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    RegistryKeyImage image;
    size_t bytes = 0;
    const ResultCode read = ReadTree(key.Get(), readRights, image, bytes, 1);
    if (read != RESULT_OK) return read;
    if (!touches.FirstTouch(RegistryTreeTouchKey(scope.undoRoot, scope.view, subKey)))
        return RESULT_OK;
    // The record's data is the encoded image; UndoRegistryChange decodes it and writes the tree
    // again.
    UndoRecord record = RegistryRecord(UNDO_REGISTRY_KEY_SAVED, UNDO_CHANGE_REMOVE, scope.undoRoot, scope.view,
                                       subKey);
    EncodeRegistryTree(image, record.data);
    records.push_back(std::move(record));
    return RESULT_OK;
}

// Existed 1 makes the key again if needed and writes the saved type and bytes. Otherwise the value
// is deleted, and a missing key or value counts as already undone.
ResultCode UndoValue(HKEY root, const UndoRecord& record, REGSAM writeRights) {
    const std::u16string& subKey = record.Text(0);
    const std::u16string& name = record.Text(1);
    RegKey key;
    if (record.Number(2) == 1) {
        // The key too, should it be missing: the value was there.
        LSTATUS rc = RegCreateKeyExW(root, W(subKey), 0, nullptr, REG_OPTION_NON_VOLATILE, writeRights,
                                     nullptr, key.Receive(), nullptr);
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        rc = RegSetValueExW(key.Get(), W(name), 0, static_cast<DWORD>(record.Number(3)),
                            record.data.empty() ? nullptr : record.data.data(),
                            static_cast<DWORD>(record.data.size()));
        return static_cast<ResultCode>(rc);
    }
    LSTATUS rc = RegOpenKeyExW(root, W(subKey), 0, writeRights, key.Receive());
    if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(key.Get(), W(name));
    return rc == ERROR_FILE_NOT_FOUND ? RESULT_OK : static_cast<ResultCode>(rc);
}

// Deletes the key's tree; a key that is gone already is as wanted.
ResultCode DeleteTreeIfPresent(HKEY root, const std::u16string& subKey, int32_t key64) {
    // An empty path would name the root itself, which is never deleted.
    if (subKey.empty()) return ERR_BAD_DATA;
    const ResultCode rc = DeleteRegistryTreeUnsaved(root, subKey, key64);
    return rc == ERROR_FILE_NOT_FOUND ? RESULT_OK : rc;
}

}  // namespace

// The three savers share one shape: Scope, then collect into a list, then write the whole list in
// one TouchScope::Write. A collect error returns before anything is appended.
ResultCode SaveRegistryValueBeforeChange(HKEY root, const std::u16string& subKey,
                                         const std::u16string& valueName, int32_t key64,
                                         enum UndoChange change) {
    SaveScope scope;
    ResultCode rc = RESULT_OK;
    if (!Scope(root, key64, scope, rc)) return rc;
    TouchScope touches(*scope.journal);
    std::vector<UndoRecord> records;
    rc = CollectValue(scope, subKey, valueName, change, touches, records);
    return rc == RESULT_OK ? touches.Write(records) : rc;
}

ResultCode SaveRegistryKeyBeforeCreate(HKEY root, const std::u16string& subKey, int32_t key64) {
    SaveScope scope;
    ResultCode rc = RESULT_OK;
    if (!Scope(root, key64, scope, rc)) return rc;
    TouchScope touches(*scope.journal);
    std::vector<UndoRecord> records;
    rc = CollectKeyCreation(scope, subKey, touches, records);
    return rc == RESULT_OK ? touches.Write(records) : rc;
}

ResultCode SaveRegistryTreeBeforeDelete(HKEY root, const std::u16string& subKey, int32_t key64) {
    SaveScope scope;
    ResultCode rc = RESULT_OK;
    if (!Scope(root, key64, scope, rc)) return rc;
    TouchScope touches(*scope.journal);
    std::vector<UndoRecord> records;
    rc = CollectTree(scope, subKey, touches, records);
    return rc == RESULT_OK ? touches.Write(records) : rc;
}

// The view number gives back key64, which picks the write rights so the undo touches the same view
// the change did.
ResultCode UndoRegistryChange(const UndoRecord& record) {
    const HKEY root = RootKeyOf(record.Number(0));
    if (root == nullptr) return ERR_BAD_DATA;
    const int32_t key64 = record.Number(1) != 0 ? 1 : 0;
    const REGSAM writeRights = RegistryAccessRights(true, key64);
    switch (record.kind) {
        case UNDO_REGISTRY_VALUE:
            return UndoValue(root, record, writeRights);
        case UNDO_REGISTRY_KEY_CREATED:
            return DeleteTreeIfPresent(root, record.Text(0), key64);
        case UNDO_REGISTRY_KEY_SAVED: {
            // Read before anything is deleted: a damaged image leaves the
            // key as it is.
            RegistryKeyImage image;
            // Decoding comes before deleting, and the deletion runs before the rewrite. The
            // restored key then holds exactly the saved tree, with nothing the run added below it.
            if (record.Text(0).empty() || !DecodeRegistryTree(record.data.data(), record.data.size(), image))
                return ERR_BAD_DATA;
            const ResultCode rc = DeleteTreeIfPresent(root, record.Text(0), key64);
            if (rc != RESULT_OK) return rc;
            return WriteTree(root, record.Text(0), writeRights, image);
        }
        default:
            return ERR_BAD_DATA;
    }
}

// ---- the registry editor's scripts ----------------------------------------

namespace {

// A registry script larger than this is refused before any bytes are read.
constexpr LONGLONG kMaxRegFileBytes = 64ll * 1024 * 1024;

ResultCode ReadWholeFile(const char16_t* path, std::vector<uint8_t>& bytes, bool& missing) {
    missing = false;
    // The share flags let the file be read while other processes hold it open for writing or
    // deleting.
    UniqueHandle file(CreateFileW(reinterpret_cast<const wchar_t*>(path), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // A missing file or folder is not an error; the caller sees `missing` and saves nothing.
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return missing ? RESULT_OK : error;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size)) return GetLastError();
    if (size.QuadPart > kMaxRegFileBytes) return ERROR_FILE_TOO_LARGE;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr))
            return GetLastError();
        // The loop stops early if the file ends before its reported size, and the buffer is cut to
        // the bytes actually read.
        if (read == 0) break;
        done += read;
    }
    bytes.resize(done);
    return RESULT_OK;
}

// The keys and values the registry script at `path` names. 0 with no
// items when the file does not exist; ERR_BAD_DATA when it is no script.
ResultCode ReadRegFileItems(const char16_t* path, std::vector<RegFileItem>& items) {
    std::vector<uint8_t> bytes;
    bool missing = false;
    ResultCode rc = ReadWholeFile(path, bytes, missing);
    if (rc != RESULT_OK || missing) return rc;
    std::u16string text;
    // Bytes that cannot be turned into text fail as ERR_BAD_DATA, before any item is listed.
    if (!RegFileText(bytes.data(), bytes.size(), text)) return ERR_BAD_DATA;
    RegFileItems(text, items);
    return RESULT_OK;
}

}  // namespace

// Finds the first item whose root is not the current user's and sets `other` to that root's name,
// a backslash and the path. For example, root number 2 with Software\X gives
// HKEY_LOCAL_MACHINE\Software\X. `other` stays empty when every item is under the current user or
// the file does not exist.
ResultCode FindRegFileKeyOutsideUser(const char16_t* path, std::u16string& other) {
    other.clear();
    if (path == nullptr || path[0] == u'\0') return ERR_INVALID_PARAMETER;
    std::vector<RegFileItem> items;
    ResultCode rc = ReadRegFileItems(path, items);
    if (rc != RESULT_OK) return rc;
    static const char16_t* const kRootNames[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                                 u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"};
    for (const RegFileItem& item : items) {
        if (item.root == UNDO_ROOT_CURRENT_USER) continue;
        // Root numbers below 5 index the name table; any other number shows as ?.
        other = item.root < 5 ? kRootNames[item.root] : u"?";
        other += u"\\" + item.subKey;
        break;
    }
    return RESULT_OK;
}

ResultCode SaveRegFileBeforeImport(const char16_t* path, int32_t key64) {
    ChangeJournal* journal = ActiveChangeJournal();
    // The journal is checked first, so with no active journal even a null path returns 0.
    if (journal == nullptr) return RESULT_OK;
    if (path == nullptr || path[0] == u'\0') return ERR_INVALID_PARAMETER;
    std::vector<RegFileItem> items;
    ResultCode rc = ReadRegFileItems(path, items);
    if (rc != RESULT_OK || items.empty()) return rc;

    // Every item is saved as the registry is before the import, all in one
    // append: the editor changes them in one go.
    TouchScope touches(*journal);
    // One TouchScope covers every item, so a key or value named twice in the script is saved only
    // once.
    std::vector<UndoRecord> records;
    for (const RegFileItem& item : items) {
        SaveScope scope;
        // An item whose root number maps to no handle gets a null root. Scope then returns false
        // with rc 0, and that item is skipped.
        if (!Scope(RootKeyOf(item.root), key64, scope, rc)) {
            if (rc != RESULT_OK) return rc;
            continue;
        }
        switch (item.change) {
            case REG_FILE_KEY_WRITE:
                rc = CollectKeyCreation(scope, item.subKey, touches, records);
                break;
            case REG_FILE_KEY_DELETE:
                rc = CollectTree(scope, item.subKey, touches, records);
                break;
            case REG_FILE_VALUE_WRITE:
                rc = CollectValue(scope, item.subKey, item.valueName, UNDO_CHANGE_WRITE, touches, records);
                break;
            case REG_FILE_VALUE_DELETE:
                rc = CollectValue(scope, item.subKey, item.valueName, UNDO_CHANGE_REMOVE, touches, records);
                break;
        }
        // Any item's error returns before the write, so a failed import appends no records at all.
        if (rc != RESULT_OK) return rc;
    }
    return touches.Write(records);
}
