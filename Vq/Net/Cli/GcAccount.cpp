// GcAccount.cpp: account edits (name, password, validation e-mail, password reset), the character commands
// (delete, rename, select, summary) and the account's preference block kept on the account server.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Net/Msg/MsgRules.h"

#include <cstring>

namespace {

// Turns account and character calls into queued transactions and keeps a local copy of the
// preference block. A call checks its arguments, creates a transaction that copies what it needs,
// and then runs the list through GcProcessTransactions. Send writes the request when the
// transaction's turn comes; OnPostEvent fills in the result, posts the record and, on success,
// updates the login data or the character list where the command changes them. The preference
// block has its own state: s_authDataError stays NET_PENDING until the server's block arrives, and
// until then the block can be neither read nor stored.
constexpr int32_t NET_PENDING = -1;
constexpr unsigned PREF_BLOCK_MAX = 2048;

// The cached preference block and its status.
uint8_t s_prefBlock[PREF_BLOCK_MAX];
// Valid length of s_prefBlock, at most PREF_BLOCK_MAX. GcPrefBlockReset leaves it as it is, so it
// means nothing while the status is NET_PENDING.
uint32_t s_prefBytes;
// A failed store leaves its error here, which also turns off the equality shortcut in
// GcStorePrefBlock: the same bytes are then sent again instead of being taken as stored.
int32_t s_authDataError = NET_PENDING;

// Looked up in each Send and not kept in the transaction, because a transaction may wait in the
// list and must use the connection that is current when it runs.
MsgConn* AuthConn() {
    return GcAuthGetConn()->conn;
}

// Why: the hashes stand for the password; they are wiped as soon as the request has gone.
struct CCredentialHashes {
    uint8_t current[20];
    uint8_t next[20];
    // Covers transactions deleted before their Send ran, for example at shutdown; Send wipes the
    // hashes itself once they have been used.
    ~CCredentialHashes() {
        MemZeroSecure(current, sizeof(current));
        MemZeroSecure(next, sizeof(next));
    }
};

// The proof of the current credentials for this request: SHA-1 over {salt, challenge, hash}.
void MakeProof(const uint8_t hash[20], uint32_t* salt, uint8_t proof[20]) {
    // A fresh salt makes the proof differ between requests with the same password. It is returned
    // to the caller because it has to travel with the proof.
    GmRandomFill(sizeof(*salt), salt);
    // The challenge belongs to the present connection, so the proof is made at send time and not
    // in the constructors.
    GmLoginProof(*salt, GcAuthGetConn()->challenge, hash, proof);
}

class CChangeNameTrans : public Gc::GcTrans {
public:
    CChangeNameTrans(const wchar* newName, const wchar* password) : GcTrans(0x80000002, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        wchar current[64];
        GcGetLoginName(current, 64);
        StrCopyLower(m_event.current, current, 64);
        StrCopyLower(m_event.next, newName, 64);
        GmLoginHashInput(current, password, m_hashes.current);
        // The hash covers the name as well as the password, so a new name needs a new hash
        // although the password stays the same.
        GmLoginHashInput(newName, password, m_hashes.next);
        const uint32_t value20 = GcGetLoginValue();
        // With the login values 2 and 3 a successful change also replaces the stored login name;
        // with other values the old name stays in use.
        m_keepOld = value20 == 2 || value20 == 3 ? 0 : 1;
    }
    void Send() override {
        uint32_t salt;
        uint8_t proof[20];
        MakeProof(m_hashes.current, &salt, proof);
        // Both names are already lower-cased, so changing "Anna" to "anna" counts as the same
        // name: an empty name is sent with the new hash, while the record still carries the full
        // name.
        const bool same = !StrCmp(m_event.current, m_event.next);
        GcAuthCmdSendAccountChangeName(AuthConn(), m_transId, salt, proof, m_hashes.next,
                                       same ? u"" : m_event.next);
        MemZeroSecure(proof, sizeof(proof));
        // After this the transaction cannot be sent again: a second Send would build its proof
        // from zeros.
        MemZeroSecure(&m_hashes, sizeof(m_hashes));
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        // Done before the post, so whoever handles record 16 already finds the new login name.
        if (!m_error && !m_keepOld) GcSetLoginName(m_event.next);
        GcPost(16, &m_event, sizeof(m_event));
    }

private:
    struct {
        uint32_t error;
        wchar current[64];
        wchar next[64];
    } m_event;
    static_assert(sizeof(m_event) == 260, "record 16 is 260 bytes");
    CCredentialHashes m_hashes;
    uint32_t m_keepOld;
};

class CChangePasswordTrans : public Gc::GcTrans {
public:
    // Both hashes are made with the current login name, since only the password changes. The
    // passwords themselves are not kept, which is why the caller sets no length limit on them.
    CChangePasswordTrans(const wchar* oldPassword, const wchar* newPassword)
        : GcTrans(0x80000005, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        wchar name[64];
        GcGetLoginName(name, 64);
        StrCopyLower(m_event.name, name, 64);
        GmLoginHashInput(name, oldPassword, m_hashes.current);
        GmLoginHashInput(name, newPassword, m_hashes.next);
    }
    void Send() override {
        uint32_t salt;
        uint8_t proof[20];
        MakeProof(m_hashes.current, &salt, proof);
        GcAuthCmdSendAccountChangePass(AuthConn(), m_transId, salt, proof, m_hashes.next);
        MemZeroSecure(proof, sizeof(proof));
        MemZeroSecure(&m_hashes, sizeof(m_hashes));
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(19, &m_event, sizeof(m_event));
    }

private:
    struct {
        uint32_t error;
        wchar name[64];
    } m_event;
    CCredentialHashes m_hashes;
};

// A transaction whose record is the error and, optionally, one lower-cased text.
class CSimpleTrans : public Gc::GcTrans {
public:
    CSimpleTrans(uint32_t operation, uint32_t record, const wchar* email)
        : GcTrans(operation, GC_PROTOCOL_AUTH), m_record(record) {
        memset(&m_event, 0, sizeof(m_event));
        if (email) StrCopyLower(m_event.email, email, 64);
    }
    void Send() override {
        // The record number also selects the message: 17 sends no text, and any other sends the
        // e-mail address.
        if (m_record == 17)
            GcAuthCmdSendAccountResendEmail(AuthConn(), m_transId);
        else
            GcAuthCmdSendAccountResetPass(AuthConn(), m_transId, m_event.email);
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        // Record 17 is the error alone, the first 4 bytes of m_event. Record 18 is the whole
        // structure: 4 + 64 * 2 = 132 bytes.
        GcPost(m_record, &m_event, m_record == 17 ? 4 : sizeof(m_event));
    }

private:
    uint32_t m_record;
    struct {
        uint32_t error;
        wchar email[64];
    } m_event;
};

class CDeleteTrans : public Gc::GcTrans {
public:
    explicit CDeleteTrans(const wchar* name) : GcTrans(0x8000000C, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        StrCopy(m_event.name, name, 20);
    }
    void Send() override {
        GcAuthCmdSendCharacterDelete(AuthConn(), m_transId, m_event.name);
        wchar current[20];
        uint8_t id[16];
        GcGetCurrentCharacter(current, id);
        // StrCmp gives 0 for equal names, so deleting a character other than the current one ends
        // here and leaves the current character alone.
        if (StrCmp(current, m_event.name)) return;
        const uint8_t zeroId[16] = {};
        // The current character is cleared as soon as the request has gone, without waiting for
        // the answer; a failed delete does not bring it back here.
        GcLoginSetCurrent(u"", zeroId);
        m_operation |= GC_OP_LOGIN_STATE;
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(33, &m_event, sizeof(m_event));
        // The entry is marked, not removed, so the list keeps its size and its indices.
        if (!m_error) GcCharacterFindOrAdd(m_event.name)->status = 3600;
    }

private:
    struct {
        uint32_t error;
        wchar name[20];
    } m_event;
};

class CRenameTrans : public Gc::GcTrans {
public:
    // The arguments come old name first, but the record holds the new name first; keep the two
    // orders apart when changing either.
    CRenameTrans(const wchar* oldName, const wchar* newName, bool paid)
        : GcTrans(0x80000013, GC_PROTOCOL_AUTH), m_paid(paid) {
        memset(&m_event, 0, sizeof(m_event));
        StrCopy(m_event.newName, newName, 20);
        StrCopy(m_event.oldName, oldName, 20);
    }
    void Send() override {
        GcAuthCmdSendCharacterRename(AuthConn(), m_transId, m_event.oldName, m_event.newName, m_paid);
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(m_paid ? 203 : 37, &m_event, sizeof(m_event));
        if (m_error) return;
        // The entry is looked up by the old name and renamed in place, so its id and summary carry
        // over to the new name.
        GcCharacterEntry* entry = GcCharacterFindOrAdd(m_event.oldName);
        StrCopy(entry->name, m_event.newName, 20);
        entry->value = 0;
    }

private:
    bool m_paid;
    struct {
        uint32_t error;
        wchar newName[20];
        wchar oldName[20];
    } m_event;
};

class CSelectTrans : public Gc::GcTrans {
public:
    explicit CSelectTrans(const wchar* name) : GcTrans(0x80000011, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        StrCopy(m_event.name, name, 20);
    }
    void Send() override {
        GcAuthCmdSendCharacterSelect(AuthConn(), m_transId, m_event.name);
        const uint8_t zeroId[16] = {};
        // No character is current between the request and its answer. OnPostEvent sets the chosen
        // one on success; after an error there is still none.
        GcLoginSetCurrent(u"", zeroId);
        m_operation |= GC_OP_LOGIN_STATE;
    }
    // Fills the server's part of record 35. It has to run before OnPostEvent, which posts whatever
    // m_event holds then; fields that were never set go out as zeros.
    void SetRecord(const NetAddr* addr, uint32_t value) override {
        memcpy(m_event.addr, addr, sizeof(m_event.addr));
        m_event.value = value;
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        // Why the name too, not only the id: a character played right after its creation enters through the
        // creation server's redirect, with no play request that would make its name current, and character
        // select (back from that game) then found no current character to select.
        if (!m_error) GcLoginSetCurrent(m_event.name, m_event.id);
        GcPost(35, &m_event, sizeof(m_event));
    }

    // Public because GcCharacterSelectOnData writes the id from outside the class.
    struct {
        uint32_t error;
        wchar name[20];
        uint8_t id[16];
        uint8_t addr[24];
        uint32_t value;
    } m_event;
    static_assert(sizeof(m_event) == 88, "record 35 is 88 bytes");
};

class CSummaryTrans : public Gc::GcTrans {
public:
    CSummaryTrans(const wchar* name, const uint8_t id[16], unsigned bytes, const void* summary)
        : GcTrans(0x80000012, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        m_event.bytes = bytes;
        StrCopy(m_event.name, name, 20);
        // Relies on the caller having checked that bytes is at most 64; the copy itself has no
        // limit.
        memcpy(m_event.summary, summary, bytes);
        // Kept outside m_event because the id is neither sent nor part of record 36; it is needed
        // only for the list entry.
        memcpy(m_id, id, 16);
    }
    void Send() override {
        GcAuthCmdSendCharacterSummary(AuthConn(), m_transId, m_event.name, m_event.bytes, m_event.summary);
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(36, &m_event, sizeof(m_event));
        if (m_error) return;
        GcCharacterEntry* entry = GcCharacterFindOrAdd(m_event.name);
        // Also clears the 3600 left by a deleted character of the same name, so a new character
        // under that name shows as existing.
        entry->status = 0;
        entry->summaryBytes = m_event.bytes;
        memcpy(entry->id, m_id, 16);
        // Copies the whole field whatever the length: with a 10-byte summary the other 54 bytes
        // are the zeros from the constructor, and nothing of an older, longer summary remains.
        memcpy(entry->summary, m_event.summary, 64);
    }

private:
    struct {
        uint32_t error;
        uint32_t bytes;
        wchar name[20];
        uint8_t summary[64];
    } m_event;
    static_assert(sizeof(m_event) == 112, "record 36 is 112 bytes");
    uint8_t m_id[16];
};

class CPrefTrans : public Gc::GcTrans {
public:
    CPrefTrans(unsigned bytes, const void* data) : GcTrans(0x80000007, GC_PROTOCOL_AUTH), m_bytes(bytes) {
        // Needs bytes to be at most PREF_BLOCK_MAX, which GcStorePrefBlock asserts before creating
        // the transaction. The copy lets the caller's buffer go while the request waits.
        memcpy(m_data, data, bytes);
    }
    void Send() override { GcAuthCmdSendPrefBegin(AuthConn(), m_transId, m_bytes, m_data); }
    void OnPostEvent() override {
        // Zero confirms the cached block. An error leaves the cache holding the block that failed
        // to store, still readable through GcGetPrefBlock.
        s_authDataError = (int32_t)m_error;
        GcPost(21, &m_error, sizeof(m_error));
    }

private:
    unsigned m_bytes;
    uint8_t m_data[PREF_BLOCK_MAX];
};

// A call's text that does not fit its field: the record, empty but for error 30, and nothing sent.
void PostTooLong(const char* call, uint32_t record, unsigned recordBytes) {
    // 260 bytes is the size of record 16, the largest one posted this way; a longer record needs a
    // larger buffer.
    uint8_t event[260] = {};
    GcPostTooLong(call, record, event, recordBytes);
}

} // namespace

void GcAccountChangeName(const wchar* newName, const wchar* password) {
    if (!GcTextFits(newName, 64) || !password) return PostTooLong("GcAccountChangeName", 16, 260);
    new CChangeNameTrans(newName, password);
    GcProcessTransactions();
}

void GcAccountChangePassword(const wchar* oldPassword, const wchar* newPassword) {
    if (!oldPassword || !newPassword) return PostTooLong("GcAccountChangePassword", 19, 132);
    new CChangePasswordTrans(oldPassword, newPassword);
    GcProcessTransactions();
}

void GcAccountResendEmail() {
    new CSimpleTrans(0x80000003, 17, nullptr);
    GcProcessTransactions();
}

void GcAccountResetPassword(const wchar* email) {
    if (!GcTextFits(email, 64)) return PostTooLong("GcAccountResetPassword", 18, 132);
    new CSimpleTrans(0x80000004, 18, email);
    GcProcessTransactions();
}

void GcCharacterDelete(const wchar* name) {
    if (!GcTextFits(name, 20)) return PostTooLong("GcCharacterDelete", 33, 44);
    new CDeleteTrans(name);
    GcProcessTransactions();
}

void GcCharacterRename(const wchar* oldName, const wchar* newName) {
    if (!GcTextFits(oldName, 20) || !GcTextFits(newName, 20)) return PostTooLong("GcCharacterRename", 37, 84);
    new CRenameTrans(oldName, newName, false);
    GcProcessTransactions();
}

void GcCharacterPaidRename(const wchar* oldName, const wchar* newName) {
    if (!GcTextFits(oldName, 20) || !GcTextFits(newName, 20)) return PostTooLong("GcCharacterPaidRename", 203, 84);
    new CRenameTrans(oldName, newName, true);
    GcProcessTransactions();
}

void GcCharacterSelect(const wchar* name) {
    if (!GcTextFits(name, 20)) return PostTooLong("GcCharacterSelect", 35, 88);
    new CSelectTrans(name);
    GcProcessTransactions();
}

void GcCharacterSelectOnData(uint32_t transId, const uint8_t characterId[16]) {
    Gc::GcTrans* trans = Gc::GcTransFindWaiting(transId);
    // The low 16 bits are the operation code, so 0x80000011 gives 0x11 and flags in the high bits
    // do not matter. The test must come before the cast: with the id of another kind of
    // transaction, the copy would write into an object that is not a CSelectTrans.
    if (trans && (trans->m_operation & 0xFFFF) == 0x11)
        memcpy(((CSelectTrans*)trans)->m_event.id, characterId, 16);
}

void GcCharacterSetSummary(const wchar* name, const uint8_t id[16], unsigned summaryBytes,
                           const void* summary) {
    // Why: the size comes from the server's character record, so an over-long one is its fault, not ours.
    if (summaryBytes > sizeof(GcCharacterEntry::summary)) {
        // This check must stay ahead of the constructor, which copies summaryBytes into a 64-byte
        // field.
        LogMsg(LOG_ERROR, "GcCharacterSetSummary: a summary of %u bytes (at most %u); dropped", summaryBytes,
               (unsigned)sizeof(GcCharacterEntry::summary));
        return;
    }
    if (!GcTextFits(name, 20)) return PostTooLong("GcCharacterSetSummary", 36, 112);
    new CSummaryTrans(name, id, summaryBytes, summary);
    GcProcessTransactions();
}

uint32_t GcStorePrefBlock(unsigned bytes, const void* data) {
    // Comparing the lengths first keeps memcmp within the cached bytes. An equal block returns 1
    // even when not logged in, and also while its own store is still waiting for the answer.
    if (s_authDataError == 0 && bytes == s_prefBytes && !memcmp(s_prefBlock, data, bytes)) return 1;
    // Before the server's block has arrived nothing may be stored, or a local block could
    // overwrite account settings that were never read.
    if (s_authDataError == NET_PENDING || !GcIsLoggedIn()) return 0;
    ASSERT(bytes <= PREF_BLOCK_MAX);
    new CPrefTrans(bytes, data);
    // The cache takes the new block before the server has answered, so GcGetPrefBlock returns it
    // at once. The 1 returned below means the request was queued, not that the server accepted it;
    // the outcome comes with record 21.
    memcpy(s_prefBlock, data, bytes);
    s_prefBytes = bytes;
    GcProcessTransactions();
    return 1;
}

int GcGetPrefBlock(TArray<uint8_t>* block) {
    if (!block) ASSERT_TEXT("data");
    if (s_authDataError == NET_PENDING) ASSERT_TEXT("s_authDataError != NET_PENDING");
    block->Assign(s_prefBlock, s_prefBytes);
    return 1;
}

int32_t GcGetPrefBlockStatus() {
    return s_authDataError;
}

void GcPrefBlockReceived(uint32_t bytes, const uint8_t* data) {
    // A longer block is cut to fit: of 3000 bytes the first 2048 are kept and the rest is dropped.
    s_prefBytes = bytes < PREF_BLOCK_MAX ? bytes : PREF_BLOCK_MAX;
    memcpy(s_prefBlock, data, s_prefBytes);
    // Set after the copy; from here on the block can be read and stored, and an error left by an
    // earlier store is forgotten.
    s_authDataError = 0;
}

void GcPrefBlockReset() {
    // Changing the status is enough: the old bytes stay in memory, but GcGetPrefBlock asserts and
    // GcStorePrefBlock returns 0 until GcPrefBlockReceived runs again.
    s_authDataError = NET_PENDING;
}
