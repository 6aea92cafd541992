// SndSound.cpp: playing sounds: requests behind handles, priorities and the 256-sound cap, category limits,
// the range cut-off, nearest-first voices for looping 3D sounds, the end-of-sound reaper and stopping.
#include "Engine/Sound/SndSound.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Pool.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndLocal.h"

#include <algorithm>
#include <cstddef>
#include <vector>

struct CSoundHandle : CRefObject {
    CSoundImp* sound = nullptr;
    ~CSoundHandle() override;
};

namespace {

constexpr uint32_t NOT_ALLOWED_2D = 0xf0001f80;
constexpr uint32_t NOT_ALLOWED_3D = 0xf0000380;
constexpr unsigned MAX_LIVE_SOUNDS = 256;
constexpr uint32_t HSOUND_KEY = HANDLE_KEY('a', 's', 'n', 'd');

TPool<CSoundImp> s_soundPool;
TPriQ<CSoundImp> s_sounds(offsetof(CSoundImp, voicePriority));
LIST_DECLARE(CSoundImp, checkLink) s_checkSnd;
LIST_DECLARE(CSoundImp, envLink) s_envelopes;
LIST_DECLARE(CSoundImp, loop3dLink) s_looping3d;
std::vector<CSoundImp*> s_scratch;
unsigned s_streamCount = 0;

bool IsLooping(const SndInfo& info) {
    return (info.flags & SND_FLAG_LOOPING) != 0;
}

bool Is3d(const SndInfo& info) {
    return (info.flags & SND_FLAG_3D) != 0;
}

// Higher ranks are more important; the voice queue's root is the least important sound.
unsigned Rank(const SndInfo& info) {
    const unsigned type = info.flags & SND_FLAG_TYPE_MASK;
    if (IsLooping(info))
        return 6;
    if (type == 4)
        return 5;
    if (type == 3)
        return 4;
    if (type == 2)
        return 3;
    if (info.flags & SND_FLAG_PRIORITY)
        return 2;
    return type == 1 ? 1 : 0;
}

int32_t CalcVolume(const CSoundImp* s) {
    if (!SndGetAppActive() && !SndGetGlobalFocus())
        return SND_SILENT_MB;
    int32_t mb = SndGetTypeAttenuation(s->info.flags & SND_FLAG_TYPE_MASK) + s->info.ownVolume +
                 s->info.volumeOffset;
    if (s->info.flags & SND_FLAG_CATEGORY)
        mb += s->category->volume;
    return std::clamp(mb, SND_SILENT_MB, 0);
}

void RecalcVolume(CSoundImp* s) {
    const int32_t mb = CalcVolume(s);
    if (mb == s->info.effVolume)
        return;
    s->info.effVolume = mb;
    if (s->buffer)
        SndGetDevice()->SetVolume(s->buffer, mb);
}

// Also stores the squared distance for the voice allocation.
bool InRange(CSoundImp* s) {
    if (!Is3d(s->info))
        return true;
    const float* listener = SndGetListenerPos();
    float distSq = 0.0f;
    for (unsigned i = 0; i < 3; ++i) {
        const float d = s->info.pos[i] - listener[i];
        distSq += d * d;
    }
    s->distSq = distSq;
    float limit = SndGetRangeSq();
    if ((s->info.flags & SND_FLAG_OWN_DISTANCE) && s->info.distanceScale != 0.0f)
        limit *= s->info.distanceScale * s->info.distanceScale;
    return distSq < limit;
}

void MakeVirtual(CSoundImp* s) {
    if (s->isVirtual)
        return;
    s->isVirtual = true;
    if (s->voicePriority.IsLinked())
        s_sounds.Remove(s->voicePriority.Position());
    if (!(s->info.flags & SND_FLAG_STREAMING) && s->buffer) {
        SndGetDevice()->Release(s->buffer);
        s->buffer = nullptr;
    }
}

void StartVoice(CSoundImp* s) {
    RecalcVolume(s);
    SndMark3dDirty();
    SndGetDevice()->Play(&s->info, SndCacheGetFormat(s->cache), s->buffer);
}

bool IsActive(const CSoundImp* s) {
    return s->isVirtual || (s->buffer && SndGetDevice()->IsPlaying(s->buffer));
}

CSoundImp* Resolve(HSound handle) {
    ASSERT(handle);
    auto* object = static_cast<CSoundHandle*>(HandleGetObject(handle, HSOUND_KEY));
    return object ? object->sound : nullptr;
}

HSound Request(const wchar* fileName, SndInfo* info) {
    ASSERT(fileName);
    CSoundHandle* handleObject = nullptr;
    HSound handle = nullptr;
    if (info->flags & SND_FLAG_NO_HANDLE) {
        ASSERT((info->flags & SND_FLAG_LOOPING) == 0);
        info->flags |= SND_FLAG_HANDLELESS;
    } else {
        handleObject = new CSoundHandle;
        handle = HandleCast<HSound>(HandleCreate(handleObject, "HSound", HSOUND_KEY, nullptr, nullptr));
    }
    if (SndIsNullDevice())
        return handle;
    if (info->distanceScale == 0.0f)
        info->flags &= ~SND_FLAG_OWN_DISTANCE;
    if ((info->flags & SND_FLAG_PAN) && (info->flags & SND_FLAG_3D))
        info->flags &= ~SND_FLAG_3D;
    SndCacheRequest(fileName, handleObject, info);
    return handle;
}

} // namespace

CSoundHandle::~CSoundHandle() {
    CSoundImp* s = sound;
    if (!s)
        return;
    s->handle = nullptr;
    sound = nullptr;
    if (IsLooping(s->info))
        SndSoundDestroy(s);
}

// ---- Sound objects --------------------------------------------------------------------------------------

CSoundImp* SndCreateSound(CSndCacheImp* cache, CSoundHandle* handle, const SndInfo* info) {
    CSoundImp* s = new (s_soundPool.New()) CSoundImp{};
    s->cache = cache;
    s->info = *info;
    s->handle = handle;
    if (handle)
        handle->sound = s;
    SndCacheAddSound(cache, s);
    if (!(s->info.flags & SND_FLAG_CATEGORY)) {
        s->info.categoryId = SndGetDefaultCategoryId();
        s->info.flags |= SND_FLAG_CATEGORY;
    }
    if (!(s->info.flags & SND_FLAG_KEEP_OFFSET))
        s->info.volumeOffset = 0;
    if (s->info.flags & SND_FLAG_MEASURE)
        s_envelopes.LinkTail(s);
    s->category = SndCategoryFind(s->info.categoryId);
    if ((s->info.flags & SND_FLAG_TYPE_MASK) == 0)
        s->info.flags |= uint32_t(s->category->soundType) & SND_FLAG_TYPE_MASK;
    s->info.effVolume = CalcVolume(s);
    s->voicePriority.Set(Rank(s->info));
    s_sounds.Add(s);
    return s;
}

int SndSoundPlay(CSoundImp* s) {
    ASSERT(s->category);
    s->startMs = s->lastEnvMs = s->lastLevelMs = SndGetNowMs();
    if ((s->info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE)) && SndCacheGetFormat(s->cache)->channels > 1)
        s->info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVABLE);
    if (Is3d(s->info) && IsLooping(s->info)) {
        s_looping3d.LinkTail(s);
        MakeVirtual(s);
        return 1;
    }
    if (Is3d(s->info) && !(s->info.flags & SND_FLAG_STREAMING) && !InRange(s))
        return 0;
    if (s_sounds.Count() >= MAX_LIVE_SOUNDS) {
        CSoundImp* head = s_sounds.Root();
        if (head == s || Rank(head->info) >= Rank(s->info))
            return 0;
        SndSoundDestroy(head);
    }
    if (s->category->numPlaying >= s->category->limit)
        return 0;
    if (!SndCacheStreams(s->cache)) {
        ASSERT(!s->buffer);
        s->buffer = SndCacheCreateBuffer(s->cache);
    }
    if (!s->buffer)
        return 0;
    s->info.flags |= SND_FLAG_COUNTED;
    ++s->category->numPlaying;
    if (!IsLooping(s->info))
        s_checkSnd.LinkTail(s);
    StartVoice(s);
    return 1;
}

int SndSoundPrepareStream(CSoundImp* s) {
    if (!(s->info.flags & SND_FLAG_STREAMING)) {
        s->streamTask = SndCacheCreateStreamTask(s->cache);
        s->info.flags |= SND_FLAG_STREAMING;
        return 0;
    }
    if (!SndCachePollStream(s->cache, &s->streamTask, &s->buffer))
        return 0;
    if (!s->buffer) {
        SndCacheMarkInvalid(s->cache);
        return 1;
    }
    SndCacheAddStreamBytes(s->cache);
    ++s_streamCount;
    return 1;
}

void SndSoundDestroy(CSoundImp* s) {
    if (s->handle) {
        s->handle->sound = nullptr;
        s->handle = nullptr;
    }
    if ((s->info.flags & SND_FLAG_STREAMING) && s->buffer) {
        SndCacheReleaseStreamBytes(s->cache);
        --s_streamCount;
    }
    SndCacheRemoveSound(s->cache, s);
    if (s->buffer)
        SndGetDevice()->Release(s->buffer);
    if (s->info.flags & SND_FLAG_COUNTED) {
        ASSERT(s->category->numPlaying);
        --s->category->numPlaying;
    }
    if (s->voicePriority.IsLinked())
        s_sounds.Remove(s->voicePriority.Position());
    HandleCloseIfValid(s->streamTask); // a running stream ends at its next run
    s->~CSoundImp(); // unlinks from every list
    s_soundPool.Delete(s);
}

void SndSoundOnTypeVolumeChanged(CSoundImp* s, unsigned type) {
    if ((s->info.flags & SND_FLAG_TYPE_MASK) == type)
        RecalcVolume(s);
}

// ---- Upkeep ---------------------------------------------------------------------------------------------

void SndReapSounds() {
    while (CSoundImp* s = s_checkSnd.Head()) {
        const bool alive = (s->info.flags & SND_FLAG_REPEAT) ? SndGetNowMs() - s->startMs < s->info.lifeMs
                                                             : IsActive(s);
        if (alive) {
            s_checkSnd.LinkTail(s);
            return;
        }
        SndSoundDestroy(s);
    }
}

void SndRunScripts() {}

void SndAllocateVoices() {
    s_scratch.clear();
    for (CSoundImp* s = s_looping3d.Head(); s; s = s_looping3d.Next(s)) {
        if (InRange(s))
            s_scratch.push_back(s);
        else
            MakeVirtual(s);
    }
    std::sort(s_scratch.begin(), s_scratch.end(), [](const CSoundImp* a, const CSoundImp* b) {
        return a->info.categoryId != b->info.categoryId ? a->info.categoryId < b->info.categoryId
                                                        : a->distSq < b->distSq;
    });
    int32_t count = 0;
    uint32_t category = 0;
    for (size_t i = 0; i < s_scratch.size(); ++i) {
        CSoundImp* s = s_scratch[i];
        if (i == 0 || s->info.categoryId != category)
            count = 0;
        category = s->info.categoryId;
        if (count >= s->category->limit) {
            MakeVirtual(s);
            continue;
        }
        ++count;
        const bool wasVirtual = s->isVirtual;
        if (wasVirtual) {
            s->isVirtual = false;
            s_sounds.Add(s);
        }
        if (!s->buffer) {
            s->buffer = SndCacheCreateBuffer(s->cache);
            if (s->buffer)
                StartVoice(s);
        } else if (wasVirtual) {
            StartVoice(s); // a stream keeps its ring while virtual and starts from it
        }
    }
}

void SndUpdateEnvelopes() {
    const uint32_t now = SndGetNowMs();
    for (CSoundImp* s = s_envelopes.Head(); s; s = s_envelopes.Next(s)) {
        if (!IsActive(s))
            continue;
        SndCacheAdvanceLevel(s->cache, std::max<uint32_t>(now - s->lastLevelMs, 1));
        s->lastLevelMs = now;
    }
}

void SndRecalcAllVolumes() {
    for (unsigned i = 0; i < s_sounds.Count(); ++i)
        RecalcVolume(s_sounds[i]);
}

void SndReleaseAllSounds() {
    while (CSoundImp* s = s_sounds.Root())
        SndSoundDestroy(s);
    while (CSoundImp* s = s_looping3d.Head())
        SndSoundDestroy(s);
}

void SndDestroyAllSounds() {
    SndReleaseAllSounds();
    s_soundPool.Clear();
}

unsigned SndVoiceQueueCount() {
    return s_sounds.Count();
}

unsigned SndStreamCount() {
    return s_streamCount;
}

unsigned SndScriptQueueCount() {
    return 0;
}

// ---- Handle entries -------------------------------------------------------------------------------------

HSound SndPlay(const wchar* fileName, uint32_t flags) {
    ASSERT(!(flags & NOT_ALLOWED_2D));
    SndInfo info{};
    info.flags = flags;
    info.frequency = 1.0f;
    return Request(fileName, &info);
}

HSound SndPlay3d(const wchar* fileName, uint32_t flags, const float position[3], float distanceScale) {
    ASSERT(!(flags & NOT_ALLOWED_3D));
    SndInfo info{};
    info.flags = flags | SND_FLAG_3D | SND_FLAG_OWN_DISTANCE;
    info.frequency = 1.0f;
    info.distanceScale = distanceScale;
    std::copy(position, position + 3, info.pos);
    return Request(fileName, &info);
}

void SndStop(HSound handle, uint32_t) {
    if (CSoundImp* s = Resolve(handle))
        SndSoundDestroy(s);
}

void SndStopAll(uint32_t) {
    SndDestroyAllSounds();
}

int SndIsPlaying(HSound handle) {
    return Resolve(handle) != nullptr;
}

void SndSetVolume(HSound handle, float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    if (CSoundImp* s = Resolve(handle)) {
        s->info.ownVolume = SndVolumeToMb(volume);
        RecalcVolume(s);
    }
}

int SndSetPosition(HSound handle, const float position[3]) {
    CSoundImp* s = Resolve(handle);
    if (!s)
        return 0;
    if (!(s->info.flags & SND_FLAG_MOVABLE))
        return 1;
    float distSq = 0.0f;
    for (unsigned i = 0; i < 3; ++i) {
        const float d = position[i] - s->info.pos[i];
        distSq += d * d;
    }
    if (distSq < SndGetMoveThresholdSq())
        return 1;
    std::copy(position, position + 3, s->info.pos);
    SndMark3dDirty();
    if (s->buffer)
        SndGetDevice()->SetPosition(s->buffer, s->info.pos);
    return 1;
}

void SndDetach(HSound handle) {
    if (CSoundImp* s = Resolve(handle)) {
        s->handle->sound = nullptr;
        s->handle = nullptr;
    }
}

float SndGetLevel(HSound handle) {
    CSoundImp* s = Resolve(handle);
    return s ? SndCacheGetLevel(s->cache) : 0.0f;
}
