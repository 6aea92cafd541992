// Download.cpp: the downloader's requests: batching, request flags turned into file-client priorities,
// the tracked (cancelable) requests with pausing and resubmission, completion procedures, progress, and the
// start-up and shut-down of the download machinery.
#include "Vq/Download/Download.h"
#include "Vq/Download/DnBloat.h"
#include "Vq/Download/DnLocal.h"

#include "Base/Os/Win32/OsInstance.h"
#include "Base/Os/Win32/OsPatch.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Instance/PlatInstance.h"
#include "Vq/Const/Const.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char TITLE[] = "Tarnholm";
constexpr unsigned TEXT_ALREADY_RUNNING = 11;

struct DownloadRequest {
    std::vector<uint32_t> baseIds;
    uint32_t flags;
    int32_t taskId; // -1: not handed to the file client (paused)
};
typedef std::vector<DownloadRequest> RequestList;
typedef void (*FProc)();

RequestList s_main, s_extra;
uint32_t s_disabled, s_busy, s_paused, s_mode;
std::vector<uint32_t> s_batch;
uint32_t s_batchFlags;
// Sets ordered by pointer value; a procedure is present at most once.
std::vector<FProc> s_whenDownloaded, s_whenComplete;
bool s_archiveUser; // DnArchiveOpen was called: the shut-down releases it
bool s_attached;    // the file client runs on the archive

void Attach(unsigned nameFlags) {
    FcAttachArchive(DnArchiveGetInterface(), DnArchiveGetSnapshotInterface(), nameFlags);
}

constexpr unsigned LOST_TRANSFERS_TOLD = 2; // transfers lost in a row before the player is told
unsigned s_lostTransfersTold;

// Why here: both update paths (the splash's loop and the windowless poll) and the loading screen read the
// progress through this call, so a file server that keeps breaking off transfers is told where the
// progress is, once for each further loss, instead of a silent retry every 10 s.
EFileCliState GetProgressTold(FcProgress* progress) {
    const EFileCliState state = FcGetProgress(progress);
    const unsigned lost = FcSrvGetLostTransfers();
    if (lost >= LOST_TRANSFERS_TOLD && lost != s_lostTransfersTold)
        LogMsg(LOG_ERROR,
               "Download progress: the file server broke off %u transfers in a row; trying again every "
               "10 seconds",
               lost);
    s_lostTransfersTold = lost;
    return state;
}

const DnFileClient REAL_CLIENT = {
    FcRequestFiles,     FcRequestProgramFile, FcCancelTask,       FcGetTaskState, GetProgressTold,
    FcGetProgramFileId, FcArchivePoll,        FcSetWorkMode,      Attach,         FcShutdown,
    DnArchiveFlush,     FcGetReceivedFile,    FcSrvGetCurrentAddr};
const DnFileClient* s_fc = &REAL_CLIENT;

const FcBloatProcs BLOAT_PROCS = {DnBloatIsMap, DnBloatFile};

void Track(const std::vector<uint32_t>& ids, uint32_t flags, int32_t task) {
    RequestList* list = (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? &s_extra
                        : (flags & DOWNLOAD_FLAG_CANCELABLE)     ? &s_main
                                                                 : nullptr;
    if (list) list->push_back({ids, flags, task});
}

bool TaskRunning(const DownloadRequest& r) {
    return r.taskId != -1 && s_fc->getTaskState((uint32_t)r.taskId) < FILECLI_STATE_COMPLETE;
}

void CancelRunning(RequestList& list) {
    for (const DownloadRequest& r : list)
        if (TaskRunning(r)) s_fc->cancelTask((uint32_t)r.taskId);
}

void CancelExtra() {
    DownloadFlushBatch();
    CancelRunning(s_extra);
    s_extra.clear();
}

void QueueManifest(unsigned manifest, uint32_t flags) {
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(manifest, &count);
    DownloadQueueFiles(count, ids, flags);
}

// Called one at a time from the back; a procedure may put itself back while it runs.
void RunSet(std::vector<FProc>& set) {
    while (!set.empty()) {
        const FProc proc = set.back();
        set.pop_back();
        proc();
    }
}

void InsertProc(std::vector<FProc>& set, FProc proc) {
    const auto at = std::lower_bound(set.begin(), set.end(), proc, std::less<FProc>());
    if (at == set.end() || *at != proc) set.insert(at, proc);
}

void RemoveProc(std::vector<FProc>& set, FProc proc) {
    const auto at = std::lower_bound(set.begin(), set.end(), proc, std::less<FProc>());
    if (at != set.end() && *at == proc) set.erase(at);
}

// Polls, reads the progress and, after the caller computed its outputs, runs what waited for the files.
struct ProgressQuery {
    FcProgress progress{};
    int32_t state;
    ProgressQuery() {
        DownloadFlushBatch();
        s_fc->archivePoll();
        state = s_fc->getProgress(&progress);
    }
    int32_t Finish() const {
        if (progress.downloadIndex == progress.totalFileCount) {
            s_busy = 0;
            RunSet(s_whenDownloaded);
        }
        if (state == FILECLI_STATE_COMPLETE) {
            if (!s_paused) {
                s_main.clear();
                s_extra.clear();
            }
            RunSet(s_whenComplete);
        }
        return state;
    }
};

// Why: the client runs windowless here, so a second copy's request to bring the window forward is
// answered at once; the second copy then stops instead of waiting for this one to end.
bool AnswerRaise(const char* title, void*) {
    return !StrCmp(title, TITLE);
}

bool TakeSingleInstance() {
    unsigned undecided = 0;
    if (!OsSingleInstanceCheck(TITLE, &undecided)) {
        PlatInstanceSetRaiseProc(AnswerRaise, nullptr);
        return true;
    }
    if (undecided)
        LogMsg(LOG_ERROR, u"DownloadStartup: %s", ConstTxtEmbGetText(TEXT_ALREADY_RUNNING));
    else
        LogMsg(LOG_ERROR, "DownloadStartup: another copy runs; it was asked to come forward");
    return false;
}

} // namespace

const DnFileClient& DnFc() {
    return *s_fc;
}

void DnTestSetFileClient(const DnFileClient* client) {
    s_fc = client ? client : &REAL_CLIENT;
    s_main.clear();
    s_extra.clear();
    s_batch.clear();
    s_whenDownloaded.clear();
    s_whenComplete.clear();
    s_disabled = s_busy = s_paused = s_mode = s_batchFlags = 0;
    s_attached = false;
}

void DownloadQueueFiles(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    if (!count || s_disabled) return;
    if (!s_batch.empty() && (!s_mode || flags != s_batchFlags)) DownloadFlushBatch();
    if (s_mode) {
        s_batch.insert(s_batch.end(), baseIds, baseIds + count);
        s_batchFlags = flags;
        return;
    }
    const int32_t task = DownloadSubmit(count, baseIds, flags);
    Track(std::vector<uint32_t>(baseIds, baseIds + count), flags, task);
    if (flags & DOWNLOAD_FLAG_TRACKED) ITrackReleaseHold();
}

int32_t DownloadSubmit(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    ASSERT(count && DownloadIsEnabled());
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
           (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)));
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive());
    if (s_paused && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA))) return -1;
    unsigned fcFlags = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)  ? 2
                       : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? 0
                                                              : 1;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES) fcFlags |= FC_REQUEST_NO_DEPENDENCIES;
    if (flags & DOWNLOAD_FLAG_ALL_FILES) fcFlags |= FC_REQUEST_ALL_FILES;
    const uint32_t task = s_fc->requestFiles(baseIds, count, fcFlags);
    s_busy = 1;
    return (int32_t)task;
}

void DownloadFlushBatch() {
    if (s_batch.empty()) return;
    std::vector<uint32_t> ids;
    ids.swap(s_batch);
    const int32_t task = DownloadSubmit((uint32_t)ids.size(), ids.data(), s_batchFlags);
    Track(ids, s_batchFlags, task);
    if (s_batchFlags & DOWNLOAD_FLAG_TRACKED) ITrackReleaseHold();
}

void DownloadCancelTracked() {
    DownloadFlushBatch();
    CancelRunning(s_main);
    CancelRunning(s_extra);
    s_main.clear();
    s_extra.clear();
}

void DownloadRequeueBackground() {
    CancelExtra();
    QueueManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    QueueManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DownloadRequeueManifest() {
    CancelExtra();
    QueueManifest(1, 0);
}

void DownloadSetPaused(uint32_t pause) {
    DownloadFlushBatch();
    if (!pause) {
        s_paused = 0;
        for (RequestList* list : {&s_main, &s_extra})
            for (DownloadRequest& r : *list)
                r.taskId = DownloadSubmit((uint32_t)r.baseIds.size(), r.baseIds.data(), r.flags);
        return;
    }
    s_paused = 1;
    for (RequestList* list : {&s_main, &s_extra}) {
        // A running task is cancelled and kept for the resubmission; an ended one is forgotten.
        std::erase_if(*list, [](const DownloadRequest& r) {
            if (r.taskId == -1) return false;
            if (s_fc->getTaskState((uint32_t)r.taskId) < FILECLI_STATE_COMPLETE) {
                s_fc->cancelTask((uint32_t)r.taskId);
                return false;
            }
            return true;
        });
    }
}

void DownloadSetMode(uint32_t mode) {
    DownloadFlushBatch();
    uint32_t work = 0;
    switch (mode) {
    case 0:
    case 3:
        work = 1;
        break;
    case 1:
    case 2:
        work = 0x40000002;
        break;
    case 4:
        work = 0xC0000002;
        break;
    default:
        ASSERT_NO_CASE(mode);
    }
    s_mode = mode;
    s_fc->setWorkMode(work);
}

void DownloadWhenIdle(void (*proc)(), uint32_t afterAllDone) {
    DownloadFlushBatch();
    if (!s_busy) {
        proc();
        return;
    }
    InsertProc(afterAllDone ? s_whenComplete : s_whenDownloaded, proc);
}

void DownloadRemoveCallback(void (*proc)()) {
    DownloadFlushBatch();
    RemoveProc(s_whenDownloaded, proc);
    RemoveProc(s_whenComplete, proc);
}

uint32_t DownloadIsBusy() {
    return s_busy;
}

void DownloadPoll() {
    DownloadFlushBatch();
    s_fc->archivePoll();
}

void DownloadPollArchive() {
    s_fc->archivePoll();
}

int32_t DownloadGetProgress(uint32_t* bytes) {
    const ProgressQuery q;
    ITrackGetBytes(q.state, &q.progress, bytes);
    return q.Finish();
}

int32_t DownloadGetTrackState(DownloadTrackState* t) {
    const ProgressQuery q;
    ITrackGetState(q.state, &q.progress, &t->change, &t->percent, nullptr, &t->phase, &t->bytes, &t->rate,
                   &t->filesLeft);
    return q.Finish();
}

void DownloadTrackBegin(uint32_t holdAtZero, uint32_t loadingScreen) {
    DownloadFlushBatch();
    ITrackBegin(holdAtZero, loadingScreen);
}

void DownloadTrackEnd() {
    ITrackEnd();
}

uint32_t DownloadIsLoadingScreenActive() {
    return ITrackIsLoadingScreenActive();
}

void DownloadSetEnabled(uint32_t enable) {
    s_disabled = enable == 0;
    if (s_disabled) {
        s_main.clear();
        s_extra.clear();
    }
}

uint32_t DownloadIsEnabled() {
    return !s_disabled;
}

uint32_t DownloadStartup() {
    LogMsg(LOG_DEBUG, "DownloadStartup()");
    if (!OsPatchFinish() || !TakeSingleInstance()) {
        // Counted without opening, so that the shut-down's release stays balanced.
        s_archiveUser = true;
        DnArchiveOpen(0);
        return 0;
    }
    // Received files are expanded before they are stored.
    FcArchiveSetBloatProcs(&BLOAT_PROCS);
    s_archiveUser = true;
    return DnArchiveOpen(1);
}

void DownloadAttachArchive(uint32_t image, uint32_t fqdn) {
    if (s_disabled) return;
    if (!s_attached) s_fc->attach(fqdn);
    s_attached = true;
    DownloadFlushBatch();
    DownloadSetMode(0);
    DnHeadlessReset(image);
}

void DownloadShutdown() {
    LogMsg(LOG_DEBUG, "DownloadShutdown()");
    DnSplashDestroy();
    if (s_attached) s_fc->shutdown();
    s_attached = false;
    if (s_archiveUser) DnArchiveRelease();
    s_archiveUser = false;
    s_main.clear();
    s_extra.clear();
}
