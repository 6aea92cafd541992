// SndOpenAl.cpp: the OpenAL device. Every device sound is a source made on first use, playing one static
// buffer shared with its duplicates or a queue of buffers that streams fill through Lock and Unlock.
#include "Engine/Sound/OpenAL/SndOpenAl.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/SndReverb.h"
#include "Platform/OpenAl/PlatOpenAl.h"

#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Says where a sound gets its data. A static sound has shared set and plays the one buffer
// attached when its source is made; a streaming sound has stream set and plays the buffers that
// Unlock queues. CreateSound chooses by whether it was given data, and the type does not change
// afterwards.
enum BufferType { BUFFER_TYPE_STATIC = 0, BUFFER_TYPE_STREAMING = 1 };

// Stands for a source that has not been made yet. IsPlaying and GetPosition test for it so that a
// mere query does not create a source.
constexpr ALuint INVALID_SOURCE = AL_INVALID_NAME;
constexpr unsigned MAX_EAX_LEVEL = 5;
// Reported for both 2D and 3D channels. Sources are not counted against it, so MakeSource keeps
// creating them until OpenAL itself refuses.
constexpr unsigned CHANNELS = 28;
// SetReverb applies this on top of the general clamp: a ratio of 2.0 left by SndReverbClamp would
// go out as 1.9.
constexpr float DECAY_LF_RATIO_MAX = 1.9f;

typedef ALenum (*FEaxSetDirect)(ALCcontext*, const PlatAlGuid*, ALuint, ALuint, ALvoid*, ALuint);

struct StaticBuffer {
    // Counts the OpenAlSound objects that share the buffer, not the references the engine holds on
    // each of those objects.
    std::atomic<int> refs{1};
    ALuint buffer = 0;
};

struct StreamRecord;

// A queued buffer of a stream; free for reuse while it has no owner.
struct CachedBuffer {
    ALuint buffer = 0;
    uint32_t size = 0;
    // The stream that took the buffer. Release compares this pointer, so it has to be cleared
    // before the StreamRecord is deleted.
    StreamRecord* owner = nullptr;
};

struct StreamRecord {
    // Length of the ring that Lock exposes, and the modulus by which GetPosition wraps its result.
    uint32_t bufferSize = 0;
    ALenum format = 0;
    ALsizei rate = 0;
    // Total bytes in buffers already played and unqueued. The source's own offset starts from the
    // oldest buffer still queued, so GetPosition needs this sum to go with it.
    uint64_t processed = 0;
    // The ring the engine writes into. OpenAL sees none of it until Unlock copies the written part
    // into buffers.
    std::vector<uint8_t> staging;
    // Start of the locked range, null while unlocked. It also serves as the flag that the
    // assertions in Lock and Unlock test.
    uint8_t* lock = nullptr;
};


unsigned s_loopbackRate = 0;

// The device's own sound; the engine holds it as an opaque CDeviceSound.
struct OpenAlSound {
    // Counts the engine's references to this one object; a duplicate starts its own count at 1.
    std::atomic<int> refs{1};
    ALuint source = INVALID_SOURCE;
    BufferType type = BUFFER_TYPE_STATIC;
    StaticBuffer* shared = nullptr;
    StreamRecord* stream = nullptr;
};

// OpenAlSound does not derive from CDeviceSound, so the cast merely carries an address. A handle
// must come from this device and must not be used as a real CDeviceSound.
OpenAlSound* Al(CDeviceSound* sound) {
    return reinterpret_cast<OpenAlSound*>(sound);
}

CDeviceSound* Opaque(OpenAlSound* sound) {
    return reinterpret_cast<CDeviceSound*>(sound);
}

class COpenALDevice final : public CSoundDevice {
public:
    void AddRef(CDeviceSound* sound) override { ++Al(sound)->refs; }

    // Returns null after logging when the format or the buffer is refused, and nothing stays
    // allocated then. With data, bytes is the length of the sound; without data, it is the size of
    // the stream's ring.
    CDeviceSound* CreateSound(uint32_t, const SndWaveFormat* format, uint32_t bytes,
                              const void* data) override {
        if (format->channels != 1 && format->channels != 2) {
            LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed (unsupported channel count %d)",
                   int(format->channels));
            return nullptr;
        }
        if (format->bitsPerSample != 8 && format->bitsPerSample != 16) {
            LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed (unsupported bitrate %d)",
                   int(format->bitsPerSample));
            return nullptr;
        }
        const ALenum alFormat = format->channels == 1
                                    ? (format->bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                    : (format->bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        auto* sound = new OpenAlSound;
        if (data) {
            ALuint buffer = 0;
            // Clears an error left by an earlier call, which the check after alGenBuffers would
            // otherwise take for its own.
            alGetError();
            alGenBuffers(1, &buffer);
            if (const ALenum error = alGetError()) {
                LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() failed %#x", unsigned(error));
                delete sound;
                return nullptr;
            }
            // OpenAL copies the samples here, so the caller's memory is not needed once
            // CreateSound returns.
            alBufferData(buffer, alFormat, data, ALsizei(bytes), ALsizei(format->samplesPerSec));
            if (const ALenum error = alGetError()) {
                LogMsg(LOG_ERROR, "COpenALDevice::CreateSound() alBufferData failed %#x", unsigned(error));
                alDeleteBuffers(1, &buffer);
                delete sound;
                return nullptr;
            }
            sound->shared = new StaticBuffer;
            sound->shared->buffer = buffer;
        } else {
            sound->type = BUFFER_TYPE_STREAMING;
            sound->stream = new StreamRecord;
            sound->stream->bufferSize = bytes;
            sound->stream->format = alFormat;
            sound->stream->rate = ALsizei(format->samplesPerSec);
            sound->stream->staging.resize(bytes);
        }
        // Reached on success alone, so each count here pairs with the one Release takes off.
        ++m_sounds;
        return Opaque(sound);
    }

    void Close() override {
        // Buffers have to go while the context is still current, and the context must stop being
        // current before it is destroyed. Open also calls this after a failed context creation,
        // hence the null tests.
        std::lock_guard<std::mutex> lock(m_cacheLock);
        for (CachedBuffer& cached : m_cache) alDeleteBuffers(1, &cached.buffer);
        m_cache.clear();
        alcMakeContextCurrent(nullptr);
        if (m_context) alcDestroyContext(m_context);
        if (m_device) alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
        // With the flag down, SetReverb and SetOcclusion return early and do not reach the cleared
        // function pointer.
        m_efx = false;
        m_eaxSetDirect = nullptr;
    }

    // Static sounds only: the copy shares the buffer but gets its own source on first use, so it
    // plays independently and starts without the original's volume, pitch or position.
    CDeviceSound* DuplicateSound(CDeviceSound* handle) override {
        OpenAlSound* sound = Al(handle);
        if (sound->type != BUFFER_TYPE_STATIC) ASSERT_TEXT("m_bufferType == BUFFER_TYPE_STATIC");
        auto* copy = new OpenAlSound;
        copy->shared = sound->shared;
        ++copy->shared->refs;
        ++m_sounds;
        return Opaque(copy);
    }

    int HasFailed() override { return 0; }
    unsigned GetSoundCount() override { return unsigned(m_sounds.load()); }
    const char* GetDeviceName() override { return m_deviceName; }
    // A maximum of 0 at Open skips BindEfx and so gives 0. Once the extension is bound the answer
    // is at least 3: a maximum of 2 reports 3, the default of 5 reports 5.
    unsigned GetEaxLevel() override { return m_efx ? std::max(m_maxEax, 3u) : 0; }
    unsigned Get2dChannels() override { return CHANNELS; }
    unsigned Get3dChannels() override { return CHANNELS; }

    int GetPosition(CDeviceSound* handle, uint32_t* position) override {
        OpenAlSound* sound = Al(handle);
        *position = 0;
        // A sound without a source has not started, so position 0 counts as a valid answer.
        if (sound->source == INVALID_SOURCE) return 1;
        ALint offset = 0;
        alGetSourcei(sound->source, AL_BYTE_OFFSET, &offset);
        Check("alGetSourcei");
        // For a stream the offset counts from the head of the queue. With a ring of 1,000 bytes,
        // 2,300 processed and an offset of 150, the position is 2,450 % 1,000 = 450.
        if (sound->type == BUFFER_TYPE_STREAMING && sound->stream->bufferSize)
            *position = uint32_t((sound->stream->processed + uint64_t(std::max(offset, 0))) %
                                 sound->stream->bufferSize);
        else
            *position = uint32_t(std::max(offset, 0));
        return 1;
    }

    unsigned GetSpeakerClass() override { return 0; }
    const char* GetVendorName() override { return m_vendorName; }

    int Open() override {
        m_device = s_loopbackRate ? PlatOpenAlOpenLoopback() : alcOpenDevice(nullptr);
        if (!m_device) {
            LogMsg(LOG_ERROR, "OpenAL: failed to open default device");
            return 0;
        }
        // An attribute list ends at a zero, so the zero-filled array is an empty list for the
        // default device. There is room for three pairs and the terminator.
        ALCint attributes[7] = {0};
        if (s_loopbackRate) PlatOpenAlLoopbackAttributes(s_loopbackRate, attributes);
        m_context = alcCreateContext(m_device, attributes);
        if (!m_context || !alcMakeContextCurrent(m_context)) {
            LogMsg(LOG_ERROR, "OpenAL: failed to create and select a context");
            Close();
            return 0;
        }
        if (m_maxEax) BindEfx();
        // This model reads the reference distance, maximum distance and rolloff that Play sets on
        // each 3D source, and stops attenuating beyond the maximum.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        const ALCchar* name = alcGetString(m_device, ALC_DEVICE_SPECIFIER);
        const ALchar* vendor = alGetString(AL_VENDOR);
        std::snprintf(m_deviceName, sizeof(m_deviceName), "%s", name ? name : "");
        std::snprintf(m_vendorName, sizeof(m_vendorName), "%s", vendor ? vendor : "");
        // Drops any error the setup left behind, so that the first Check does not blame it on
        // another call. Clearing the set lets each error be logged once more after a reopen.
        alGetError();
        m_loggedErrors.clear();
        return 1;
    }

    // Hands out a part of the staging ring without calling OpenAL. One lock may be open at a time;
    // position must lie inside the ring and size must not exceed it. The ptr2 and bytes2 arguments
    // may be null.
    int Lock(CDeviceSound* handle, uint32_t position, uint32_t size, void** ptr1, uint32_t* bytes1,
             void** ptr2, uint32_t* bytes2) override {
        OpenAlSound* sound = Al(handle);
        if (sound->type != BUFFER_TYPE_STREAMING) ASSERT_TEXT("m_bufferType == BUFFER_TYPE_STREAMING");
        StreamRecord* s = sound->stream;
        ASSERT(!s->lock);
        ASSERT(size <= s->bufferSize);
        ASSERT(position < s->bufferSize);
        s->lock = s->staging.data() + position;
        *ptr1 = s->lock;
        *bytes1 = std::min(size, s->bufferSize - position);
        // The range runs past the end of the ring. With a ring of 1,000, position 800 and size
        // 500, the first part has 200 bytes and the second has 300 from the start of the ring.
        const bool wraps = size > *bytes1;
        if (ptr2) *ptr2 = wraps ? s->staging.data() : nullptr;
        if (bytes2) *bytes2 = wraps ? size - *bytes1 : 0;
        return 1;
    }

    // Sets up the source completely before starting it, so the first samples already have the
    // right volume, pitch and place. Without a source it does nothing; MakeSource has logged why.
    void Play(const SndInfo* info, const SndWaveFormat*, CDeviceSound* handle) override {
        OpenAlSound* sound = Al(handle);
        if (!MakeSource(sound)) return;
        const ALuint source = sound->source;
        SetVolume(handle, info->effVolume);
        // Pan is written as a position, so for a 3D sound the position set further down replaces
        // it.
        if (info->flags & SND_FLAG_PAN) SetPan(handle, info->pan);
        // Here frequency is a ratio to the recorded rate, while SetFrequency takes hertz.
        if (info->flags & SND_FLAG_FREQUENCY) alSourcef(source, AL_PITCH, info->frequency);
        if (info->flags & SND_FLAG_3D) {
            const float distance = (info->flags & SND_FLAG_OWN_DISTANCE) ? info->distanceScale : m_distance;
            // With the defaults the reference distance is 600 x 0.15 = 90 and the maximum 600 x 15
            // = 9,000. At rolloff 1 the gain is 1 up to 90, 0.5 at 180, and stays at 0.01 from
            // 9,000 on.
            alSourcef(source, AL_REFERENCE_DISTANCE, distance * m_minScale);
            alSourcef(source, AL_MAX_DISTANCE, distance * m_maxScale);
            alSourcef(source, AL_ROLLOFF_FACTOR, m_rolloff);
            alSourcefv(source, AL_POSITION, info->pos);
        } else {
            // Makes the position relative to the listener, so a 2D sound and its pan stay put as
            // the listener moves. SetOcclusion reads this setting to recognise 2D sounds.
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        }
        // A looping source does not mark its queued buffers as processed, so a looping stream
        // would give Unlock nothing to reclaim. Streams repeat by being fed again.
        const bool loops =
            sound->type == BUFFER_TYPE_STATIC && (info->flags & (SND_FLAG_LOOPING | SND_FLAG_REPEAT));
        alSourcei(source, AL_LOOPING, loops ? AL_TRUE : AL_FALSE);
        alSourcePlay(source);
        Check("alSourcePlay");
    }

    int IsPlaying(CDeviceSound* handle) override {
        OpenAlSound* sound = Al(handle);
        if (sound->source == INVALID_SOURCE) return 0;
        ALint state = 0;
        alGetSourcei(sound->source, AL_SOURCE_STATE, &state);
        Check("alGetSourcei");
        // Initial, paused and stopped all count as not playing, and so does a stream that has run
        // out of queued buffers.
        return state == AL_PLAYING;
    }

    void Release(CDeviceSound* handle) override {
        OpenAlSound* sound = Al(handle);
        if (--sound->refs > 0) return;
        --m_sounds;
        // The source goes first, because OpenAL refuses to delete a buffer that is still attached
        // to one. For a stream this also frees its queued buffers for refilling.
        if (sound->source != INVALID_SOURCE) {
            alDeleteSources(1, &sound->source);
            Check("alDeleteSources");
        }
        if (sound->shared && --sound->shared->refs == 0) {
            alDeleteBuffers(1, &sound->shared->buffer);
            Check("alDeleteBuffers");
            delete sound->shared;
        }
        if (sound->stream) {
            std::lock_guard<std::mutex> lock(m_cacheLock);
            // Hands the stream's buffers back to the cache with their OpenAL names kept, so that
            // another stream can take them without a new alGenBuffers.
            for (CachedBuffer& cached : m_cache)
                if (cached.owner == sound->stream) cached = {cached.buffer, 0, nullptr};
            delete sound->stream;
        }
        delete sound;
    }

    // Open reads this when deciding whether to bind the effects, so it has to be set before Open
    // to affect that.
    void SetMaxEaxLevel(unsigned level) override { m_maxEax = level; }
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetForceStereo(int) override {}
    // Only stores the values; Play applies them to 3D sounds, so sounds already playing keep their
    // old distances and rolloff.
    void Set3dParams(float rolloff, float minScale, float maxScale, float distance) override {
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_distance = distance;
    }
    void ClearFailure() override {}

    // Stops the source at once instead of letting the current pass finish.
    void StopLooping(CDeviceSound* handle) override {
        OpenAlSound* sound = Al(handle);
        if (!MakeSource(sound)) return;
        alSourceStop(sound->source);
        Check("alSourceStop");
    }

    void Update() override {}

    // Turns hertz into a pitch ratio against the recorded rate: 22,050 Hz on a 44,100 Hz sound
    // gives 0.5. A base rate of 0 or less leaves the pitch alone, which avoids the division.
    void SetFrequency(CDeviceSound* handle, uint32_t hz) override {
        OpenAlSound* sound = Al(handle);
        ALint base = 0;
        if (sound->type == BUFFER_TYPE_STREAMING)
            base = sound->stream->rate;
        else
            alGetBufferi(sound->shared->buffer, AL_FREQUENCY, &base);
        if (!MakeSource(sound) || base <= 0) return;
        alSourcef(sound->source, AL_PITCH, float(hz) / float(base));
        Check("alSourcef");
    }

    void UpdateListener(const float pos[3], const float fwd[3]) override {
        // The first three numbers are the facing direction, the last three the up direction, here
        // the positive z axis.
        const float orientation[6] = {fwd[0], fwd[1], fwd[2], 0.0f, 0.0f, 1.0f};
        alListenerfv(AL_POSITION, pos);
        alListenerfv(AL_ORIENTATION, orientation);
        Check("alListenerfv");
    }

    void SetReverb(const SndReverbPreset* reverb) override {
        if (!m_efx) return;
        // Works on a copy, since the preset belongs to the caller and clamping changes it.
        SndReverbPreset r = *reverb;
        SndReverbClamp(&r);
        r.decayLFRatio = std::min(r.decayLFRatio, DECAY_LF_RATIO_MAX);
        PlatEaxReverb e = SndEaxReverb(r, 0x20);
        CheckEax(m_eaxSetDirect(m_context, &PLAT_EAX40_FX_SLOT0, PLAT_EAX_ALL_PARAMETERS, 0, &e, sizeof(e)));
        alcProcessContext(m_context);
    }

    void SetPan(CDeviceSound* handle, float pan) override {
        OpenAlSound* sound = Al(handle);
        if (!MakeSource(sound)) return;
        // Maps pan -1 to 1 onto an arc of 30 degrees to either side: -1 gives x = -0.5, 0 gives 0
        // and 1 gives 0.5. The z value then puts the point on the unit circle, 0.866 at either
        // end, so panning does not change the distance.
        const float x = std::sin((pan * 0.5f + 0.5f) * 1.0471976f - 0.5235988f);
        const float position[3] = {x, 0.0f, std::sqrt(std::max(0.0f, 1.0f - x * x))};
        alSourcefv(sound->source, AL_POSITION, position);
        Check("alSourcefv");
    }

    void SetPosition(CDeviceSound* handle, const float pos[3]) override {
        OpenAlSound* sound = Al(handle);
        if (!MakeSource(sound)) return;
        alSourcefv(sound->source, AL_POSITION, pos);
        Check("alSourcefv");
    }

    void SetOcclusion(CDeviceSound* handle, const SndOcclusion* occlusion) override {
        OpenAlSound* sound = Al(handle);
        if (!m_efx || !MakeSource(sound)) return;
        ALint relative = 0;
        alGetSourcei(sound->source, AL_SOURCE_RELATIVE, &relative);
        // Sounds placed relative to the listener are 2D and take no occlusion.
        if (relative) return;
        SndOcclusion o = *occlusion;
        SndOcclusionClamp(&o);
        PlatEaxSource e{o.direct,
                          o.directHF,
                          o.room,
                          o.roomHF,
                          o.obstruction,
                          o.obstructionLFRatio,
                          o.occlusion,
                          o.occlusionLFRatio,
                          1.5f,
                          1.0f,
                          o.exclusion,
                          o.exclusionLFRatio,
                          0,
                          1.0f,
                          0.0f,
                          0.0f,
                          0.0f,
                          7};
        CheckEax(m_eaxSetDirect(m_context, &PLAT_EAX40_SOURCE, PLAT_EAX_ALL_PARAMETERS, sound->source, &e,
                                sizeof(e)));
        alcProcessContext(m_context);
    }

    void SetVolume(CDeviceSound* handle, int32_t mb) override {
        OpenAlSound* sound = Al(handle);
        if (!MakeSource(sound)) return;
        // The volume is in hundredths of a decibel: 0 gives gain 1, -600 about 0.5 and -2,000
        // gives 0.1.
        alSourcef(sound->source, AL_GAIN, std::pow(10.0f, float(mb) / 2000.0f));
        Check("alSourcef");
    }

    // Copies what was written into one or two cached buffers, queues them in ring order, then
    // takes back the buffers already played. The pointers must be the ones Lock gave, and written
    // may be less than the locked size.
    void Unlock(CDeviceSound* handle, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t written) override {
        OpenAlSound* sound = Al(handle);
        if (sound->type != BUFFER_TYPE_STREAMING) ASSERT_TEXT("m_bufferType == BUFFER_TYPE_STREAMING");
        StreamRecord* s = sound->stream;
        ASSERT(s->lock);
        ASSERT(ptr1 == s->lock);
        ASSERT(!ptr2 || ptr2 == s->staging.data());
        ASSERT(uint64_t(s->lock - s->staging.data()) + bytes1 <= s->bufferSize);
        ASSERT(bytes2 <= s->bufferSize);
        ASSERT(written <= uint64_t(bytes1) + bytes2);
        s->lock = nullptr;
        if (!written) return;
        // With parts of 200 and 300 bytes, 350 written fills two buffers of 200 and 150, while 150
        // written needs a single buffer of 150.
        const unsigned parts = written > bytes1 ? 2 : 1;
        ALuint buffers[2] = {0, 0};
        {
            // Held just while buffers are claimed. TakeBuffer marks each as owned, so the copying
            // below can run without the lock.
            std::lock_guard<std::mutex> lock(m_cacheLock);
            for (unsigned i = 0; i < parts; ++i) buffers[i] = TakeBuffer(s);
        }
        const uint32_t sizes[2] = {std::min(bytes1, written), written > bytes1 ? written - bytes1 : 0};
        const void* sources[2] = {ptr1, ptr2};
        for (unsigned i = 0; i < parts; ++i) {
            if (!buffers[i]) return;
            alBufferData(buffers[i], s->format, sources[i], ALsizei(sizes[i]), s->rate);
            Check("alBufferData");
        }
        if (!MakeSource(sound)) return;
        alSourceQueueBuffers(sound->source, ALsizei(parts), buffers);
        Check("alSourceQueueBuffers");
        ALint processed = 0;
        alGetSourcei(sound->source, AL_BUFFERS_PROCESSED, &processed);
        if (processed <= 0) return;
        std::vector<ALuint> done(static_cast<size_t>(processed));
        // Unqueuing is what makes a buffer refillable: OpenAL rejects new data for one that is
        // still in a queue.
        alSourceUnqueueBuffers(sound->source, processed, done.data());
        Check("alSourceUnqueueBuffers");
        std::lock_guard<std::mutex> lock(m_cacheLock);
        for (ALuint name : done) {
            ALint size = 0;
            alGetBufferi(name, AL_SIZE, &size);
            // Must happen as the buffer leaves the queue, since from then on the source's offset
            // no longer includes its bytes.
            s->processed += uint64_t(std::max(size, 0));
            auto it = m_byName.find(name);
            ASSERT(it != m_byName.end() && m_cache[it->second].owner == s);
            // Returns the buffer to the cache for whichever stream asks next.
            m_cache[it->second].owner = nullptr;
            m_cache[it->second].size = 0;
        }
    }

    // Tests.
    ALCdevice* Device() const { return m_device; }

private:
    // Creates the source on first use; false (logged) when OpenAL has none to give.
    bool MakeSource(OpenAlSound* sound) {
        if (sound->source != INVALID_SOURCE) return true;
        alGetError();
        ALuint source = INVALID_SOURCE;
        alGenSources(1, &source);
        if (const ALenum error = alGetError()) {
            LogMsg(LOG_ERROR, "COpenALDevice::CSource::Duplicate() alGenSources failed %#x", unsigned(error));
            return false;
        }
        // A successful alGenSources must not yield the marker value, or the sound would seem to
        // have no source.
        ASSERT(source != INVALID_SOURCE);
        sound->source = source;
        // A static buffer is attached once, here. A stream's source has to stay without one,
        // because a source holding a static buffer cannot take a queue.
        if (sound->type == BUFFER_TYPE_STATIC) {
            alSourcei(source, AL_BUFFER, ALint(sound->shared->buffer));
            Check("alSourcei");
        }
        return true;
    }

    // A free cached buffer for s, or a new one; 0 when OpenAL gives none (logged).
    ALuint TakeBuffer(StreamRecord* s) {
        for (CachedBuffer& cached : m_cache) {
            if (!cached.owner) {
                cached.owner = s;
                return cached.buffer;
            }
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (!Check("alGenBuffers")) return 0;
        // Stores an index, not a pointer, because growing the vector can move its entries. The
        // index has to be read before the push_back below.
        m_byName[buffer] = m_cache.size();
        m_cache.push_back({buffer, 0, s});
        return buffer;
    }

    // An OpenAL error is logged once per call name and the caller goes on without the call's effect.
    bool Check(const char* call) {
        const ALenum error = alGetError();
        if (error == AL_NO_ERROR) return true;
        // May be taken while m_cacheLock is held, as in TakeBuffer. Nothing takes the two in the
        // opposite order, which keeps them free of deadlock.
        std::lock_guard<std::mutex> lock(m_logLock);
        if (m_loggedErrors.insert({call, error}).second)
            LogMsg(LOG_ERROR, "OpenAL: %s failed, result = 0x%04x", call, unsigned(error));
        return false;
    }

    // EAXSetDirect returns its error instead of leaving it for alGetError, so it needs this
    // separate check with the same log-once rule.
    void CheckEax(ALenum error) {
        if (error != AL_NO_ERROR) {
            std::lock_guard<std::mutex> lock(m_logLock);
            if (m_loggedErrors.insert({"EAXSetDirect", error}).second)
                LogMsg(LOG_ERROR, "OpenAL: EAXSetDirect failed, result = 0x%04x", unsigned(error));
        }
    }

    void BindEfx() {
        m_efx = false;
        if (!alcIsExtensionPresent(m_device, "ALC_EXT_EFX")) {
            LogMsg(LOG_ERROR, "OpenAL: EFX not supported on this device");
            return;
        }
        static const char* const NAMES[] = {"alAuxiliaryEffectSloti",
                                            "alDeleteAuxiliaryEffectSlots",
                                            "alDeleteEffects",
                                            "alEffectf",
                                            "alEffectfv",
                                            "alEffecti",
                                            "alGenAuxiliaryEffectSlots",
                                            "alGenEffects",
                                            "EAXSetDirect"};
        // Every name must resolve or the effects stay off, although only EAXSetDirect is kept for
        // calling; the others serve as a test of the extension.
        for (const char* name : NAMES) {
            void* function = alGetProcAddress(name);
            if (!function && std::strcmp(name, "EAXSetDirect") == 0)
                function = reinterpret_cast<void*>(&PlatOpenAlEaxSetDirect); // the library lacks it
            if (!function) {
                LogMsg(LOG_ERROR, "OpenAL: failed to bind EFX function %s", name);
                LogMsg(LOG_ERROR, "OpenAL: EFX not supported on this device");
                return;
            }
            if (std::strcmp(name, "EAXSetDirect") == 0)
                m_eaxSetDirect = reinterpret_cast<FEaxSetDirect>(function);
        }
        // Set last, so that a true flag means m_eaxSetDirect is bound.
        m_efx = true;
    }

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    unsigned m_maxEax = MAX_EAX_LEVEL;
    bool m_efx = false;
    FEaxSetDirect m_eaxSetDirect = nullptr;
    char m_deviceName[48] = {};
    char m_vendorName[48] = {};
    std::atomic<int> m_sounds{0};
    float m_minScale = 0.15f, m_maxScale = 15.0f, m_distance = 600.0f, m_rolloff = 1.0f;
    // Guards m_cache, m_byName and the owner marks, which all streams share.
    std::mutex m_cacheLock;
    std::vector<CachedBuffer> m_cache;
    std::unordered_map<ALuint, size_t> m_byName;
    std::mutex m_logLock;
    // Hashes the address of the call name, and the set compares addresses too, not text. Pass
    // string literals: a temporary string could be freed and its address reused.
    struct ErrorKeyHash {
        size_t operator()(const std::pair<const char*, ALenum>& k) const {
            return std::hash<const void*>()(k.first) ^ size_t(k.second);
        }
    };
    std::unordered_set<std::pair<const char*, ALenum>, ErrorKeyHash> m_loggedErrors;
};

COpenALDevice s_openAlDevice;

} // namespace

CSoundDevice* SndGetOpenAlDevice() {
    return &s_openAlDevice;
}

void SndOpenAlUseLoopbackForTest(unsigned rate) {
    s_loopbackRate = rate;
}

bool SndOpenAlRenderForTest(int16_t* out, unsigned frames) {
    // False while no device is open, or when the render call fails.
    return s_openAlDevice.Device() && PlatOpenAlRender(s_openAlDevice.Device(), out, frames);
}
