// PeerServer.cpp: test key material and the server end of a message connection (the servers' half of the
// handshake, then an ordinary connection for the codec).
#include "Net/Peers/Peers.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/BigNum.h"
#include "Net/Msg/MsgLocal.h"
#include "Platform/System/PlatSystem.h"

#include <cstring>
#include <new>

namespace {

// A 512-bit safe prime for tests only, most significant digit first.
const char s_testPrime[] = "FD5871151D8FCA9811BC0AB142C2B7A04CE67369A24C66DB44F3FA3446EAABC0"
                           "F3BBB4B450D6BC9D9FBC9CB93DFC86AD0C77216C2E4B26E95D3B805D9D020ED3";
// Mixing words for tests only.
const uint32_t s_testMix[MSG_RC4_MIX_WORDS] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6, 0x67452301,
                                               0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0, 0x0F1E2D3C};

// Takes only 0-9 and upper-case A-F, the digits of s_testPrime; nothing is checked.
unsigned HexDigit(char ch) {
    return ch <= '9' ? (unsigned)(ch - '0') : (unsigned)(ch - 'A' + 10);
}

// Writes the number least significant byte first: byte 5 is bits 8 to 15 of word 1. A shorter
// number is padded with zeros, and a longer one keeps only its low bytes.
void WordsToBytes(const BigNum& number, uint8_t* out, unsigned bytes) {
    memset(out, 0, bytes);
    unsigned have;
    const BigNum::Val* words = number.GetData(&have);
    for (unsigned i = 0; i < have && i < bytes; ++i) out[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
}

} // namespace

// Fills the blob as a word of 1, the generator 2 at byte 4, the prime at 8 and the server's public
// value at 72. The private exponent stays outside the blob.
void PeerKeyMaterialMake(PeerKeyMaterial* material) {
    memset(material, 0, sizeof(*material));
    uint8_t* blob = material->blob;
    blob[0] = 1;
    blob[4] = 2;
    // The prime's text starts with its highest digit but the blob with its lowest byte, so i = 0
    // takes the last two digits, D3, and i = 63 the first two, FD.
    for (unsigned i = 0; i < 64; ++i)
        blob[8 + i] = (uint8_t)(HexDigit(s_testPrime[126 - 2 * i]) << 4 | HexDigit(s_testPrime[127 - 2 * i]));
    PlatSystemGetRandom(material->exponent, sizeof(material->exponent));
    // Clearing the top bit keeps the exponent below 2^511 and so below the prime, whose top byte
    // is FD.
    material->exponent[63] &= 0x7F;
    const BigNum generator(2), prime(64, blob + 8), exponent(64, material->exponent);
    BigNum serverValue;
    serverValue.PowMod(generator, exponent, prime);
    WordsToBytes(serverValue, blob + 72, 64);
    memcpy(material->mix, s_testMix, sizeof(s_testMix));
}

// A client can agree on a key only with a server created from this same material, since the blob's
// public value belongs to that material's exponent.
void PeerKeyMaterialInstall(const PeerKeyMaterial* material) {
    MsgSetKeyBlob(sizeof(material->blob), material->blob);
    MsgSetRc4Mix(material->mix);
}

struct PeerServer {
    // Not owned; SharedKey reads it when the client's record arrives, so it must live until then.
    const PeerKeyMaterial* material;
    NtSocket* socket;
    PeerServerOptions options;
    MsgConn* conn;
    // Set by the first data received, even if the handshake then fails.
    bool handshakeDone;
    uint8_t rest[MSG_SEED_RECORD_BYTES / 2]; // PEER_SEED_SPLIT
};

PeerServer* PeerServerCreate(const PeerKeyMaterial* material, uint32_t channelId, const void* owner,
                             NtSocket* socket, const PeerServerOptions* options) {
    // Allocated first, so that a failure leaves nothing to free.
    MsgConn* conn = MsgConnAlloc(socket, channelId, owner);
    if (!conn) return nullptr;
    // The zeroed memory is what starts handshakeDone as false, since nothing below sets it.
    PeerServer* server = new (MemAlloc(sizeof(PeerServer), MEM_FLAG_ZERO, __FILE__, __LINE__)) PeerServer;
    server->material = material;
    server->socket = socket;
    server->options = *options;
    server->conn = conn;
    return server;
}

void PeerServerDestroy(PeerServer* server) {
    if (!server) return;
    MsgConnDestroy(server->conn, false, 0);
    MemFree(server);
}

// Null until the connection is in encrypted mode, so callers can also use it to test whether the
// handshake produced a cipher.
MsgConn* PeerServerConn(PeerServer* server) {
    return server->conn && MsgConnGetMode(server->conn) == MSGCONN_MODE_ENCRYPTED ? server->conn : nullptr;
}

// Meant for after a PEER_SEED_SPLIT handshake, in which SendSeed stores the second half in rest.
void PeerServerSendRest(PeerServer* server) {
    MsgSocketSend(server->socket, server->rest, sizeof(server->rest));
}

namespace {

// The key from the client's record: the first 20 bytes of X ^ y mod p. false for a malformed record.
bool SharedKey(PeerServer* server, const uint8_t* record, unsigned bytes, uint8_t key[MSG_SEED_BYTES]) {
    // The length is tested first so that both header bytes can be read. The second byte counts the
    // whole record: a 64-byte value gives 66, and bytes after the record make it malformed.
    if (bytes < 3 || record[0] != MSG_HANDSHAKE_CLIENT_KEY || record[1] != bytes ||
        bytes > 2 + MSG_PUBLIC_MAX_BYTES) {
        LogMsg(LOG_ERROR, "PeerServerRecv: malformed client key record of %u bytes", bytes);
        return false;
    }
    const BigNum clientValue(bytes - 2, record + 2), exponent(64, server->material->exponent);
    const BigNum prime(64, server->material->blob + 8);
    BigNum shared;
    shared.PowMod(clientValue, exponent, prime);
    WordsToBytes(shared, key, MSG_SEED_BYTES);
    return true;
}

// The seed record (and, for PEER_SEED_WITH_DATA, the first message) as the options say.
void SendSeed(PeerServer* server, const uint8_t seedRecord[MSG_SEED_RECORD_BYTES]) {
    switch (server->options.seed) {
    case PEER_SEED_SPLIT:
        memcpy(server->rest, seedRecord + MSG_SEED_RECORD_BYTES / 2, sizeof(server->rest));
        MsgSocketSend(server->socket, seedRecord, MSG_SEED_RECORD_BYTES / 2);
        return;
    case PEER_SEED_WRONG_LENGTH: {
        uint8_t shorter[MSG_SEED_RECORD_BYTES - 1];
        memcpy(shorter, seedRecord, sizeof(shorter));
        // The length byte matches the shortened record, so only the length itself is unexpected.
        shorter[1] = sizeof(shorter);
        MsgSocketSend(server->socket, shorter, sizeof(shorter));
        return;
    }
    case PEER_SEED_WITH_DATA: {
        MsgConn* conn = server->conn;
        // The message waits unencrypted in sendBuffer, is encrypted here with the connection's own
        // cipher and leaves in one write with the seed record. Using that cipher keeps its state
        // in step for later messages.
        MsgConnSendStruct(conn, server->options.firstMessageBytes, server->options.firstMessage);
        uint8_t write[MSG_SEED_RECORD_BYTES + MSG_SEND_BUFFER_BYTES];
        memcpy(write, seedRecord, MSG_SEED_RECORD_BYTES);
        MsgRc4Crypt(&conn->sendCipher, conn->sendBytes, conn->sendBuffer, write + MSG_SEED_RECORD_BYTES);
        MsgSocketSend(server->socket, write, MSG_SEED_RECORD_BYTES + conn->sendBytes);
        // Marks the buffer as sent; otherwise the same message would go out again.
        conn->sendBytes = 0;
        return;
    }
    default:
        MsgSocketSend(server->socket, seedRecord, MSG_SEED_RECORD_BYTES);
        return;
    }
}

int Handshake(PeerServer* server, const uint8_t* data, unsigned bytes) {
    // Set before anything can fail, so later data never reaches Handshake. After a silent or error
    // reply the connection has no cipher, and PeerServerRecv returns 0 for further data.
    server->handshakeDone = true;
    if (server->options.seed == PEER_SEED_SILENT) return 1;
    if (server->options.seed == PEER_SEED_ERROR) {
        const uint32_t code = server->options.errorCode;
        // The code goes out lowest byte first: 0x01020304 becomes 04 03 02 01.
        const uint8_t record[6] = {MSG_HANDSHAKE_ERROR,   6,
                                   (uint8_t)code,         (uint8_t)(code >> 8),
                                   (uint8_t)(code >> 16), (uint8_t)(code >> 24)};
        MsgSocketSend(server->socket, record, sizeof(record));
        return 1;
    }
    uint8_t key[MSG_SEED_BYTES];
    if (!SharedKey(server, data, bytes, key)) return 0;
    uint8_t seedRecord[MSG_SEED_RECORD_BYTES] = {MSG_HANDSHAKE_SERVER_SEED, MSG_SEED_RECORD_BYTES};
    PlatSystemGetRandom(seedRecord + 2, MSG_SEED_BYTES);
    // The cipher key is the shared key XORed with the random seed; the client can form it too,
    // from its own shared key and the seed it is sent.
    for (unsigned i = 0; i < MSG_SEED_BYTES; ++i) key[i] ^= seedRecord[2 + i];
    // Must come before SendSeed, which may already encrypt a first message.
    const bool keyed = MsgConnStartCipher(server->conn, key);
    // Wiped before the result is checked, so that the key is also cleared on failure.
    MemZeroSecure(key, sizeof(key));
    if (!keyed) return 0;
    SendSeed(server, seedRecord);
    return 1;
}

} // namespace

int PeerServerRecv(PeerServer* server, const void* data, unsigned bytes, void* param) {
    // Why: the client sends its key record alone, before any encrypted byte.
    if (!server->handshakeDone) return Handshake(server, (const uint8_t*)data, bytes);
    if (!PeerServerConn(server)) return 0;
    return MsgConnRecv(server->conn, data, bytes, param);
}
