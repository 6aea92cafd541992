// PeerFile.cpp: the test file server: the hello, requests served in order within the announced window,
// files stored or compressed (deltas against a base the client names), flush answers, and the faults,
// standing or queued.
#include "Net/Peers/PeerFile.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Crc.h"
#include "Net/Peers/PeerAccept.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Bytes of a record's header: sequence, type and a 16-bit length that counts the header too.
constexpr unsigned HEADER = 4;
constexpr uint32_t DEFAULT_PROGRAM_FILE_ID = 387425;
constexpr unsigned DEFAULT_CHUNK = 32768;
constexpr unsigned CLIENT_HELLO_BYTES = 20; // four zero bytes, then the 16-byte hello record
constexpr unsigned HELLO_BYTES = 32;
// Just the header and the three words SendHello writes, 4 + 3 * 4 = 16, without the zero padding
// of the full hello.
constexpr unsigned SHORT_HELLO_BYTES = 16;
constexpr uint32_t OVER_LIMIT_BYTES = 0x3F00001; // one byte over the client's file size limit

// One entry of a connection's work list. Flush answers share the list with file requests so that
// they go out in their turn, after the file under way.
struct Queued {
    uint32_t fileId; // 0: the answer to a flush
    uint32_t oldFileId;
};

// The state of one client connection, made in OpenFileConn and deleted in Closed. The peer's lock
// guards it, since the data handler, the hello thread and the release calls all change it.
struct PeerFileConn {
    PeerFile* peer;
    NtSocket* sock;
    uint8_t seq; // the client's latest sequence, carried by every record sent
    bool greeted;
    bool helloSent;
    EPeerFileFault helloFault;
    std::chrono::steady_clock::time_point helloDue;
    std::deque<Queued> queue;
    std::deque<Queued> held; // requests of held files, in arrival order
    uint32_t window;
    // Payload bytes of data records sent and not yet acknowledged; headers, hellos and flush
    // answers do not count against the window.
    uint64_t unackedSent;
    std::vector<uint8_t> stream; // the file being sent
    uint32_t fileId;
    EPeerFileFault fault; // the one made on the file being sent
    size_t sent;
    bool sending;
    bool stalled; // nothing more is sent on this connection
    bool reset;   // closed when its data handler returns
    // The last file whose data was sent in full, 0 before the first. It is the id a flush answer
    // reports.
    uint32_t lastDelivered;
};

// The casts come before the shifts because a byte would otherwise be promoted to a signed int, and
// a shift by 24 could reach its sign bit. The caller makes sure that four bytes are there.
uint32_t ReadLe32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) out.push_back((uint8_t)(value >> (8 * i)));
}

// The length is the whole record's, header included, low byte first: 300 is written as 2C 01. It
// has 16 bits, so a record must stay within 65535 bytes.
void PutHeader(std::vector<uint8_t>& out, uint8_t seq, uint8_t type, unsigned length) {
    out.push_back(seq);
    out.push_back(type);
    out.push_back((uint8_t)length);
    out.push_back((uint8_t)(length >> 8));
}

} // namespace

// The server's shared state. The lock covers the options as well, because the standing fault may
// change while connections are being served.
struct PeerFile {
    PeerFileOptions options;
    PeerRouter* own;
    std::mutex lock;
    // Serves two kinds of waiter, PeerFileWait and the hello thread, so each of them checks its
    // own condition again after waking.
    std::condition_variable changed;
    std::map<uint32_t, std::vector<uint8_t>> files;
    std::deque<EPeerFileFault> queued; // made once each, ahead of the standing fault
    std::vector<PeerFileConn*> conns;
    std::set<uint32_t> heldFiles;
    PeerFileStats stats;
    bool released;
    bool stop;
    std::thread helloThread; // only with a latency
};

namespace {

void SendBytes(PeerFileConn* conn, const std::vector<uint8_t>& bytes) {
    IoSocketSend(conn->sock, bytes.data(), (unsigned)bytes.size());
}

// The fault for the next hello or file: the first queued one when it is of that kind, else the standing one
// when it is. Under the peer's lock.
EPeerFileFault TakeFault(PeerFile* peer, bool hello) {
    // Only the front of the queue is looked at: a queued file fault stays there while a hello
    // passes, and holds back any hello fault behind it. A queued PEER_FILE_FAULT_NONE counts as a
    // file fault, so it spares one file from the standing fault and is not counted as made.
    EPeerFileFault fault = PEER_FILE_FAULT_NONE;
    if (!peer->queued.empty() && PeerFileIsHelloFault(peer->queued.front()) == hello) {
        fault = peer->queued.front();
        peer->queued.pop_front();
    } else if (PeerFileIsHelloFault(peer->options.fault) == hello) {
        fault = peer->options.fault;
    }
    if (fault != PEER_FILE_FAULT_NONE) ++peer->stats.faultsMade;
    return fault;
}

void SendHello(PeerFileConn* conn) {
    const PeerFileOptions& options = conn->peer->options;
    const unsigned length = conn->helloFault == PEER_FILE_FAULT_SHORT_HELLO ? SHORT_HELLO_BYTES : HELLO_BYTES;
    std::vector<uint8_t> hello;
    PutHeader(hello, conn->seq, 2, length);
    PutLe32(hello, options.helloWord);
    PutLe32(hello, options.depFileId);
    PutLe32(hello, options.programFileId ? options.programFileId : DEFAULT_PROGRAM_FILE_ID);
    // Pads the full hello from 16 to 32 bytes with zeros; the short one is already at its length.
    hello.resize(length, 0);
    // Opens the gate in Pump. Requests that came before the hello have only been queued, so
    // callers run Pump after this.
    conn->helloSent = true;
    SendBytes(conn, hello);
}

// The file's stream: compressed (a delta when the client holds a base the peer has too) or stored.
void MakeStream(PeerFile* peer, const std::vector<uint8_t>& data, uint32_t oldFileId,
                std::vector<uint8_t>& out) {
    // Without compression, or for empty data, this copy is the stream itself. Otherwise it gives
    // the compressor its output buffer, cut afterwards to the bytes written.
    out = data;
    if (!peer->options.compress || data.empty()) return;
    const std::vector<uint8_t>* old = nullptr;
    auto base = peer->files.find(oldFileId);
    // Old id 0 means that the client names no base. A base the peer does not have is treated the
    // same way, and the file is compressed on its own.
    if (oldFileId && base != peer->files.end()) old = &base->second;
    unsigned bytes = 0;
    CmpCompress(out.data(), &bytes, data.data(), (unsigned)data.size(), old ? old->data() : nullptr,
                old ? (unsigned)old->size() : 0, 0);
    out.resize(bytes);
}

// The records that open a file, with the file's fault.
void SendFileHeader(PeerFileConn* conn, uint32_t outputBytes, uint32_t checkWord) {
    // Faults placed before the loop put a bad or early record ahead of the header, those inside
    // alter the header, and the last adds a data record with no payload. Without a fault exactly
    // one header of type 5 goes out.
    const EPeerFileFault fault = conn->fault;
    std::vector<uint8_t> out;
    if (fault == PEER_FILE_FAULT_LENGTH) PutHeader(out, conn->seq, 9, 3);
    if (fault == PEER_FILE_FAULT_TYPE) PutHeader(out, conn->seq, 4, 4);
    if (fault == PEER_FILE_FAULT_DATA_FIRST) {
        PutHeader(out, conn->seq, 6, 5);
        out.push_back(0);
    }
    const bool overLimit = fault == PEER_FILE_FAULT_OVER_LIMIT;
    const uint32_t compressed = overLimit ? OVER_LIMIT_BYTES : (uint32_t)conn->stream.size();
    // Only the declared sizes change; the stream that Pump sends keeps its real length.
    if (overLimit) outputBytes = OVER_LIMIT_BYTES;
    // Declares one byte less output than the stream holds: a stream of 500 bytes is announced as
    // 499.
    if (fault == PEER_FILE_FAULT_OVERSIZE_STREAM) outputBytes = compressed - 1;
    // 20 bytes are the header and four words; 16 leave out the last one, the check word.
    const unsigned length = fault == PEER_FILE_FAULT_SHORT_HEADER ? 16 : 20;
    const unsigned copies = fault == PEER_FILE_FAULT_HEADER_TWICE ? 2 : 1;
    for (unsigned i = 0; i < copies; ++i) {
        PutHeader(out, fault == PEER_FILE_FAULT_SEQUENCE ? (uint8_t)(conn->seq + 2) : conn->seq, 5, length);
        // Flipping one bit gives an id that surely differs from the file's own.
        PutLe32(out, fault == PEER_FILE_FAULT_UNREQUESTED ? conn->fileId ^ 0x40000000 : conn->fileId);
        PutLe32(out, outputBytes);
        PutLe32(out, compressed);
        if (length == 20) PutLe32(out, fault == PEER_FILE_FAULT_CHECK_WORD ? ~checkWord : checkWord);
    }
    if (fault == PEER_FILE_FAULT_EMPTY_DATA) PutHeader(out, conn->seq, 6, 4);
    SendBytes(conn, out);
}

// Works through the queue until a file is ready to send: it answers flushes, sets held files aside
// and drops requests for unknown or empty files without an answer. True means that the file's
// header is out and its stream is loaded for Pump; false means that the queue is empty.
bool StartNext(PeerFileConn* conn) {
    PeerFile* peer = conn->peer;
    while (!conn->queue.empty()) {
        const Queued next = conn->queue.front();
        conn->queue.pop_front();
        if (!next.fileId) {
            std::vector<uint8_t> flush;
            PutHeader(flush, conn->seq, 15, 8);
            PutLe32(flush, conn->lastDelivered);
            SendBytes(conn, flush);
            continue;
        }
        if (peer->heldFiles.count(next.fileId)) {
            conn->held.push_back(next);
            ++peer->stats.heldRequests;
            continue;
        }
        auto file = peer->files.find(next.fileId);
        if (file == peer->files.end() || file->second.empty()) continue;
        // Taken only once there is a file to serve, so a dropped or held request does not use up a
        // queued fault.
        conn->fault = TakeFault(peer, false);
        std::vector<uint8_t> altered;
        const std::vector<uint8_t>* data = &file->second;
        if (conn->fault == PEER_FILE_FAULT_DEP_BELOW_BASE && next.fileId == peer->options.depFileId &&
            data->size() >= 12) {
            // The table's words: the header, then the first entry's file id and base id.
            altered = *data;
            // Sets the first entry's file id to one below its base id: with base id 100 the file
            // id becomes 99. The stored table stays as it was, since only the copy is changed.
            const uint32_t below = ReadLe32(altered.data() + 8) - 1;
            for (unsigned i = 0; i < 4; ++i) altered[4 + i] = (uint8_t)(below >> (8 * i));
            data = &altered;
        }
        MakeStream(peer, *data, next.oldFileId, conn->stream);
        conn->fileId = next.fileId;
        conn->sent = 0;
        conn->sending = true;
        // The size and the check word are those of the uncompressed bytes actually served, so an
        // altered table still agrees with its header.
        SendFileHeader(conn, (uint32_t)data->size(),
                       PeerFileCheckWord(next.fileId, data->data(), (unsigned)data->size()));
        return true;
    }
    return false;
}

// Sends what the window allows: the files in request order, one after the other; a stall or a reset stops
// the file half way.
void Pump(PeerFileConn* conn) {
    PeerFile* peer = conn->peer;
    // The chunk plus the 4-byte header and a possible extra byte must fit the record's 16-bit
    // length, so dataChunk may be at most 65530.
    const unsigned chunk = peer->options.dataChunk ? peer->options.dataChunk : DEFAULT_CHUNK;
    while (conn->helloSent && !conn->stalled) {
        if (!conn->sending && !StartNext(conn)) return;
        const bool cut = conn->fault == PEER_FILE_FAULT_STALL || conn->fault == PEER_FILE_FAULT_RESET;
        // A stall or reset ends at half the stream, rounded down: of 100000 bytes 50000 are sent,
        // and of a single byte none, only the header.
        const size_t end = cut ? conn->stream.size() / 2 : conn->stream.size();
        while (conn->sent < end) {
            // Tested before a record and not against its size, so the last record may overshoot.
            // With the first window of 16384 and chunks of 32768, one full record goes out and the
            // next waits until acknowledgements bring the count below 16384. The file stays in
            // sending, and a later Pump goes on from sent.
            if (conn->unackedSent >= conn->window) return;
            size_t take = end - conn->sent;
            if (take > chunk) take = chunk;
            const bool last = conn->sent + take == conn->stream.size();
            // The extra byte follows the file's final record only, and is left out of sent and
            // unackedSent.
            const size_t extra = last && conn->fault == PEER_FILE_FAULT_DATA_PAST_END ? 1 : 0;
            std::vector<uint8_t> record;
            PutHeader(record, conn->seq, 6, (unsigned)(HEADER + take + extra));
            record.insert(record.end(), conn->stream.begin() + (long)conn->sent,
                          conn->stream.begin() + (long)(conn->sent + take));
            record.resize(record.size() + extra, 0);
            SendBytes(conn, record);
            conn->sent += take;
            conn->unackedSent += take;
        }
        if (cut) {
            // Ends all sending on this connection, also for requests still queued. A reset is
            // carried out by Data, which reports it to the router.
            conn->stalled = true;
            conn->reset = conn->fault == PEER_FILE_FAULT_RESET;
            return;
        }
        conn->sending = false;
        conn->lastDelivered = conn->fileId;
        ++peer->stats.filesSent;
        peer->changed.notify_all();
    }
}

void OnRecord(PeerFileConn* conn, const uint8_t* record, unsigned length) {
    PeerFileStats& stats = conn->peer->stats;
    // Taken from every record, whatever its type, as the next records sent must carry the newest
    // one.
    conn->seq = record[0];
    switch (record[1]) {
    case 3: {
        // Each request is a pair of words, file id and old file id: a record of 20 bytes holds (20
        // - 4) / 8 = 2. Bytes left over from a pair are ignored.
        const unsigned count = (length - HEADER) / 8;
        stats.requestRecords.push_back(count);
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t fileId = ReadLe32(record + HEADER + 8 * i);
            const uint32_t oldFileId = ReadLe32(record + HEADER + 8 * i + 4);
            stats.requests.push_back({fileId, oldFileId, record[0]});
            conn->queue.push_back({fileId, oldFileId});
        }
        break;
    }
    case 7: {
        const uint32_t acked = length >= 8 ? ReadLe32(record + HEADER) : 0;
        // Clamped so that the unsigned count cannot wrap: 300 acknowledged with 100 outstanding
        // leaves 0. The statistics still add the full 300.
        conn->unackedSent -= acked < conn->unackedSent ? acked : conn->unackedSent;
        ++stats.acks;
        stats.ackedBytes += acked;
        break;
    }
    case 8:
        ++stats.keepAlives;
        break;
    case 15:
        // Drops waiting and held requests alike, so releasing a held file later does not bring
        // back a request made before the flush. The file being sent is not in the queue and goes
        // on.
        conn->queue.clear();
        conn->held.clear();
        // Why: the file on the wire is finished first; the answer names it as the last one delivered.
        conn->queue.push_back({0, 0});
        ++stats.flushes;
        break;
    case 16:
        // Only a record whose first word is 4 sets the window; others of this type are ignored.
        if (length >= 12 && ReadLe32(record + HEADER) == 4)
            conn->window = stats.window = ReadLe32(record + 8);
        break;
    default:
        break;
    }
}

void* OpenFileConn(void* context, NtSocket* sock) {
    PeerFile* peer = (PeerFile*)context;
    PeerFileConn* conn = new PeerFileConn{};
    conn->peer = peer;
    conn->sock = sock;
    // The window until the client announces its own in a record of type 16.
    conn->window = 0x4000;
    IoSocketSetDelay(sock, 0); // the headers and data records go out as they are written
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->conns.push_back(conn);
    ++peer->stats.connections;
    peer->changed.notify_all();
    return conn;
}

// Takes the client's hello once per connection. Its answer goes out here at once, later from
// HelloLoop when there is a latency, from PeerFileReleaseHello when hellos are held, or not at all
// with the silent fault.
void Greet(PeerFileConn* conn, const uint8_t* hello) {
    PeerFile* peer = conn->peer;
    conn->greeted = true;
    // The record starts after the four zero bytes, so its sequence is at offset 4.
    conn->seq = hello[4];
    peer->stats.programId = ReadLe32(hello + 8);
    conn->helloFault = TakeFault(peer, true);
    if (conn->helloFault == PEER_FILE_FAULT_SILENT || (peer->options.holdHello && !peer->released)) return;
    if (peer->options.latencyMs) {
        conn->helloDue =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(peer->options.latencyMs);
        // Wakes the hello thread, which may be asleep until a time later than this hello's.
        peer->changed.notify_all();
        return;
    }
    SendHello(conn);
}

// Takes the hello and then every whole record in the buffer. A partial one is left unconsumed and
// has to be offered again with the bytes that follow it.
bool Data(void* connParam, const uint8_t* data, unsigned bytes, unsigned* consumed) {
    PeerFileConn* conn = (PeerFileConn*)connParam;
    PeerFile* peer = conn->peer;
    std::lock_guard<std::mutex> guard(peer->lock);
    unsigned pos = 0;
    if (!conn->greeted) {
        if (bytes < CLIENT_HELLO_BYTES) {
            *consumed = 0;
            return true;
        }
        Greet(conn, data);
        pos = CLIENT_HELLO_BYTES;
    }
    while (bytes - pos >= HEADER) {
        const unsigned length = (unsigned)data[pos + 2] | (unsigned)data[pos + 3] << 8;
        // A length below the header's size would not move pos past the record, and 0 would loop
        // forever.
        if (length < HEADER) return false;
        if (bytes - pos < length) break;
        OnRecord(conn, data + pos, length);
        pos += length;
    }
    *consumed = pos;
    // Run once after all records, so that requests, acknowledgements, a flush and a new window
    // from one delivery are all taken into account before anything is sent.
    Pump(conn);
    peer->changed.notify_all();
    // Why here: the router closes the connection when this answers false, outside the peer's lock.
    return !conn->reset;
}

void Closed(void* connParam) {
    PeerFileConn* conn = (PeerFileConn*)connParam;
    PeerFile* peer = conn->peer;
    std::lock_guard<std::mutex> guard(peer->lock);
    // Taken off the list before the delete, under the lock, so the loops over conns do not meet a
    // freed connection.
    for (size_t i = 0; i < peer->conns.size(); ++i)
        if (peer->conns[i] == conn) peer->conns.erase(peer->conns.begin() + (long)i);
    delete conn;
    peer->changed.notify_all();
}

// Sends the hellos whose latency has passed.
void HelloLoop(PeerFile* peer) {
    std::unique_lock<std::mutex> guard(peer->lock);
    while (!peer->stop) {
        // Sleeps until the earliest hello still due, at most one second; the wait gives up the
        // lock meanwhile.
        auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (PeerFileConn* conn : peer->conns) {
            if (!conn->greeted || conn->helloSent || conn->helloFault == PEER_FILE_FAULT_SILENT) continue;
            if (conn->helloDue <= std::chrono::steady_clock::now()) {
                SendHello(conn);
                // Serves requests that arrived during the latency; nothing else would start them
                // until the client sends again.
                Pump(conn);
            } else if (conn->helloDue < next) {
                next = conn->helloDue;
            }
        }
        peer->changed.wait_until(guard, next);
    }
}

PeerRoute RouteOf(PeerFile* peer) {
    return PeerRoute{OpenFileConn, Data, Closed, peer};
}

} // namespace

// The options are copied, so the caller's need not live on. They are in place before the route is
// set, since connections may arrive from then on.
PeerFile* PeerFileCreate(const PeerFileOptions* options) {
    PeerFile* peer = new PeerFile{};
    peer->options = *options;
    peer->own = PeerRouterCreate();
    const PeerRoute route = RouteOf(peer);
    PeerRouterSetRoute(peer->own, PEER_SERVICE_FILE, &route);
    if (options->latencyMs) peer->helloThread = std::thread(HelloLoop, peer);
    return peer;
}

// The peer's own router goes first, while the state its handlers use still exists. A router the
// peer was attached to keeps a pointer to it, so it must deliver nothing more once this is called.
void PeerFileDestroy(PeerFile* peer) {
    PeerRouterDestroy(peer->own);
    {
        std::lock_guard<std::mutex> guard(peer->lock);
        peer->stop = true;
        peer->changed.notify_all();
    }
    // Joined without the lock, because the thread needs it to return from its wait and see stop.
    if (peer->helloThread.joinable()) peer->helloThread.join();
    delete peer;
}

unsigned PeerFilePort(PeerFile* peer) {
    return PeerRouterPort(peer->own);
}

// Connections from this router share files, faults and statistics with those of the peer's own
// port.
void PeerFileAttach(PeerFile* peer, PeerRouter* router) {
    const PeerRoute route = RouteOf(peer);
    PeerRouterSetRoute(router, PEER_SERVICE_FILE, &route);
}

// Replaces the contents of an id already present. A file being sent is not affected, as its
// connection holds a copy of the stream.
void PeerFileAdd(PeerFile* peer, uint32_t fileId, const void* data, unsigned bytes) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->files[fileId].assign((const uint8_t*)data, (const uint8_t*)data + bytes);
}

// Applies from the next hello or file on; a file under way keeps the fault it started with.
void PeerFileSetFault(PeerFile* peer, EPeerFileFault fault) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->options.fault = fault;
}

void PeerFileQueueFault(PeerFile* peer, EPeerFileFault fault) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->queued.push_back(fault);
}

bool PeerFileIsHelloFault(EPeerFileFault fault) {
    return fault == PEER_FILE_FAULT_SILENT || fault == PEER_FILE_FAULT_SHORT_HELLO;
}

void PeerFileReleaseHello(PeerFile* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    // Stays set, so clients that connect later are greeted without being held.
    peer->released = true;
    for (PeerFileConn* conn : peer->conns)
        if (conn->greeted && !conn->helloSent && conn->helloFault != PEER_FILE_FAULT_SILENT) {
            SendHello(conn);
            Pump(conn);
        }
}

// Checked when a request reaches the front of the queue: requests already waiting are held too,
// but a file whose sending has begun is finished.
void PeerFileHoldFile(PeerFile* peer, uint32_t fileId) {
    std::lock_guard<std::mutex> guard(peer->lock);
    peer->heldFiles.insert(fileId);
}

void PeerFileReleaseFile(PeerFile* peer, uint32_t fileId) {
    std::lock_guard<std::mutex> guard(peer->lock);
    // Must come before Pump, or StartNext would set the same requests aside again. They join the
    // end of the queue in arrival order, behind requests made in the meantime.
    peer->heldFiles.erase(fileId);
    for (PeerFileConn* conn : peer->conns) {
        bool moved = false;
        for (auto it = conn->held.begin(); it != conn->held.end();) {
            if (it->fileId != fileId) {
                ++it;
                continue;
            }
            conn->queue.push_back(*it);
            it = conn->held.erase(it);
            moved = true;
        }
        if (moved) Pump(conn);
    }
    peer->changed.notify_all();
}

void PeerFileCloseAll(PeerFile* peer) {
    const CPeerSocketPin pin; // none of the copied sockets is deleted before its close below
    std::vector<NtSocket*> socks;
    {
        std::lock_guard<std::mutex> guard(peer->lock);
        for (PeerFileConn* conn : peer->conns) socks.push_back(conn->sock);
    }
    // Why: a close may be delivered on this thread, and its handler takes the lock.
    for (NtSocket* sock : socks) IoSocketClose(sock);
}

PeerFileStats PeerFileGetStats(PeerFile* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    return peer->stats;
}

bool PeerFileWait(PeerFile* peer, bool (*pred)(const PeerFileStats& stats, void* context), void* context,
                  unsigned ms) {
    std::unique_lock<std::mutex> guard(peer->lock);
    // The predicate runs under the peer's lock, so it must not call the peer's functions that take
    // it. The result is the predicate's last answer, false when the time runs out first.
    return peer->changed.wait_for(guard, std::chrono::milliseconds(ms),
                                  [&] { return pred(peer->stats, context); });
}

// The checksum of the contents is carried into a second pass over the id's four bytes, low byte
// first, so the word depends on the file's id as well as on its data.
uint32_t PeerFileCheckWord(uint32_t fileId, const void* data, unsigned bytes) {
    const uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16),
                           (uint8_t)(fileId >> 24)};
    return CrcCompute(CrcCompute(0, data, bytes), id, sizeof(id));
}
