// Feeds arbitrary bytes to the certificate key-type walk and to the DER
// reader beneath it. Besides the sanitizers' findings: a walk that succeeds
// names RSA or SM2, and the text of every identifier in a tree read whole
// stays within its buffer, whatever its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/CertificateKeyType.h"
#include "platform/DerTree.h"

using namespace certkey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CertKeyType type = 0;
    if (GetCertificateKeyType(data, size, &type) == RESULT_OK && type != CERT_KEY_RSA &&
        type != CERT_KEY_SM2) {
        std::abort();
    }

    DerTree tree;
    if (tree.Read(data, size) != RESULT_OK) return 0;
    // Depth first over the tree without recursion.
    const DerNode* node = tree.Root();
    while (node) {
        if (node->tag == 0x06) {
            char text[16 + 1];
            text[16] = '\x5A';
            ResultCode rc = DerObjectIdToText(*node, text, 16);
            if (text[16] != '\x5A' || (rc == RESULT_OK && std::strlen(text) >= 16)) std::abort();
            char wide[64];
            DerObjectIdToText(*node, wide, sizeof(wide));
        }
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        while (node && !node->nextSibling) node = node->parent;
        if (node) node = node->nextSibling;
    }
    return 0;
}
