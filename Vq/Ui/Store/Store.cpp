// Store.cpp: the store's outside calls and the checked readers of the account server's store records.
#include "Vq/Ui/Store/Store.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Download/Download.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Store/StoreLocal.h"

#include <cstring>

namespace {

// Routes the store's calls to the account client, frames, text and files through a replaceable
// table, and checks the account server's records before the store uses them. StoreCall returns the
// table in force, which is the real one unless StoreTestSetCalls has put another in its place. The
// two readers are independent of the table: they copy a posted record, check it and hand it out
// whole or not at all.
const StoreCalls s_storeRealCalls = {
    [] { return GcGetAccountRights(0); },
    [] { return GcGetAccountRightsEx(0); },
    [](uint32_t type) { return GcGetFeatureCount(type); },
    [] { return GcGetAccountTerritory(); },
    [] { return (uint32_t)TextGetLanguage(); },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t fileId) { DownloadQueueFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY); },
    [](uint32_t fileId) { return FileOpenId(fileId, FILE_OPEN_READ, nullptr); },
    [](HFile file) { return FileIsReady(file); },
    [](HFile file) { HandleClose(file); },
};
// Holds a pointer, not a copy: a table given to StoreTestSetCalls must live until another call
// replaces it. Null brings the real table back.
const StoreCalls* s_storeCalls = &s_storeRealCalls;

} // namespace

const StoreCalls& StoreCall() {
    return *s_storeCalls;
}

const StoreCalls& StoreRealCalls() {
    return s_storeRealCalls;
}

void StoreTestSetCalls(const StoreCalls* calls) {
    s_storeCalls = calls ? calls : &s_storeRealCalls;
}

int StoreCatalogRead(const void* data, size_t bytes, StoreCatalogRecord* out) {
    if (!data || bytes != sizeof(StoreCatalogRecord)) {
        LogMsg(LOG_ERROR, "StoreCatalogRead: a catalog of %u bytes, not %u: refused", (unsigned)bytes,
               (unsigned)sizeof(StoreCatalogRecord));
        return 0;
    }
    // The bytes go through a local copy, which needs no alignment of data and keeps out unchanged
    // until the checks have passed.
    StoreCatalogRecord record;
    memcpy(&record, data, sizeof(record));
    // The currency picks a row of prices, so 3 is the last one accepted. The item limit is the
    // store's own and lower than the record's 128 slots: 79 items pass, 80 are refused.
    if (record.currency >= STORE_CURRENCIES || record.itemCount > STORE_CATALOG_ITEMS) {
        LogMsg(LOG_ERROR, "StoreCatalogRead: currency slot %u and %u items (at most %u slots and %u items): refused",
               record.currency, record.itemCount, STORE_CURRENCIES, STORE_CATALOG_ITEMS);
        return 0;
    }
    *out = record;
    // 1 means well formed, not successful: the record's error word is not looked at here, so the
    // caller must test it.
    return 1;
}

int StorePurchaseRead(const void* data, size_t bytes, StorePurchaseRecord* out) {
    if (!data || bytes != sizeof(StorePurchaseRecord)) {
        LogMsg(LOG_ERROR, "StorePurchaseRead: a purchase result of %u bytes, not %u: refused", (unsigned)bytes,
               (unsigned)sizeof(StorePurchaseRecord));
        return 0;
    }
    StorePurchaseRecord record;
    memcpy(&record, data, sizeof(record));
    // As with the catalog, error and status are passed on unjudged; the size and the currency slot
    // decide the answer.
    if (record.currency >= STORE_CURRENCIES) {
        LogMsg(LOG_ERROR, "StorePurchaseRead: currency slot %u (at most %u slots): refused", record.currency,
               STORE_CURRENCIES);
        return 0;
    }
    *out = record;
    return 1;
}
