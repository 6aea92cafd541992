// SndCache.cpp: one entry per sound file and way of playing it (2D, 3D, pan, pitch). An entry loads its file
// and has it decoded once on the decode thread; every sound of the file plays a duplicate of the entry's
// device sound. A long file streams instead: each of its sounds gets its own stream over the entry's locked
// data. Entries without sounds stay cached, oldest first on the LRU list, until the byte budget needs their
// room.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndFilter.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndSound.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

struct CSndCacheImp {
    TLink<CSndCacheImp> pendingLink;
    TLink<CSndCacheImp> lruLink;
    LIST_DECLARE(CSoundImp, cacheLink) sounds;
    uint32_t hash;
    HFile file;
    bool valid;
    // Skipped or lost its data: dropped as soon as it has no sounds, so the next request loads the file
    // again instead of finding an entry that can never sound.
    bool dropped;
    bool inLoad;
    uint32_t pendingRound; // the last SndCacheUpdatePending round that ran its load step
    SndWaveFormat format;
    uint32_t flags;
    CDeviceSound* shared;
    uint32_t cacheBytes;
    const void* data;
    uint32_t dataBytes;
    uint32_t bufferSize;
    HDecodeTask task;
    SndFilter* meter;
    HSndScriptCode script;
    float level;
    wchar path[MAX_PATH];
};

namespace {

constexpr uint32_t ENTRY_KEY_FLAGS = 0x700; // pan, frequency and 3D: each way of playing has its own entry

TPool<CSndCacheImp> s_entryPool;
std::unordered_multimap<uint32_t, CSndCacheImp*> s_cache;
LIST_DECLARE(CSndCacheImp, pendingLink) s_pending;
LIST_DECLARE(CSndCacheImp, lruLink) s_lru;
uint32_t s_cacheBytes = 0;
uint32_t s_cacheBudget = 0x1000000;
uint32_t s_loadStep = 0;
uint32_t s_pendingRound = 0;
FSndFileReady s_fileReady = FileIsReady;

// Below the rank of music: background, effects, raised-priority and interface one-shots.
bool IsUnimportant(uint32_t flags) {
    const unsigned type = flags & SND_FLAG_TYPE_MASK;
    return !(flags & SND_FLAG_LOOPING) && type != 3 && type != 4;
}

void AddBytes(CSndCacheImp* e, uint32_t bytes) {
    e->cacheBytes += bytes;
    s_cacheBytes += bytes;
}

void CloseFile(CSndCacheImp* e) {
    if (e->data) {
        ASSERT(e->file);
        FileUnlock(e->file, e->data);
        e->data = nullptr;
    }
    HandleCloseIfValid(e->file);
    e->file = nullptr;
}

void DestroyEntry(CSndCacheImp* e) {
    ASSERT(!e->sounds.Head());
    if (e->shared)
        SndGetDevice()->Release(e->shared);
    ASSERT(s_cacheBytes >= e->cacheBytes);
    s_cacheBytes -= e->cacheBytes;
    CloseFile(e);
    HandleCloseIfValid(e->task);
    HandleCloseIfValid(e->script);
    SndFilterRelease(e->meter);
    auto range = s_cache.equal_range(e->hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == e) {
            s_cache.erase(it);
            break;
        }
    }
    e->~CSndCacheImp();
    s_entryPool.Delete(e);
}

void LogUndecodable(const CSndCacheImp* e) {
    FileNameRec name;
    FileNameRecInit(&name, e->path);
    LogMsg(LOG_ERROR, u"Sound '%s' could not be decoded", name.name);
}

// The decode's result, once the task has one; the file's data is no longer needed then.
bool PollDecode(CSndCacheImp* e) {
    CDeviceSound* sound = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    if (!SndDecodeGetResult(&e->task, &sound, &bytes, &format))
        return false;
    e->shared = sound;
    e->valid = sound != nullptr;
    if (e->valid)
        e->format = format;
    else
        LogUndecodable(e);
    e->bufferSize = bytes;
    AddBytes(e, bytes);
    CloseFile(e);
    return true;
}

// Locks the file's data and hands it to the decode thread, unless a one-shot is not worth it now.
void StartDecode(CSndCacheImp* e) {
    unsigned bytes = 0;
    e->data = FileLock(e->file, &bytes);
    e->dataBytes = bytes;
    if (bytes && RiffGetType(bytes, e->data) == SND_SCRIPT_RIFF_TYPE) {
        HRiff container = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, e->data);
        e->script = SndScriptCompile(e->path, container);
        HandleClose(container);
        AddBytes(e, bytes);
        CloseFile(e);
        return;
    }
    const unsigned type = e->flags & SND_FLAG_TYPE_MASK;
    if (IsUnimportant(e->flags) &&
        (SndGetTypeVolume(type) < 0.01f || SndCacheDecodesInFlight() >= SndGetMaxDecodes())) {
        CloseFile(e);
        e->dropped = true;
        return;
    }
    if (e->flags & SND_FLAG_MEASURE)
        e->meter = SndFilterCreate(0);
    if (SndDecodeShouldStream(e->data, e->dataBytes, e->flags)) {
        e->flags |= SND_FLAG_STREAMING; // the data stays locked for the streams
        return;
    }
    e->task = SndDecodeStart(e->file, e->data, e->dataBytes, e->flags, e->meter);
}

// The data phase; false while the file's data is not resident or its decode is not finished.
bool LoadData(CSndCacheImp* e) {
    if (e->shared || e->script || !e->valid || e->dropped || (e->flags & SND_FLAG_STREAMING))
        return true;
    if (!e->task) {
        if (!e->file) {
            e->valid = false;
            return true;
        }
        if (!s_fileReady(e->file))
            return false;
        StartDecode(e);
        if (!e->task)
            return true;
    }
    return PollDecode(e);
}

// An entry whose last sound went: dropped, or kept on the LRU list.
void Settle(CSndCacheImp* e) {
    if (e->dropped)
        DestroyEntry(e);
    else
        s_lru.LinkTail(e);
}

// The first sound without a device sound that this load step has not looked at yet.
CSoundImp* FirstUnstarted(const CSndCacheImp* e, uint32_t step) {
    for (CSoundImp* s = e->sounds.Head(); s; s = e->sounds.Next(s))
        if (!s->buffer && !s->isVirtual && !s->context && s->loadStep != step)
            return s;
    return nullptr;
}

// 0 while the sound waits for its stream; otherwise whether it started.
int StartSound(CSndCacheImp* e, CSoundImp* s) {
    if (e->script) {
        SndSoundStartScript(s, e->script);
        return 1;
    }
    if (e->flags & SND_FLAG_STREAMING) {
        if (!e->valid && !(s->info.flags & SND_FLAG_STREAMING))
            return -1; // an earlier stream of the file failed
        if (!SndSoundPrepareStream(s))
            return 0;
    }
    return SndSoundPlay(s) ? 1 : -1;
}

// Runs the load step. Each round starts, leaves waiting or destroys one sound and then walks the list again,
// so sounds that a start evicts never leave the walk holding a stale pointer.
void LoadStep(CSndCacheImp* e) {
    if (!LoadData(e))
        return;
    const uint32_t step = ++s_loadStep;
    bool waiting = false;
    e->inLoad = true;
    while (CSoundImp* s = FirstUnstarted(e, step)) {
        s->loadStep = step;
        const int started = StartSound(e, s);
        if (started < 0)
            SndSoundDestroy(s);
        waiting |= started == 0;
    }
    e->inLoad = false;
    if (waiting)
        s_pending.LinkTail(e);
    else
        s_pending.Unlink(e);
    if (e->meter)
        SndFilterReset(e->meter);
    if (!e->sounds.Head())
        Settle(e);
}

CSndCacheImp* Find(uint32_t hash, uint32_t flags, const wchar* path) {
    auto range = s_cache.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        CSndCacheImp* e = it->second;
        if (!e->dropped && (e->flags & ENTRY_KEY_FLAGS) == (flags & ENTRY_KEY_FLAGS) && !StrCmpI(e->path, path))
            return e;
    }
    return nullptr;
}

} // namespace

uint32_t SndCacheBudgetFor(uint32_t totalPhysMiB, uint32_t deviceSetting) {
    if (totalPhysMiB < 272 || deviceSetting == SND_DEVICE_OPENAL)
        return 0x1000000;
    return totalPhysMiB < 400 ? 0x2000000 : 0x4000000;
}

void SndCacheSetBudget() {
    MemStatus status{};
    MemGetStatus(&status);
    s_cacheBudget = SndCacheBudgetFor(status.totalPhys, SndGetDeviceSetting());
}

void SndCacheSetBudgetForTest(uint32_t bytes) {
    s_cacheBudget = bytes;
}

void SndCacheSetReadyCheckForTest(FSndFileReady check) {
    s_fileReady = check ? check : FileIsReady;
}

void SndCacheRequest(const wchar* path, CSoundHandle* handle, const SndPlayInfo* request) {
    const SndInfo* info = &request->info;
    wchar copy[MAX_PATH];
    StrCopy(copy, path, MAX_PATH);
    const uint32_t hash = StrHashI(copy);
    if (CSndCacheImp* e = Find(hash, info->flags, copy)) {
        if ((info->flags & SND_FLAG_NOT_IF_SOUNDING) && e->sounds.Head())
            return;
        SndCreateSound(e, handle, request);
        LoadStep(e);
        return;
    }
    CSndCacheImp* e = new (s_entryPool.New()) CSndCacheImp{};
    e->hash = hash;
    e->valid = true;
    e->flags = info->flags;
    StrCopy(e->path, copy, MAX_PATH);
    s_cache.emplace(hash, e);
    e->file = FileOpen(copy, FILE_OPEN_READ, nullptr);
    if (!e->file) {
        FileNameRec name;
        FileNameRecInit(&name, copy);
        LogMsg(LOG_ERROR, u"Sound '%s' not found", name.name);
        e->valid = false;
    }
    s_pending.LinkTail(e);
    SndCreateSound(e, handle, request);
    LoadStep(e);
}

// A load step may re-append its entry or destroy others (a start that evicts the last sound of a dropped
// entry), so each round looks for the next entry from the head.
void SndCacheUpdatePending() {
    const uint32_t round = ++s_pendingRound;
    for (;;) {
        CSndCacheImp* e = s_pending.Head();
        while (e && e->pendingRound == round)
            e = s_pending.Next(e);
        if (!e)
            return;
        e->pendingRound = round;
        LoadStep(e);
    }
}

void SndCacheTrim() {
    while (s_cacheBytes >= s_cacheBudget && s_lru.Head())
        DestroyEntry(s_lru.Head());
}

void SndCacheNotifyTypeVolume(unsigned type) {
    for (auto& [hash, e] : s_cache)
        for (CSoundImp* s = e->sounds.Head(); s; s = e->sounds.Next(s))
            SndSoundOnTypeVolumeChanged(s, type);
}

// Compiled scripts stay: their sounds wait in the script queue through a device restart.
void SndCacheFlush() {
    std::vector<CSndCacheImp*> doomed;
    for (auto& [hash, e] : s_cache)
        if (!e->script)
            doomed.push_back(e);
    for (CSndCacheImp* e : doomed)
        DestroyEntry(e);
}

void SndCacheDestroyAll() {
    while (!s_cache.empty())
        DestroyEntry(s_cache.begin()->second);
    s_entryPool.Clear();
    ASSERT(!s_pending.Head());
    ASSERT(!s_lru.Head());
}

unsigned SndCacheDecodesInFlight() {
    return SndDecodeTasksInFlight();
}

void SndCacheAddSound(CSndCacheImp* e, CSoundImp* sound) {
    e->sounds.LinkTail(sound);
    s_lru.Unlink(e);
}

void SndCacheRemoveSound(CSndCacheImp* e, CSoundImp* sound) {
    e->sounds.Unlink(sound);
    if (!e->sounds.Head() && !e->inLoad)
        Settle(e);
}

const SndWaveFormat* SndCacheGetFormat(const CSndCacheImp* e) {
    return &e->format;
}

CDeviceSound* SndCacheCreateBuffer(CSndCacheImp* e) {
    if (!e->valid || !e->shared)
        return nullptr;
    CDeviceSound* copy = SndGetDevice()->DuplicateSound(e->shared);
    if (copy)
        return copy;
    SndGetDevice()->Release(e->shared);
    e->shared = nullptr;
    s_cacheBytes -= e->cacheBytes;
    e->cacheBytes = 0;
    e->dropped = true;
    return nullptr;
}

void SndCacheAdvanceLevel(CSndCacheImp* e, uint32_t ms) {
    if (!e->meter)
        return;
    SndFilterSetStep(e->meter, ms);
    e->level = SndFilterRead(e->meter);
}

float SndCacheGetLevel(const CSndCacheImp* e) {
    return e->level;
}

bool SndCacheStreams(const CSndCacheImp* e) {
    return (e->flags & SND_FLAG_STREAMING) != 0;
}

HDecodeTask SndCacheCreateStreamTask(CSndCacheImp* e) {
    return SndDecodeStart(e->file, e->data, e->dataBytes, e->flags, e->meter);
}

int SndCachePollStream(CSndCacheImp* e, HDecodeTask* task, CDeviceSound** buffer) {
    uint32_t bytes = 0;
    SndWaveFormat format{};
    if (!SndDecodeGetResult(task, buffer, &bytes, &format))
        return 0;
    if (*buffer) {
        e->bufferSize = bytes;
        e->format = format;
    }
    return 1;
}

void SndCacheMarkInvalid(CSndCacheImp* e) {
    if (e->valid)
        LogUndecodable(e);
    e->valid = false;
}

uint32_t SndCacheAddStreamBytes(CSndCacheImp* e) {
    AddBytes(e, e->bufferSize);
    return e->bufferSize;
}

uint32_t SndCacheReleaseStreamBytes(CSndCacheImp* e) {
    ASSERT(s_cacheBytes >= e->bufferSize);
    ASSERT(e->cacheBytes >= e->bufferSize);
    s_cacheBytes -= e->bufferSize;
    e->cacheBytes -= e->bufferSize;
    return e->bufferSize;
}

unsigned SndCachePendingCount() {
    unsigned count = 0;
    for (CSndCacheImp* e = s_pending.Head(); e; e = s_pending.Next(e))
        ++count;
    return count;
}

unsigned SndCacheEntryCount() {
    return unsigned(s_cache.size());
}

uint32_t SndCacheBytes() {
    return s_cacheBytes;
}
