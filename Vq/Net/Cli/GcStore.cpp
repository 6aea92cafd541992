// GcStore.cpp: the in-game store's transactions: session start and end, the catalogue, the checkout paid
// through the platform account, and the promotion bits.
#include "Vq/Net/Cli/GcLocal.h"
#include "Vq/Net/Cli/GcPlatform.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>
#include <initializer_list>

namespace {

// Each public call builds a transaction object holding its request data and result record, then
// runs the transaction queue. Send writes the message id and the transaction id as the first two
// words, and replies carry their own message id and that transaction id in the same places.
// GcStoreRecv uses the pair to find the waiting transaction and fills its record in place.
// OnPostEvent then copies the final error into the record and posts it under a number specific to
// the operation.
constexpr uint32_t OP_SHOP_INIT = 0x8000001C;
constexpr uint32_t OP_SHOP_CATALOG = 0x8000001D;
constexpr uint32_t OP_SHOP_CHECKOUT = 0x8000001E;
constexpr uint32_t OP_SHOP_END = 0x8000001F;
constexpr uint32_t OP_SHOP_PROMOTION = 0x80000020;
constexpr uint32_t ERROR_CATALOG_FULL = 10;
constexpr uint32_t ERROR_NO_PLATFORM_ACCOUNT = 250; // the platform layer's "nothing from the platform"

// Words are pointer-sized because some messages pass addresses of arrays beside plain numbers. The
// connection is dereferenced directly, so it must exist by the time a transaction sends.
void SendStore(std::initializer_list<unsigned_ptr> words) {
    MsgConnSendArray(GcAuthGetConn()->conn, words.begin(), (unsigned)words.size());
}

// Session start and end: record {u32 error}.
class CShopSessionTrans : public Gc::GcTrans {
public:
    CShopSessionTrans(uint32_t operation, uint32_t messageId, uint32_t record, const char* name)
        : GcTrans(operation, GC_PROTOCOL_AUTH), m_messageId(messageId), m_record(record), m_name(name) {}
    void Send() override { ::SendStore({m_messageId, m_transId}); }
    void OnPostEvent() override {
        if (m_error) LogMsg(LOG_PERF, "%s error = %u", m_name, m_error);
        GcPost(m_record, &m_error, sizeof(m_error));
    }

private:
    uint32_t m_messageId, m_record;
    // Only the pointer is kept, so the name must outlive the transaction; both callers pass string
    // literals.
    const char* m_name;
};

class CShopCatalogTrans : public Gc::GcTrans {
public:
    CShopCatalogTrans() : GcTrans(OP_SHOP_CATALOG, GC_PROTOCOL_AUTH) { memset(&m_event, 0, sizeof(m_event)); }
    void Send() override { ::SendStore({39, m_transId}); }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(56, &m_event, sizeof(m_event));
    }
    // One entry; past the record's room the catalogue ends with error 10 and keeps what it has.
    void Add(uint32_t value, const uint8_t block[16]) {
        if (m_event.count >= GC_SHOP_ENTRIES_MAX) {
            LogMsg(LOG_ERROR, "GcShopGetCatalog: more than %u entries", GC_SHOP_ENTRIES_MAX);
            GcTransComplete(m_transId, ERROR_CATALOG_FULL);
            return;
        }
        // The record stores the 16-byte block as four parallel columns of 4 bytes. For the third
        // entry, i is 2 and block bytes 8 to 11 go to blocks[2][2].
        const uint32_t i = m_event.count++;
        m_event.values[i] = value;
        for (unsigned column = 0; column < 4; ++column) memcpy(&m_event.blocks[column][i], block + 4 * column, 4);
    }

    GcShopCatalogRecord m_event;
};

class CShopCheckoutTrans : public Gc::GcTrans {
public:
    CShopCheckoutTrans(unsigned count, const uint32_t* values1, const uint32_t* values2, uint32_t value)
        : GcTrans(OP_SHOP_CHECKOUT, GC_PROTOCOL_AUTH) {
        ASSERT(count <= GC_SHOP_ENTRIES_MAX);
        // Send clears the record too, but a checkout refused in Begin does not get that far, and
        // its record must still hold zeros beside the error.
        memset(&m_event, 0, sizeof(m_event));
        m_count = count;
        // The values are copied, so the caller's arrays need not outlive this call. With count 0
        // neither pointer is read.
        if (count) {
            memcpy(m_values1, values1, 4 * count);
            memcpy(m_values2, values2, 4 * count);
        }
        m_value = value;
        // The account id is decimal text; a result of 0 is what Begin takes as having no account.
        m_platformId = StrToUInt64(GcPlatformGetAccountIdText(), nullptr, 10);
    }
    // Why: this system has no game platform, so a checkout without its account fails in the list's order
    // instead of asserting; nothing is sent.
    int Begin() override {
        if (!m_platformId) {
            LogMsg(LOG_ERROR, "GcShopCheckout: no platform account to pay with; checkout failed");
            m_error = ERROR_NO_PLATFORM_ACCOUNT;
            return 0;
        }
        return GcTrans::Begin();
    }
    void Send() override {
        // Clears any status left from before, so the posted record reflects only replies to this
        // send.
        memset(&m_event, 0, sizeof(m_event));
        LogMsg(LOG_PERF, "%s transId %u", "Gc::GcAuthCmdSendShopCheckout", m_transId);
        ::SendStore({44, m_transId, (unsigned_ptr)&m_platformId, m_value, m_count, (unsigned_ptr)m_values1,
                     m_count, (unsigned_ptr)m_values2});
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(59, &m_event, sizeof(m_event));
    }

    struct {
        uint32_t error;
        uint32_t status;
        uint8_t zero[28];
    } m_event;
    // Two 4-byte words plus 28 zero bytes give 36; a changed field must keep this total.
    static_assert(sizeof(m_event) == 36, "record 59 is 36 bytes");

private:
    uint32_t m_count;
    uint32_t m_values1[GC_SHOP_ENTRIES_MAX];
    uint32_t m_values2[GC_SHOP_ENTRIES_MAX];
    uint32_t m_value;
    uint64_t m_platformId;
};

class CShopPromotionTrans : public Gc::GcTrans {
public:
    CShopPromotionTrans() : GcTrans(OP_SHOP_PROMOTION, GC_PROTOCOL_AUTH) { memset(&m_event, 0, sizeof(m_event)); }
    void Send() override {
        memset(&m_event, 0, sizeof(m_event));
        ::SendStore({53, m_transId});
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(193, &m_event, sizeof(m_event));
    }

    struct {
        uint32_t error;
        uint32_t bits;
    } m_event;
};

// The waiting transaction with that id and operation, or null.
template <typename T> T* Waiting(uint32_t transId, uint32_t operation) {
    // The operation check is what makes the downcast valid, so an operation code must not be
    // shared by two transaction classes. A reply with an unknown id or another operation gives
    // null, and the callers then ignore it.
    Gc::GcTrans* trans = Gc::GcTransFindWaiting(transId);
    return trans && trans->m_operation == operation ? static_cast<T*>(trans) : nullptr;
}

uint32_t Word(const void* msg, unsigned index) {
    uint32_t value;
    // Copying with memcpy allows a message at any alignment. The index counts 4-byte words, so
    // index 2 reads bytes 8 to 11.
    memcpy(&value, (const uint8_t*)msg + 4 * index, 4);
    return value;
}

// The pointer is not used: GcProcessTransactions takes no argument and works from the transaction
// layer's own state.
void Start(Gc::GcTrans*) {
    GcProcessTransactions();
}

} // namespace

void GcShopInit() {
    Start(new CShopSessionTrans(OP_SHOP_INIT, 4, 55, "Gc::GcTransShopInit::OnPostEvent"));
}

void GcShopEnd() {
    Start(new CShopSessionTrans(OP_SHOP_END, 45, 62, "Gc::GcTransShopEnd::OnPostEvent"));
}

void GcShopGetCatalog() {
    Start(new CShopCatalogTrans);
}

void GcShopCheckout(unsigned count, const uint32_t* values1, const uint32_t* values2, uint32_t value) {
    Start(new CShopCheckoutTrans(count, values1, values2, value));
}

void GcShopGetPromotionBits() {
    Start(new CShopPromotionTrans);
}

int GcStoreRecv(const void* msg, void*) {
    const uint32_t id = Word(msg, 0);
    const uint32_t transId = Word(msg, 1);
    switch (id) {
    case 28:
        LogMsg(LOG_PERF, "%s", "Gc::RecvAuthSrv_ShopStatusResponse");
        LogMsg(LOG_PERF, "%s trans %u statusNum %u", "Gc::IGcApiAuth_RecvShopStatus", transId, Word(msg, 2));
        // The status is only stored; this reply does not complete the checkout.
        if (auto* checkout = Waiting<CShopCheckoutTrans>(transId, OP_SHOP_CHECKOUT))
            checkout->m_event.status = Word(msg, 2);
        break;
    case 29:
        LogMsg(LOG_PERF, "%s", "Gc::RecvAuthSrv_ShopCatalogGenResponse");
        if (auto* catalog = Waiting<CShopCatalogTrans>(transId, OP_SHOP_CATALOG)) {
            // This reply ends the catalogue: it supplies the record's single value and completes
            // with error 0, so the entries of message 35 have to arrive before it.
            catalog->m_event.value = Word(msg, 2);
            GcTransComplete(transId, 0);
        }
        break;
    case 35:
        // One message carries one entry: word 2 is the value, and the 16-byte block starts at byte
        // 12, right after the three leading words.
        if (auto* catalog = Waiting<CShopCatalogTrans>(transId, OP_SHOP_CATALOG))
            catalog->Add(Word(msg, 2), (const uint8_t*)msg + 12);
        break;
    case 38:
        // As with the checkout status, the bits wait in the record until the transaction posts it.
        if (auto* promotion = Waiting<CShopPromotionTrans>(transId, OP_SHOP_PROMOTION))
            promotion->m_event.bits = Word(msg, 2);
        break;
    default:
        ASSERT_NO_CASE(id);
    }
    return 1;
}
