// SndCache.cpp: one entry per sound file and way of playing it (2D, 3D, pan, pitch). An entry loads and
// decodes its file once; every sound of the file plays a duplicate of the entry's device sound. Entries
// without sounds stay cached, oldest first on the LRU list, until the byte budget needs their room.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndFilter.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndSound.h"

#include <cstddef>
#include <unordered_map>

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
    SndWaveFormat format;
    uint32_t flags;
    CDeviceSound* shared;
    uint32_t cacheBytes;
    const void* data;
    uint32_t dataBytes;
    uint32_t bufferSize;
    SndFilter* meter;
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
    SndFilterDestroy(e->meter);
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

void Decode(CSndCacheImp* e) {
    if (e->flags & SND_FLAG_MEASURE)
        e->meter = SndFilterCreate(0);
    uint32_t bytes = 0;
    e->shared = SndDecodeSource(e->data, e->dataBytes, e->flags, e->meter, &e->format, &bytes);
    e->valid = e->shared != nullptr;
    if (!e->valid) {
        FileNameRec name;
        FileNameRecInit(&name, e->path);
        LogMsg(LOG_ERROR, u"Sound '%s' could not be decoded", name.name);
    }
    e->bufferSize = bytes;
    AddBytes(e, bytes);
    CloseFile(e);
}

// The data phase; false while the file's data is not resident yet.
bool LoadData(CSndCacheImp* e) {
    if (e->shared || !e->valid)
        return true;
    if (!e->file) {
        e->valid = false;
        return true;
    }
    if (!FileIsReady(e->file))
        return false;
    unsigned bytes = 0;
    e->data = FileLock(e->file, &bytes);
    e->dataBytes = bytes;
    const unsigned type = e->flags & SND_FLAG_TYPE_MASK;
    if (IsUnimportant(e->flags) &&
        (SndGetTypeVolume(type) < 0.01f || SndCacheDecodesInFlight() >= SndGetMaxDecodes())) {
        CloseFile(e);
        e->dropped = true;
        return true;
    }
    Decode(e);
    return true;
}

// An entry whose last sound went: dropped, or kept on the LRU list.
void Settle(CSndCacheImp* e) {
    if (e->dropped)
        DestroyEntry(e);
    else
        s_lru.LinkTail(e);
}

CSoundImp* FirstUnstarted(const CSndCacheImp* e) {
    for (CSoundImp* s = e->sounds.Head(); s; s = e->sounds.Next(s))
        if (!s->buffer && !s->isVirtual)
            return s;
    return nullptr;
}

// Runs the load step. Each pass starts one waiting sound or destroys it, so sounds that a start evicts
// never leave the walk holding a stale pointer.
void LoadStep(CSndCacheImp* e) {
    if (!LoadData(e))
        return;
    e->inLoad = true;
    while (CSoundImp* s = FirstUnstarted(e))
        if (!SndSoundPlay(s))
            SndSoundDestroy(s);
    e->inLoad = false;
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

void SndCacheRequest(const wchar* path, CSoundHandle* handle, const SndInfo* info) {
    wchar copy[MAX_PATH];
    StrCopy(copy, path, MAX_PATH);
    const uint32_t hash = StrHashI(copy);
    if (CSndCacheImp* e = Find(hash, info->flags, copy)) {
        if ((info->flags & SND_FLAG_NOT_IF_SOUNDING) && e->sounds.Head())
            return;
        SndCreateSound(e, handle, info);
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
    SndCreateSound(e, handle, info);
    LoadStep(e);
}

void SndCacheUpdatePending() {
    for (CSndCacheImp* e = s_pending.Head(); e;) {
        CSndCacheImp* next = s_pending.Next(e);
        LoadStep(e);
        e = next;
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

void SndCacheFlush() {
    while (!s_cache.empty())
        DestroyEntry(s_cache.begin()->second);
}

void SndCacheDestroyAll() {
    SndCacheFlush();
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

unsigned SndCacheEntryCount() {
    return unsigned(s_cache.size());
}

uint32_t SndCacheBytes() {
    return s_cacheBytes;
}
