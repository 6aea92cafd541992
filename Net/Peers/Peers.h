// Peers.h: the test peers' server end of a message connection: test key material, the handshake as the
// servers run it (client key record in, seed or error record out, the same key schedule), then the codec
// through an ordinary connection; and a listener on 127.0.0.1 that runs it for every accepted socket.
// Test support only: never linked into the client.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// Key material shared by a test's client and peers: a fixed 512-bit test prime, g = 2, a server exponent
// drawn for every run, and fixed mixing words.
struct PeerKeyMaterial {
    uint8_t blob[MSG_KEY_BLOB_BYTES]; // version 1, g, p, Y = g ^ y mod p
    uint8_t exponent[64];             // y, little-endian
    uint32_t mix[MSG_RC4_MIX_WORDS];
};
void PeerKeyMaterialMake(PeerKeyMaterial* material);
// Hands the blob and the words to the message layer's settings (what Vq.ini gives the client).
void PeerKeyMaterialInstall(const PeerKeyMaterial* material);

// How the server end answers the client's key record.
enum EPeerSeed : unsigned {
    PEER_SEED_NORMAL = 0,       // the 22-byte seed record
    PEER_SEED_SPLIT = 1,        // the seed record's first 11 bytes only; PeerServerSendRest sends the rest
    PEER_SEED_WRONG_LENGTH = 2, // a seed record of 21 bytes
    PEER_SEED_ERROR = 3,        // an error record with errorCode
    PEER_SEED_SILENT = 4,       // nothing
    PEER_SEED_WITH_DATA = 5,    // the seed record and the encrypted firstMessage in one write
};

struct PeerServerOptions {
    EPeerSeed seed;
    uint32_t errorCode;
    const void* firstMessage; // PEER_SEED_WITH_DATA: a record for MsgConnSendStruct
    unsigned firstMessageBytes;
};

struct PeerServer;

// The server end on socket (written through the message layer's socket send) speaking the channel
// (channelId, owner), which the test registered with the server's tables. Null when not registered.
PeerServer* PeerServerCreate(const PeerKeyMaterial* material, uint32_t channelId, const void* owner,
                             NtSocket* socket, const PeerServerOptions* options);
void PeerServerDestroy(PeerServer* server);
// Every block the client sent, in order: 1 to keep the connection, 0 to drop it (a malformed key record,
// or a decode error once encrypted).
int PeerServerRecv(PeerServer* server, const void* data, unsigned bytes, void* param);
// The codec end once the seed was sent (null before, and for an error or silence).
MsgConn* PeerServerConn(PeerServer* server);
void PeerServerSendRest(PeerServer* server); // PEER_SEED_SPLIT: the record's other 11 bytes

// How a peer serves one accepted connection: open makes its connection object for the socket (null
// refuses it), recv takes every block the client sent (0 closes the socket), close ends it once the socket
// closed. All three run on I/O workers under the listener's lock.
struct PeerEntry {
    void* (*open)(void* peer, NtSocket* socket);
    int (*recv)(void* served, const void* data, unsigned bytes);
    void (*close)(void* served);
    void* peer;
};

// A listener on 127.0.0.1 (port chosen by the system) running one server end per accepted socket, with the
// received bytes fed under the listener's lock. Starts the I/O layer. With an entry, the entry serves each
// socket instead (the other arguments are unused).
struct PeerListener;
PeerListener* PeerListenerCreate(const PeerKeyMaterial* material, uint32_t channelId, const void* owner,
                                 const PeerServerOptions* options, void* param,
                                 const PeerEntry* entry = nullptr);
PeerListener* PeerListenerCreateEntry(const PeerEntry* entry);
unsigned PeerListenerPort(PeerListener* listener);
// Runs proc(server, context) under the lock on the newest server end (null before one was accepted).
void PeerListenerWith(PeerListener* listener, void (*proc)(PeerServer* server, void* context), void* context);
// Sockets accepted and closed so far.
unsigned PeerListenerAccepted(PeerListener* listener);
unsigned PeerListenerClosed(PeerListener* listener);
// Waits until at least closed sockets were closed; false after ms.
bool PeerListenerWaitClosed(PeerListener* listener, unsigned closed, unsigned ms);
// Closes the port and every connection, waiting until each socket was deleted.
void PeerListenerDestroy(PeerListener* listener);
