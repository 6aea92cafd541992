// GcAuth.cpp: the account protocol on channel 3: the descriptions of every message both ways, the
// senders, and the receive handlers that hand replies to the waiting transactions.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>
#include <initializer_list>

namespace {

// Integer fields: the last argument is the width in bytes, so U32, U16 and U8 differ only in 4, 2
// and 1. VAR carries no size of its own, and in the tables below it stands directly after a Cnt
// that bounds it.
constexpr uint32_t U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t U16 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 2);
constexpr uint32_t U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
constexpr uint32_t VAR = MsgFieldMake(MSG_FIELD_TYPE_VAR_BLOB, 0, 0);
// A blob whose size is fixed by the description, so a sender passes only a pointer to it and never
// a length. The caller's buffer must hold at least that many bytes.
constexpr uint32_t Blk(uint32_t bytes) {
    return MsgFieldMake(MSG_FIELD_TYPE_BLOB, 0, bytes);
}
// The second blob type. Messages 5 and 25 use it for their 20-byte values, where every other fixed
// blob uses Blk.
constexpr uint32_t BlkB(uint32_t bytes) {
    return MsgFieldMake(MSG_FIELD_TYPE_BLOB_B, 0, bytes);
}
// The argument is the string's limit in characters. The receive handlers here copy into arrays of
// the same limit, so a change in a table needs the same change in its handler.
constexpr uint32_t Str(uint32_t chars) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}
// Limits the VAR that follows. When sending, the count and the data are two separate words, count
// first, as in messages 9 and 32. Only message 44 passes a shift other than 0.
constexpr uint32_t Cnt(uint32_t count, uint32_t shift = 0) {
    return MsgFieldMake(MSG_FIELD_TYPE_VAR_COUNT, shift, count);
}
// Used by message 26 alone, with a limit of 11.
constexpr uint32_t Arr(uint32_t count) {
    return MsgFieldMake(MSG_FIELD_TYPE_STRUCT, 0, count);
}

// The first number is the message's own number and the rest are its fields in order. Senders and
// handlers rely on that order, since nothing else ties a word to its field.
#define GC_MSG(name, ...) const uint32_t name[] = {__VA_ARGS__};
// The count comes from sizeof, so name has to be the array itself; a pointer would give a wrong
// count.
#define GC_SEND(name)                                                                                        \
    { name, sizeof(name) / sizeof(*name) }
// As GC_SEND, with the function that gets each message of this description.
#define GC_RECV(name, handler)                                                                               \
    { name, sizeof(name) / sizeof(*name), handler }

// What the client sends.
GC_MSG(s_send0, 0, U32)
GC_MSG(s_send1, 1, Str(32), Str(32))
GC_MSG(s_send2, 2, U32, Blk(16))
GC_MSG(s_send4, 4, U32)
GC_MSG(s_send5, 5, U32, U32, BlkB(20), BlkB(20), Str(64))
GC_MSG(s_send6, 6, U32, U32)
GC_MSG(s_send7, 7, U32, Str(20))
GC_MSG(s_send8, 8, U8)
GC_MSG(s_send9, 9, U32, Str(20), Cnt(64), VAR)
GC_MSG(s_send10, 10, U32, Str(20))
GC_MSG(s_send11, 11, U32, U32, U32, U32)
GC_MSG(s_send12, 12, U32, U32, Blk(16))
GC_MSG(s_send13, 13, U32)
GC_MSG(s_send14, 14, U32)
GC_MSG(s_send16, 16, U32)
GC_MSG(s_send17, 17, Str(256))
GC_MSG(s_send20, 20, U32, U32, Str(64), Str(64), Str(256))
GC_MSG(s_send22, 22, U32)
GC_MSG(s_send23, 23, U32)
GC_MSG(s_send24, 24, U32, Str(64))
GC_MSG(s_send25, 25, U32, U32, BlkB(20), BlkB(20))
GC_MSG(s_send26, 26, U32, U32, Str(20), Str(20))
GC_MSG(s_send27, 27, U32, Blk(16), Str(20))
GC_MSG(s_send32, 32, U32, Cnt(512), VAR)
GC_MSG(s_send33, 33, U32, U32)
GC_MSG(s_send34, 34, U32)
GC_MSG(s_send35, 35, U32)
GC_MSG(s_send37, 37, U32, U32, U32, U32, U32, Blk(16))
GC_MSG(s_send38, 38, U8)
GC_MSG(s_send39, 39, U32)
GC_MSG(s_send40, 40, U32, Str(28), Str(28), Str(32), Str(32), Str(12), Str(28), Str(28))
GC_MSG(s_send41, 41, U32, U32, U32, U32, U32, U32)
GC_MSG(s_send42, 42, U32, Str(20), Str(20))
GC_MSG(s_send44, 44, U32, Blk(8), U32, Cnt(128, 2), VAR, Cnt(128, 2), VAR)
GC_MSG(s_send45, 45, U32)
GC_MSG(s_send46, 46)
GC_MSG(s_send49, 49, U32)
GC_MSG(s_send53, 53, U32)
GC_MSG(s_send55, 55, U32, Str(20), Str(20))
GC_MSG(s_send56, 56, U32, Blk(16), Blk(16), Str(20), Str(32))

const MsgSendDesc s_sendMsgs[] = {
    GC_SEND(s_send0),  GC_SEND(s_send1),  GC_SEND(s_send2),  GC_SEND(s_send4),  GC_SEND(s_send5),
    GC_SEND(s_send6),  GC_SEND(s_send7),  GC_SEND(s_send8),  GC_SEND(s_send9),  GC_SEND(s_send10),
    GC_SEND(s_send11), GC_SEND(s_send12), GC_SEND(s_send13), GC_SEND(s_send14), GC_SEND(s_send16),
    GC_SEND(s_send17), GC_SEND(s_send20), GC_SEND(s_send22), GC_SEND(s_send23), GC_SEND(s_send24),
    GC_SEND(s_send25), GC_SEND(s_send26), GC_SEND(s_send27), GC_SEND(s_send32), GC_SEND(s_send33),
    GC_SEND(s_send34), GC_SEND(s_send35), GC_SEND(s_send37), GC_SEND(s_send38), GC_SEND(s_send39),
    GC_SEND(s_send40), GC_SEND(s_send41), GC_SEND(s_send42), GC_SEND(s_send44), GC_SEND(s_send45),
    GC_SEND(s_send46), GC_SEND(s_send49), GC_SEND(s_send53), GC_SEND(s_send55), GC_SEND(s_send56),
};

// ---- Receive handlers ----

int RecvIgnore(const void*, void*) {
    // Messages 0 and 2 come here: they need a description to be received, but the client does
    // nothing with their contents.
    return 1;
}

// param is the GcAuthConn that GcAuthConnProc hands to MsgConnRecv, so the hello is credited to
// the connection it arrived on, even if that is not the current one.
int RecvServerHello(const void* msg, void* param) {
    GcFields f(msg);
    // Read in a statement of its own: each f.U() moves on to the next field, and C++ does not fix
    // the order in which a call's arguments are evaluated.
    const uint32_t challenge = f.U();
    GcAuthOnServerHello((GcAuthConn*)param, challenge, f.U());
    return 1;
}

// Ends the waiting transaction with the second word as its result. The first word of a reply is
// the transaction id that the client sent with the request.
int RecvTransError(const void* msg, void*) {
    GcFields f(msg);
    const uint32_t transId = f.U();
    GcTransComplete(transId, f.U());
    return 1;
}

// Only stores a text with the transaction and does not complete it; completion comes through
// GcTransComplete, from message 3 or 27.
int RecvTransString(const void* msg, void*) {
    GcFields f(msg);
    const uint32_t transId = f.U();
    // 2048 is the limit that message 4's description gives the text.
    wchar text[2048];
    f.S(text, 2048);
    GcTransSetString(transId, text);
    return 1;
}

// Delivers one character per message 7. The reads follow s_recv7 field by field; skipping or
// swapping one would shift all that come after it.
int RecvCharacter(const void* msg, void*) {
    GcFields f(msg);
    GcCharacterEntry entry = {};
    const uint32_t transId = f.U();
    memcpy(entry.id, f.B(16), 16);
    entry.value = f.U();
    f.S(entry.name, 20);
    // The count sent for the summary. The copy below takes the full 64 bytes that Cnt(64) allows,
    // so readers need this value to know how many of them count.
    entry.summaryBytes = f.U();
    memcpy(entry.summary, f.B(64), 64);
    GcLoginOnCharacter(transId, &entry);
    return 1;
}

// Hands the transaction a value, a 24-byte network address and a closing word, which is read last
// as message 8 orders it.
int RecvTransRecord(const void* msg, void*) {
    GcFields f(msg);
    const uint32_t transId = f.U();
    const uint32_t value = f.U();
    NetAddr addr;
    memcpy(&addr, f.B(24), 24);
    GcTransSetRecord(transId, value, &addr, f.U());
    return 1;
}

// Collects message 9 into one reply: two values, the 24-byte address, then a third value. The
// address lies between the values, so the reads cannot be grouped by type.
int RecvPlayReply(const void* msg, void*) {
    GcFields f(msg);
    GcPlayReply reply;
    const uint32_t transId = f.U();
    reply.value1 = f.U();
    reply.value2 = f.U();
    memcpy(&reply.addr, f.B(24), 24);
    reply.value3 = f.U();
    GcPlayOnReply(transId, &reply);
    return 1;
}

// Unpacks message 17, the longest reply handled here. The feature list is variable with a limit of
// 200 bytes, and its count precedes it; the byte and the word after it are still read from their
// own fields.
int RecvLoginData(const void* msg, void* param) {
    GcFields f(msg);
    GcLoginData data = {};
    const uint32_t transId = f.U();
    data.territory = f.U();
    data.value17 = f.U();
    memcpy(&data.rights, f.B(8), 8);
    memcpy(&data.rightsEx, f.B(8), 8);
    memcpy(data.sessionKey, f.B(16), 16);
    memcpy(data.characterId, f.B(16), 16);
    data.accountType = f.U();
    data.featureBytes = f.U();
    memcpy(data.features, f.B(200), 200);
    data.byte17 = f.U();
    data.paidRenames = f.U();
    // The transaction gets its data first and the connection is marked afterwards. From then on
    // GcIsLoggedIn returns 1, provided this is still the current account connection.
    GcLoginOnData(transId, &data);
    GcAuthSetLoggedIn((GcAuthConn*)param);
    return 1;
}

// Passes the single value of message 20 to the login that is waiting under this id.
int RecvLoginValue(const void* msg, void*) {
    GcFields f(msg);
    const uint32_t transId = f.U();
    GcLoginOnValue(transId, f.U());
    return 1;
}

// Passes on one block of at most 2048 bytes, the limit in s_recv22. The count is read before the
// call because it precedes the data, and no copy is made here.
int RecvPrefBlock(const void* msg, void*) {
    GcFields f(msg);
    const uint32_t transId = f.U();
    const uint32_t bytes = f.U();
    GcLoginOnPrefBlock(transId, bytes, f.B(2048));
    return 1;
}

// Message 27 ends a transaction as message 3 does, but carries two more words, minutes and reason,
// ahead of the result.
int RecvTransEnd(const void* msg, void*) {
    GcFields f(msg);
    const uint32_t transId = f.U();
    const uint32_t minutes = f.U();
    const uint32_t reason = f.U();
    // Must come before the completion, so that the minutes and the reason are handed over while
    // the transaction is still open.
    GcLoginOnBan(transId, minutes, reason);
    GcTransComplete(transId, f.U());
    return 1;
}

// What the client receives.
GC_MSG(s_recv0, 0, U32)
GC_MSG(s_recv1, 1, U32, U32)
GC_MSG(s_recv2, 2, U32, U32)
GC_MSG(s_recv3, 3, U32, U32)
GC_MSG(s_recv4, 4, U32, Str(2048))
GC_MSG(s_recv7, 7, U32, Blk(16), U32, Str(20), Cnt(64), VAR)
GC_MSG(s_recv8, 8, U32, U32, Blk(24), U32)
GC_MSG(s_recv9, 9, U32, U32, U32, Blk(24), U32)
GC_MSG(s_recv10, 10, U32, U32, Blk(16), Str(20))
GC_MSG(s_recv11, 11, U32, Blk(16), Str(20), Str(20))
GC_MSG(s_recv12, 12, U32, Str(20), Str(256))
GC_MSG(s_recv13, 13, U32, U32, Str(256), Str(256))
GC_MSG(s_recv16, 16, U32, U32, Blk(16), Str(20), Str(20), Str(256))
GC_MSG(s_recv17, 17, U32, U32, U32, Blk(8), Blk(8), Blk(16), Blk(16), U32, Cnt(200), VAR, U8, U32)
GC_MSG(s_recv18, 18, U32, U32, Blk(16), Str(20), Str(20), Str(256))
GC_MSG(s_recv19, 19, U32)
GC_MSG(s_recv20, 20, U32, U32)
GC_MSG(s_recv22, 22, U32, Cnt(2048), VAR)
GC_MSG(s_recv23, 23, Cnt(4096), VAR)
GC_MSG(s_recv24, 24, U32, Blk(8), Blk(8), Cnt(200), VAR)
GC_MSG(s_recv26, 26, U32, Arr(11), U8, U8)
GC_MSG(s_recv27, 27, U32, U32, U32, U32)
GC_MSG(s_recv28, 28, U32, U32)
GC_MSG(s_recv29, 29, U32, U32, U32)
GC_MSG(s_recv32, 32, U32, U16, U8, U8, Str(20))
GC_MSG(s_recv33, 33, U32, U16, U8, U8, Str(20))
GC_MSG(s_recv35, 35, U32, U32, Blk(16))
GC_MSG(s_recv38, 38, U32, U32)

const MsgRecvDesc s_recvMsgs[] = {
    GC_RECV(s_recv0, RecvIgnore),      GC_RECV(s_recv1, RecvServerHello), GC_RECV(s_recv2, RecvIgnore),
    GC_RECV(s_recv3, RecvTransError),  GC_RECV(s_recv4, RecvTransString), GC_RECV(s_recv7, RecvCharacter),
    GC_RECV(s_recv8, RecvTransRecord), GC_RECV(s_recv9, RecvPlayReply),   GC_RECV(s_recv10, GcFriendRecv),
    GC_RECV(s_recv11, GcFriendRecv),   GC_RECV(s_recv12, GcFriendRecv),   GC_RECV(s_recv13, GcRecvNotice),
    GC_RECV(s_recv16, GcFriendRecv),   GC_RECV(s_recv17, RecvLoginData),  GC_RECV(s_recv18, GcFriendRecv),
    GC_RECV(s_recv19, GcFriendRecv),   GC_RECV(s_recv20, RecvLoginValue), GC_RECV(s_recv22, RecvPrefBlock),
    GC_RECV(s_recv23, GcFriendRecv),   GC_RECV(s_recv24, GcFriendRecv),   GC_RECV(s_recv26, GcFriendRecv),
    GC_RECV(s_recv27, RecvTransEnd),   GC_RECV(s_recv28, GcStoreRecv),    GC_RECV(s_recv29, GcStoreRecv),
    GC_RECV(s_recv32, GcFriendRecv),   GC_RECV(s_recv33, GcFriendRecv),   GC_RECV(s_recv35, GcStoreRecv),
    GC_RECV(s_recv38, GcStoreRecv),
};

// Sends one message given as words: the message number, then one word for each field, with strings
// and blobs as pointers. For example {35, checksum} is two words. The list lives until the call
// returns, so the array behind words.begin() stays valid throughout.
void Send(MsgConn* conn, std::initializer_list<unsigned_ptr> words) {
    MsgConnSendArray(conn, words.begin(), (unsigned)words.size());
}

// Lets a pointer stand in the same word list as plain numbers; a braced list would refuse it
// without a cast.
unsigned_ptr P(const void* pointer) {
    return (unsigned_ptr)pointer;
}

} // namespace

// Message 13 belongs to no transaction: its contents are posted as a record of their own instead
// of being matched to an id.
int GcRecvNotice(const void* msg, void*) {
    GcFields f(msg);
    // Zeroed because the whole structure is posted by size, including the parts of both texts that
    // lie behind their terminators.
    GcNoticeRecord notice = {};
    notice.a = f.U();
    notice.b = f.U();
    f.S(notice.text1, 256);
    f.S(notice.text2, 256);
    GcPost(GC_REC_NOTICE, &notice, sizeof(notice));
    return 1;
}

// The tables are not indexed by message number: numbers such as 3 and 15 have no entry, so
// position 3 of the send table holds message 4. The number is the first word of each description,
// and the counts follow the arrays by themselves.
void GcAuthRegister() {
    MsgChannelRegister(MSG_CHANNEL_AUTH, nullptr, s_sendMsgs, sizeof(s_sendMsgs) / sizeof(*s_sendMsgs),
                       s_recvMsgs, sizeof(s_recvMsgs) / sizeof(*s_recvMsgs));
}

// Takes the same channel and null second argument as the registration, which it undoes.
void GcAuthUnregister() {
    MsgChannelUnregister(MSG_CHANNEL_AUTH, nullptr);
}

// Also used as the first message after the server's hello. The connection's own sender passes a
// time that is never 0.
void GcAuthCmdSendKeepAlive(MsgConn* conn, uint32_t time) {
    Send(conn, {0, time});
}
// Both names are limited to 32 characters by message 1, the size of the buffers that OnReady
// fills.
void GcAuthCmdSendHello(MsgConn* conn, const wchar* userName, const wchar* computerName) {
    Send(conn, {1, P(userName), P(computerName)});
}
// Second of the opening messages, after the hello. The guid goes as a pointer to 16 bytes, the
// size fixed in s_send2.
void GcAuthCmdSendClient(MsgConn* conn, uint32_t build, const uint8_t guid[16]) {
    Send(conn, {2, build, P(guid)});
}
// OnReady sends this only when a language has been set, so 0 is never sent from there.
void GcAuthCmdSendLanguage(MsgConn* conn, uint32_t language) {
    Send(conn, {22, language});
}
// Sent once for a connection, when its server's hello makes it the account connection.
void GcAuthCmdSendServerFileChecksum(MsgConn* conn, uint32_t checksum) {
    Send(conn, {35, checksum});
}
// Message 13 has one field, so a word must be passed for it; it is fixed at 0.
void GcAuthCmdSendLogout(MsgConn* conn) {
    Send(conn, {13, 0});
}
void GcAuthCmdSendPlayerStatus(MsgConn* conn, uint32_t status) {
    Send(conn, {14, status});
}
// The text may take up to 256 characters, the limit of message 17. There is no transaction id, so
// no reply can be matched to it.
void GcAuthCmdSendChatText(MsgConn* conn, const wchar* text) {
    Send(conn, {17, P(text)});
}
// The server gets the raw 16 bytes; the conversion to text serves only the log line. The id is
// copied into a Guid first because a byte pointer promises no alignment.
void GcAuthCmdSendFriendUpdate(MsgConn* conn, uint32_t transId, uint32_t state, const uint8_t friendId[16]) {
    char idText[40];
    Guid guid;
    memcpy(&guid, friendId, 16);
    wchar wide[40];
    GuidToString(guid, wide, 40);
    // The text is built in wide characters, while the log's %s takes narrow ones.
    StrToUtf8(idText, wide, sizeof(idText));
    LogMsg(LOG_DEBUG, "GcAuthCmdSendFriendUpdate trans %u; user you; friend %s; new state %u", transId,
           idText, state);
    Send(conn, {12, transId, state, P(friendId)});
}
// Does what the update above does, but names the friend by two strings of up to 20 characters,
// where message 12 takes a 16-byte id.
void GcAuthCmdSendFriendUpdateByName(MsgConn* conn, uint32_t transId, uint32_t state, const wchar* character,
                                     const wchar* friendName) {
    Send(conn, {26, transId, state, P(character), P(friendName)});
}
// The friend is picked by id and the new name follows, limited to 20 characters.
void GcAuthCmdSendFriendRename(MsgConn* conn, uint32_t transId, const uint8_t friendId[16],
                               const wchar* name) {
    Send(conn, {27, transId, P(friendId), P(name)});
}
// The three values go out in the order given, after the transaction id, and are not checked here.
void GcAuthCmdSendDistrictCounts(MsgConn* conn, uint32_t transId, uint32_t value1, uint32_t value2,
                                 uint32_t value3) {
    Send(conn, {11, transId, value1, value2, value3});
}
// The field is one byte wide although the parameter has 32 bits, so choice has to lie between 0
// and 255.
void GcAuthCmdSendPlatformLinkChoice(MsgConn* conn, uint32_t choice) {
    Send(conn, {38, choice});
}
// userId and token are both 16-byte blobs side by side, so the compiler would not notice if a
// caller swapped them. character is limited to 20 characters and provider to 32.
void GcAuthCmdSendLogin(MsgConn* conn, uint32_t transId, const uint8_t userId[16], const uint8_t token[16],
                        const wchar* character, const wchar* provider) {
    Send(conn, {56, transId, P(userId), P(token), P(character), P(provider)});
}
// proof and hash must each point to 20 bytes. The new name is limited to 64 characters.
void GcAuthCmdSendAccountChangeName(MsgConn* conn, uint32_t transId, uint32_t salt, const uint8_t proof[20],
                                    const uint8_t hash[20], const wchar* newName) {
    // Only the function's name is logged; the salt, proof, hash and new name stay out of the log.
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountChangeName");
    Send(conn, {5, transId, salt, P(proof), P(hash), P(newName)});
}
// Same leading fields as message 5, without a name at the end.
void GcAuthCmdSendAccountChangePass(MsgConn* conn, uint32_t transId, uint32_t salt, const uint8_t proof[20],
                                    const uint8_t hash[20]) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountChangePass");
    Send(conn, {25, transId, salt, P(proof), P(hash)});
}
void GcAuthCmdSendAccountResendEmail(MsgConn* conn, uint32_t transId) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountResendEmail");
    Send(conn, {23, transId});
}
// The address is limited to 64 characters, and as above it is not written to the log.
void GcAuthCmdSendAccountResetPass(MsgConn* conn, uint32_t transId, const wchar* email) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountResetPass");
    Send(conn, {24, transId, P(email)});
}
void GcAuthCmdSendCharacterDelete(MsgConn* conn, uint32_t transId, const wchar* name) {
    Send(conn, {7, transId, P(name)});
}
// bytes tells how much of summary counts and may be at most 64, the limit of message 9. It must
// stand before the pointer, as the count comes before the data in the description.
void GcAuthCmdSendCharacterSummary(MsgConn* conn, uint32_t transId, const wchar* name, uint32_t bytes,
                                   const uint8_t summary[64]) {
    Send(conn, {9, transId, P(name), bytes, P(summary)});
}
void GcAuthCmdSendCharacterSelect(MsgConn* conn, uint32_t transId, const wchar* name) {
    Send(conn, {10, transId, P(name)});
}
// Both kinds of rename have the same fields, so only the message number and the logged name depend
// on paid.
void GcAuthCmdSendCharacterRename(MsgConn* conn, uint32_t transId, const wchar* oldName, const wchar* newName,
                                  bool paid) {
    LogMsg(LOG_PERF, "%s",
           paid ? "Gc::GcAuthCmdSendCharacterPaidRename" : "Gc::GcAuthCmdSendCharacterRename");
    // The u suffixes matter: paid is known only at run time, so a plain int here would be a
    // narrowing conversion, which a braced list rejects.
    Send(conn, {paid ? 55u : 42u, transId, P(oldName), P(newName)});
}
// Announces the total size with message 33, then sends the data in order in messages 32 of at most
// 512 bytes. 1300 bytes go as 512, 512 and 276.
void GcAuthCmdSendPrefBegin(MsgConn* conn, uint32_t transId, unsigned bytes, const uint8_t* data) {
    static const uint8_t s_empty[1] = {};
    // Gives the pointer sum below a real array to start from. data may be null only when bytes is
    // 0.
    if (!data) data = s_empty;
    Send(conn, {33, transId, bytes});
    unsigned sent = 0;
    // The test stands at the end so that an empty block still sends one message 32, with a count
    // of 0.
    do {
        // sent never exceeds bytes, so the subtraction cannot wrap.
        const unsigned chunk = bytes - sent < 512 ? bytes - sent : 512;
        Send(conn, {32, transId, chunk, P(data + sent)});
        sent += chunk;
    } while (sent < bytes);
}
// Chooses between two messages that share their first six words and differ in the last: 37 ends
// with the 16-byte id, 41 with a plain value. The argument that is not chosen is not sent.
void GcAuthCmdSendPlayRequest(MsgConn* conn, uint32_t transId, uint32_t gameWord, uint32_t value1,
                              uint32_t value2, uint32_t territory, const uint8_t id[16], uint32_t value) {
    // Message 37 needs the top bit clear and the low five bits equal to 2. 0x00000022 qualifies,
    // since 0x22 & 0x1F is 2; 0x80000002 does not, because of its top bit.
    if ((int32_t)gameWord >= 0 && (gameWord & 0x1F) == 2)
        Send(conn, {37, transId, gameWord, value1, value2, territory, P(id)});
    else
        Send(conn, {41, transId, gameWord, value1, value2, territory, value});
}
