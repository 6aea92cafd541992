// FcCli.cpp: the file client's tasks: requests by base id expanded through the dependency table into the
// files still missing, requested from the current server by priority (at most 32 in flight, batches of
// 16), handed to the archive work, and reported done once every file is stored.
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcLocal.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace {

// Base ids become tasks, and tasks become lists of reference-counted file records that several
// tasks can share. Kick drives the work: SendRequests expands tasks and asks for missing files,
// then TaskComplete drops the files that CheckFile reports done and finishes tasks left empty.
// Public calls, server callbacks and the table timer change tasks, records and the in-flight queue
// under s_lock and then kick. Tasks made from base ids wait for the dependency table, whose load
// starts once a request has been made and a server seen; single-file tasks skip that wait, which
// lets the table itself be fetched.
constexpr unsigned MAX_IN_FLIGHT = 32;
constexpr uint32_t FILE_RECEIVED = 0x80000000u; // received or not needed
constexpr uint32_t FILE_RETRIED = 0x40000000u;  // failed once: the next request asks for the whole file

enum : uint8_t {
    TASK_NO_DEPENDENCIES = 1,
    TASK_POST = 2,
    TASK_ALL_FILES = 4,
};

enum : uint32_t {
    // Cleared when the server goes away, while STATE_SERVER_SEEN stays set until FcShutdown.
    STATE_SERVER_READY = 1,
    STATE_SERVER_SEEN = 2,
    STATE_REQUESTED = 4,
    // Stays set until FcShutdown, so the load timer is created once per attach.
    STATE_DEP_LOAD_STARTED = 8,
    // Cleared again when a loaded table fails to expand; tasks then wait for the next table.
    STATE_DEP_LOADED = 0x10,
    STATE_PRUNING = 0x40,
};

struct FcFileRec {
    // One for each entry in a task's files, plus one while in flight. Flush markers keep 0 and are
    // deleted directly by LeaveFlight.
    unsigned refs;
    uint32_t fileId; // 0: a flush marker
    uint32_t baseId;
    // The old id sent with the latest request; FcOnFileReceived hands the same value to
    // FcArchiveStore.
    uint32_t oldFileId;
    uint32_t flags;
    bool inFlight;
};

struct FcTask {
    uint32_t priority;
    // Counted per property context, so it identifies a task only together with prop.
    uint32_t sequence;
    // Index of the next file SendRequests looks at; the files before it were requested, or needed
    // no request when it passed them.
    uint32_t cursor;
    EventContext* event;
    PropContext* prop;
    uint8_t flags;
    // While false, files is empty because nothing was looked up yet, not because the work is done.
    bool expanded;
    std::vector<uint32_t> baseIds;
    std::vector<FcFileRec*> files;
};

CPlatCritSect s_lock;
std::vector<FcTask*> s_tasks; // highest priority first, then in creation order
std::unordered_map<uint32_t, FcFileRec*> s_files;
std::deque<FcFileRec*> s_pendingReqs; // in request order, markers included
// Counts files only; the flush markers in s_pendingReqs are left out.
unsigned s_inFlight;
// Each record raises s_indexTotal at creation, s_downloadIndex once (found present, received, or
// dropped unreceived) and s_bloatIndex at deletion. The three are therefore equal when no record
// remains, which FcGetProgress asserts.
uint32_t s_indexTotal, s_downloadIndex, s_presentCount, s_bloatIndex;
uint32_t s_fcState;
uint32_t s_programFileId, s_depFileId, s_helloWord;
HArchive s_primary;
HArchive s_static;
PropContext* s_propContext;
HExeTimer s_depTimer;
// Passed by address to FcDepSort and the archive check, kept between calls and freed in
// FcShutdown.
FcDepWorkSet* s_workSet;
// Why a bound: a server that keeps sending a table it cannot expand would otherwise be asked again for ever,
// and nothing could be fetched meanwhile; four is twice from the current server and twice after it was
// replaced.
constexpr unsigned TABLE_REJECTS_MAX = 4;
unsigned s_tableRejects; // tables refused in a row

void FcPropDestroy(void*);
// The slot holds the context's last sequence number cast to a pointer, not an object.
// FcPropDestroy therefore ignores its argument and destroys the tasks of the current context.
const unsigned s_propRegistered = PropRegisterDestroy(PROP_SLOT_FILECLI, FcPropDestroy);

// True means the task can drop the file. present alone only spares the request: the file stays in
// the task until a later check returns true.
uint32_t CheckFile(FcTask* task, FcFileRec* rec, uint32_t* oldFileId, bool* present) {
    return FcArchiveCheckFile(&s_workSet, task->priority, rec->fileId, rec->baseId, oldFileId, present);
}

// May delete rec. A record dropped before its file arrived still counts as downloaded and present,
// which keeps the progress counters balanced.
void DropRef(FcFileRec* rec) {
    if (--rec->refs) return;
    ASSERT(!rec->inFlight);
    ++s_bloatIndex;
    if (!(rec->flags & FILE_RECEIVED)) {
        ++s_downloadIndex;
        ++s_presentCount;
    }
    s_files.erase(rec->fileId);
    delete rec;
}

// The caller must have taken rec out of s_pendingReqs already, because rec may be deleted here.
void LeaveFlight(FcFileRec* rec) {
    if (!rec->fileId) {
        delete rec;
        return;
    }
    rec->inFlight = false;
    if (--s_inFlight == 0) FcSrvSetOutstanding(false);
    DropRef(rec);
}

// Only unlinks the record; the in-flight count and the reference are settled by the LeaveFlight
// that follows.
void RemoveFromFlight(FcFileRec* rec) {
    auto it = std::find(s_pendingReqs.begin(), s_pendingReqs.end(), rec);
    if (it != s_pendingReqs.end()) s_pendingReqs.erase(it);
}

void ReleaseAllInFlight() {
    while (!s_pendingReqs.empty()) {
        FcFileRec* rec = s_pendingReqs.front();
        s_pendingReqs.pop_front();
        LeaveFlight(rec);
    }
}

// Needed after files leave flight without arriving: the cursors have already passed them, so they
// would not be asked for again. Files present or still in flight are skipped on the second walk.
void RewindCursors() {
    for (FcTask* task : s_tasks) task->cursor = 0;
}

// The caller must insert the task into s_tasks.
FcTask* TaskCreate(uint32_t priority) {
    FcTask* task = new FcTask{};
    task->priority = priority;
    uint32_t sequence = (uint32_t)(uintptr_t)PropGetSlot(PROP_SLOT_FILECLI) + 1;
    // After 0xFFFFFFFF the sum wraps to 0, which FcGetTaskState reads as "any task", so counting
    // restarts at 1.
    if (!sequence) sequence = 1;
    PropSetSlot(PROP_SLOT_FILECLI, (void*)(uintptr_t)sequence);
    task->sequence = sequence;
    task->prop = PropContextGet();
    task->event = FcActiveEventContext();
    return task;
}

// Two contexts can both own a sequence 1, so the context is compared too and a caller finds only
// its own tasks.
FcTask* TaskFindLocked(uint32_t sequence) {
    PropContext* prop = PropContextGet();
    for (FcTask* task : s_tasks)
        if (task->sequence == sequence && task->prop == prop) return task;
    return nullptr;
}

// The task must still be listed, as the erase needs a valid position. Callers walking the tasks
// loop over a copy of s_tasks for this reason. Records in flight survive through their extra
// reference.
void TaskDestroy(FcTask* task) {
    s_tasks.erase(std::find(s_tasks.begin(), s_tasks.end(), task));
    for (FcFileRec* rec : task->files) DropRef(rec);
    delete task;
}

void TaskAddFiles(FcTask* task, const std::vector<FcDepPair>& pairs) {
    for (const FcDepPair& pair : pairs) {
        // File id 0 is reserved for flush markers and must not get a record.
        if (!pair.fileId) continue;
        uint32_t oldFileId = 0;
        bool present = false;
        if (FcArchiveCheckFile(&s_workSet, task->priority, pair.fileId, pair.baseId, &oldFileId, &present))
            continue;
        // A reference into the map: a new id yields a null slot that is filled below, while a
        // known id shares the record other tasks hold.
        FcFileRec*& rec = s_files[pair.fileId];
        if (!rec) {
            rec = new FcFileRec{0, pair.fileId, pair.baseId, 0, 0, false};
            ++s_indexTotal;
            if (present) {
                rec->flags |= FILE_RECEIVED;
                ++s_downloadIndex;
                ++s_presentCount;
            }
        }
        ++rec->refs;
        task->files.push_back(rec);
    }
}

// Marked expanded from the start, so it needs no dependency table. It goes to the head of the
// list, before older tasks of priority 2, and nothing is sent until the caller kicks.
FcTask* RequestSingle(uint32_t fileId, uint32_t baseId) {
    FcTask* task = TaskCreate(2);
    task->expanded = true;
    s_tasks.insert(s_tasks.begin(), task);
    TaskAddFiles(task, {{fileId, baseId}});
    return task;
}

void ReportCorruptLocked(uint32_t fileId, uint32_t baseId, unsigned error);

// False while the task cannot be expanded (no dependency table yet, or the table proved unusable).
bool TaskExpand(FcTask* task, bool* tableRejected) {
    if (task->expanded) return true;
    if (!(s_fcState & STATE_DEP_LOADED)) return false;
    std::vector<FcDepPair> pairs;
    if (task->flags & TASK_ALL_FILES)
        FcDepGetAll(&pairs);
    else
        for (uint32_t baseId : task->baseIds) pairs.push_back({0, baseId});
    // Pairs made from base ids go in with file id 0; any still 0 after the sort are skipped by
    // TaskAddFiles.
    if (!FcDepSort(&pairs, &s_workSet, task->flags & TASK_NO_DEPENDENCIES)) {
        // Why: a table that names a missing dependency or a cycle is fetched again, not trusted.
        s_fcState &= ~STATE_DEP_LOADED;
        *tableRejected = true;
        // This puts a new task for the table at the head of s_tasks while SendRequests is looping,
        // which is why that loop runs over a copy.
        ReportCorruptLocked(s_depFileId, FC_BASE_DEP_TABLE, FCDEP_ERROR_EXPANSION);
        return false;
    }
    TaskAddFiles(task, pairs);
    task->baseIds.clear();
    task->baseIds.shrink_to_fit();
    task->expanded = true;
    return true;
}

// The batch holds two words per file, hence the halved count. The pool lock is taken while s_lock
// is held; keep that order.
void SendBatch(std::vector<uint32_t>& batch) {
    if (batch.empty()) return;
    FcSrvLock();
    FcSrvSendRequests((unsigned)batch.size() / 2, batch.data());
    FcSrvUnlock();
    batch.clear();
}

bool SendFlush() {
    FcSrvLock();
    const bool sent = FcSrvSendFlush();
    FcSrvUnlock();
    return sent;
}

void SendRequests() {
    if (!(s_fcState & STATE_SERVER_READY)) return;
    std::vector<uint32_t> batch; // {fileId, oldFileId} pairs
    const std::vector<FcTask*> tasks = s_tasks;
    // A rejection clears STATE_DEP_LOADED, so the repeated pass at the end has no table left to
    // reject and the recursion stops there.
    bool tableRejected = false;
    for (FcTask* task : tasks) {
        // Tasks behind an unexpandable one wait as well; single-file tasks sit at the head and are
        // served before this stop.
        if (!TaskExpand(task, &tableRejected)) break;
        for (; task->cursor < task->files.size(); ++task->cursor) {
            FcFileRec* rec = task->files[task->cursor];
            uint32_t oldFileId = 0;
            bool present = false;
            // A file already in flight for another task is passed over; its arrival serves both
            // tasks through the shared record.
            if (CheckFile(task, rec, &oldFileId, &present) || present || rec->inFlight) continue;
            const unsigned free = MAX_IN_FLIGHT - s_inFlight;
            // A new batch starts only when a full one fits. With 10 files in flight 22 slots are
            // free: 16 files go out, then 6 slots remain and the loop stops at 26 in flight. The
            // next batch starts once 16 or fewer are in flight. The cursor stays on the refused
            // file, so a later pass resumes there.
            if (!free || (batch.empty() && free < FC_REQUEST_MAX_FILES)) break;
            rec->oldFileId = rec->flags & FILE_RETRIED ? 0 : oldFileId;
            rec->inFlight = true;
            // Keeps the record alive if its tasks are cancelled before the file arrives.
            ++rec->refs;
            s_pendingReqs.push_back(rec);
            // The pool is told only about the change from none to one here, and from one to none
            // in LeaveFlight.
            if (++s_inFlight == 1) FcSrvSetOutstanding(true);
            batch.push_back(rec->fileId);
            batch.push_back(rec->oldFileId);
            if (batch.size() == 2 * FC_REQUEST_MAX_FILES) SendBatch(batch);
        }
    }
    SendBatch(batch);
    // Why: the table's own request was queued at the head during this pass; it must leave now.
    if (tableRejected) SendRequests();
}

// The signal uses the task's sequence, so it must precede the destruction. Cancelled tasks go
// straight to TaskDestroy and signal nothing.
void TaskFinish(FcTask* task) {
    if (task->event) {
        EventSignal(task->event, task->sequence);
        if (task->flags & TASK_POST) EventPost(task->event, 0, 0, &task->sequence, sizeof(task->sequence));
    }
    TaskDestroy(task);
}

void TaskComplete(uint32_t limit) {
    const std::vector<FcTask*> tasks = s_tasks;
    for (FcTask* task : tasks) {
        // An unexpanded task has no files yet and would otherwise be taken for finished.
        if (!task->expanded) continue;
        // With limit 0 only files before the cursor are checked: cursor 3 of 10 files gives n = 3.
        // FcCancelTask passes 0xFFFFFFFF, which gives n = 10.
        size_t n = std::min<size_t>(std::max(task->cursor, limit), task->files.size());
        for (size_t i = 0; i < n;) {
            FcFileRec* rec = task->files[i];
            uint32_t oldFileId = 0;
            bool present = false;
            if (!CheckFile(task, rec, &oldFileId, &present)) {
                ++i;
                continue;
            }
            task->files.erase(task->files.begin() + (long)i);
            // Erasing before the cursor shifts the rest down, so the cursor moves too. With cursor
            // 3, erasing index 1 gives cursor 2, and i stays at 1 to check the file that moved
            // there.
            if (i < task->cursor) --task->cursor;
            --n;
            DropRef(rec);
        }
        if (task->files.empty()) TaskFinish(task);
    }
}

// Needs s_lock. Sending comes first because it expands tasks, so a task whose files are all stored
// can finish in the same call. Task pointers may be dangling afterwards.
void Kick(bool completed) {
    SendRequests();
    if (completed) TaskComplete(0);
}

// The failure mark lives on the record and goes with it. It is set before the new request so that
// SendRequests sends old id 0; a second failure of the same record also drops the server. The
// caller must kick.
void RerequestLocked(uint32_t fileId, uint32_t baseId) {
    auto it = s_files.find(fileId);
    bool second = false;
    if (it != s_files.end()) {
        second = (it->second->flags & FILE_RETRIED) != 0;
        it->second->flags |= FILE_RETRIED;
    }
    RequestSingle(fileId, baseId);
    if (second) {
        LogMsg(LOG_ERROR, "FcRerequestFile: file %#x failed twice; the server is replaced", fileId);
        FcSrvDropCurrent();
    }
}

void ReportCorruptLocked(uint32_t fileId, uint32_t baseId, unsigned error) {
    if (baseId == FC_BASE_DEP_TABLE && ++s_tableRejects == TABLE_REJECTS_MAX)
        LogMsg(LOG_ERROR, "FcDepLoad: the file servers sent an unusable dependency table %u times in a row; "
                          "the tasks fail", TABLE_REJECTS_MAX);
    LogMsg(LOG_ERROR, "File %#x:%#x corrupt (%u); it is requested again", fileId, baseId, error);
    if (s_primary) {
        // Both ids are removed from the primary archive only; the static archive is left as it is.
        FileDelete(s_primary, fileId);
        FileDelete(s_primary, baseId);
        ArchiveSetAutoFlush(s_primary, true);
    }
    RerequestLocked(fileId, baseId);
}

// Loads the table of fileId from archive: FCDEP_OK or a load error; FCDEP_ERROR_SHORT when absent.
unsigned LoadFrom(HArchive archive, uint32_t fileId) {
    HFile file = FileOpenId(archive, fileId, 0, FILE_OPEN_READ, nullptr);
    if (!file) return FCDEP_ERROR_SHORT;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    const unsigned error = FcDepLoad(bytes, data);
    // The file is released before returning because the caller may go on to delete it from the
    // archive.
    FileUnlock(file, data);
    HandleClose(file);
    return error;
}

// FcArchivePrune runs before STATE_DEP_LOADED lets tasks expand. Callers kick afterwards so that
// waiting tasks move on.
void Prune() {
    s_tableRejects = 0;
    s_fcState |= STATE_PRUNING;
    FcArchivePrune();
    s_fcState |= STATE_DEP_LOADED;
}

// Tries the static archive, then the primary one, then the server. A bad static copy is only
// logged and passed over, while a bad primary copy is deleted and requested again.
int32_t DepLoadTimerProc(void*) {
    CPlatCritSectScope scope(s_lock);
    if (s_static && FileExists(s_static, s_depFileId, 0)) {
        if (!LoadFrom(s_static, s_depFileId)) {
            Prune();
            Kick(true);
            return -1;
        }
        LogMsg(LOG_ERROR,
               "Static archive contained corrupt depend table for file %u. Attempting to load from primary "
               "archive.",
               s_depFileId);
    }
    if (FileExists(s_primary, s_depFileId, 0)) {
        const unsigned error = LoadFrom(s_primary, s_depFileId);
        if (!error)
            Prune();
        else
            ReportCorruptLocked(s_depFileId, FC_BASE_DEP_TABLE, error);
    } else {
        RequestSingle(s_depFileId, FC_BASE_DEP_TABLE);
    }
    Kick(true);
    return -1;
}

// FcRequestFiles and FcOnServerChange both test for this, since the first request and the first
// server can come in either order.
void StartDepLoad() {
    s_fcState |= STATE_DEP_LOAD_STARTED;
    ExeTimerCreate(&s_depTimer, DepLoadTimerProc, 0, nullptr, s_propContext);
}

void FcPropDestroy(void*) {
    CPlatCritSectScope scope(s_lock);
    PropContext* prop = PropContextGet();
    const std::vector<FcTask*> tasks = s_tasks;
    for (FcTask* task : tasks)
        if (task->prop == prop) TaskDestroy(task);
}

bool ClientFileReceived(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes, uint32_t compressedBytes,
                        uint8_t* data) {
    return FcOnFileReceived(fileId, checkWord, outputBytes, compressedBytes, data);
}

const FcSrvClientProcs s_clientProcs = {FcOnServerChange, ClientFileReceived, FcOnFlushed};

} // namespace

void FcAttachArchive(HArchive archive, HArchive staticArchive, unsigned nameFlags) {
    (void)s_propRegistered;
    FcArchiveBindClient();
    {
        CPlatCritSectScope scope(s_lock);
        s_primary = archive;
        s_static = staticArchive;
        s_propContext = PropContextCreate(PROP_FLAG_NO_CREATORS);
    }
    FcArchiveInit(archive, staticArchive);
    // The callbacks must be in place before FcSrvStart, or the first server could be announced to
    // nobody. The archives and the property context are set earlier because the callbacks lead to
    // code that uses them.
    FcSrvSetClientProcs(&s_clientProcs);
    FcSrvStart(nameFlags);
}

// The sources of work stop first (pool, timer, archive work); only then are the records they refer
// to released.
void FcShutdown() {
    FcSrvShutdown();
    FcSrvSetClientProcs(nullptr);
    // Waits without holding s_lock, because the timer procedure takes that lock and a wait under
    // it could never end.
    if (s_depTimer) ExeTimerDelete(s_depTimer, EXE_TIMER_WAIT);
    s_depTimer = nullptr;
    FcArchiveShutdown();
    {
        CPlatCritSectScope scope(s_lock);
        ReleaseAllInFlight();
        while (!s_tasks.empty()) TaskDestroy(s_tasks.front());
        if (s_propContext) PropContextDestroy(s_propContext);
        s_propContext = nullptr;
        s_primary = s_static = nullptr;
        s_programFileId = s_depFileId = s_helloWord = 0;
        // Also clears STATE_DEP_LOAD_STARTED, so a later FcAttachArchive can load a table again.
        s_fcState = 0;
        s_tableRejects = 0;
        s_indexTotal = s_downloadIndex = s_presentCount = s_bloatIndex = 0;
        FcDepSortFree(s_workSet);
        s_workSet = nullptr;
    }
    FcDepReleaseAll();
}

uint32_t FcRequestFiles(const uint32_t* baseIds, unsigned count, unsigned flags) {
    ASSERT(baseIds);
    // Two bits could also give 3, which the assertion rejects.
    const uint32_t priority = flags & 3;
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    CPlatCritSectScope scope(s_lock);
    s_fcState |= STATE_REQUESTED;
    if ((s_fcState & STATE_SERVER_SEEN) && !(s_fcState & STATE_DEP_LOAD_STARTED)) StartDepLoad();
    FcTask* task = TaskCreate(priority);
    if (flags & FC_REQUEST_NO_DEPENDENCIES) task->flags |= TASK_NO_DEPENDENCIES;
    if (flags & FC_REQUEST_POST) task->flags |= TASK_POST;
    if (flags & FC_REQUEST_ALL_FILES) task->flags |= TASK_ALL_FILES;
    // The ids are copied, so the caller's array is not needed after the call. With TASK_ALL_FILES
    // the expansion ignores them.
    task->baseIds.assign(baseIds, baseIds + count);
    // Goes before the first task of lower priority: a new 1 in a list of 2, 1, 1, 0 lands just
    // before the 0.
    auto at = std::find_if(s_tasks.begin(), s_tasks.end(), [&](FcTask* t) { return t->priority < priority; });
    s_tasks.insert(at, task);
    // Read before Kick, which may finish and delete the task at once.
    const uint32_t sequence = task->sequence;
    Kick(true);
    return sequence;
}

uint32_t FcRequestProgramFile() {
    CPlatCritSectScope scope(s_lock);
    ASSERT(s_programFileId);
    // The sequence is taken before Kick can delete the task. STATE_REQUESTED is not set here, so
    // this request alone does not start the table load.
    const uint32_t sequence = RequestSingle(s_programFileId, FC_BASE_PROGRAM)->sequence;
    Kick(true);
    return sequence;
}

EFileCliState FcGetProgramFileId(uint32_t* fileId) {
    *fileId = s_programFileId;
    return *fileId ? FILECLI_STATE_COMPLETE : FcSrvGetState();
}

namespace {

// The pool's state, or a connect failure once the servers' dependency tables were given up.
EFileCliState TaskServerState() {
    return s_tableRejects >= TABLE_REJECTS_MAX ? FILECLI_STATE_CONNECT_FAILURE : FcSrvGetState();
}

} // namespace

// Sequence 0 looks at tasks of all contexts, any other value only at the caller's. An unknown
// sequence also reports complete.
EFileCliState FcGetTaskState(uint32_t sequence) {
    CPlatCritSectScope scope(s_lock);
    const bool exists = sequence ? TaskFindLocked(sequence) != nullptr : !s_tasks.empty();
    return exists ? TaskServerState() : FILECLI_STATE_COMPLETE;
}

EFileCliState FcGetProgress(FcProgress* progress) {
    ASSERT(progress);
    CPlatCritSectScope scope(s_lock);
    FcSrvGetFileProgress(&progress->currentBytes, &progress->currentSize, &progress->totalBytes);
    progress->downloadIndex = s_downloadIndex;
    progress->presentCount = s_presentCount;
    progress->bloatIndex = s_bloatIndex;
    progress->totalFileCount = s_indexTotal;
    bool unexpanded = false;
    for (FcTask* task : s_tasks) unexpanded |= !task->expanded;
    progress->busy = unexpanded || !s_programFileId;
    // s_files is tested as well because a record in flight can outlive its last task.
    if (s_programFileId && s_tasks.empty() && s_files.empty()) {
        ASSERT(progress->downloadIndex == s_indexTotal);
        ASSERT(progress->bloatIndex == s_indexTotal);
        return FILECLI_STATE_COMPLETE;
    }
    return TaskServerState();
}

void FcCancelTask(uint32_t sequence) {
    CPlatCritSectScope scope(s_lock);
    FcTask* task = TaskFindLocked(sequence);
    if (!task) return;
    // Files already in flight stay in s_files until they arrive, a flush releases them or the
    // server goes.
    TaskDestroy(task);
    // Why: a marker goes in flight only with a flush that leaves; otherwise no answer would ever end it.
    if (s_tasks.empty() && SendFlush()) s_pendingReqs.push_back(new FcFileRec{});
    FcArchiveResetPriorities();
    // The priorities were just reset, so files beyond the cursors are checked too.
    TaskComplete(0xFFFFFFFF);
}

// For example, 0xC0000001 gives priority 1, gentle work on and window mode 1.
void FcSetWorkMode(uint32_t mode) {
    FcArchiveSetWorkMode(mode & 3, (mode >> 30) & 1);
    FcSrvSetWindowMode(mode >> 31);
}

uint32_t FcArchivePoll() {
    {
        CPlatCritSectScope scope(s_lock);
        if (!s_primary) return 0;
    }
    ASSERT(FcArchiveOnClientContext());
    // Runs without s_lock, which FcKick takes again afterwards. Bit 0 of the result makes the kick
    // look for finished tasks; the function itself returns 1 only for a result of 3.
    const unsigned result = FcArchiveWork(THREAD_FG, false);
    FcKick(result & 1);
    return result == 3;
}

PropContext* FcGetPropContext() {
    return s_propContext;
}

void FcOnServerChange(uint32_t programFileId, uint32_t depFileId, uint32_t word) {
    CPlatCritSectScope scope(s_lock);
    // Program file id 0 means the server is gone. What was in flight is released and asked for
    // again once a server is ready.
    if (!programFileId) {
        s_fcState &= ~STATE_SERVER_READY;
        RewindCursors();
        ReleaseAllInFlight();
        return;
    }
    // The ids of the first server are kept until FcShutdown; a later server does not change them.
    if (!s_programFileId) {
        s_programFileId = programFileId;
        s_depFileId = depFileId;
        s_helloWord = word;
    }
    s_fcState |= STATE_SERVER_READY | STATE_SERVER_SEEN;
    if ((s_fcState & STATE_REQUESTED) && !(s_fcState & STATE_DEP_LOAD_STARTED)) StartDepLoad();
    Kick(true);
}

// Takes over data: it is freed here when no record wants the file, otherwise it goes to
// FcArchiveStore.
bool FcOnFileReceived(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes, uint32_t compressedBytes,
                      uint8_t* data) {
    ASSERT(data && outputBytes && compressedBytes);
    CPlatCritSectScope scope(s_lock);
    auto it = s_files.find(fileId);
    if (it == s_files.end()) {
        MemFree(data);
        return false;
    }
    FcFileRec* rec = it->second;
    // Why: files are taken only from the current server, so it is the one this file came from.
    NetAddr from = {};
    const bool known = FcSrvGetCurrentAddr(&from);
    FcArchiveStore(fileId, rec->oldFileId, checkWord, outputBytes, compressedBytes, data,
                   known ? &from : nullptr);
    // A file fetched a second time is counted once.
    if (!(rec->flags & FILE_RECEIVED)) {
        rec->flags |= FILE_RECEIVED;
        ++s_downloadIndex;
    }
    // False when a flush released the request before the file came; it is stored all the same.
    // LeaveFlight may delete rec, so it must not be used below.
    if (rec->inFlight) {
        RemoveFromFlight(rec);
        LeaveFlight(rec);
    }
    Kick(true);
    return true;
}

// Releases the requests queued after fileId up to the first marker. With A, B, C, marker, D
// queued, fileId B releases C and the marker, while A, B and D stay in flight. With fileId 0, or
// one not found before the marker, A, B, C and the marker are released.
void FcOnFlushed(uint32_t fileId) {
    CPlatCritSectScope scope(s_lock);
    auto marker = std::find_if(s_pendingReqs.begin(), s_pendingReqs.end(), [](FcFileRec* rec) { return !rec->fileId; });
    if (marker == s_pendingReqs.end()) return;
    auto first = s_pendingReqs.begin();
    if (fileId) {
        auto last = std::find_if(s_pendingReqs.begin(), marker, [&](FcFileRec* rec) { return rec->fileId == fileId; });
        if (last != marker) first = last + 1;
    }
    // Taken out of the queue first, because LeaveFlight deletes the marker and possibly records.
    std::vector<FcFileRec*> released(first, marker + 1);
    s_pendingReqs.erase(first, marker + 1);
    for (FcFileRec* rec : released) LeaveFlight(rec);
    RewindCursors();
    Kick(true);
}

// Unlike FcReportCorrupt, this leaves the archive's copy in place.
void FcRerequestFile(uint32_t fileId, uint32_t baseId) {
    CPlatCritSectScope scope(s_lock);
    RerequestLocked(fileId, baseId);
    Kick(true);
}

void FcKick(uint32_t completed) {
    CPlatCritSectScope scope(s_lock);
    Kick(completed != 0);
}

void FcReportCorrupt(uint32_t fileId, uint32_t baseId, unsigned error) {
    // Error 0 does nothing, so a load result can be passed on unchecked.
    if (!error) return;
    CPlatCritSectScope scope(s_lock);
    ReportCorruptLocked(fileId, baseId, error);
    Kick(true);
}

unsigned FcDepReload(uint32_t baseId, unsigned bytes, const void* data) {
    if (baseId != FC_BASE_DEP_TABLE) {
        LogMsg(LOG_ERROR, "FcDepReload: base %#x names no table this client loads", baseId);
        return FCDEP_ERROR_NOT_TABLE;
    }
    CPlatCritSectScope scope(s_lock);
    const unsigned error = FcDepLoad(bytes, data);
    // A failed load only returns its error; reporting it or requesting the table again is left to
    // the caller.
    if (error) return error;
    Prune();
    Kick(true);
    return FCDEP_OK;
}
