// A run that is killed with its transaction open: opens the transaction of
// a product, creates a few files in a directory, each after its record,
// then says it is ready and waits to be ended from outside, as an installer
// that is killed in the middle of its list.
//   zs_transaction_probe.exe PRODUCT DIRECTORY READYFILE COUNT
// Ends with 2 for bad arguments, 4 when a step fails and 3 when no one
// ended it within ten minutes.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Transaction.h"
#include "sysutil/Handles.h"

namespace {

std::u16string U(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const std::u16string product = U(argv[1]);
    std::u16string directory = U(argv[2]);
    if (directory.empty() || directory.back() != u'\\') directory.push_back(u'\\');
    const int count = _wtoi(argv[4]);
    if (count <= 0) return 2;

    std::unique_ptr<Transaction> transaction;
    if (Transaction::Open(product, transaction) != RESULT_OK) return 4;
    for (int i = 1; i <= count; ++i) {
        UndoRecord record;
        record.kind = UNDO_FILE_CREATED;
        record.texts.push_back(directory + u"file" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                               u".txt");
        if (ActiveChangeJournal()->Append(record) != RESULT_OK) return 4;
        UniqueHandle file(CreateFileW(W(record.texts[0]), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return 4;
    }
    UniqueHandle ready(CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ready) return 4;
    ready.Reset();
    Sleep(10 * 60 * 1000);
    return 3;
}
