// SndSound.cpp: playing sounds: requests behind handles, priorities and the 256-sound cap, category limits,
// the range cut-off, nearest-first voices for looping 3D sounds, the end-of-sound reaper and stopping.
#include "Engine/Sound/SndSound.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Pool.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndMusic.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Turns play requests into live sounds and ends them again. A request makes a handle object and
// goes to the cache; a sound built for it by SndCreateSound then starts through SndSoundPlay,
// after SndSoundPrepareStream for a stream, or through SndSoundStartScript. Handle and sound point
// at each other, and whichever side goes first clears both pointers. The upkeep functions walk the
// lists and queues below to reap, step scripts, hand out voices and run envelopes. SndSoundDestroy
// takes a sound out of everything it may be in, so a new list or counter needs its undo there.
struct CSoundHandle : CRefObject {
    CSoundImp* sound = nullptr;
    ~CSoundHandle() override;
};

namespace {

// Flag bits a caller may not pass to SndPlay or SndPlay3d; an ASSERT checks them. The 2D mask
// holds the whole 3D mask and three bits more.
constexpr uint32_t NOT_ALLOWED_2D = 0xf0001f80;
constexpr uint32_t NOT_ALLOWED_3D = 0xf0000380;
// Compared with the size of s_sounds, so script sounds and virtual sounds, which have left that
// queue, do not count.
constexpr unsigned MAX_LIVE_SOUNDS = 256;
constexpr uint32_t HSOUND_KEY = HANDLE_KEY('a', 's', 'n', 'd');
constexpr uint32_t ENVELOPE_FLAGS =
    SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
// A sound stays on s_envelopes while one of these flags is set; measuring needs the same regular
// visit as an envelope.
constexpr uint32_t ENVELOPE_LIST_FLAGS = ENVELOPE_FLAGS | SND_FLAG_MEASURE;

TPool<CSoundImp> s_soundPool;
// Holds sounds from creation on, even while their file loads. Sounds that turn virtual or become
// scripts leave it.
TPriQ<CSoundImp> s_sounds(offsetof(CSoundImp, voicePriority));
LIST_DECLARE(CSoundImp, checkLink) s_checkSnd;
LIST_DECLARE(CSoundImp, envLink) s_envelopes;
// Looping 3D sounds with or without a voice; they stay here until destroyed, which is how
// SndAllocateVoices finds the virtual ones again.
LIST_DECLARE(CSoundImp, loop3dLink) s_looping3d;
LIST_DECLARE(CSoundImp, reverbLink) s_reverbSources;
std::vector<CSoundImp*> s_scripts; // the script queue; the earliest wake time is due first
// The sound whose script step runs: a callback of the step may stop it, which then waits for the step's end.
CSoundImp* s_stepping = nullptr;
// Set by SndSoundDestroy when it is called for s_stepping, and read by SndRunScripts once the step
// has returned.
bool s_steppingStopped = false;
std::vector<CSoundImp*> s_scratch;
// Streams whose ring exists; one still waiting for its ring is not counted.
unsigned s_streamCount = 0;

bool IsLooping(const SndInfo& info) {
    return (info.flags & SND_FLAG_LOOPING) != 0;
}

bool Is3d(const SndInfo& info) {
    return (info.flags & SND_FLAG_3D) != 0;
}

// Higher ranks are more important; the voice queue's root is the least important sound.
unsigned Rank(const SndInfo& info) {
    // The first match wins: a looping sound of type 1 ranks 6, a one-shot of type 1 ranks 2 with
    // the priority flag and 1 without it.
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

// The category may be null as long as the category flag is clear. The parts add up and the sum is
// capped at 0: type -600, own -300, offset 0 and category -200 give -1100, while a sum of +150
// gives 0.
int32_t CalcVolume(const SndInfo& info, const CSndCategory* category) {
    if (!SndGetAppActive() && !SndGetGlobalFocus())
        return SND_SILENT_MB;
    int32_t mb = SndGetTypeAttenuation(info.flags & SND_FLAG_TYPE_MASK) + info.ownVolume + info.volumeOffset;
    if (info.flags & SND_FLAG_CATEGORY)
        mb += category->volume;
    return std::clamp(mb, SND_SILENT_MB, 0);
}

int32_t CalcVolume(const CSoundImp* s) {
    return CalcVolume(s->info, s->category);
}

// The new value is stored even without a device sound, so a voice started later begins with it; an
// unchanged value costs no device call.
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
    // Distances are compared squared, so the scale is squared too: a range of 100 gives 10000, and
    // a scale of 2 makes it 40000, which is 200 units. A sound exactly at the limit is out of
    // range.
    float limit = SndGetRangeSq();
    if ((s->info.flags & SND_FLAG_OWN_DISTANCE) && s->info.distanceScale != 0.0f)
        limit *= s->info.distanceScale * s->info.distanceScale;
    return distSq < limit;
}

void MakeVirtual(CSoundImp* s) {
    if (s->isVirtual)
        return;
    s->isVirtual = true;
    // Out of the queue, the sound neither counts toward the cap nor can be evicted by a new one.
    if (s->voicePriority.IsLinked())
        s_sounds.Remove(s->voicePriority.Position());
    // A stream keeps its ring. SndSoundDestroy takes back the stream's bytes and count only while
    // the buffer is set, so dropping it here would upset both.
    if (!(s->info.flags & SND_FLAG_STREAMING) && s->buffer) {
        SndGetDevice()->Release(s->buffer);
        s->buffer = nullptr;
    }
}

// Only positioned sounds: a 2D sound's position means nothing, and its line tests would take the frame's
// few tests from the sounds that need them.
void PushOcclusion(CSoundImp* s) {
    if (!Is3d(s->info))
        return;
    // Needs a device sound and a category; the callers see to the buffer first.
    SndOcclusionUpdate(s->info.pos, s->category->effects, &s->occlusion, &s->occlusionState);
    SndGetDevice()->SetOcclusion(s->buffer, &s->occlusion);
}

void StartVoice(CSoundImp* s) {
    // The volume may be stale, since SndRecalcAllVolumes does not reach virtual sounds. Volume and
    // occlusion are set before Play so that the sound does not start with old values.
    RecalcVolume(s);
    PushOcclusion(s);
    SndMark3dDirty();
    SndGetDevice()->Play(&s->info, SndCacheGetFormat(s->cache), s->buffer);
}

// A virtual sound and a script have no playing buffer of their own and still count as active.
bool IsActive(const CSoundImp* s) {
    return s->isVirtual || s->context || (s->buffer && SndGetDevice()->IsPlaying(s->buffer));
}

void RemoveFromScripts(CSoundImp* s) {
    // The flag guards the erase: a search that finds nothing would pass end() to it, which is
    // undefined.
    if (!s->inScriptQueue)
        return;
    s_scripts.erase(std::find(s_scripts.begin(), s_scripts.end(), s));
    s->inScriptQueue = false;
}

// The first due script sound: the earliest wake time not after now.
CSoundImp* DueScript() {
    const uint32_t now = SndGetNowMs();
    CSoundImp* due = nullptr;
    // The signed difference keeps the order right when the millisecond clock wraps: with now at 5,
    // a wake time of 0xfffffffb gives -10 and is due. This holds for gaps below 2^31 ms. On equal
    // wake times the one queued first wins.
    for (CSoundImp* s : s_scripts)
        if (int32_t(s->wakeMs - now) <= 0 && (!due || int32_t(s->wakeMs - due->wakeMs) < 0))
            due = s;
    return due;
}

// One step of the running envelopes, at most every fade interval.
void StepEnvelopes(CSoundImp* s, uint32_t now) {
    // Returning leaves lastEnvMs alone, so the skipped time is made up later: with an interval of
    // 50 ms and calls 16 ms apart, the fourth call advances by 64 ms. Time without a buffer adds
    // up the same way.
    if (now - s->lastEnvMs < SndGetFadeIntervalMs() || !s->buffer)
        return;
    const uint32_t passed = now - s->lastEnvMs;
    s->lastEnvMs = now;
    CSoundDevice* device = SndGetDevice();
    if (s->info.flags & SND_FLAG_VOLUME_ENVELOPE) {
        const auto mb = int32_t(SndEnvelopeAdvance(&s->volumeEnvelope, passed));
        if (mb != s->info.volumeOffset) {
            s->info.volumeOffset = mb;
            RecalcVolume(s);
        }
        // The last value stays in the info. Clearing the flag lets SndUpdateEnvelopes take the
        // sound off the list.
        if (SndEnvelopeAtEnd(s->volumeEnvelope))
            s->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    }
    if (s->info.flags & SND_FLAG_FREQUENCY_ENVELOPE) {
        const float factor = SndEnvelopeAdvance(&s->frequencyEnvelope, passed);
        if (factor != s->info.frequency) {
            s->info.frequency = factor;
            // The envelope holds a factor on the file's own rate: 0.5 on 44100 gives 22050.
            const float rate = float(SndCacheGetFormat(s->cache)->samplesPerSec);
            device->SetFrequency(s->buffer, uint32_t(rate * factor));
        }
        if (SndEnvelopeAtEnd(s->frequencyEnvelope))
            s->info.flags &= ~SND_FLAG_FREQUENCY_ENVELOPE;
    }
    if (s->info.flags & SND_FLAG_PAN_ENVELOPE) {
        const float pan = SndEnvelopeAdvance(&s->panEnvelope, passed);
        if (pan != s->info.pan) {
            s->info.pan = pan;
            device->SetPan(s->buffer, pan);
        }
        if (SndEnvelopeAtEnd(s->panEnvelope))
            s->info.flags &= ~SND_FLAG_PAN_ENVELOPE;
    }
}

// Not started yet: the file has not loaded, so the sound may still turn out to be a script.
bool SoundAwaitsLoad(const CSoundImp* s) {
    // A stream waiting for its ring has no buffer either, so its flag has to rule it out.
    return !s->context && !s->buffer && !s->isVirtual && !(s->info.flags & SND_FLAG_STREAMING);
}

// Why: the game sets values when it likes, often right after the request; a value set before the file has
// loaded is kept for the script instead of being lost. The bound keeps a sound that never loads small.
void SoundKeepEarlyValue(CSoundImp* s, uint32_t key, int32_t value) {
    SndScriptValue* const end = s->earlyValues + s->earlyValueCount;
    SndScriptValue* at =
        std::find_if(s->earlyValues, end, [key](const SndScriptValue& v) { return v.key == key; });
    // A key not found leaves at one past the used values, which is the next free slot. The full
    // check sits inside this branch, so with 16 keys held an old key can still change and a
    // seventeenth is dropped.
    if (at == end) {
        if (s->earlyValueCount == SND_EARLY_SCRIPT_VALUES) {
            LogMsg(LOG_ERROR, "Sound script value %#x dropped: %u values already wait for the script to load",
                   key, SND_EARLY_SCRIPT_VALUES);
            return;
        }
        ++s->earlyValueCount;
        at->key = key;
    }
    at->value = value;
}

// Null means that the handle has no object or that its sound is gone or was not made; the entry
// functions treat these cases alike.
CSoundImp* Resolve(HSound handle) {
    ASSERT(handle);
    auto* object = static_cast<CSoundHandle*>(HandleGetObject(handle, HSOUND_KEY));
    return object ? object->sound : nullptr;
}

HSound Request(const wchar* fileName, SndPlayInfo* request) {
    ASSERT(fileName);
    SndInfo* info = &request->info;
    CSoundHandle* handleObject = nullptr;
    HSound handle = nullptr;
    if (info->flags & SND_FLAG_NO_HANDLE) {
        // The reaper does not watch looping sounds, and closing the handle is what ends one, so a
        // looping request must have a handle.
        ASSERT((info->flags & SND_FLAG_LOOPING) == 0);
        info->flags |= SND_FLAG_HANDLELESS;
    } else {
        handleObject = new CSoundHandle;
        handle = HandleCast<HSound>(HandleCreate(handleObject, "HSound", HSOUND_KEY, nullptr, nullptr));
    }
    // Comes after the handle is made: without a device the caller still gets a handle, one that
    // has no sound behind it.
    if (SndIsNullDevice())
        return handle;
    // A zero scale means no distance of its own, so the general range applies.
    if (info->distanceScale == 0.0f)
        info->flags &= ~SND_FLAG_OWN_DISTANCE;
    // Pan and 3D position exclude each other, and pan wins.
    if ((info->flags & SND_FLAG_PAN) && (info->flags & SND_FLAG_3D))
        info->flags &= ~SND_FLAG_3D;
    SndCacheRequest(fileName, handleObject, request);
    return handle;
}

} // namespace

CSoundHandle::~CSoundHandle() {
    CSoundImp* s = sound;
    if (!s)
        return;
    // Both pointers are cleared before the destroy call, which would otherwise write into this
    // object while it is being destroyed. A plain one-shot plays on without its handle; looping
    // sounds and scripts end with it.
    s->handle = nullptr;
    sound = nullptr;
    if (IsLooping(s->info) || s->context)
        SndSoundDestroy(s);
}

int32_t SndCalcVolume(const SndInfo* info) {
    // The null category is not read, because CalcVolume looks at it under the same flag.
    return CalcVolume(*info, (info->flags & SND_FLAG_CATEGORY) ? SndCategoryFind(info->categoryId) : nullptr);
}

// ---- Sound objects --------------------------------------------------------------------------------------

HSound SndRequestSound(const wchar* fileName, SndPlayInfo* info) {
    return Request(fileName, info);
}

CSoundImp* SndCreateSound(CSndCacheImp* cache, CSoundHandle* handle, const SndPlayInfo* request) {
    // Value-initialized, so pointers, counts and flags start at zero; later code tests buffer,
    // context and inScriptQueue without setting them first.
    CSoundImp* s = new (s_soundPool.New()) CSoundImp{};
    s->cache = cache;
    s->info = request->info;
    s->occlusionState = SndOcclusionState{};
    SndOcclusionDefault(&s->occlusion);
    s->handle = handle;
    if (handle)
        handle->sound = s;
    SndCacheAddSound(cache, s);
    // From here on every sound has the category flag and an id, since the volume and limit code
    // reads the category without a null check.
    if (!(s->info.flags & SND_FLAG_CATEGORY)) {
        s->info.categoryId = SndGetDefaultCategoryId();
        s->info.flags |= SND_FLAG_CATEGORY;
    }
    if (!(s->info.flags & SND_FLAG_KEEP_OFFSET))
        s->info.volumeOffset = 0;
    // An envelope without keys (a script's key refused) does not run.
    const std::pair<uint32_t, const SndEnvelope*> envelopes[] = {
        {SND_FLAG_VOLUME_ENVELOPE, &request->volume},
        {SND_FLAG_FREQUENCY_ENVELOPE, &request->frequency},
        {SND_FLAG_PAN_ENVELOPE, &request->pan}};
    // Must run before the blocks below, which read keys[0], and before the sound is linked, so
    // that one without a running envelope or measuring stays off the list.
    for (const auto& [flag, envelope] : envelopes)
        if ((s->info.flags & flag) && envelope->keys.empty())
            s->info.flags &= ~flag;
    if (s->info.flags & ENVELOPE_LIST_FLAGS)
        s_envelopes.LinkTail(s);
    // The first key applies at once, so the volume worked out below already starts at the
    // envelope's beginning instead of jumping there at the first step.
    if (s->info.flags & SND_FLAG_VOLUME_ENVELOPE) {
        s->volumeEnvelope = request->volume;
        s->info.volumeOffset = int32_t(s->volumeEnvelope.keys[0].value);
    }
    if (s->info.flags & SND_FLAG_FREQUENCY_ENVELOPE) {
        s->frequencyEnvelope = request->frequency;
        s->info.frequency = s->frequencyEnvelope.keys[0].value;
    }
    if (s->info.flags & SND_FLAG_PAN_ENVELOPE) {
        s->panEnvelope = request->pan;
        s->info.pan = s->panEnvelope.keys[0].value;
    }
    s->category = SndCategoryFind(s->info.categoryId);
    // A type given in the request wins over the category's. This has to come before CalcVolume and
    // Rank, which both read the type.
    if ((s->info.flags & SND_FLAG_TYPE_MASK) == 0)
        s->info.flags |= uint32_t(s->category->soundType) & SND_FLAG_TYPE_MASK;
    s->info.effVolume = CalcVolume(s);
    // The rank is set before the sound joins the queue, which orders it by this value.
    s->voicePriority.Set(Rank(s->info));
    s_sounds.Add(s);
    return s;
}

int SndSoundPlay(CSoundImp* s) {
    ASSERT(s->category);
    // The clocks start at play time, so the time spent loading does not eat into an envelope or a
    // timed life.
    s->startMs = s->lastEnvMs = s->lastLevelMs = SndGetNowMs();
    // A file with more than one channel plays as a plain 2D sound. This comes first because the
    // tests below depend on the 3D flag.
    if ((s->info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE)) && SndCacheGetFormat(s->cache)->channels > 1)
        s->info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVABLE);
    // No voice yet: the sound waits virtual until SndAllocateVoices picks it, and takes no part in
    // the category's numPlaying or the reaper's list.
    if (Is3d(s->info) && IsLooping(s->info)) {
        s_looping3d.LinkTail(s);
        MakeVirtual(s);
        return 1;
    }
    // An out-of-range one-shot is refused outright, not kept waiting as a looping sound is.
    if (Is3d(s->info) && !(s->info.flags & SND_FLAG_STREAMING) && !InRange(s))
        return 0;
    // The count includes this sound, queued since its creation. The least important sound gives
    // way only to a higher rank: rank 1 evicts a root of rank 0, but a second rank 0 is refused.
    if (s_sounds.Count() >= MAX_LIVE_SOUNDS) {
        CSoundImp* head = s_sounds.Root();
        if (head == s || Rank(head->info) >= Rank(s->info))
            return 0;
        SndSoundDestroy(head);
    }
    // Tested after the eviction, which may just have freed a place in this very category.
    if (s->category->numPlaying >= s->category->limit)
        return 0;
    // A streaming file got its buffer in SndSoundPrepareStream; if that failed, the buffer is null
    // and the next test refuses the sound.
    if (!SndCacheStreams(s->cache)) {
        ASSERT(!s->buffer);
        s->buffer = SndCacheCreateBuffer(s->cache);
    }
    if (!s->buffer)
        return 0;
    // The flag records that numPlaying was raised, so SndSoundDestroy lowers it just for sounds
    // that got this far.
    s->info.flags |= SND_FLAG_COUNTED;
    ++s->category->numPlaying;
    if (!IsLooping(s->info))
        s_checkSnd.LinkTail(s);
    StartVoice(s);
    return 1;
}

int SndSoundPrepareStream(CSoundImp* s) {
    // The flag also marks that the stream has been asked for, which tells the first call from the
    // later ones.
    if (!(s->info.flags & SND_FLAG_STREAMING)) {
        s->streamTask = SndCacheCreateStreamTask(s->cache);
        s->info.flags |= SND_FLAG_STREAMING;
        return 0;
    }
    if (!SndCachePollStream(s->cache, &s->streamTask, &s->buffer))
        return 0;
    // Returns 1 so that polling ends; SndSoundPlay then refuses the sound for its missing buffer.
    if (!s->buffer) {
        SndCacheMarkInvalid(s->cache);
        return 1;
    }
    SndCacheAddStreamBytes(s->cache);
    ++s_streamCount;
    return 1;
}

void SndSoundStartScript(CSoundImp* s, HSndScriptCode code) {
    ASSERT(!s->buffer);
    ASSERT(!s->context);
    s->context = SndScriptContextCreate(code, s->info.pos, s->info.distanceScale, s->info.flags);
    // Handed over before the first step, so the script can read them from its start.
    for (unsigned i = 0; i < s->earlyValueCount; ++i)
        SndScriptSetValue(s->context, s->earlyValues[i].key, s->earlyValues[i].value);
    s->earlyValueCount = 0;
    // A script holds no voice itself, so it should neither fill the cap nor be evicted by it.
    if (s->voicePriority.IsLinked())
        s_sounds.Remove(s->voicePriority.Position());
    s->wakeMs = SndGetNowMs();
    s->inScriptQueue = true;
    s_scripts.push_back(s);
}

void SndSoundDestroy(CSoundImp* s) {
    // The running step still uses the context, so only the handle is cut now, which makes
    // SndIsPlaying report 0 at once. SndRunScripts destroys the sound after the step.
    if (s == s_stepping) {
        if (s->handle) {
            s->handle->sound = nullptr;
            s->handle = nullptr;
        }
        s_steppingStopped = true;
        return;
    }
    if (s->handle) {
        s->handle->sound = nullptr;
        s->handle = nullptr;
    }
    // The same condition under which SndSoundPrepareStream added them; it must be tested while the
    // buffer is still set.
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
    // Leaves the queue before the context closes, so DueScript cannot return a sound whose context
    // is gone.
    RemoveFromScripts(s);
    HandleCloseIfValid(s->context);
    s->context = nullptr;
    s->~CSoundImp(); // unlinks from every list
    s_soundPool.Delete(s);
}

void SndSoundOnTypeVolumeChanged(CSoundImp* s, unsigned type) {
    if ((s->info.flags & SND_FLAG_TYPE_MASK) == type)
        RecalcVolume(s);
}

// ---- Upkeep ---------------------------------------------------------------------------------------------

void SndReapSounds() {
    // Finished sounds at the head are destroyed until a live one turns up; that one moves to the
    // tail and ends the call. With a live A before a finished B, the first call only moves A and
    // the next one destroys B.
    while (CSoundImp* s = s_checkSnd.Head()) {
        // A repeating sound is timed by the clock instead of the device: started at 1000 with a
        // life of 5000 ms, it ends at 6000.
        const bool alive = (s->info.flags & SND_FLAG_REPEAT) ? SndGetNowMs() - s->startMs < s->info.lifeMs
                                                             : IsActive(s);
        if (alive) {
            s_checkSnd.LinkTail(s);
            return;
        }
        SndSoundDestroy(s);
    }
}

void SndRunScripts() {
    // The search starts afresh each round because a step may add or remove scripts.
    while (CSoundImp* s = DueScript()) {
        s_stepping = s;
        s_steppingStopped = false;
        uint32_t delay = SndScriptStep(s->context);
        // Must be cleared before the destroy below, which would otherwise only be put off again.
        s_stepping = nullptr;
        // A stop during the step overrides the delay the script asked for; a delay of 0 ends the
        // script.
        if (s_steppingStopped)
            delay = 0;
        if (SndScriptTakeReverbChoice(s->context) && !s->reverbLink.IsLinked())
            s_reverbSources.LinkTail(s);
        if (!delay) {
            SndSoundDestroy(s);
            continue;
        }
        // Counted from the end of the step. A delay above zero puts the wake time in the future,
        // which lets the loop finish.
        s->wakeMs = SndGetNowMs() + delay;
    }
}

unsigned SndGetReverbSources(SndReverbSource* sources, unsigned max) {
    unsigned count = 0;
    for (CSoundImp* s = s_reverbSources.Head(); s && count < max; s = s_reverbSources.Next(s))
        sources[count++] = {SndScriptGetReverbPreset(s->context), s->info.effVolume};
    return count;
}

void SndAllocateVoices() {
    s_scratch.clear();
    for (CSoundImp* s = s_looping3d.Head(); s; s = s_looping3d.Next(s)) {
        // InRange also stores the distance that the sort below uses.
        if (InRange(s))
            s_scratch.push_back(s);
        else
            MakeVirtual(s);
    }
    // Groups the sounds by category with the nearest first, so one pass can apply each limit: with
    // a limit of 2 and distances 3, 5 and 9, the first two get voices and the third turns virtual.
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
        // Remembered before the flag is cleared, because a stream that already has its buffer must
        // be started just when it comes back, not on each call.
        const bool wasVirtual = s->isVirtual;
        if (wasVirtual) {
            s->isVirtual = false;
            s_sounds.Add(s);
        }
        // If no buffer can be made, the sound stays without one and the next call tries again.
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
    for (CSoundImp* s = s_envelopes.Head(); s;) {
        // Fetched first, since the sound may be unlinked below.
        CSoundImp* next = s_envelopes.Next(s);
        if (s->info.flags & ENVELOPE_FLAGS)
            StepEnvelopes(s, now);
        if ((s->info.flags & SND_FLAG_MEASURE) && IsActive(s)) {
            // At least 1 ms, even when two updates fall on the same clock value.
            SndCacheAdvanceLevel(s->cache, std::max<uint32_t>(now - s->lastLevelMs, 1));
            s->lastLevelMs = now;
        }
        if (!(s->info.flags & ENVELOPE_LIST_FLAGS))
            s_envelopes.Unlink(s);
        s = next;
    }
}

void SndUpdate3d() {
    // Begins the frame's occlusion work before the loop asks for any of it. Sounds without a
    // buffer, such as those still loading, are passed over.
    SndOcclusionBeginFrame();
    for (unsigned i = 0; i < s_sounds.Count(); ++i)
        if (s_sounds[i]->buffer)
            PushOcclusion(s_sounds[i]);
}

void SndRecalcAllVolumes() {
    // Virtual sounds are not in this queue; StartVoice brings their volume up to date when they
    // get a voice.
    for (unsigned i = 0; i < s_sounds.Count(); ++i)
        RecalcVolume(s_sounds[i]);
}

void SndReleaseAllSounds() {
    // A reset closes the script's children, which may be scripts of the queue themselves.
    std::vector<CSoundImp*> reset;
    // Each round searches from the beginning, because a reset can change s_scripts and make
    // iterators invalid. The list of those done keeps a script from being reset twice.
    for (;;) {
        auto it = std::find_if(s_scripts.begin(), s_scripts.end(), [&reset](CSoundImp* s) {
            return std::find(reset.begin(), reset.end(), s) == reset.end();
        });
        if (it == s_scripts.end())
            break;
        reset.push_back(*it);
        SndScriptReset((*it)->context);
    }
    while (CSoundImp* s = s_sounds.Root())
        SndSoundDestroy(s);
    // The looping 3D sounds with a voice went with the queue above; the virtual ones are left
    // here.
    while (CSoundImp* s = s_looping3d.Head())
        SndSoundDestroy(s);
}

void SndDestroyAllSounds() {
    // Reads back() anew each time, since closing one script can remove others from the queue.
    while (!s_scripts.empty())
        SndSoundDestroy(s_scripts.back());
    while (CSoundImp* s = s_sounds.Root())
        SndSoundDestroy(s);
    while (CSoundImp* s = s_looping3d.Head())
        SndSoundDestroy(s);
    // Comes after the loops because the sounds and their list links live in the pool's memory.
    s_soundPool.Clear();
}

unsigned SndVoiceQueueCount() {
    return s_sounds.Count();
}

unsigned SndStreamCount() {
    return s_streamCount;
}

unsigned SndScriptQueueCount() {
    return unsigned(s_scripts.size());
}

// ---- Handle entries -------------------------------------------------------------------------------------

HSound SndPlay(const wchar* fileName, uint32_t flags) {
    ASSERT(!(flags & NOT_ALLOWED_2D));
    SndPlayInfo request;
    request.info.flags = flags;
    // A factor on the file's rate; 1 plays it unchanged.
    request.info.frequency = 1.0f;
    return Request(fileName, &request);
}

HSound SndPlay3d(const wchar* fileName, uint32_t flags, const float position[3], float distanceScale) {
    ASSERT(!(flags & NOT_ALLOWED_3D));
    SndPlayInfo request;
    request.info.flags = flags | SND_FLAG_3D | SND_FLAG_OWN_DISTANCE;
    request.info.frequency = 1.0f;
    request.info.distanceScale = distanceScale;
    std::copy(position, position + 3, request.info.pos);
    return Request(fileName, &request);
}

void SndStop(HSound handle, uint32_t fadeMs) {
    if (CSoundImp* s = Resolve(handle)) {
        // The fade goes to a script, and before the destroy, which closes the context. A plain
        // sound ends at once.
        if (s->context)
            SndScriptStop(s->context, fadeMs);
        SndSoundDestroy(s);
    }
}

void SndStopAll(uint32_t) {
    SndMusicStop();
    SndDestroyAllSounds();
    SndMusicDestroyAll();
}

int SndIsPlaying(HSound handle) {
    // Tells whether the sound exists, so one still loading or waiting virtual for a voice also
    // counts as playing.
    return Resolve(handle) != nullptr;
}

void SndSetVolume(HSound handle, float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    if (CSoundImp* s = Resolve(handle)) {
        s->info.ownVolume = SndVolumeToMb(volume);
        RecalcVolume(s);
        // A script gets the volume as passed in, not the converted value.
        if (s->context)
            SndScriptSetVolume(s->context, volume);
    }
}

int SndSetPosition(HSound handle, const float position[3]) {
    CSoundImp* s = Resolve(handle);
    if (!s)
        return 0;
    // 0 means that the sound is gone; one that cannot move ignores the position and still reports
    // 1.
    if (!(s->info.flags & SND_FLAG_MOVABLE))
        return 1;
    float distSq = 0.0f;
    for (unsigned i = 0; i < 3; ++i) {
        const float d = position[i] - s->info.pos[i];
        distSq += d * d;
    }
    // Measured from the last accepted position, so small moves add up: with a squared threshold of
    // 1, a move of 0.6 is ignored, and a second one makes 1.2, squared 1.44, and goes through.
    if (distSq < SndGetMoveThresholdSq())
        return 1;
    std::copy(position, position + 3, s->info.pos);
    SndMark3dDirty();
    if (s->buffer)
        SndGetDevice()->SetPosition(s->buffer, s->info.pos);
    if (s->context)
        SndScriptSetPosition(s->context, s->info.pos);
    return 1;
}

void SndDetach(HSound handle) {
    if (CSoundImp* s = Resolve(handle)) {
        // The sound plays on by itself. The handle then reports it as not playing, and closing it
        // no longer ends even a looping sound.
        s->handle->sound = nullptr;
        s->handle = nullptr;
    }
}

float SndGetLevel(HSound handle) {
    CSoundImp* s = Resolve(handle);
    if (!s)
        return 0.0f;
    // A plain sound reports the level of its cache entry, which it shares with the entry's other
    // sounds.
    return s->context ? SndScriptGetLevel(s->context) : SndCacheGetLevel(s->cache);
}

void SndSetScriptValue(HSound handle, uint32_t key, int32_t value) {
    CSoundImp* s = Resolve(handle);
    if (!s)
        return;
    // A sound that has started as something other than a script drops the value.
    if (s->context)
        SndScriptSetValue(s->context, key, value);
    else if (SoundAwaitsLoad(s))
        SoundKeepEarlyValue(s, key, value);
}
