// PeerFile.h: the test file server (its end of the file-server protocol, with a switch for each protocol
// fault and a latency per instance) and the listener that routes accepted connections by their service
// byte (1 file, 4 account, 5 game; the second byte when the first is 0). Test support only: never linked
// into the client.
#pragma once

#include <cstdint>
#include <vector>

struct NtSocket;
struct PeerKeyMaterial;

// ---- Router ----------------------------------------------------------------------------------------------

// A service's handler. open: a connection whose first byte named the service (null refuses it); data: the
// bytes after that byte, *consumed set (the rest comes again), false closes; closed: the connection ended.
// Called on I/O workers without the router's lock.
struct PeerRoute {
    void* (*open)(void* context, NtSocket* sock);
    bool (*data)(void* conn, const uint8_t* data, unsigned bytes, unsigned* consumed);
    void (*closed)(void* conn);
    void* context;
};

struct PeerRouter;
// A listener on 127.0.0.1, port chosen by the system. Starts the I/O layer.
PeerRouter* PeerRouterCreate();
// Sets (null: removes) the handler of a service byte. Connections already routed keep theirs.
void PeerRouterSetRoute(PeerRouter* router, uint8_t service, const PeerRoute* route);
// Serves a service with a server's entry (the account or game peer), from the connection's first byte.
struct PeerEntry;
void PeerRouterSetEntry(PeerRouter* router, uint8_t service, const PeerEntry* entry);
unsigned PeerRouterPort(PeerRouter* router);
unsigned PeerRouterAccepted(PeerRouter* router);
// Closes the port and every connection, waiting until each socket was deleted.
void PeerRouterDestroy(PeerRouter* router);

constexpr uint8_t PEER_SERVICE_FILE = 1;
constexpr uint8_t PEER_SERVICE_ACCOUNT = 4;
constexpr uint8_t PEER_SERVICE_GAME = 5;

// ---- File server -----------------------------------------------------------------------------------------

// Protocol faults: a standing one (the options', PeerFileSetFault) is made on every file served, a hello
// fault on every connection; queued ones (PeerFileQueueFault) once each.
enum EPeerFileFault : unsigned {
    PEER_FILE_FAULT_NONE = 0,
    PEER_FILE_FAULT_SEQUENCE,        // the file header carries the client's sequence plus 2
    PEER_FILE_FAULT_LENGTH,          // a record of length 3 before the file header
    PEER_FILE_FAULT_TYPE,            // a record of type 4 before the file header
    PEER_FILE_FAULT_SHORT_HEADER,    // a file header of 16 bytes
    PEER_FILE_FAULT_HEADER_TWICE,    // the file header sent twice
    PEER_FILE_FAULT_DATA_FIRST,      // a data record before the header
    PEER_FILE_FAULT_DATA_PAST_END,   // the last data record one byte too long
    PEER_FILE_FAULT_EMPTY_DATA,      // a data record without payload after the header
    PEER_FILE_FAULT_UNREQUESTED,     // the file's id replaced by one that was not requested
    PEER_FILE_FAULT_CHECK_WORD,      // a wrong check word
    PEER_FILE_FAULT_OVERSIZE_STREAM, // a header whose compressed size exceeds the output size
    PEER_FILE_FAULT_SILENT,          // no server hello
    PEER_FILE_FAULT_SHORT_HELLO,     // a server hello of 16 bytes
    PEER_FILE_FAULT_OVER_LIMIT,      // a file header whose sizes exceed the client's 66,060,288-byte limit
    PEER_FILE_FAULT_STALL,           // the file header and half the data, then nothing more on the connection
    PEER_FILE_FAULT_RESET,           // the file header and half the data, then the connection is closed
    PEER_FILE_FAULT_DEP_BELOW_BASE,  // the dependency table's first entry names a file id below its base id
};
// The faults made by the server hello (of a connection) rather than by a file served.
bool PeerFileIsHelloFault(EPeerFileFault fault);

struct PeerFileOptions {
    uint32_t programFileId; // 0: 387425
    uint32_t depFileId;     // the dependency table's file id in the hello
    uint32_t helloWord;
    unsigned latencyMs; // the hello waits this long (real time)
    bool holdHello;     // the hello waits for PeerFileReleaseHello
    bool compress;      // files leave compressed (and as deltas when the client names a base the peer holds)
    unsigned dataChunk; // payload bytes per data record; 0: 32,768
    EPeerFileFault fault;
};

// What the server saw from clients, for tests.
struct PeerFileRequest {
    uint32_t fileId;
    uint32_t oldFileId;
    uint8_t seq;
};
struct PeerFileStats {
    unsigned connections;
    std::vector<PeerFileRequest> requests; // in arrival order
    std::vector<unsigned> requestRecords;  // files per request record
    unsigned flushes;
    unsigned keepAlives;
    unsigned acks;
    uint64_t ackedBytes;
    uint32_t window; // the last window announced, 0 before one
    unsigned filesSent;
    uint32_t programId;  // from the last hello
    unsigned faultsMade; // standing and queued
    unsigned heldRequests; // requests set aside for a held file
};

struct PeerFile;
// A file server with its own router on 127.0.0.1 (service 1 routed to it).
PeerFile* PeerFileCreate(const PeerFileOptions* options);
void PeerFileDestroy(PeerFile* peer);
unsigned PeerFilePort(PeerFile* peer);
// Serves the service-1 connections of another router too.
void PeerFileAttach(PeerFile* peer, PeerRouter* router);
// Content: the bytes of a file id (copied).
void PeerFileAdd(PeerFile* peer, uint32_t fileId, const void* data, unsigned bytes);
void PeerFileSetFault(PeerFile* peer, EPeerFileFault fault);
// Queues a fault made once, in queue order: by the next file served, or for a hello fault by the next
// connection's hello, ahead of the standing fault.
void PeerFileQueueFault(PeerFile* peer, EPeerFileFault fault);
// Sends the held hellos (and lets later ones go at once).
void PeerFileReleaseHello(PeerFile* peer);
// Holds one file: its requests wait, the other files going on, until PeerFileReleaseFile queues them again
// on their connections (a client's flush drops them as it drops the rest).
void PeerFileHoldFile(PeerFile* peer, uint32_t fileId);
void PeerFileReleaseFile(PeerFile* peer, uint32_t fileId);
// Closes every connection of this server.
void PeerFileCloseAll(PeerFile* peer);
PeerFileStats PeerFileGetStats(PeerFile* peer);
// Waits until pred(stats) holds; false after ms (a safety bound, not a result).
bool PeerFileWait(PeerFile* peer, bool (*pred)(const PeerFileStats& stats, void* context), void* context,
                  unsigned ms);
// The check word of a file: CRC-32 of the data, continued over the file id's 4 bytes.
uint32_t PeerFileCheckWord(uint32_t fileId, const void* data, unsigned bytes);

// ---- Content for a local run ------------------------------------------------------------------------------

// The file id under which PeerFileAddContent serves a base id.
inline uint32_t PeerContentFileId(uint32_t baseId) {
    return baseId + 0x01000000;
}
// A content file of a local run: its base id, its bytes and the base ids it depends on (all read-only,
// valid for the process's lifetime).
struct PeerContentFile {
    uint32_t baseId;
    const uint8_t* data;
    unsigned bytes;
    const uint32_t* dependsOn; // files alone only; may be null when dependsOnCount is 0
    unsigned dependsOnCount;
};
// Serves a dependency table as depFileId (the options' depFileId must name it) with one entry per base id,
// and for each a file of bytesEach plain bytes (base id 13290, the composite data file: the fixture's). With extra files (count > 0, no base id among baseIds or
// given twice): each is served under PeerContentFileId of its base id, and the first base id depends on
// them all, so that the client's request for it brings them along. Files alone (no base id among the others)
// are each served under PeerContentFileId of its base id with an entry of their own that depends on the
// file's dependsOn: content fetched only when the client asks for it, such as a map's.
void PeerFileAddContent(PeerFile* peer, uint32_t depFileId, const uint32_t* baseIds, unsigned count,
                        unsigned bytesEach, const PeerContentFile* extra = nullptr, unsigned extraCount = 0,
                        const PeerContentFile* alone = nullptr, unsigned aloneCount = 0);
// The interface's start-up content (the font table's glyph files, the form file, the UI tuning file, the
// inline-image art and the bars' art), made at build time by ThPackUi (library NetPeersStartup), by base id
// ascending; *count set.
const PeerContentFile* PeerStartupFiles(unsigned* count);
// A string file of a language, made at build time by ThPackUi from the text tables (Texts/): every language
// with string files has its files, English first, each language's by file id ascending.
struct PeerTextFile {
    unsigned language;
    PeerContentFile file;
};
const PeerTextFile* PeerTextFiles(unsigned* count);
// Writes a Vq.ini that names the DNS base domain and points the twelve file-server names built from it at
// 127.0.0.1:port. With secondPort, the names of the client's server groups 1 and 2 (File2, File3, File7 to
// File12) lead to 127.0.0.1:secondPort instead, so that the two servers are always in different groups.
// False when it cannot be written. DnsNameSetBase(0, domain) must have run.
bool PeerWriteHostsIni(const char* path, const char* domain, unsigned port, unsigned secondPort = 0);
// A loopback port bound but not listening: connects to it are refused, and nobody else can take it meanwhile.
struct PeerRefusedPort {
    PeerRefusedPort();
    ~PeerRefusedPort();
    PeerRefusedPort(const PeerRefusedPort&) = delete;
    PeerRefusedPort& operator=(const PeerRefusedPort&) = delete;
    unsigned port = 0;

private:
    int m_fd;
};
// What a local run's Vq.ini carries beyond the host entries: the servers' key material and the portal.
struct PeerRunSettings {
    const char* domain;
    unsigned port;                   // the router's port, for the file-server names
    const PeerKeyMaterial* material; // null: no key material
    unsigned portalPort;             // 0: no web gate; else a plain-HTTP portal on 127.0.0.1
};
// The same file with the Network section's ServerKey and ServerKeyMix, and WebGate (127.0.0.1) with
// WebGatePort, as given. False when it cannot be written.
bool PeerWriteRunIni(const char* path, const PeerRunSettings* settings);
