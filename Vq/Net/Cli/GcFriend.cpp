// GcFriend.cpp: friends, notices about other players, the account's stored messages, rights updates, the
// server-kept file (archive file 10) and district population counts.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>
#include <vector>

namespace {

// Turns friend, message and server-file traffic into records posted with GcPost. Calls from the
// program check their texts, then either send at once on the account connection or create a
// transaction that sends itself and posts its record when it ends. GcFriendRecv takes the incoming
// messages and hands them to one handler per kind; a handler reads its fields in wire order
// through a GcFields cursor. Stored messages and the server file's checksum and state live in
// statics here, while a half-received file is collected on its GcAuthConn. The file is written
// only once the empty chunk that ends the transfer arrives.
constexpr uint32_t OP_FRIEND_UPDATE = 0x80000016;
constexpr uint32_t OP_FRIEND_RENAME = 0x80000018;
constexpr uint32_t OP_DISTRICT_COUNTS = 0xC000000E;
constexpr uint32_t SERVER_FILE = 10;
// Bounds the file's unpacked size; the transfer buffer may hold 8 bytes more for the size and
// checksum in front of the data.
constexpr unsigned SERVER_FILE_MAX = 32768;
constexpr unsigned ACCOUNT_MESSAGES_MAX = 256;
constexpr unsigned DISTRICT_SLOTS = 11;
constexpr unsigned NAME_CHARS = 20;  // a character name's field, terminator included
constexpr unsigned CHAT_CHARS = 256; // account message 17's text field, terminator included

std::vector<GcAccountMessage> s_messages;
// Checksum of the stored file: computed on the first GcServerFileChecksum call and replaced when a
// transfer is stored.
uint32_t s_serverFileChecksum;
bool s_serverFileChecked;
// Stays -1 until a transfer has ended, then 0. It tells that a transfer ended, not that the file
// changed, since a refused one sets it too.
int s_serverFileState = -1;

// ---- Friend transactions ----

class CFriendUpdateTrans : public Gc::GcTrans {
public:
    // A null friendId selects the by-name message. The other pointers may be null as well; their
    // fields then stay zero from the memset, so the posted record never carries stray bytes.
    CFriendUpdateTrans(uint32_t state, const uint8_t friendId[16], const wchar* character,
                       const wchar* friendName)
        : GcTrans(OP_FRIEND_UPDATE, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        m_event.state = state;
        m_byName = !friendId;
        if (friendId) memcpy(m_event.friendId, friendId, 16);
        if (character) StrCopy(m_event.character, character, 20);
        // Callers must have checked the lengths already: the field takes 20 characters with the
        // terminator, and nothing here reports a cut.
        if (friendName) StrCopy(m_event.friendName, friendName, 20);
    }
    void Send() override {
        MsgConn* conn = GcAuthGetConn()->conn;
        if (m_byName) {
            GcAuthCmdSendFriendUpdateByName(conn, m_transId, m_event.state, m_event.character,
                                            m_event.friendName);
        } else {
            // By id, the friend name is not sent; it only goes back to the program in the posted
            // record.
            GcAuthCmdSendFriendUpdate(conn, m_transId, m_event.state, m_event.friendId);
        }
    }
    void SetString(const wchar* text) override {
        // An empty or null text leaves the name given at construction in place.
        if (text && *text) StrCopy(m_event.friendName, text, 20);
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(GC_REC_FRIEND, &m_event, sizeof(m_event));
    }

    GcFriendRecord m_event;
    bool m_byName;
};

// Sends a new name for the friend with this id and posts record 39, which repeats the id and name
// so that the receiver can match the answer to its request.
class CFriendRenameTrans : public Gc::GcTrans {
public:
    CFriendRenameTrans(const uint8_t friendId[16], const wchar* name)
        : GcTrans(OP_FRIEND_RENAME, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        memcpy(m_event.friendId, friendId, 16);
        StrCopy(m_event.name, name, 20);
    }
    void Send() override {
        GcAuthCmdSendFriendRename(GcAuthGetConn()->conn, m_transId, m_event.friendId, m_event.name);
    }
    void SetString(const wchar* text) override { StrCopy(m_event.name, text, 20); }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(39, &m_event, sizeof(m_event));
    }

private:
    // The layout is the record the receiver reads: 4 bytes of error, 16 of id and 20 two-byte
    // characters make 60. GcFriendRename builds the same layout by hand when it refuses a name, so
    // the two must change together.
    struct {
        uint32_t error;
        uint8_t friendId[16];
        wchar name[20];
    } m_event;
    static_assert(sizeof(m_event) == 60, "record 39 is 60 bytes");
};

// Asks for the population counts of three given values. OnDistrictCounts fills total and counts
// directly in m_event, which is why that member is public, and OnPostEvent then sends the whole
// record.
class CDistrictCountsTrans : public Gc::GcTrans {
public:
    CDistrictCountsTrans(uint32_t value1, uint32_t value2, uint32_t value3)
        : GcTrans(OP_DISTRICT_COUNTS, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        m_event.values[0] = value1;
        m_event.values[1] = value2;
        m_event.values[2] = value3;
    }
    void Send() override {
        // The server takes the second and third values in swapped order.
        GcAuthCmdSendDistrictCounts(GcAuthGetConn()->conn, m_transId, m_event.values[0], m_event.values[2],
                                    m_event.values[1]);
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(GC_REC_DISTRICT_COUNTS, &m_event, sizeof(m_event));
    }

    struct {
        uint32_t error;
        uint32_t values[3];
        uint32_t total;
        // With 11 slots the record is 4 + 12 + 4 + 44 = 64 bytes, so changing DISTRICT_SLOTS
        // changes the record's size and trips the assert below.
        uint32_t counts[DISTRICT_SLOTS];
    } m_event;
    static_assert(sizeof(m_event) == 64, "record 27 is 64 bytes");
};

// True when an optional name (null: none given) fits a name's field.
bool NameFits(const wchar* name) {
    return !name || GcTextFits(name, NAME_CHARS);
}

// ---- What the server sends on its own ----

void OnFriendState(GcFields f) {
    // The message counts only while a friend update with this id is still waiting; one that comes
    // late or names another kind of transaction is ignored. The transaction is not completed here,
    // so this record is separate from the one it posts at its end.
    const uint32_t transId = f.U();
    Gc::GcTrans* trans = Gc::GcTransFindWaiting(transId);
    if (!trans || trans->m_operation != OP_FRIEND_UPDATE) return;
    GcFriendRecord record = {};
    record.state = f.U();
    memcpy(record.friendId, f.B(16), 16);
    f.S(record.friendName, 20);
    GcPost(GC_REC_FRIEND, &record, sizeof(record));
}

void OnPlayerNotice(GcFields f) {
    struct {
        uint8_t id[16];
        wchar name1[20];
        wchar name2[20];
        uint32_t a;
    } record;
    static_assert(sizeof(record) == 100, "record 44 is 100 bytes");
    // The wire order (number, id, names) differs from the record's order (id, names, number), so
    // the reads must stay in this sequence: each one moves the cursor on.
    record.a = f.U();
    memcpy(record.id, f.B(16), 16);
    f.S(record.name1, 20);
    f.S(record.name2, 20);
    GcPost(44, &record, sizeof(record));
}

void OnPlayerText(GcFields f) {
    // Why: the posted size counts two bytes past the text's terminator; the spare slot keeps them inside.
    struct {
        uint32_t a;
        wchar name[20];
        // With 255 characters the size posted is 46 + 2 * 256 = 558 bytes, exactly the 44 bytes
        // before the text plus 257 two-byte characters. A smaller array would let the post read
        // past the record.
        wchar text[257];
    } record = {};
    record.a = f.U();
    f.S(record.name, 20);
    f.S(record.text, 256);
    GcPost(45, &record, 46 + 2 * (StrLen(record.text) + 1));
}

void OnPlayerState(uint32_t type, GcFields f) {
    struct {
        wchar name[20];
        uint32_t a, b, c, d;
    } record;
    static_assert(sizeof(record) == 56, "records 40 and 41 are 56 bytes");
    // The wire carries a, d, b, c and then the name. Sorting these lines to match the struct would
    // put values in the wrong members.
    record.a = f.U();
    record.d = f.U();
    record.b = f.U();
    record.c = f.U();
    f.S(record.name, 20);
    GcPost(type, &record, sizeof(record));
}

// Keeps one stored message in memory. With announce set, as for message 18, it also posts record
// 48, which holds only the id; the receiver fetches the rest with GcGetAccountMessage.
void OnAccountMessage(bool announce, GcFields f) {
    GcAccountMessage entry = {};
    entry.first = f.U();
    entry.time = OsTimeFromPacked(f.U());
    memcpy(entry.id, f.B(16), 16);
    f.S(entry.name1, 20);
    f.S(entry.name2, 20);
    f.S(entry.text, 256);
    // A full list keeps its older entries and drops the newcomer, without posting 48, as its id
    // could not be looked up afterwards.
    if (s_messages.size() >= ACCOUNT_MESSAGES_MAX) {
        LogMsg(LOG_ERROR, "GcAccountMessage: more than %u stored messages; this one is dropped",
               ACCOUNT_MESSAGES_MAX);
        return;
    }
    // Stored before the post, so that a receiver of record 48 can already find the entry.
    s_messages.push_back(entry);
    if (announce) GcPost(48, entry.id, 16);
}

// Closes the message list. A non-zero code becomes a notice carrying it; otherwise record 50 gives
// the number held, and an empty list posts nothing.
void OnAccountMessagesEnd(GcFields f) {
    const uint32_t code = f.U();
    if (code) {
        GcNoticeRecord record = {};
        record.a = code;
        GcPost(GC_REC_NOTICE, &record, sizeof(record));
    } else if (!s_messages.empty()) {
        const uint32_t count = (uint32_t)s_messages.size();
        GcPost(50, &count, sizeof(count));
    }
}

void OnRightsUpdate(GcFields f) {
    // Read only to step over the field; the rights follow it.
    f.U();
    uint64_t rights, rightsEx;
    memcpy(&rights, f.B(8), 8);
    memcpy(&rightsEx, f.B(8), 8);
    const uint32_t bytes = f.U();
    uint32_t features[50];
    // The byte count comes from the server and is held to the array's 200 bytes, then rounded down
    // to whole words: 10 bytes give 2 features, and 1000 bytes give 50.
    const unsigned count = (bytes > sizeof(features) ? (unsigned)sizeof(features) : bytes) / 4;
    memcpy(features, f.B(200), 4 * count);
    LogMsg(LOG_PERF, "%s", "Gc::RecvAuthSrv_AccountRightsUpdated");
    GcLoginOnRightsUpdate(rights, rightsEx, features, count);
    GcPost(26, nullptr, 0);
}

void OnDistrictCounts(GcFields f) {
    const uint32_t transId = f.U();
    Gc::GcTrans* trans = Gc::GcTransFindWaiting(transId);
    if (!trans || trans->m_operation != OP_DISTRICT_COUNTS) return;
    auto* counts = static_cast<CDistrictCountsTrans*>(trans);
    const uint32_t items = f.U();
    for (uint32_t i = 0; i < items; ++i) {
        const uint32_t index = f.U();
        const uint32_t count = f.U();
        // The total includes districts that have no slot: the pairs (2, 40) and (15, 5) give a
        // total of 45 but fill only counts[2].
        counts->m_event.total += count;
        if (index < DISTRICT_SLOTS) counts->m_event.counts[index] = count;
    }
    // Completed last, because OnPostEvent copies the record out as it stands and the counts must
    // be in it by then.
    GcTransComplete(transId, 0);
}

// The end of a transfer: {u32 size, u32 checksum, compressed data}; archive file 10 changes only when the
// data is whole and its checksum matches.
void StoreServerFile(const uint8_t* data, unsigned bytes) {
    if (bytes < 8) return;
    uint32_t size, checksum;
    memcpy(&size, data, 4);
    memcpy(&checksum, data + 4, 4);
    const unsigned compressedBytes = bytes - 8;
    // Checked before anything is allocated, since size comes from the transfer itself. Packed data
    // may not be longer than the file it yields: 68 bytes received hold 60 of packed data, which
    // is accepted for a file of 100 bytes and refused for one of 50.
    if (size > SERVER_FILE_MAX || compressedBytes > size) {
        LogMsg(LOG_ERROR, "GcServerFile: a transfer of %u bytes for a file of %u bytes; file kept",
               compressedBytes, size);
        return;
    }
    // One byte at least, so that data() has real storage behind it even for an empty file.
    std::vector<uint8_t> file(size ? size : 1);
    if (size && !CmpDecompress(file.data(), size, data + 8, compressedBytes, nullptr, 0)) {
        LogMsg(LOG_ERROR, "GcServerFile: the transfer does not decompress; file kept");
        return;
    }
    if (CrcCompute(0, file.data(), size) != checksum) {
        LogMsg(LOG_ERROR, "GcServerFile: checksum mismatch; file kept");
        return;
    }
    // A size of zero is the server's way to remove the file. The checksum must still match, here
    // that of no bytes.
    if (!size) {
        FileDelete(nullptr, SERVER_FILE);
    } else {
        HFile handle = FileOpenId(nullptr, SERVER_FILE, 0, FILE_OPEN_WRITE, nullptr);
        if (!handle) {
            LogMsg(LOG_ERROR, "GcServerFile: archive file %u cannot be written", SERVER_FILE);
            return;
        }
        FileWrite(handle, file.data(), size);
        HandleClose(handle);
    }
    // Reached only after the file was written or deleted, so a refused transfer leaves the old
    // checksum standing.
    s_serverFileChecksum = checksum;
}

} // namespace

// ---- Transactions and sends ----

void GcFriendUpdateByName(const wchar* characterName, const wchar* friendName, uint32_t state) {
    // Why: the encoder takes an over-long name for the program's own fault and ends the process.
    if (!NameFits(characterName) || !NameFits(friendName)) {
        GcFriendRecord record = {};
        record.state = state;
        return GcPostTooLong("GcFriendUpdateByName", GC_REC_FRIEND, &record, sizeof(record));
    }
    // The null id makes the transaction use the by-name message.
    new CFriendUpdateTrans(state, nullptr, characterName, friendName);
    GcProcessTransactions();
}

// The id must not be null: it is copied when the name is refused, and a null one would turn the
// request into a by-name update. The friend name is optional.
void GcFriendUpdate(const uint8_t friendId[16], const wchar* friendName, uint32_t state) {
    if (!NameFits(friendName)) {
        GcFriendRecord record = {};
        record.state = state;
        memcpy(record.friendId, friendId, 16);
        return GcPostTooLong("GcFriendUpdate", GC_REC_FRIEND, &record, sizeof(record));
    }
    new CFriendUpdateTrans(state, friendId, nullptr, friendName);
    GcProcessTransactions();
}

void GcFriendRename(const uint8_t friendId[16], const wchar* name) {
    // Unlike the name in the friend updates, this one is required, so it is tested directly and
    // not through NameFits.
    if (!GcTextFits(name, NAME_CHARS)) {
        uint8_t record[60] = {}; // record 39: {error, friend id, name[20]}
        memcpy(record + 4, friendId, 16);
        return GcPostTooLong("GcFriendRename", 39, record, sizeof(record));
    }
    new CFriendRenameTrans(friendId, name);
    GcProcessTransactions();
}

void GcQueryDistrictCounts(uint32_t value1, uint32_t value2, uint32_t value3) {
    new CDistrictCountsTrans(value1, value2, value3);
    GcProcessTransactions();
}

// Without an account connection the status is dropped silently; it is not kept for a later one.
void GcSetPlayerStatus(uint32_t status) {
    if (GcAuthConn* auth = GcAuthGetConn()) GcAuthCmdSendPlayerStatus(auth->conn, status);
}

// Returns 0 once the text was handed to the connection, GC_ERROR_TOO_LONG when refused, or the
// account server's status when there is no connection.
int GcSendChatText(const wchar* text) {
    // Why: the text is the player's; the encoder would end the process on one longer than its field.
    if (!GcTextFits(text, CHAT_CHARS)) {
        LogMsg(LOG_ERROR, "GcSendChatText: no text, or one longer than %u characters; refused",
               CHAT_CHARS - 1);
        return (int)GC_ERROR_TOO_LONG;
    }
    GcAuthConn* auth = GcAuthGetConn();
    if (!auth) {
        uint32_t value;
        return GcGetAuthServerStatus(&value);
    }
    GcAuthCmdSendChatText(auth->conn, text);
    return 0;
}

// Copies the entry out, so the caller's copy stays good after the list grows or is cleared.
// Returns 0, with entry untouched, when no stored message has the id.
int GcGetAccountMessage(const uint8_t id[16], GcAccountMessage* entry) {
    ASSERT(entry);
    for (const GcAccountMessage& stored : s_messages)
        if (!memcmp(stored.id, id, 16)) {
            *entry = stored;
            return 1;
        }
    return 0;
}

int GcCheckAuthConnection() {
    uint32_t value;
    return GcGetAuthServerStatus(&value);
}

int GcGetServerFileState() {
    return s_serverFileState;
}

void GcFriendClearMessages() {
    s_messages.clear();
    // clear alone keeps the vector's capacity; this asks for the memory back too.
    s_messages.shrink_to_fit();
}

uint32_t GcServerFileChecksum() {
    if (!s_serverFileChecked) {
        // Set before the open, so a missing file is looked for only once; the checksum then stays
        // 0 unless a transfer has stored one.
        s_serverFileChecked = true;
        if (HFile file = FileOpenId(nullptr, SERVER_FILE, 0, FILE_OPEN_READ, nullptr)) {
            unsigned bytes = 0;
            const void* data = FileLock(file, &bytes);
            s_serverFileChecksum = CrcCompute(0, data, bytes);
            FileUnlock(file, data);
            HandleClose(file);
        }
    }
    return s_serverFileChecksum;
}

// Collects one transfer on the connection. Data chunks are appended, and a chunk of zero bytes
// marks the end: the file is stored, the buffer emptied for the next transfer and record 51
// posted, whether or not the file changed.
void GcServerFileOnChunk(GcAuthConn* auth, const void* data, unsigned bytes) {
    if (bytes) {
        // The limit is 8 + 32768 = 32776 bytes: with 32000 collected, a chunk of 1000 would pass
        // it. The flag then makes later chunks of this transfer fall through to the same return,
        // logged only once, until the end chunk clears it.
        if (auth->fileTooLong || auth->fileChunks.Count() + bytes > 8 + SERVER_FILE_MAX) {
            if (!auth->fileTooLong)
                LogMsg(LOG_ERROR, "GcServerFile: the transfer passes %u bytes", 8 + SERVER_FILE_MAX);
            auth->fileTooLong = true;
            auth->fileChunks.Clear();
            return;
        }
        auth->fileChunks.Add((const uint8_t*)data, bytes);
        return;
    }
    if (!auth->fileTooLong) StoreServerFile(auth->fileChunks.Ptr(), auth->fileChunks.Count());
    auth->fileTooLong = false;
    auth->fileChunks.Clear();
    s_serverFileState = 0;
    GcPost(51, nullptr, 0);
}

int GcFriendRecv(const void* msg, void* param) {
    uint32_t id;
    memcpy(&id, msg, 4);
    // The handlers take this cursor by value, so each reads from its own copy.
    const GcFields f(msg);
    switch (id) {
    case 10:
        OnFriendState(f);
        break;
    case 11:
        OnPlayerNotice(f);
        break;
    case 12:
        OnPlayerText(f);
        break;
    case 16:
        OnAccountMessage(false, f);
        break;
    case 18:
        OnAccountMessage(true, f);
        break;
    case 19:
        OnAccountMessagesEnd(f);
        break;
    case 23: {
        // A copy, as f is const and reading moves the cursor. Once the length is read, p points at
        // the chunk's data. The connection arrives in param.
        GcFields chunk = f;
        const uint32_t bytes = chunk.U();
        GcServerFileOnChunk((GcAuthConn*)param, chunk.p, bytes);
        break;
    }
    case 24:
        OnRightsUpdate(f);
        break;
    case 26:
        OnDistrictCounts(f);
        break;
    case 32:
    case 33:
        OnPlayerState(id == 32 ? 40 : 41, f);
        break;
    default:
        ASSERT_NO_CASE(id);
    }
    return 1;
}
