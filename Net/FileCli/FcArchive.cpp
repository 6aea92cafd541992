// FcArchive.cpp: the archive work between the network and the local archive: one record per wanted file,
// the choice of a delta base, parking received data, decompressing, checking, expanding and storing on a
// background timer and on the client's event context.
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcLocal.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace {

constexpr uint32_t RETIRED = 0x80000000u;

// The files this run received, checked and stored, by file id.
struct Received {
    uint32_t checkWord;
    NetAddr from;
};
constexpr unsigned SAVED_STREAM = 255;
constexpr unsigned TRAILER_BYTES = 12;
constexpr uint32_t NEVER_PRUNED = 0x1FFF;
constexpr unsigned LOOP_LIMIT = 64; // ids one delta-base search or cleanup may touch

struct FcArchiveRec {
    uint32_t fileId; // 0: a priority marker
    uint32_t baseId;
    uint32_t priority;
    uint32_t oldFileId;
    FcArchiveRec* prev;
    FcArchiveRec* next;
    HFile deltaFile; // oldFileId | RETIRED, stream 0, open for reading
    HFile savedFile; // stream 255, open for reading
    bool savedDataOnDisk;
    uint32_t checkWord;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint8_t* data;
    uint32_t incrementalBloat[4];
    int32_t bloatFlags; // negative until computed
    bool stepping;      // a pass works on it with the lock released: only that pass touches its data
    bool receivedNow;   // the data came over a connection in this run (not parked by an earlier one)
    bool checkedNow;    // and its check word held when it was decompressed
    NetAddr from;       // the server it came from
};

// What a step asks of the file client; done after the archive lock is released (lock order: the file
// client's lock first).
struct Deferred {
    enum Kind { REREQUEST, RELOAD } kind;
    uint32_t fileId;
    uint32_t baseId;
    std::vector<uint8_t> data;
};

struct WorkList {
    FcArchiveRec head; // sentinel
    FcArchiveRec markers[FILECLI_NUM_PRIORITY];
};

CPlatCritSect s_archiveLock;
HArchive s_primaryArchive;
std::unordered_map<uint32_t, Received> s_receivedNow;
HArchive s_staticArchive;
EventContext* s_clientContext;
uint32_t s_minPriority;
uint32_t s_gentle;
HExeTimer s_archiveTimer;
std::atomic<bool> s_busy;
std::atomic<void (*)(unsigned)> s_passHook;
bool s_final;
WorkList s_lists[2];
std::unordered_map<uint32_t, FcArchiveRec*> s_recs;
FcBloatProcs s_bloat;

void Unlink(FcArchiveRec* rec) {
    if (!rec->prev) return;
    rec->prev->next = rec->next;
    rec->next->prev = rec->prev;
    rec->prev = rec->next = nullptr;
}

void InsertBefore(FcArchiveRec* rec, FcArchiveRec* at) {
    Unlink(rec);
    rec->next = at;
    rec->prev = at->prev;
    at->prev->next = rec;
    at->prev = rec;
}

void InitLists() {
    for (WorkList& list : s_lists) {
        list.head.next = list.head.prev = &list.head;
        for (int p = FILECLI_NUM_PRIORITY - 1; p >= 0; --p) {
            list.markers[p] = FcArchiveRec{};
            list.markers[p].priority = (uint32_t)p;
            InsertBefore(&list.markers[p], &list.head);
        }
    }
}

void Wake() {
    if (s_archiveTimer) ExeTimerSet(s_archiveTimer, 0, EXE_TIMER_ONLY_EARLIER);
}

bool IsCurrentIn(HArchive archive, uint32_t fileId, uint32_t baseId) {
    uint32_t lowest = 0, highest = 0;
    return archive && ArchiveGetIdRange(archive, fileId, &lowest, &highest) && lowest == baseId &&
           highest == fileId;
}

CExeArchive* Manager(HArchive archive) {
    return ExeFileAsArchive(ArchiveGetManager((HHandle)archive));
}

void Retire(uint32_t id) {
    ExeFileArchiveLink(Manager(s_primaryArchive), id | RETIRED, id);
    FileDelete(s_primaryArchive, id);
}

// The newest stored version of baseId below fileId, kept as a retired copy, or 0. Older names that cannot
// serve are cleaned up on the way.
uint32_t FindDeltaBase(uint32_t fileId, uint32_t baseId) {
    const uint32_t names[2] = {baseId, baseId | RETIRED};
    for (uint32_t name : names) {
        for (unsigned step = 0; step < LOOP_LIMIT; ++step) {
            uint32_t lo = 0, hi = 0;
            if (!ArchiveGetIdRange(s_primaryArchive, name, &lo, &hi)) break;
            const uint32_t lo31 = lo & ~RETIRED, hi31 = hi & ~RETIRED;
            if (lo31 < baseId) {
                FileDelete(s_primaryArchive, lo);
            } else if (hi31 > fileId) {
                FileDelete(s_primaryArchive, hi);
            } else if (!(lo & RETIRED) && lo != fileId) {
                Retire(lo);
            } else if (!(hi & RETIRED) && hi != fileId) {
                Retire(hi);
            } else if (hi == fileId) {
                return 0;
            } else if (!FileExists(s_primaryArchive, hi, 0)) {
                FileDelete(s_primaryArchive, hi);
            } else {
                return hi31 < fileId ? hi31 : lo31 < fileId ? lo31 : 0;
            }
        }
    }
    return 0;
}

FcArchiveRec* Find(uint32_t fileId) {
    auto it = s_recs.find(fileId);
    return it == s_recs.end() ? nullptr : it->second;
}

void CloseDelta(FcArchiveRec* rec) {
    if (rec->deltaFile) HandleClose(rec->deltaFile);
    rec->deltaFile = nullptr;
}

void CloseSaved(FcArchiveRec* rec) {
    if (rec->savedFile) HandleClose(rec->savedFile);
    rec->savedFile = nullptr;
}

void Destroy(FcArchiveRec* rec) {
    CloseDelta(rec);
    CloseSaved(rec);
    MemFree(rec->data);
    Unlink(rec);
    s_recs.erase(rec->fileId);
    delete rec;
}

void WriteStream(uint32_t fileId, unsigned stream, const void* data, unsigned bytes) {
    HFile file = FileOpenId(s_primaryArchive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, data, bytes);
    HandleClose(file);
}

// Parks the data in stream 255 so that a later pass or run takes it up without downloading it again.
void SaveData(FcArchiveRec* rec) {
    if (!rec->data) return;
    if (!rec->savedDataOnDisk && s_primaryArchive) {
        const FcSavedTrailer trailer = {rec->checkWord, rec->outputBytes, rec->compressedBytes, 0};
        const std::vector<uint8_t> saved = FcArchiveBuildSaved(trailer, rec->data);
        WriteStream(rec->fileId, SAVED_STREAM, saved.data(), (unsigned)saved.size());
        rec->savedDataOnDisk = true;
    }
    MemFree(rec->data);
    rec->data = nullptr;
}

void Rerequest(FcArchiveRec* rec, std::vector<Deferred>* deferred) {
    deferred->push_back({Deferred::REREQUEST, rec->fileId, rec->baseId, {}});
}

// 0 nothing to do, 1 read back, 2 waiting for the stream.
unsigned ReadSaved(FcArchiveRec* rec, std::vector<Deferred>* deferred) {
    if (!rec->savedFile) {
        rec->savedFile = FileOpenId(s_primaryArchive, rec->fileId, SAVED_STREAM, FILE_OPEN_READ, nullptr);
        if (!rec->savedFile) {
            rec->savedDataOnDisk = false;
            return 0;
        }
    }
    if (!FileIsReady(rec->savedFile)) return 2;
    unsigned bytes = 0;
    const uint8_t* saved = (const uint8_t*)FileLock(rec->savedFile, &bytes);
    FcSavedTrailer trailer = {};
    const bool ok = FcArchiveParseSaved(bytes, saved, &trailer);
    if (ok) {
        rec->checkWord = trailer.checkWord;
        rec->outputBytes = trailer.outputBytes;
        rec->compressedBytes = trailer.compressedBytes;
        rec->data = (uint8_t*)MEM_ALLOC(trailer.dataBytes);
        memcpy(rec->data, saved, trailer.dataBytes);
    }
    FileUnlock(rec->savedFile, saved);
    CloseSaved(rec);
    if (ok) return 1;
    rec->savedDataOnDisk = false;
    FileDelete(s_primaryArchive, rec->fileId);
    Rerequest(rec, deferred);
    return 0;
}

// A new dependency table replacing an old one: files of base ids the new table lacks go.
bool DropRemovedBases(const void* oldTable, unsigned oldBytes, const uint8_t* newTable, unsigned newBytes) {
    std::vector<FcDepPair> before, after;
    if (FcDepParseSorted(oldBytes, oldTable, &before) || FcDepParseSorted(newBytes, newTable, &after))
        return false;
    for (const FcDepPair& pair : before) {
        if (pair.baseId == 0xFFFFFFFF) break;
        const bool kept = std::binary_search(after.begin(), after.end(), pair, [](const FcDepPair& a, const FcDepPair& b) {
            return a.baseId < b.baseId;
        });
        if (kept) continue;
        const uint32_t ids[4] = {pair.fileId, pair.baseId, pair.fileId | RETIRED, pair.baseId | RETIRED};
        for (uint32_t id : ids) FileDelete(s_primaryArchive, id);
    }
    return true;
}

bool IsDepTable(uint32_t baseId) {
    return baseId == FC_BASE_DEP_TABLE || baseId == FC_BASE_DEP_TABLE_OLD;
}

bool Decompress(FcArchiveRec* rec, std::vector<Deferred>* deferred) {
    unsigned oldBytes = 0;
    const void* old = rec->deltaFile ? FileLock(rec->deltaFile, &oldBytes) : nullptr;
    uint8_t* output = FcArchiveDecompressCheck(rec->fileId, rec->checkWord, rec->outputBytes,
                                               rec->compressedBytes, rec->data, old, oldBytes);
    if (output && old && IsDepTable(rec->baseId) && !DropRemovedBases(old, oldBytes, output, rec->outputBytes)) {
        LogMsg(LOG_ERROR, "FcArchiveDecompress: dependency table %#x or its predecessor is malformed",
               rec->fileId);
        MemFree(output);
        output = nullptr;
    }
    if (old) FileUnlock(rec->deltaFile, old);
    CloseDelta(rec);
    rec->oldFileId = 0;
    MemFree(rec->data);
    rec->data = output;
    if (output) {
        rec->compressedBytes = 0;
        rec->checkedNow = rec->receivedNow;
        return true;
    }
    rec->savedDataOnDisk = false;
    Rerequest(rec, deferred);
    return false;
}

// The expansion and the write: true when the file was stored.
bool Bloat(FcArchiveRec* rec, bool gentle, bool final, std::vector<Deferred>* deferred) {
    if (!rec->incrementalBloat[0]) {
        ASSERT(!rec->savedFile);
        CloseDelta(rec);
        rec->oldFileId = 0;
        rec->savedDataOnDisk = false;
        FileDelete(s_primaryArchive, rec->fileId);
    }
    std::vector<uint8_t> newData;
    uint32_t failed = 0;
    uint32_t* progressive = rec->incrementalBloat[0] || gentle ? rec->incrementalBloat : nullptr;
    for (;;) {
        if (s_bloat.bloat) s_bloat.bloat(rec->fileId, rec->outputBytes, rec->data, &failed, &newData, progressive);
        if (!progressive || !rec->incrementalBloat[0]) break;
        if (!final) return false;
    }
    if (failed) {
        MemFree(rec->data);
        rec->data = nullptr;
        rec->savedDataOnDisk = false;
        Rerequest(rec, deferred);
        return false;
    }
    const bool expanded = !newData.empty();
    WriteStream(rec->fileId, 0, expanded ? newData.data() : rec->data,
                expanded ? (unsigned)newData.size() : rec->outputBytes);
    for (unsigned step = 0; step < LOOP_LIMIT; ++step) {
        uint32_t lo = 0, hi = 0;
        if (!ArchiveGetIdRange(s_primaryArchive, rec->baseId | RETIRED, &lo, &hi)) break;
        FileDelete(s_primaryArchive, hi);
    }
    if (rec->baseId != rec->fileId &&
        !ExeFileArchiveLink(Manager(s_primaryArchive), rec->baseId, rec->fileId)) {
        // Why: a link that fails leaves the file unreachable by its base id; it is fetched again instead.
        LogMsg(LOG_ERROR, "FcArchiveBloat: base %#x cannot be linked to file %#x; it is requested again",
               rec->baseId, rec->fileId);
        FileDelete(s_primaryArchive, rec->fileId);
        Rerequest(rec, deferred);
        return false;
    }
    if (IsDepTable(rec->baseId)) {
        const uint8_t* table = expanded ? newData.data() : rec->data;
        const size_t bytes = expanded ? newData.size() : rec->outputBytes;
        deferred->push_back({Deferred::RELOAD, rec->fileId, rec->baseId, std::vector<uint8_t>(table, table + bytes)});
    }
    if (rec->checkedNow)
        s_receivedNow[rec->fileId] = {rec->checkWord, rec->from};
    else
        s_receivedNow.erase(rec->fileId);
    return true;
}

// One step on a record: 0 nothing to do, 1 finished, 2 waiting, 3 must run on the client context.
unsigned Step(FcArchiveRec* rec, bool gentle, bool final, EventContext* client, std::vector<Deferred>* deferred) {
    if (final && !rec->incrementalBloat[0]) {
        SaveData(rec);
        return 1;
    }
    if (rec->savedDataOnDisk && !rec->data) {
        const unsigned read = ReadSaved(rec, deferred);
        if (read != 1) return read;
    }
    if (rec->data && rec->compressedBytes) {
        if (rec->oldFileId && !rec->deltaFile)
            rec->deltaFile =
                FileOpenId(s_primaryArchive, rec->oldFileId | RETIRED, 0, FILE_OPEN_READ, nullptr);
        if (rec->deltaFile && !FileIsReady(rec->deltaFile)) return 2;
        if (!Decompress(rec, deferred)) return 0;
    }
    if (!rec->data) return 0;
    if (rec->bloatFlags < 0) rec->bloatFlags = s_bloat.flags ? (int32_t)s_bloat.flags(rec->outputBytes, rec->data) : 0;
    if (rec->bloatFlags & 1) {
        if (!client) {
            // Why: the record stays (parked, without data) so that checking the file does not make it anew
            // and read the parked data back again and again; a later run expands it.
            SaveData(rec);
            return final ? 1 : 0;
        }
        if (FcActiveEventContext() != client) return 3;
    }
    if (gentle && (rec->bloatFlags & 2)) return 0;
    return Bloat(rec, gentle, final, deferred) ? 1 : 2;
}

void RunDeferred(std::vector<Deferred>& deferred) {
    for (Deferred& action : deferred) {
        if (action.kind == Deferred::REREQUEST) {
            FcRerequestFile(action.fileId, action.baseId);
        } else {
            const unsigned error = FcDepReload(action.baseId, (unsigned)action.data.size(), action.data.data());
            FcReportCorrupt(action.fileId, action.baseId, error);
        }
    }
}

int32_t TimerProc(void*) {
    const unsigned result = FcArchiveWork(THREAD_BG, false);
    // Why: a pass on the client context holds the work; this one comes back shortly. Left to the next
    // file's wake-up instead, the files already received would wait for ever once the last one is in.
    if (result == 4) return 1;
    int32_t delay = -1;
    if (result & 2) {
        CPlatCritSectScope scope(s_archiveLock);
        delay = s_gentle ? 1 : 0;
    }
    FcKick(result & 1);
    return delay;
}

bool RaiseOne(FcArchiveRec* rec, uint32_t priority) {
    if (!rec || rec->priority >= priority) return false;
    rec->priority = priority;
    InsertBefore(rec, &s_lists[THREAD_BG].markers[priority]);
    return true;
}

uint32_t RaisePriority(FcDepWorkSet** workSet, FcArchiveRec* rec, uint32_t priority) {
    if (rec->priority >= priority) return 0;
    std::vector<FcDepPair> pairs = {{rec->fileId, rec->baseId}};
    if (FcDepSort(&pairs, workSet, false))
        for (const FcDepPair& pair : pairs) RaiseOne(Find(pair.fileId), priority);
    RaiseOne(rec, priority);
    return 1;
}

} // namespace

EventContext* FcActiveEventContext() {
    PropContext* prop = PropContextGet();
    return prop && prop != PropContextNone() ? EventContextGetActive() : nullptr;
}

void FcArchiveSetBloatProcs(const FcBloatProcs* procs) {
    CPlatCritSectScope scope(s_archiveLock);
    s_bloat = procs ? *procs : FcBloatProcs{};
}

bool FcArchiveParseSaved(unsigned bytes, const uint8_t* data, FcSavedTrailer* trailer) {
    if (bytes <= TRAILER_BYTES) {
        LogMsg(LOG_ERROR, "FcArchiveParseSaved: %u bytes hold no trailer", bytes);
        return false;
    }
    const uint8_t* end = data + bytes - TRAILER_BYTES;
    trailer->checkWord = ArchiveGet32(end);
    trailer->outputBytes = ArchiveGet32(end + 4);
    trailer->compressedBytes = ArchiveGet32(end + 8);
    const uint32_t length = trailer->compressedBytes ? trailer->compressedBytes : trailer->outputBytes;
    if (!length || length > bytes - TRAILER_BYTES) {
        LogMsg(LOG_ERROR, "FcArchiveParseSaved: the trailer names %u bytes of %u", length, bytes - TRAILER_BYTES);
        return false;
    }
    trailer->dataBytes = length;
    return true;
}

std::vector<uint8_t> FcArchiveBuildSaved(const FcSavedTrailer& trailer, const uint8_t* data) {
    const unsigned length = trailer.compressedBytes ? trailer.compressedBytes : trailer.outputBytes;
    std::vector<uint8_t> out(((length + 3) & ~3u) + TRAILER_BYTES, 0);
    memcpy(out.data(), data, length);
    uint8_t* end = out.data() + out.size() - TRAILER_BYTES;
    ArchivePut32(end, trailer.checkWord);
    ArchivePut32(end + 4, trailer.outputBytes);
    ArchivePut32(end + 8, trailer.compressedBytes);
    return out;
}

uint8_t* FcArchiveDecompressCheck(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes,
                                  uint32_t compressedBytes, const uint8_t* data, const void* old,
                                  unsigned oldBytes) {
    // Why: the sizes may come from a parked trailer; the decompressor asserts on impossible ones.
    if (!outputBytes || outputBytes > FC_FILE_MAX_BYTES || !compressedBytes || compressedBytes > outputBytes) {
        LogMsg(LOG_ERROR, "FcArchiveDecompress: file %#x has sizes %u from %u; it is requested again", fileId,
               outputBytes, compressedBytes);
        return nullptr;
    }
    uint8_t* output = (uint8_t*)MEM_ALLOC(outputBytes);
    bool ok = CmpDecompress(output, outputBytes, data, compressedBytes, old, old ? oldBytes : 0);
    if (ok) {
        uint8_t id[4];
        ArchivePut32(id, fileId);
        ok = CrcCompute(CrcCompute(0, output, outputBytes), id, sizeof(id)) == checkWord;
        if (!ok) LogMsg(LOG_ERROR, "FcArchiveDecompress: file %#x fails its check word", fileId);
    } else {
        LogMsg(LOG_ERROR, "FcArchiveDecompress: file %#x does not decompress", fileId);
    }
    if (ok) return output;
    MemFree(output);
    return nullptr;
}

void FcArchiveInit(HArchive archive, HArchive staticArchive) {
    CPlatCritSectScope scope(s_archiveLock);
    s_primaryArchive = archive;
    s_staticArchive = staticArchive;
    s_receivedNow.clear();
    s_final = false;
    s_minPriority = 0;
    s_gentle = 0;
    InitLists();
    ExeTimerCreate(&s_archiveTimer, TimerProc, 0, nullptr, FcGetPropContext());
}

namespace {
void OnShutdownEvent(const EventHdr*, const void*) {
    if (FcActiveEventContext() != s_clientContext) return;
    std::vector<Deferred> ignored;
    CPlatCritSectScope scope(s_archiveLock);
    WorkList& list = s_lists[THREAD_FG];
    for (FcArchiveRec* rec = list.head.next; rec != &list.head;) {
        if (!rec->fileId) {
            rec = rec->next;
            continue;
        }
        if (Step(rec, false, true, s_clientContext, &ignored) == 2) {
            rec = list.head.next;
            continue;
        }
        FcArchiveRec* next = rec->next;
        Destroy(rec);
        rec = next;
    }
    s_clientContext = nullptr;
}
} // namespace

void FcArchiveBindClient() {
    CPlatCritSectScope scope(s_archiveLock);
    s_clientContext = FcActiveEventContext();
    if (s_clientContext) EventRegisterHandler(EVENT_QUIT, OnShutdownEvent, 0);
}

bool FcArchiveOnClientContext() {
    CPlatCritSectScope scope(s_archiveLock);
    return s_clientContext && s_clientContext == FcActiveEventContext();
}

uint32_t FcArchiveCheckFile(FcDepWorkSet** workSet, uint32_t priority, uint32_t fileId, uint32_t baseId,
                            uint32_t* oldFileId, bool* present) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT((int)fileId > 0);
    ASSERT((int)baseId > 0);
    CPlatCritSectScope scope(s_archiveLock);
    *oldFileId = 0;
    *present = false;
    if (FcArchiveRec* rec = Find(fileId)) {
        if (RaisePriority(workSet, rec, priority)) Wake();
        *oldFileId = rec->stepping ? 0 : rec->oldFileId;
        *present = rec->stepping || rec->data || rec->savedDataOnDisk;
        return 0;
    }
    if (IsCurrentIn(s_primaryArchive, fileId, baseId) || IsCurrentIn(s_staticArchive, fileId, baseId))
        return 1;
    if (!s_primaryArchive) return 0;
    FcArchiveRec* rec = new FcArchiveRec{};
    rec->fileId = fileId;
    rec->baseId = baseId;
    rec->priority = priority;
    rec->oldFileId = FindDeltaBase(fileId, baseId);
    rec->bloatFlags = -1;
    s_recs[fileId] = rec;
    InsertBefore(rec, &s_lists[THREAD_BG].markers[priority]);
    *oldFileId = rec->oldFileId;
    if (FileExists(s_primaryArchive, fileId, SAVED_STREAM)) {
        rec->savedDataOnDisk = true;
        *present = true;
        if (priority >= s_minPriority) Wake();
    }
    return 0;
}

void FcArchiveStore(uint32_t fileId, uint32_t oldFileId, uint32_t checkWord, uint32_t outputBytes,
                    uint32_t compressedBytes, uint8_t* data, const NetAddr* from) {
    CPlatCritSectScope scope(s_archiveLock);
    FcArchiveRec* rec = Find(fileId);
    // Why: a second copy of a file (asked again after a flush) must not replace data a step may hold.
    if (!s_primaryArchive || !rec || rec->stepping || rec->data || rec->savedDataOnDisk ||
        rec->incrementalBloat[0]) {
        MemFree(data);
        return;
    }
    if (rec->oldFileId != oldFileId) {
        CloseDelta(rec);
        rec->oldFileId = oldFileId;
    }
    if (rec->oldFileId && !rec->deltaFile)
        rec->deltaFile = FileOpenId(s_primaryArchive, rec->oldFileId | RETIRED, 0, FILE_OPEN_READ, nullptr);
    rec->checkWord = checkWord;
    rec->outputBytes = outputBytes;
    rec->compressedBytes = compressedBytes;
    rec->data = data;
    rec->receivedNow = from != nullptr;
    rec->checkedNow = false;
    if (from) rec->from = *from;
    if (rec->priority < s_minPriority)
        SaveData(rec);
    else
        Wake();
}

void FcArchiveResetPriorities() {
    CPlatCritSectScope scope(s_archiveLock);
    for (WorkList& list : s_lists) {
        for (FcArchiveRec* rec = list.head.next; rec != &list.head; rec = rec->next)
            if (rec->fileId) rec->priority = 0;
        // Why: every queued record now stands in the priority-0 part of the list, in arrival order; the
        // markers of 2 and 1 go ahead of them so later records of those priorities are served first.
        InsertBefore(&list.markers[1], list.head.next);
        InsertBefore(&list.markers[2], list.head.next);
    }
}

void FcArchiveSetWorkMode(uint32_t minPriority, uint32_t gentle) {
    {
        CPlatCritSectScope scope(s_archiveLock);
        s_minPriority = minPriority;
        s_gentle = gentle;
    }
    Wake();
}

unsigned FcArchiveWork(unsigned thread, bool final) {
    if (void (*hook)(unsigned) = s_passHook.load()) hook(thread);
    if (s_busy.exchange(true)) return 4;
    std::vector<Deferred> deferred;
    unsigned result = 0;
    {
        // Why: a step's decompression, expansion and writes run without the lock, so receiving and checking
        // files go on meanwhile; the record is marked so that nobody else touches its data. What a step asks
        // of the file client waits until the pass is over.
        CPlatCritSectScope scope(s_archiveLock);
        WorkList& list = s_lists[thread];
        FcArchiveRec* rec = list.head.next;
        while (rec != &list.head) {
            if (!rec->fileId) {
                rec = rec->next;
                continue;
            }
            if (!final && rec->priority < s_minPriority) break;
            if (!final && s_gentle && rec->bloatFlags > 0 && (rec->bloatFlags & 2)) break;
            const bool waitsForClient = rec->bloatFlags > 0 && (rec->bloatFlags & 1) && !s_clientContext;
            if (!final && ((!rec->data && !rec->savedDataOnDisk) || waitsForClient)) {
                rec = rec->next; // still waiting for its data, or parked until a run with a client context
                continue;
            }
            const bool gentle = s_gentle && !final;
            rec->stepping = true;
            s_archiveLock.Leave();
            EventContext* client = s_clientContext;
            const unsigned state = Step(rec, gentle, final, client, &deferred);
            s_archiveLock.Enter();
            rec->stepping = false;
            FcArchiveRec* next = rec->next;
            if (state == 0 && !final) {
                // Why: a record still waiting for its data (or cancelled) must not hold up the ones behind it.
                rec = next;
                continue;
            }
            if (state == 0 || state == 1) {
                Destroy(rec);
                result = 3;
                break;
            }
            if (state == 2) {
                result = 2;
                break;
            }
            ASSERT(state == 3);
            ASSERT(thread == THREAD_BG);
            InsertBefore(rec, &s_lists[THREAD_FG].markers[rec->priority]);
            rec = next;
        }
    }
    s_busy.store(false);
    bool shuttingDown = false;
    {
        CPlatCritSectScope scope(s_archiveLock);
        shuttingDown = s_final;
    }
    if (!shuttingDown) RunDeferred(deferred);
    return result;
}

void FcArchiveTestSetPassHook(void (*hook)(unsigned thread)) {
    s_passHook.store(hook);
}

void FcArchivePrune() {
    CPlatCritSectScope scope(s_archiveLock);
    if (!s_primaryArchive) return;
    ArchiveSetAutoFlush(s_primaryArchive, false);
    std::vector<FcDepPair> table;
    FcDepGetAll(&table);
    std::sort(table.begin(), table.end(), [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; });
    TArray<ArchiveStreamRecord> records;
    ExeFileArchiveListStreams(Manager(s_primaryArchive), &records);
    std::vector<std::pair<uint32_t, uint32_t>> entries; // lowest, highest
    for (unsigned i = 0; i < records.Count(); ++i) entries.emplace_back(records[i].lowestId, records[i].highestId);
    std::sort(entries.begin(), entries.end());
    uint32_t last = 0;
    for (const auto& [lowest, highest] : entries) {
        if (lowest == last || (lowest & RETIRED) || lowest <= NEVER_PRUNED) continue;
        last = lowest;
        auto it = std::lower_bound(table.begin(), table.end(), lowest,
                                   [](const FcDepPair& pair, uint32_t baseId) { return pair.baseId < baseId; });
        if (it == table.end() || it->baseId != lowest || it->fileId == highest) continue;
        Retire(lowest);
        // Why: an id that already carries the retired bit would be linked onto itself and lost.
        if (!(highest & RETIRED) && highest != lowest) Retire(highest);
    }
    ArchiveSetAutoFlush(s_primaryArchive, true);
}

void FcArchiveShutdown() {
    HExeTimer timer = nullptr;
    {
        CPlatCritSectScope scope(s_archiveLock);
        ASSERT(!s_clientContext);
        timer = s_archiveTimer;
        s_archiveTimer = nullptr;
        s_final = true;
    }
    if (timer) ExeTimerDelete(timer, EXE_TIMER_WAIT);
    for (unsigned thread : {THREAD_BG, THREAD_FG})
        while (FcArchiveWork(thread, true)) {
        }
    CPlatCritSectScope scope(s_archiveLock);
    ASSERT(s_recs.empty());
    s_primaryArchive = s_staticArchive = nullptr;
}

bool FcGetReceivedFile(uint32_t fileId, uint32_t* checkWord, NetAddr* from) {
    CPlatCritSectScope scope(s_archiveLock);
    const auto it = s_receivedNow.find(fileId);
    if (it == s_receivedNow.end()) return false;
    *checkWord = it->second.checkWord;
    *from = it->second.from;
    return true;
}
