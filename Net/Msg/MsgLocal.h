// MsgLocal.h: the records behind the message layer's handles, shared by its files, its tests and the test
// peers; nothing else includes it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Net/Msg/Msg.h"

#include <atomic>

struct MsgChannel {
    TLink<MsgChannel> link; // in the registry
    uint32_t channelId;
    const void* owner; // null for the client's own tables; the test peers register theirs under an owner
    uint32_t maxDecodedBytes;
    std::atomic<uint32_t> refCount;
    TArray<MsgSendDesc> m_sendMsgs; // by message id; count 0 marks an empty entry
    TArray<MsgRecvDesc> m_recvMsgs;
};

// The byte reader over the decrypted input of one receive.
struct MsgBitReader {
    const uint8_t* input;
    const uint8_t* inputEnd;
    uint32_t bits;     // taken bytes, least significant first
    uint32_t bitCount; // bits held in bits
};

struct MsgConn {
    NtSocket* socket;
    uint32_t channelId;
    MsgChannel* channel;
    TLink<MsgConn> queueLink;
    MsgQueue* queue;
    // decoder
    const MsgRecvDesc* recvMsg; // null between messages
    const uint32_t* recvCmd;
    const uint32_t* recvStructCmd;
    uint32_t recvStructCount;
    uint32_t recvFieldOffset;
    uint32_t recvFieldBytes;
    uint32_t recvFieldMaxBytes;
    uint32_t alive;
    uint8_t* recvCursor;
    uint32_t sendBytes; // bytes waiting in sendBuffer
    MsgBitReader reader;
    uint32_t error;
    uint32_t recvMsgId;
    uint32_t mode;
    FMsgReadyProc readyProc;
    uint8_t key[20];
    MsgRc4State recvCipher;
    MsgRc4State sendCipher;
    uint8_t sendBuffer[MSG_SEND_BUFFER_BYTES];
    uint32_t decodedBytes;        // room of decoded
    alignas(4) uint8_t decoded[]; // u32 message id, then the fields
};

// Handshake records: {type, total length, body}.
enum : uint8_t {
    MSG_HANDSHAKE_CLIENT_KEY = 0,
    MSG_HANDSHAKE_SERVER_SEED = 1,
    MSG_HANDSHAKE_ERROR = 2,
};
constexpr unsigned MSG_SEED_BYTES = 20;
constexpr unsigned MSG_SEED_RECORD_BYTES = 2 + MSG_SEED_BYTES;
constexpr unsigned MSG_PUBLIC_MAX_BYTES = 64;
// The allowance for packet headers added to every read and write in the rate counters.
constexpr unsigned MSG_PERF_HEADER_BYTES = 52;

// A connection of channel (channelId, owner) in the handshake mode with nothing sent; null when the channel
// is not registered. MsgConnCreate and the test peers' server end start from it.
MsgConn* MsgConnAlloc(NtSocket* socket, uint32_t channelId, const void* owner);
// Ends the handshake with the 20-byte key: mode 2, both ciphers from the key schedule. false (mode kept)
// when the mixing words are missing.
bool MsgConnStartCipher(MsgConn* conn, const uint8_t key[MSG_SEED_BYTES]);

// Where a connection's bytes go: the socket layer's send. Test seam: tests capture them instead (null
// restores the socket layer). Set only while no connection sends.
typedef bool (*FMsgSocketSend)(NtSocket* socket, const void* data, unsigned bytes);
void MsgTestSetSocketSend(FMsgSocketSend send);
bool MsgSocketSend(NtSocket* socket, const void* data, unsigned bytes);

// The connection table of the current context's slot (test seam: the client never adds entries).
struct MsgProp {
    TArray<MsgConn*> msgConns;
};
MsgProp* MsgPropGet();

// Mixing words as configured; null when none (the key schedule refuses then).
const uint32_t* MsgGetRc4Mix();

// Moves conn to the end of its queue's list of connections with output (the encoders call it).
void MsgQueueLinkConn(MsgQueue* queue, MsgConn* conn);
