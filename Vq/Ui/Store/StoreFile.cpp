// StoreFile.cpp: the store's content-file table: a hash table by file id over nodes kept in one list.
#include "Vq/Ui/Store/StoreFile.h"

#include "Base/Rtl/Hash.h"
#include "Vq/Ui/Store/Store.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include <cstddef>

namespace {

struct StoreFileNode {
    uint32_t fileId; // first: the hash table's 32-bit key
    HFile file;
    uint32_t ready;
    CHashLink link;
};

struct StoreFileTable {
    THashTable<StoreFileNode> table;
    unsigned count = 0;
};

StoreFileTable& FileTable() {
    static StoreFileTable s_table;
    if (!s_table.table.SlotCount()) s_table.table.Initialize(offsetof(StoreFileNode, link), 64);
    return s_table;
}

} // namespace

uint32_t StoreFileRequest(uint32_t fileId, uint32_t closeWhenReady) {
    if (!fileId) return 0;
    StoreFileTable& files = FileTable();
    StoreFileNode* node = files.table.FindKey32(fileId);
    if (!node) {
        StoreCall().queueFile(fileId);
        node = new StoreFileNode{fileId, nullptr, 0, {}};
        files.table.Add(node, HashData(fileId));
        ++files.count;
    }
    if (node->ready) return 1;
    if (!node->file) {
        node->file = StoreCall().openFile(fileId);
        if (!node->file) return 0;
    }
    if (!StoreCall().fileIsReady(node->file)) return 0;
    node->ready = 1;
    if (closeWhenReady) {
        StoreCall().closeFile(node->file);
        node->file = nullptr;
    }
    StoreCall().broadcast(STORE_MSG_FILE_READY, fileId);
    return 1;
}

void StoreFileRequestEntry(uint32_t category) {
    if (category >= ConstStoreGetCategoryCount()) return;
    const uint32_t region = StoreAccountRegion();
    const ConstStoreCategory* products = ConstStoreGetCategory(category);
    for (const ConstStoreEntry* const* it = products->first; it <= products->last; ++it) {
        if (!StoreEntryInRegion(*it, region)) continue;
        const ConstStoreEntry& product = **it;
        for (uint32_t fileId : {product.iconFile, product.secondFile, product.sharedFile, product.furtherFile})
            StoreFileRequest(fileId, 0);
    }
}

void StoreFileReleaseAll() {
    StoreFileTable& files = FileTable();
    while (StoreFileNode* node = files.table.Head()) {
        files.table.Unlink(node);
        if (node->file) StoreCall().closeFile(node->file);
        delete node;
    }
    files.count = 0;
}

unsigned StoreFileCount() {
    return FileTable().count;
}
