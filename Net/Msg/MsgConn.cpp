// MsgConn.cpp: the connection: creation with the client's key record, the handshake, decryption of the
// encrypted phase, the send buffer and its flush.
#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/MsgRules.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/BigNum.h"

#include <cstring>
#include <new>

namespace {

// Carries a client connection from allocation through the key exchange to encrypted traffic.
// MsgConnCreate leaves the shared secret in conn->key and sends the public value; the server's
// seed record, arriving through MsgConnRecv, completes the key and switches the mode. After that,
// received bytes are decrypted in chunks and handed to DispatchStream, while MsgConnWrite gathers
// output that MsgConnFlush encrypts. Each direction has its own cipher state, which has to pass
// over the bytes exactly once and in order. A refused record or a failed dispatch clears alive,
// and later reads then return 0 at once.
FMsgSocketSend s_socketSend;

// Handlers of the handshake records; each answers MsgConnRecv's result for its record.
int OnClientKey(MsgConn*, const uint8_t*, void*) {
    LogMsg(LOG_ERROR, "MsgConnRecv: the server sent a client key record; connection dropped");
    return 0;
}

// Completes the key that MsgConnCreate began: conn->key already holds the first bytes of the
// shared secret, and the seed is XORed over them. readyProc runs with error 0 after the mode has
// changed, so it may already send, and its result decides whether the connection lives on.
int OnServerSeed(MsgConn* conn, const uint8_t* record, void* param) {
    // The length counts the two header bytes, so only 22 (2 + 20) is accepted; this also bounds
    // the reads of record[2 + i] below.
    if (record[1] != MSG_SEED_RECORD_BYTES) {
        LogMsg(LOG_ERROR, "MsgConnRecv: seed record of %u bytes; connection dropped", record[1]);
        return 0;
    }
    for (unsigned i = 0; i < MSG_SEED_BYTES; ++i) conn->key[i] ^= record[2 + i];
    const bool keyed = MsgConnStartCipher(conn, conn->key);
    // Wiped whether or not the cipher started; from here on only the cipher states carry the key.
    MemZeroSecure(conn->key, sizeof(conn->key));
    if (!keyed) return 0;
    return conn->readyProc ? conn->readyProc(param, 0) : 1;
}

int OnError(MsgConn* conn, const uint8_t* record, void* param) {
    // A length above 5 guarantees the header and all four bytes of the code. Little-endian, so a
    // body of 10 27 00 00 gives 10000.
    if (record[1] > 5) {
        const uint32_t error =
            record[2] | (uint32_t)record[3] << 8 | (uint32_t)record[4] << 16 | (uint32_t)record[5] << 24;
        LogMsg(LOG_ERROR, "MsgConnRecv: the server refused the connection with error %u", error);
        // The callback's result is ignored because the connection ends either way. It must not
        // free conn: MsgConnRecv still writes conn->alive after this handler returns.
        if (conn->readyProc) conn->readyProc(param, error);
    } else {
        LogMsg(LOG_ERROR, "MsgConnRecv: error record of %u bytes; connection dropped", record[1]);
    }
    return 0;
}

typedef int (*FHandshakeProc)(MsgConn* conn, const uint8_t* record, void* param);
// Indexed by the record type, so the order must follow the MSG_HANDSHAKE values 0, 1 and 2; the
// table's length is also the bound RecvHandshake checks types against.
const FHandshakeProc s_handshake[] = {OnClientKey, OnServerSeed, OnError};

// Runs the handshake records at the start of data; *used receives the bytes they took. 0 drops.
int RecvHandshake(MsgConn* conn, const uint8_t* data, unsigned bytes, unsigned* used, void* param) {
    *used = 0;
    // The loop stops as soon as a handler leaves the handshake mode, since what follows is
    // ciphertext and not a record. In a read of 30 bytes that starts with the 22-byte seed record,
    // *used ends at 22 and the other 8 go to the cipher.
    while (conn->mode == MSGCONN_MODE_HANDSHAKE) {
        const uint8_t* record = data + *used;
        const unsigned left = bytes - *used;
        // Why: a record is never split across reads; anything short or unknown ends the connection.
        if (left < 2 || left < record[1] || record[1] < 2 ||
            record[0] >= sizeof(s_handshake) / sizeof(*s_handshake)) {
            LogMsg(LOG_ERROR,
                   "MsgConnRecv: malformed handshake record (type %u, length %u, %u bytes "
                   "read); connection dropped",
                   left ? record[0] : 0u, left > 1 ? record[1] : 0u, left);
            return 0;
        }
        if (!s_handshake[record[0]](conn, record, param)) return 0;
        *used += record[1];
        // Input that ends exactly on a record is complete; another pass would see 0 bytes left and
        // treat them as malformed.
        if (*used == bytes) return 1;
    }
    return 1;
}

} // namespace

bool MsgSocketSend(NtSocket* socket, const void* data, unsigned bytes) {
    return s_socketSend ? s_socketSend(socket, data, bytes) : IoSocketSend(socket, data, bytes);
}

void MsgTestSetSocketSend(FMsgSocketSend send) {
    s_socketSend = send;
}

MsgConn* MsgConnAlloc(NtSocket* socket, uint32_t channelId, const void* owner) {
    unsigned maxDecodedBytes;
    MsgChannel* channel = MsgChannelAcquire(channelId, owner, &maxDecodedBytes);
    if (!channel) return nullptr;
    // Rounds maxDecodedBytes + 3 up to a multiple of four: 10 gives 16, and 8 gives 12.
    const unsigned decodedBytes = (maxDecodedBytes + 3 + 3) & ~3u;
    // One block holds the record and its trailing decoded array. The zero fill matters: the key,
    // the send count, the reader and the decoder fields all start from it.
    void* block = MemAlloc((unsigned)sizeof(MsgConn) + decodedBytes, MEM_FLAG_ZERO, __FILE__, __LINE__);
    MsgConn* conn = (MsgConn*)block;
    // The block is raw memory, so the link needs its constructor before any list touches it;
    // MsgConnDestroy runs the matching destructor.
    new (&conn->queueLink) TLink<MsgConn>;
    conn->socket = socket;
    conn->channelId = channelId;
    conn->channel = channel;
    conn->alive = 1;
    conn->mode = MSGCONN_MODE_HANDSHAKE;
    conn->decodedBytes = decodedBytes;
    return conn;
}

bool MsgConnStartCipher(MsgConn* conn, const uint8_t key[MSG_SEED_BYTES]) {
    if (!MsgRc4Init(&conn->recvCipher, MSG_SEED_BYTES, key)) return false;
    // Both directions start from the same state.
    conn->sendCipher = conn->recvCipher;
    conn->mode = MSGCONN_MODE_ENCRYPTED;
    return true;
}

MsgConn* MsgConnCreate(NtSocket* socket, uint32_t channelId, FMsgReadyProc readyProc, unsigned keyBlobBytes,
                       const void* keyBlob, unsigned seedBytes, const void* seed) {
    MsgConn* conn = MsgConnAlloc(socket, channelId, nullptr);
    if (!conn) return nullptr;
    conn->readyProc = readyProc;
    // Checked before anything is sent; otherwise the lack would show only at the server's seed
    // record, when MsgRc4Init refuses.
    if (!MsgGetRc4Mix()) {
        LogMsg(LOG_ERROR, "MsgConnCreate: the cipher's mixing words are not configured; no connection");
        // The socket stays open and remains the caller's when creation fails.
        MsgConnDestroy(conn, false, 0);
        return nullptr;
    }

    uint8_t priv[MSG_SEED_BYTES] = {};
    // A given seed is cut at 20 bytes or padded with zeros: 8 bytes of seed leave the last 12 at
    // zero. Without one, the entropy pool supplies all 20.
    if (seedBytes)
        memcpy(priv, seed, seedBytes < MSG_SEED_BYTES ? seedBytes : MSG_SEED_BYTES);
    else
        GmRandomFill(sizeof(priv), priv);
    BigNum shared, publicValue;
    // Why: without a usable blob the key would be the server's seed alone, readable by anyone on the path.
    const bool computed = MsgDhComputeKeys(keyBlobBytes, keyBlob, sizeof(priv), priv, &shared, &publicValue);
    MemZeroSecure(priv, sizeof(priv));
    if (!computed) {
        MsgConnDestroy(conn, false, 0);
        return nullptr;
    }

    unsigned sharedBytes;
    const BigNum::Val* words = shared.GetData(&sharedBytes);
    // Takes the secret's low 20 bytes, least significant first, whatever the host's byte order:
    // byte 5 is words[1] >> 8. A shorter secret leaves the rest of the key at the zeros from
    // MsgConnAlloc.
    for (unsigned i = 0; i < MSG_SEED_BYTES && i < sharedBytes; ++i)
        conn->key[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));

    // Without a socket the key is still prepared, but no client key record is built.
    if (socket) {
        unsigned publicBytes;
        const BigNum::Val* publicWords = publicValue.GetData(&publicBytes);
        // Guards the fixed record buffer; at the limit of 64 the total length is 66, which fits
        // the one-byte length field.
        ASSERT(publicBytes <= MSG_PUBLIC_MAX_BYTES);
        uint8_t record[2 + MSG_PUBLIC_MAX_BYTES];
        record[0] = MSG_HANDSHAKE_CLIENT_KEY;
        record[1] = (uint8_t)(2 + publicBytes);
        for (unsigned i = 0; i < publicBytes; ++i)
            record[2 + i] = (uint8_t)(publicWords[i / 4] >> (8 * (i % 4)));
        MsgSocketSend(socket, record, 2 + publicBytes);
    }
    return conn;
}

void MsgConnDestroy(MsgConn* conn, bool closeSocket, unsigned playerId) {
    if (!conn) return;
    MsgChannelRelease(conn->channel);
    // Why: the owner deletes the socket record once its close has been delivered.
    if (closeSocket && conn->socket) IoSocketClose(conn->socket);
    // A playerId of 0 means the connection has no entry in the table.
    if (playerId) MsgPropRemoveConn(conn, playerId);
    conn->queueLink.~TLink<MsgConn>();
    // Clears the cipher states, waiting plaintext and decoded fields along with the rest. The size
    // is read from conn before the wipe and matches what MsgConnAlloc asked for.
    MemZeroSecure(conn, (unsigned)sizeof(MsgConn) + conn->decodedBytes);
    MemFree(conn);
}

// Returns 0 once the connection is finished. Callbacks reached from here must not free conn,
// because its mode, alive and reader fields are used after they return.
int MsgConnRecv(MsgConn* conn, const void* data, unsigned bytes, void* param) {
    if (PropIsInteractive()) MsgPerfAdd(MSG_PERF_RECV, bytes + MSG_PERF_HEADER_BYTES);
    if (!conn->alive) return 0;
    const uint8_t* input = (const uint8_t*)data;
    if (conn->mode == MSGCONN_MODE_HANDSHAKE) {
        unsigned used;
        if (!RecvHandshake(conn, input, bytes, &used, param)) {
            conn->alive = 0;
            return 0;
        }
        // Whatever follows the last handshake record is already encrypted and falls through to the
        // loop below.
        input += used;
        bytes -= used;
    }
    // Why: the decoder resumes anywhere, so a fixed stack buffer serves reads of any size.
    uint8_t plain[MSG_SEND_BUFFER_BYTES];
    while (bytes) {
        const unsigned chunk = bytes < sizeof(plain) ? bytes : (unsigned)sizeof(plain);
        MsgRc4Crypt(&conn->recvCipher, chunk, input, plain);
        conn->reader.input = plain;
        conn->reader.inputEnd = plain + chunk;
        const int ok = DispatchStream(conn, param);
        // plain lives on this stack, so the reader must not keep pointing into it. Its bits and
        // bitCount are left as they are for the next chunk.
        conn->reader.input = conn->reader.inputEnd = nullptr;
        if (!ok) {
            conn->alive = 0;
            return 0;
        }
        input += chunk;
        bytes -= chunk;
    }
    return 1;
}

// Encrypts and sends what is buffered, then empties the buffer. Allowed only after
// MsgConnStartCipher, as sendCipher has no key before it.
void MsgConnFlush(MsgConn* conn) {
    ASSERT(conn->mode == MSGCONN_MODE_ENCRYPTED);
    const unsigned bytes = conn->sendBytes;
    uint8_t cipher[MSG_SEND_BUFFER_BYTES];
    // Runs even without a socket, so the send cipher advances over the discarded bytes too.
    MsgRc4Crypt(&conn->sendCipher, bytes, conn->sendBuffer, cipher);
    if (conn->socket && bytes) MsgSocketSend(conn->socket, cipher, bytes);
    conn->sendBytes = 0;
    if (PropIsInteractive()) MsgPerfAdd(MSG_PERF_SEND, bytes + MSG_PERF_HEADER_BYTES);
}

// Skipping an empty buffer also keeps the send counter from being charged 52 header bytes for
// nothing.
void MsgConnFlushPending(MsgConn* conn) {
    if (conn->sendBytes) MsgConnFlush(conn);
}

// Copies data into the send buffer, flushing each time it fills, so a long message leaves in
// several sends. During the handshake the total must stay below one full buffer, because the flush
// asserts the encrypted mode.
void MsgConnWrite(MsgConn* conn, unsigned bytes, const void* data) {
    const uint8_t* source = (const uint8_t*)data;
    while (bytes) {
        unsigned room = MSG_SEND_BUFFER_BYTES - conn->sendBytes;
        const unsigned take = bytes < room ? bytes : room;
        memcpy(conn->sendBuffer + conn->sendBytes, source, take);
        conn->sendBytes += take;
        source += take;
        bytes -= take;
        // Flushing at exactly full keeps room above zero on the next pass, so the loop always
        // advances.
        if (conn->sendBytes == MSG_SEND_BUFFER_BYTES) MsgConnFlush(conn);
    }
}

void MsgConnSetDelay(MsgConn* conn, unsigned delay) {
    if (conn->socket) IoSocketSetDelay(conn->socket, delay);
}

uint32_t MsgConnGetMode(const MsgConn* conn) {
    return conn->mode;
}

uint32_t MsgConnGetError(const MsgConn* conn) {
    return conn->error;
}
