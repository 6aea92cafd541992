// FcSrvProto.cpp: the bytes on a file-server connection: records in and out, sequences, the adaptive
// receive window, acknowledgements, the file in progress and the reassembly of long records.
#include "Net/FileCli/FcLocal.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"

#include <cstring>

namespace {

// The file in progress: one at a time, on the current server only.
struct FcFileInProgress {
    uint32_t fileId;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t checkWord;
    // Never exceeds compressedBytes: OnFileData checks the room left before it copies, so their
    // difference cannot wrap.
    uint32_t received;
    uint8_t* buffer; // compressedBytes long; null when no file is in progress
};

FcFileInProgress s_file;
// Kept in 64 bits, but FcSrvFileProgress hands out only the low 32.
uint64_t s_totalReceived; // file-data payload since start
// 0 or 1; the index into the thresholds and into each server's two windows.
unsigned s_windowMode;
// Sees a write only when the server has no socket.
void (*s_sendSpy)(const uint8_t* data, unsigned bytes);

uint32_t ReadLe32(const uint8_t* p) {
    // The casts come before the shifts, so a high byte of 0x80 or more is not shifted into the
    // sign bit of an int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void WriteLe32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

// The length counts the header itself. The return value points at the first byte after the header,
// where the caller writes the fields.
uint8_t* WriteHeader(uint8_t* p, uint8_t seq, uint8_t type, unsigned length) {
    p[0] = seq;
    p[1] = type;
    p[2] = (uint8_t)length;
    p[3] = (uint8_t)(length >> 8);
    return p + FC_RECORD_HEADER_BYTES;
}

void Write(FcServer* server, const uint8_t* data, unsigned bytes) {
    if (server->sock)
        IoSocketSend(server->sock, data, bytes);
    else if (s_sendSpy)
        s_sendSpy(data, bytes);
}

// Reports the payload bytes taken in since the last acknowledgement and starts the count again, so
// each byte is reported once.
void SendAck(FcServer* server) {
    uint8_t record[8];
    WriteLe32(WriteHeader(record, server->sendSeq, FC_REC_ACK, sizeof(record)), server->unacked);
    server->unacked = 0;
    Write(server, record, sizeof(record));
}

// The turnaround time of one sequence adapts the window of the current mode.
void AdaptWindow(FcServer* server, uint32_t turnaround) {
    const uint32_t threshold = FC_WINDOW_THRESHOLD_MS[s_windowMode];
    uint32_t& window = server->window[s_windowMode];
    if (turnaround <= threshold) {
        // At most one of the two counters is nonzero. A fast turnaround that ends a slow streak
        // only clears it and is not itself counted, so a window changes only after
        // FC_WINDOW_STREAK results of one kind in a row.
        if (server->slowCount) {
            server->fastCount = server->slowCount = 0;
        } else if (++server->fastCount >= FC_WINDOW_STREAK) {
            window = window * 2 > FC_WINDOW_MAX ? FC_WINDOW_MAX : window * 2;
            FcSrvSendWindow(server, window);
            server->fastCount = server->slowCount = 0;
        }
    } else if (turnaround < 2 * threshold) {
        // Between one and two thresholds the window is about right: either streak ends and the
        // size stays.
        server->fastCount = server->slowCount = 0;
    } else if (server->fastCount) {
        server->fastCount = server->slowCount = 0;
    } else if (++server->slowCount >= FC_WINDOW_STREAK) {
        window = window / 2 < FC_WINDOW_MIN ? FC_WINDOW_MIN : window / 2;
        FcSrvSendWindow(server, window);
        server->fastCount = server->slowCount = 0;
    }
}

bool OnIgnored(FcServer*, const uint8_t*, unsigned) {
    return true;
}

bool OnHello(FcServer* server, const uint8_t* record, unsigned) {
    // A nonzero word at offset 28 takes the place of the program file id at offset 12. The table's
    // minimum of 32 bytes covers this read.
    const uint32_t replacement = ReadLe32(record + 28);
    server->programFileId = replacement ? replacement : ReadLe32(record + 12);
    server->depFileId = ReadLe32(record + 8);
    server->helloWord = ReadLe32(record + 4);
    server->latency = ExeGetMs() - server->attemptTime;
    server->flags |= FC_SERVER_READY | FC_SERVER_GREETED;
    FcSrvOnReady(server);
    return true;
}

bool OnFileHeader(FcServer* server, const uint8_t* record, unsigned) {
    // There is only one s_file, so a file from any other server would mix with the current one's.
    if (server != FcSrvCurrent()) return false;
    if (s_file.buffer) {
        LogMsg(LOG_ERROR, "FcSrvReceive: a file header arrived during file %#x; the server is dropped",
               s_file.fileId);
        FcSrvClearFile();
        return false;
    }
    const uint32_t outputBytes = ReadLe32(record + 8);
    const uint32_t compressedBytes = ReadLe32(record + 12);
    if (!outputBytes || outputBytes > FC_FILE_MAX_BYTES || !compressedBytes ||
        compressedBytes > FC_FILE_MAX_BYTES)
        return false;
    // Why: a stream cannot be longer than what it decompresses to; the decompressor would refuse it later.
    if (compressedBytes > outputBytes) return false;
    // Filled in only after every size check, so a refused header leaves s_file untouched.
    s_file.fileId = ReadLe32(record + 4);
    s_file.outputBytes = outputBytes;
    s_file.compressedBytes = compressedBytes;
    s_file.checkWord = ReadLe32(record + 16);
    s_file.received = 0;
    s_file.buffer = (uint8_t*)MEM_ALLOC(compressedBytes);
    return true;
}

void AcknowledgeData(FcServer* server) {
    // While more data is expected, acknowledgements are saved up until a full window is
    // unacknowledged. With nothing outstanding and no file in progress the rest is acknowledged at
    // once, since no later data would push the count to the window.
    if (FcSrvIsOutstanding() || s_file.buffer) {
        if (server->unacked < server->window[s_windowMode]) return;
        // Advancing first puts the new sequence number on the acknowledgement. The server's first
        // record with that number then gives AdaptWindow its turnaround time.
        FcSrvAdvanceSeq(server);
    }
    SendAck(server);
}

bool OnFileData(FcServer* server, const uint8_t* record, unsigned length) {
    if (server != FcSrvCurrent() || !s_file.buffer) return false;
    const unsigned payload = length - FC_RECORD_HEADER_BYTES;
    // Comparing with the room left avoids an overflowing sum. With 200 compressed bytes and 150
    // received, a payload of 50 completes the file and one of 51 is refused.
    if (!payload || payload > s_file.compressedBytes - s_file.received) return false;
    memcpy(s_file.buffer + s_file.received, record + FC_RECORD_HEADER_BYTES, payload);
    s_file.received += payload;
    server->unacked += payload;
    s_totalReceived += payload;
    if (s_file.received == s_file.compressedBytes) {
        const FcFileInProgress file = s_file;
        // Cleared before the lock is released: during the callback no file is in progress, and
        // FcSrvClearFile cannot free the buffer that was just handed over.
        s_file = FcFileInProgress{};
        // Handlers are entered with the lock held; it is released for the callback and taken again
        // before any shared state is touched.
        FcSrvUnlock();
        const bool wanted = FcSrvCallFileReceived(file.fileId, file.checkWord, file.outputBytes,
                                                  file.compressedBytes, file.buffer);
        FcSrvLock();
        if (!wanted) {
            LogMsg(LOG_ERROR, "FcSrvReceive: file %#x was not requested; the server is dropped", file.fileId);
            return false;
        }
        FcSrvNoteFileArrived();
    }
    AcknowledgeData(server);
    return true;
}

bool OnNoop(FcServer* server, const uint8_t*, unsigned) {
    return server == FcSrvCurrent();
}

bool OnFlush(FcServer* server, const uint8_t* record, unsigned) {
    if (server != FcSrvCurrent()) return false;
    FcSrvUnlock();
    FcSrvCallFlushed(ReadLe32(record + 4));
    FcSrvLock();
    return true;
}

struct FcHandler {
    bool (*proc)(FcServer* server, const uint8_t* record, unsigned length);
    // Includes the header. Handlers read fixed offsets without checking, so this must cover the
    // last byte they read.
    unsigned minLength;
};

// Indexed by the record's type byte; a null proc marks a type that is refused. File data needs 5
// bytes, the four of the header and at least one of payload.
const FcHandler s_handlers[16] = {
    {nullptr, 0},    {OnIgnored, 8}, {OnHello, 32}, {nullptr, 0}, {nullptr, 0}, {OnFileHeader, 20},
    {OnFileData, 5}, {nullptr, 0},   {nullptr, 0},  {OnNoop, 4},  {nullptr, 0}, {nullptr, 0},
    {nullptr, 0},    {nullptr, 0},   {nullptr, 0},  {OnFlush, 8},
};
static_assert(sizeof(s_handlers) / sizeof(s_handlers[0]) == 16, "one handler slot per record type");

bool Dispatch(FcServer* server, const uint8_t* record, unsigned length) {
    const unsigned type = record[1];
    // The range test must come first, as the type byte can be up to 255 and the table has 16
    // slots.
    if (type >= 16 || !s_handlers[type].proc) {
        LogMsg(LOG_ERROR, "FcSrvReceive: record type %u from a server; the server is dropped", type);
        return false;
    }
    if (length < s_handlers[type].minLength) {
        LogMsg(LOG_ERROR, "FcSrvReceive: record type %u of %u bytes is too short; the server is dropped",
               type, length);
        return false;
    }
    if (!s_handlers[type].proc(server, record, length)) {
        LogMsg(LOG_ERROR, "FcSrvReceive: record type %u refused; the server is dropped", type);
        return false;
    }
    return true;
}

// Every refusal in FcSrvReceive ends here. The caller sees 0 bytes consumed even if earlier
// records of the same call were already handled.
bool Fail(FcServer* server, unsigned* consumed) {
    *consumed = 0;
    FcSrvDrop(server);
    FcSrvChoose();
    return false;
}

} // namespace

void FcSrvResetProtocol(FcServer* server) {
    FcSrvFreeMsg(server);
    // Equal numbers mean that no sequence is awaiting an answer, so the next FcSrvAdvanceSeq may
    // advance.
    server->sendSeq = server->receiveSeq = FC_SEQ_START;
    server->seqTime = ExeGetMs();
    server->fastCount = server->slowCount = 0;
    server->unacked = 0;
    // Counts the starting window of mode 0 as already announced, so FcSrvSendWindow stays quiet
    // until a different size is wanted.
    server->windowSent = FC_WINDOW_START[0];
    server->window[0] = FC_WINDOW_START[0];
    server->window[1] = FC_WINDOW_START[1];
}

void FcSrvFreeMsg(FcServer* server) {
    MemFree(server->msgAlloc);
    server->msgAlloc = nullptr;
    // A zero msgEnd tells FcSrvReceive that no long record is being collected.
    server->msgPos = server->msgEnd = 0;
}

// Handles as many whole records as the data holds. On success *consumed tells how far it got; the
// caller must present the remaining bytes again with more behind them. Long records are the
// exception: their pieces are copied and consumed as they come. The lock must be held, because
// handlers release and retake it.
bool FcSrvReceive(FcServer* server, const uint8_t* data, unsigned bytes, unsigned* consumed) {
    const uint32_t now = ExeGetMs();
    server->lastReceive = server->lastKeepAlive = now;
    unsigned pos = 0;
    while (pos < bytes) {
        if (server->msgEnd) {
            unsigned take = server->msgEnd - server->msgPos;
            // Takes no more than the record still lacks. With msgEnd 20000, msgPos 12000 and 9000
            // bytes at hand, 8000 are copied and the last 1000 are read as the next record.
            if (take > bytes - pos) take = bytes - pos;
            memcpy(server->msgAlloc + server->msgPos, data + pos, take);
            server->msgPos += take;
            pos += take;
            if (server->msgPos < server->msgEnd) break;
            const unsigned length = server->msgEnd;
            // Ends the collecting before the dispatch, while the allocation stays for the next
            // long record.
            server->msgPos = server->msgEnd = 0;
            if (!Dispatch(server, server->msgAlloc, length)) return Fail(server, consumed);
            continue;
        }
        if (bytes - pos < FC_RECORD_HEADER_BYTES) break;
        const uint8_t* record = data + pos;
        if (record[0] != server->receiveSeq) {
            // The server may repeat the number or go one further. The cast lets 0x00 follow 0xFF.
            if (record[0] != (uint8_t)(server->receiveSeq + 1)) {
                LogMsg(LOG_ERROR, "FcSrvReceive: sequence %#x after %#x; the server is dropped", record[0],
                       server->receiveSeq);
                return Fail(server, consumed);
            }
            // Stored even if the record's body is still incomplete. When the same header is
            // presented again its number matches, so the turnaround is not counted twice.
            server->receiveSeq = record[0];
            AdaptWindow(server, now - server->seqTime);
        }
        const unsigned length = (unsigned)record[2] | (unsigned)record[3] << 8;
        // The lower bound keeps the loop moving, as a length of 0 would never advance pos, and
        // keeps the payload subtraction in OnFileData from wrapping.
        if (length < FC_RECORD_HEADER_BYTES || length > FC_RECORD_MAX_BYTES) {
            LogMsg(LOG_ERROR, "FcSrvReceive: record length %u; the server is dropped", length);
            return Fail(server, consumed);
        }
        if (length > FC_RECEIVE_CHUNK) {
            if (!server->msgAlloc) server->msgAlloc = (uint8_t*)MEM_ALLOC(FC_RECORD_MAX_BYTES);
            server->msgPos = 0;
            server->msgEnd = length;
            // pos still stands at the header, so the collecting branch copies the header too and
            // handlers see the same layout as for a short record.
            continue;
        }
        if (bytes - pos < length) break;
        if (!Dispatch(server, record, length)) return Fail(server, consumed);
        pos += length;
    }
    *consumed = pos;
    return true;
}

// entries holds two words per file, so 2 * count in all; count is the number of files.
bool FcSrvSendRequests(unsigned count, const uint32_t* entries) {
    FcServer* server = FcSrvCurrent();
    if (!server || !count || count > FC_REQUEST_MAX_FILES) return false;
    // Done before anything is written, so that the acknowledgement and the request carry the same
    // number.
    FcSrvAdvanceSeq(server);
    uint8_t buffer[8 + FC_RECORD_HEADER_BYTES + 8 * FC_REQUEST_MAX_FILES];
    uint8_t* p = buffer;
    // A pending acknowledgement travels in front of the request in the same write. For three files
    // that makes 8 + 28 = 36 bytes instead of 28.
    if (server->unacked) {
        WriteLe32(WriteHeader(p, server->sendSeq, FC_REC_ACK, 8), server->unacked);
        server->unacked = 0;
        p += 8;
    }
    p = WriteHeader(p, server->sendSeq, FC_REC_FILE_REQUEST, FC_RECORD_HEADER_BYTES + 8 * count);
    for (unsigned i = 0; i < 2 * count; ++i, p += 4) WriteLe32(p, entries[i]);
    Write(server, buffer, (unsigned)(p - buffer));
    return true;
}

bool FcSrvSendFlush() {
    FcServer* server = FcSrvCurrent();
    if (!server) return false;
    uint8_t record[FC_RECORD_HEADER_BYTES];
    WriteHeader(record, server->sendSeq, FC_REC_FLUSH, sizeof(record));
    Write(server, record, sizeof(record));
    return true;
}

bool FcSrvSendKeepAlive(FcServer* server) {
    uint8_t record[FC_RECORD_HEADER_BYTES];
    WriteHeader(record, server->sendSeq, FC_REC_KEEPALIVE, sizeof(record));
    Write(server, record, sizeof(record));
    return true;
}

void FcSrvSendWindow(FcServer* server, uint32_t bytes) {
    // An unchanged size is not sent again, for example when a window already at its limit is
    // doubled once more.
    if (bytes == server->windowSent) return;
    server->windowSent = bytes;
    uint8_t record[12];
    uint8_t* p = WriteHeader(record, server->sendSeq, FC_REC_SET_OPTION, sizeof(record));
    WriteLe32(p, FC_OPTION_WINDOW);
    WriteLe32(p + 4, bytes);
    Write(server, record, sizeof(record));
}

void FcSrvSetWindowModeLocked(unsigned mode) {
    // The mask keeps the mode a valid index. Each mode has its own adapted window, so switching
    // announces the size last reached in that mode.
    s_windowMode = mode & 1;
    if (FcServer* server = FcSrvCurrent()) FcSrvSendWindow(server, server->window[s_windowMode]);
}

unsigned FcSrvWindowMode() {
    return s_windowMode;
}

void FcSrvAdvanceSeq(FcServer* server) {
    // A new number starts only after the server has answered with the current one. At most one is
    // therefore being timed, and seqTime always belongs to it.
    if (server->sendSeq != server->receiveSeq) return;
    ++server->sendSeq;
    server->seqTime = ExeGetMs();
}

void FcSrvBuildPrefix(uint8_t prefix[FC_PREFIX_BYTES]) {
    // The zeros matter: only byte 0, the record header and the program id are written below, so
    // bytes 1 to 4 and the last 8 of the 16-byte hello stay zero.
    memset(prefix, 0, FC_PREFIX_BYTES);
    prefix[0] = FC_SERVICE_FILE;
    // The number must match the one FcSrvResetProtocol sets, since the hello is the first record
    // of the sequence.
    uint8_t* hello = WriteHeader(prefix + 5, FC_SEQ_START, FC_REC_HELLO, 16);
    WriteLe32(hello, ExeGetProgramId());
}

void FcSrvClearFile() {
    MemFree(s_file.buffer);
    s_file = FcFileInProgress{};
}

void FcSrvFileProgress(uint32_t* received, uint32_t* expected, uint32_t* total) {
    *received = s_file.received;
    *expected = s_file.compressedBytes;
    *total = (uint32_t)s_totalReceived;
}

void FcSrvTestSetSendSpy(void (*spy)(const uint8_t* data, unsigned bytes)) {
    s_sendSpy = spy;
}
