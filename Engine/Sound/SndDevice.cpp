// SndDevice.cpp: the mute device, which behaves like an output with its speakers disconnected so that the
// engine's timing (end-of-sound checks, looping, stream refills) runs as it would with sound, and the null
// device, which does nothing at all.
#include "Engine/Sound/SndDevice.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Sound/Snd.h"

#include <atomic>
#include <cstdlib>
#include <list>
#include <mutex>

// Implements two output devices that make no sound. The mute one keeps a length, a byte position
// and playing and looping flags for each sound: Play rewinds it, UpdateListener moves it on by the
// elapsed time, and IsPlaying and GetPosition report where it stands. Sample data is dropped, as
// CreateSound ignores it and Lock hands out one scratch buffer shared by all sounds, which Unlock
// must give back before the next Lock. Sounds start with one reference and are deleted by the
// Release that drops the last. The null device holds no state and refuses to open, create or lock.
struct CDeviceSound {
    std::atomic<int> refs{1};
    SndWaveFormat format{};
    uint32_t flags = 0;
    bool playing = false;
    bool looping = false;
    uint32_t length = 0;
    uint32_t position = 0;
};

namespace {

constexpr uint32_t MUTE_SCRATCH_BYTES = 4410000;

class CMuteDevice final : public CSoundDevice {
public:
    // The count is atomic, so no mutex is taken. The caller must already hold a reference, or a
    // Release elsewhere could delete the sound first.
    void AddRef(CDeviceSound* sound) override { ++sound->refs; }
    CDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto* sound = new CDeviceSound;
        sound->format = *format;
        sound->flags = flags;
        sound->looping = (flags & SND_FLAGS_REPEATING) != 0;
        sound->length = bytes;
        // Listed so that UpdateListener can advance it; Release takes it off again.
        m_sounds.push_back(sound);
        return sound;
    }
    // Frees only the scratch buffer. Sounds still referenced stay in the list until they are
    // released.
    void Close() override {
        std::free(m_scratch);
        m_scratch = nullptr;
        m_scratchBytes = 0;
    }
    // A mute sound has no voice of its own to duplicate.
    CDeviceSound* DuplicateSound(CDeviceSound* sound) override {
        // Both owners share one position and playing state, and each must release its reference.
        AddRef(sound);
        return sound;
    }
    int HasFailed() override { return 0; }
    // Reports 0 whatever exists; Count gives the real number.
    unsigned GetSoundCount() override { return 0; }
    const char* GetDeviceName() override { return "Unknown Device"; }
    unsigned GetEaxLevel() override { return 0; }
    unsigned Get2dChannels() override { return 0; }
    unsigned Get3dChannels() override { return 0; }
    int GetPosition(CDeviceSound* sound, uint32_t* position) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        *position = sound->position;
        return 1;
    }
    unsigned GetSpeakerClass() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }
    int Open() override {
        m_scratch = static_cast<uint8_t*>(std::malloc(MUTE_SCRATCH_BYTES));
        m_scratchBytes = m_scratch ? MUTE_SCRATCH_BYTES : 0;
        return m_scratch != nullptr;
    }
    int Lock(CDeviceSound*, uint32_t, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
             uint32_t* bytes2) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ASSERT(!m_locked);
        // Grows the buffer with 4096 bytes to spare: a request of 5000000 makes it 5004096.
        // realloc also serves when there is no buffer yet, and on failure it leaves the old one
        // intact, so returning 0 changes nothing.
        if (bytes >= m_scratchBytes) {
            auto* grown = static_cast<uint8_t*>(std::realloc(m_scratch, size_t(bytes) + 4096));
            if (!grown)
                return 0;
            m_scratch = grown;
            m_scratchBytes = bytes + 4096;
        }
        // Stays set until Unlock, because a second Lock would hand out the same memory. The range
        // always comes back as one region, even where a real ring would wrap.
        m_locked = true;
        *ptr1 = m_scratch;
        *bytes1 = bytes;
        *ptr2 = nullptr;
        *bytes2 = 0;
        return 1;
    }
    void Play(const SndInfo*, const SndWaveFormat*, CDeviceSound* sound) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Starts from the beginning even when the sound is already playing.
        sound->position = 0;
        sound->playing = true;
    }
    int IsPlaying(CDeviceSound* sound) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return sound->playing;
    }
    void Release(CDeviceSound* sound) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted down and deleted under the mutex, so UpdateListener cannot be walking over the
        // sound at that moment.
        if (--sound->refs > 0)
            return;
        m_sounds.remove(sound);
        delete sound;
    }
    void SetMaxEaxLevel(unsigned) override {}
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetForceStereo(int) override {}
    void Set3dParams(float, float, float, float) override {}
    void ClearFailure() override {}
    void StopLooping(CDeviceSound* sound) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The sound plays on to its end, where the next UpdateListener stops it.
        sound->looping = false;
    }
    void Update() override {}
    void SetFrequency(CDeviceSound*, uint32_t) override {}
    // The only place where time passes for mute sounds; without this call none of them moves or
    // ends.
    void UpdateListener(const float*, const float*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t elapsed = SndGetElapsedMs();
        for (CDeviceSound* sound : m_sounds) {
            if (!sound->playing)
                continue;
            // Worked out in 64 bits so that the product and the sum do not overflow. At 176400
            // bytes a second, 10 ms add 1764 bytes.
            const uint64_t pos = sound->position + elapsed * sound->format.avgBytesPerSec / 1000;
            if (pos < sound->length) {
                sound->position = uint32_t(pos);
            } else if (sound->looping) {
                // Keeps the overshoot, so the loop stays in time: position 5000 in a sound of 4000
                // bytes becomes 1000.
                sound->position = uint32_t(pos % sound->length);
            } else {
                sound->playing = false;
                // Rests on the last byte, so the position stays inside the sound; an empty sound
                // stays at 0, where subtracting 1 would wrap.
                sound->position = sound->length ? sound->length - 1 : 0;
            }
        }
    }
    void SetReverb(const SndReverbPreset*) override {}
    void SetPan(CDeviceSound*, float) override {}
    void SetPosition(CDeviceSound*, const float*) override {}
    void SetOcclusion(CDeviceSound*, const SndOcclusion*) override {}
    void SetVolume(CDeviceSound*, int32_t) override {}
    void Unlock(CDeviceSound*, void*, uint32_t, void*, uint32_t, uint32_t) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ASSERT(m_locked);
        m_locked = false;
    }

    unsigned Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A duplicated sound counts once, since DuplicateSound adds no entry.
        return unsigned(m_sounds.size());
    }

private:
    // The decode thread refills and fades sounds while the game thread plays, advances and releases them.
    std::mutex m_mutex;
    std::list<CDeviceSound*> m_sounds;
    // What is written here is never read back, so sounds can share it.
    uint8_t* m_scratch = nullptr;
    uint32_t m_scratchBytes = 0;
    bool m_locked = false;
};

class CNullDevice final : public CSoundDevice {
public:
    void AddRef(CDeviceSound*) override {}
    // With no sound ever made, a decode task ends with a null result and a stream ends at its
    // opening.
    CDeviceSound* CreateSound(uint32_t, const SndWaveFormat*, uint32_t, const void*) override { return nullptr; }
    void Close() override {}
    CDeviceSound* DuplicateSound(CDeviceSound*) override { return nullptr; }
    int HasFailed() override { return 0; }
    unsigned GetSoundCount() override { return 0; }
    const char* GetDeviceName() override { return "Unknown Device"; }
    unsigned GetEaxLevel() override { return 0; }
    unsigned Get2dChannels() override { return 0; }
    unsigned Get3dChannels() override { return 0; }
    // Leaves position unwritten, so a caller must check the result before using it.
    int GetPosition(CDeviceSound*, uint32_t*) override { return 0; }
    unsigned GetSpeakerClass() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }
    int Open() override { return 0; }
    int Lock(CDeviceSound*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override { return 0; }
    void Play(const SndInfo*, const SndWaveFormat*, CDeviceSound*) override {}
    int IsPlaying(CDeviceSound*) override { return 0; }
    void Release(CDeviceSound*) override {}
    void SetMaxEaxLevel(unsigned) override {}
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetForceStereo(int) override {}
    void Set3dParams(float, float, float, float) override {}
    void ClearFailure() override {}
    void StopLooping(CDeviceSound*) override {}
    void Update() override {}
    void SetFrequency(CDeviceSound*, uint32_t) override {}
    void UpdateListener(const float*, const float*) override {}
    void SetReverb(const SndReverbPreset*) override {}
    void SetPan(CDeviceSound*, float) override {}
    void SetPosition(CDeviceSound*, const float*) override {}
    void SetOcclusion(CDeviceSound*, const SndOcclusion*) override {}
    void SetVolume(CDeviceSound*, int32_t) override {}
    void Unlock(CDeviceSound*, void*, uint32_t, void*, uint32_t, uint32_t) override {}
};

// Both live for the whole program, so the pointers handed out below need no release.
CMuteDevice s_mute;
CNullDevice s_null;

} // namespace

CSoundDevice* SndGetMuteDevice() {
    return &s_mute;
}

CSoundDevice* SndGetNullDevice() {
    return &s_null;
}

unsigned SndMuteSoundCount() {
    return s_mute.Count();
}
