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

// Why: the store asks for a few hundred files every frame; slots for them all up front keep the chains
// short from the first frame instead of growing by doublings as pages fill.
constexpr unsigned STORE_FILE_SLOTS = 1024;

// Why: at namespace scope, not behind a function-local guard, because every request of every frame
// reaches it; it is used only once the program runs, never during another file's start-up.
THashTable<StoreFileNode> s_storeFiles;
unsigned s_storeFileCount;

void FileTableInit() {
    s_storeFiles.SetSlotLimit(4 * STORE_FILE_SLOTS);
    s_storeFiles.Initialize(offsetof(StoreFileNode, link), STORE_FILE_SLOTS);
}

// A request past the lookup: tracks an untracked file (node null), opens it, notices it resident.
uint32_t FileRequestSlow(StoreFileNode* node, uint32_t fileId, uint32_t hash, uint32_t closeWhenReady) {
    if (!node) {
        StoreCall().queueFile(fileId);
        node = new StoreFileNode{fileId, nullptr, 0, {}};
        s_storeFiles.Add(node, hash);
        ++s_storeFileCount;
    }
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

StoreFileNode* FileFind(uint32_t fileId, uint32_t hash) {
    StoreFileNode* node = s_storeFiles.FindHash(hash);
    while (node && node->fileId != fileId) node = s_storeFiles.FindHashNext(node);
    return node;
}

} // namespace

uint32_t StoreFileRequest(uint32_t fileId, uint32_t closeWhenReady) {
    return StoreFileRequestIds(&fileId, 1, closeWhenReady);
}

unsigned StoreFileRequestIds(const uint32_t* fileIds, unsigned count, uint32_t closeWhenReady) {
    if (!s_storeFiles.SlotCount()) FileTableInit();
    // Why: the hashes of a batch are taken first, free of the lookups, so that the table's chains are
    // walked with every hash at hand rather than each lookup waiting on its own hash.
    constexpr unsigned BATCH = 64;
    uint32_t hashes[BATCH];
    unsigned resident = 0;
    for (unsigned first = 0; first < count; first += BATCH) {
        const unsigned n = count - first < BATCH ? count - first : BATCH;
        const uint32_t* ids = fileIds + first;
        for (unsigned i = 0; i < n; ++i) hashes[i] = HashData(ids[i]);
        for (unsigned i = 0; i < n; ++i) {
            if (!ids[i]) continue;
            StoreFileNode* node = FileFind(ids[i], hashes[i]);
            resident += node && node->ready ? 1 : FileRequestSlow(node, ids[i], hashes[i], closeWhenReady);
        }
    }
    return resident;
}

void StoreFileRequestEntry(uint32_t category) {
    if (category >= ConstStoreGetCategoryCount()) return;
    const uint32_t region = StoreAccountRegion();
    const ConstStoreCategory* products = ConstStoreGetCategory(category);
    uint32_t ids[4 * STORE_ENTRIES];
    unsigned count = 0;
    for (const ConstStoreEntry* const* it = products->first; it <= products->last; ++it) {
        if (!StoreEntryInRegion(*it, region)) continue;
        const ConstStoreEntry& product = **it;
        for (uint32_t fileId : {product.iconFile, product.secondFile, product.sharedFile, product.furtherFile})
            if (fileId && count < 4 * STORE_ENTRIES) ids[count++] = fileId;
    }
    StoreFileRequestIds(ids, count, 0);
}

void StoreFileReleaseAll() {
    while (StoreFileNode* node = s_storeFiles.Head()) {
        s_storeFiles.Unlink(node);
        if (node->file) StoreCall().closeFile(node->file);
        delete node;
    }
    s_storeFileCount = 0;
}

unsigned StoreFileCount() {
    return s_storeFileCount;
}
