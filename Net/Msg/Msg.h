// Msg.h: the message layer of the server protocols: message descriptions and channels, the encrypted
// connection with its key exchange and stream cipher, the field codec, send queues, byte-rate counters and
// the connection table, and the name, e-mail and chat-text rules (MsgRules.h).
#pragma once

#include "Base/Crypt/CptRc4.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct NtSocket;
struct MsgChannel;
struct MsgConn;
struct MsgQueue;
class BigNum;

// ---- Message descriptions ----------------------------------------------------------------------------

// A field command word: bits 0-3 the type, 4-7 the element-size shift, 8-31 N, the maximum count.
enum : uint32_t {
    MSG_FIELD_TYPE_DWORD = 0,       // u32
    MSG_FIELD_TYPE_DWORD1 = 1,      // u32
    MSG_FIELD_TYPE_DWORD2 = 2,      // 2 x u32
    MSG_FIELD_TYPE_DWORD3 = 3,      // 3 x u32
    MSG_FIELD_TYPE_INT = 4,         // N (1..4) bytes on the wire, u32 decoded
    MSG_FIELD_TYPE_BLOB = 5,        // N bytes
    MSG_FIELD_TYPE_VAR_BLOB = 6,    // count << shift bytes of the preceding VAR_COUNT
    MSG_FIELD_TYPE_WSTRING = 7,     // u16 length L < N, then L UTF-16 characters; decoded N characters
    MSG_FIELD_TYPE_INT_B = 8,       // as MSG_FIELD_TYPE_INT
    MSG_FIELD_TYPE_BLOB_B = 9,      // as MSG_FIELD_TYPE_BLOB
    MSG_FIELD_TYPE_VAR_BLOB_B = 10, // as MSG_FIELD_TYPE_VAR_BLOB
    MSG_FIELD_TYPE_VAR_COUNT = 11,  // u16 count <= N of the following VAR_BLOB's elements; u32 decoded
    MSG_FIELD_TYPE_STRUCT = 12,     // one-byte count <= N, then the items (every later command is the item)
};

constexpr uint32_t MsgField(uint32_t cmd) {
    return cmd & 0xF;
}
constexpr uint32_t MSG_FIELD_INDEX_GET(uint32_t cmd) {
    return (cmd >> 4) & 0xF;
}
constexpr uint32_t MSG_FIELD_COUNT_GET(uint32_t cmd) {
    return cmd >> 8;
}
// A command word from its type, element-size shift and maximum count.
constexpr uint32_t MsgFieldMake(uint32_t type, uint32_t shift, uint32_t count) {
    return type | (shift << 4) | (count << 8);
}

constexpr unsigned MSG_MAX_BUFFER_SIZE = 8192;       // largest worst-case size of one message
constexpr unsigned MSG_FIELD_MAX_STRUCT_COUNT = 128; // most items of a struct field
constexpr unsigned MSG_SEND_BUFFER_BYTES = 1460;

// Receive handler: the decoded message (u32 id, then the fields) valid during the call only; nonzero on
// success. Runs on the connection's thread inside MsgConnRecv.
typedef int (*FMsgHandler)(const void* msg, void* param);

struct MsgSendDesc {
    const uint32_t* cmds; // cmds[0] is the message id
    uint32_t count;       // words in cmds, at least 1
};
struct MsgRecvDesc {
    const uint32_t* cmds;
    uint32_t count;
    FMsgHandler dispatch;
};

// ---- Channels ----------------------------------------------------------------------------------------

enum : uint32_t {
    MSG_CHANNEL_GAME = 0,
    MSG_CHANNEL_AUTH = 3,
};

// Adds the tables to the channel (channelId, owner), creating it. Each id once per direction; a bad
// description, a duplicate id or a worst case above MSG_MAX_BUFFER_SIZE is fatal. Only while no connection
// holds the channel. The tables must outlive the channel. Any thread.
void MsgChannelRegister(uint32_t channelId, const void* owner, const MsgSendDesc* sendMsgs,
                        unsigned sendCount, const MsgRecvDesc* recvMsgs, unsigned recvCount);
// Drops the registry's reference; the channel goes with its last connection. Unknown channels are ignored.
void MsgChannelUnregister(uint32_t channelId, const void* owner);
// Empties the rows that these tables registered (rows another caller registered stay); the channel is
// unregistered once no row is left. Only while no connection holds the channel. Unknown channels are ignored.
void MsgChannelUnregisterMsgs(uint32_t channelId, const void* owner, const MsgSendDesc* sendMsgs,
                              unsigned sendCount, const MsgRecvDesc* recvMsgs, unsigned recvCount);
// The channel with one more reference, or null (maxDecodedBytes 0) when not registered.
MsgChannel* MsgChannelAcquire(uint32_t channelId, const void* owner, unsigned* maxDecodedBytes);
void MsgChannelRelease(MsgChannel* channel); // a count already 0 is fatal ("prevCount")
// The registered send entry of messageId; an unregistered id is fatal.
const MsgSendDesc* MsgChannelGetSendMsg(MsgChannel* channel, unsigned messageId);
// The receive entry of messageId, or null when none is registered.
const MsgRecvDesc* MsgChannelGetRecvMsg(MsgChannel* channel, unsigned messageId);
// Worst-case decoded size in bytes of a description; a bad description is fatal.
unsigned MsgChannelCalcMaxBytes(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes);

// ---- Deployment values -------------------------------------------------------------------------------

constexpr unsigned MSG_KEY_BLOB_BYTES = 136; // u32 version 1, u32 g, 64-byte p, 64-byte Y, little-endian
constexpr unsigned MSG_RC4_MIX_WORDS = 10;

// The server key blob and the ten mixing words of the key schedule, from the settings (nothing is built
// in). Copied; a null or empty value clears. Set before connections are made.
void MsgSetKeyBlob(unsigned bytes, const void* blob);
void MsgSetRc4Mix(const uint32_t* words); // MSG_RC4_MIX_WORDS words, or null
// The configured blob and its size; null and 0 when none is set.
const uint8_t* MsgGetServerKeyBlob(unsigned* bytes);

// ---- Key exchange and stream cipher ------------------------------------------------------------------

// The RC4 state {i, j, permutation}.
typedef CptRc4State MsgRc4State;

// shared = Y ^ x mod p and publicValue = g ^ x mod p, x a 512-bit number drawn from the privBytes (1..20)
// bytes of priv by the big-number library's seeded generator. false, with an Error line and the outputs
// unchanged, for a blob of the wrong size or version or with values out of range.
bool MsgDhComputeKeys(unsigned keyBlobBytes, const void* keyBlob, unsigned privBytes, const void* priv,
                      BigNum* shared, BigNum* publicValue);
// The key schedule: keyBytes (<= 20) of key mixed with the configured words into the RC4 key. false with an
// Error line when the mixing words are not configured (the state is then cleared).
bool MsgRc4Init(MsgRc4State* state, unsigned keyBytes, const void* key);
// Standard RC4; dest may equal source.
void MsgRc4Crypt(MsgRc4State* state, unsigned bytes, const void* source, void* dest);

// ---- Connections -------------------------------------------------------------------------------------

enum : uint32_t {
    MSGCONN_MODE_HANDSHAKE = 1,
    MSGCONN_MODE_ENCRYPTED = 2,
};
// Errors of a connection (MsgConnGetError).
enum : uint32_t {
    MSGCONN_ERROR_HANDLER = 1,    // a handler returned 0
    MSGCONN_ERROR_COUNT = 2,      // a count or length above its field's maximum
    MSGCONN_ERROR_UNKNOWN_ID = 3, // no receive entry for the id
};

// Called once when the handshake ends: error 0 for the seed, else the server's error code. Its result is
// MsgConnRecv's for the seed record.
typedef int (*FMsgReadyProc)(void* param, uint32_t error);

// A connection on socket (null sends nothing) speaking channelId; sends the client key record at once.
// seed gives the 20-byte private seed (seedBytes 0: the entropy pool). Null when the channel is not
// registered, or, with an Error line, when the key blob is bad or the mixing words are missing. Game thread.
MsgConn* MsgConnCreate(NtSocket* socket, uint32_t channelId, FMsgReadyProc readyProc, unsigned keyBlobBytes,
                       const void* keyBlob, unsigned seedBytes, const void* seed);
// Releases the channel, closes the socket when closeSocket (its owner deletes it once the close is
// delivered), clears the connection table's entry of a nonzero playerId, leaves its queue and frees it.
// Null is ignored.
void MsgConnDestroy(MsgConn* conn, bool closeSocket, unsigned playerId);
// Every block the socket delivers, in order: 1 to keep the connection, 0 to drop it.
int MsgConnRecv(MsgConn* conn, const void* data, unsigned bytes, void* param);
void MsgConnFlush(MsgConn* conn);        // encrypts and sends the send buffer; encrypted mode only
void MsgConnFlushPending(MsgConn* conn); // MsgConnFlush when the send buffer holds data
void MsgConnSetDelay(MsgConn* conn, unsigned delay);                // 0: no send delay (TCP_NODELAY)
void MsgConnWrite(MsgConn* conn, unsigned bytes, const void* data); // appends, flushing whenever full
uint32_t MsgConnGetMode(const MsgConn* conn);
uint32_t MsgConnGetError(const MsgConn* conn); // 0 or MSGCONN_ERROR_*

// Encoders: dropped silently before the handshake ended; a record that does not match the message's
// description is fatal ("MsgDefErr: %u"). bytes is the record's full size.
void MsgConnSendStruct(MsgConn* conn, unsigned bytes, const void* record);
// words: u32 id, then per field its value, count or pointer (pointer-sized slots).
void MsgConnSendArray(MsgConn* conn, const unsigned_ptr* words, unsigned count);
// The decoder over the connection's current input: 1 consumed (messages handled or one left unfinished),
// 0 on a protocol error (MsgConnGetError says which).
int DispatchStream(MsgConn* conn, void* param);

// ---- Send queues, rate counters, the connection table -------------------------------------------------

MsgQueue* MsgQueueCreate(unsigned flushMs); // first flush due at once
void MsgQueueDestroy(MsgQueue* queue);      // null is ignored
void MsgConnSetQueue(MsgConn* conn, MsgQueue* queue);
void MsgQueueSetFlushMs(MsgQueue* queue, unsigned ms);
float MsgQueueGetFlushDelay(MsgQueue* queue); // seconds until the next flush; infinity with nothing listed
void MsgQueueFlush(MsgQueue* queue);          // flushes and unlinks every listed connection

enum : unsigned {
    MSG_PERF_RECV = 0,
    MSG_PERF_SEND = 1,
};
void MsgPerfAdd(unsigned counter, unsigned bytes); // any thread
unsigned MsgPerfGetRate(unsigned counter);         // bytes per second over the last 4 s; any thread

// The message layer's property slot: connections by player id (game thread).
void MsgPropRemoveConn(MsgConn* conn, unsigned playerId);
