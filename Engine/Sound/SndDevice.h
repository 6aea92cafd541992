// SndDevice.h: the output device every sound goes through, the sound records it reads, and the two devices
// that need no audio interface: the mute device (keeps play positions, outputs nothing) and the null device.
#pragma once

#include <cstdint>

// Sound flags the devices read (the full list is in Snd.h).
constexpr uint32_t SND_FLAG_LOOPING = 0x10;
constexpr uint32_t SND_FLAG_PAN = 0x100;
constexpr uint32_t SND_FLAG_FREQUENCY = 0x200;
constexpr uint32_t SND_FLAG_3D = 0x400;
constexpr uint32_t SND_FLAG_OWN_DISTANCE = 0x1000;
constexpr uint32_t SND_FLAG_REPEAT = 0x4000;
constexpr uint32_t SND_FLAG_STREAMING = 0x40000000;
constexpr uint32_t SND_FLAGS_REPEATING = 0x40004010; // any of these: the device loops the sound

// The 18-byte wave format record of sound files and device sounds.
#pragma pack(push, 1)
struct SndWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(SndWaveFormat) == 18);

// A sound request as every sound keeps it; a device reads the flags, the effective volume, pan, frequency,
// distance scale and position.
struct SndInfo {
    uint32_t flags;
    int32_t volumeOffset;  // millibels
    int32_t ownVolume;     // millibels, SndSetVolume
    int32_t effVolume;     // millibels: 0 full, -10000 silent
    float pan;             // -1 left .. 1 right, with SND_FLAG_PAN
    float frequency;       // factor of the file's rate, with SND_FLAG_FREQUENCY
    float distanceScale;   // own 3D distance, with SND_FLAG_OWN_DISTANCE
    uint32_t lifeMs;       // with SND_FLAG_REPEAT
    float pos[3];
    uint32_t categoryId;   // with SND_FLAG_CATEGORY
};

struct SndReverbPreset;
struct SndOcclusion;
struct CDeviceSound; // each device's own sound object, opaque to the engine

// One output device; exactly one is current. Slot order matters to nobody here but keeps the devices alike.
class CSoundDevice {
public:
    virtual void AddRef(CDeviceSound* sound) = 0;
    virtual CDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                                      const void* data) = 0;
    virtual void Close() = 0;
    virtual CDeviceSound* DuplicateSound(CDeviceSound* sound) = 0;
    virtual int HasFailed() = 0;
    virtual unsigned GetSoundCount() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual unsigned GetEaxLevel() = 0;
    virtual unsigned Get2dChannels() = 0;
    virtual unsigned Get3dChannels() = 0;
    virtual int GetPosition(CDeviceSound* sound, uint32_t* position) = 0;
    virtual unsigned GetSpeakerClass() = 0;
    virtual const char* GetVendorName() = 0;
    virtual int Open() = 0;
    virtual int Lock(CDeviceSound* sound, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                     void** ptr2, uint32_t* bytes2) = 0;
    virtual void Play(const SndInfo* info, const SndWaveFormat* format, CDeviceSound* sound) = 0;
    virtual int IsPlaying(CDeviceSound* sound) = 0;
    virtual void Release(CDeviceSound* sound) = 0;
    virtual void SetMaxEaxLevel(unsigned level) = 0;
    virtual void SetMaxHardwareBuffers(unsigned count) = 0;
    virtual void SetForceStereo(int on) = 0;
    virtual void Set3dParams(float rolloff, float minScale, float maxScale, float distance) = 0;
    virtual void ClearFailure() = 0;
    virtual void StopLooping(CDeviceSound* sound) = 0;
    virtual void Update() = 0;
    virtual void SetFrequency(CDeviceSound* sound, uint32_t hz) = 0;
    virtual void UpdateListener(const float pos[3], const float fwd[3]) = 0;
    virtual void SetReverb(const SndReverbPreset* reverb) = 0;
    virtual void SetPan(CDeviceSound* sound, float pan) = 0;
    virtual void SetPosition(CDeviceSound* sound, const float pos[3]) = 0;
    virtual void SetOcclusion(CDeviceSound* sound, const SndOcclusion* occlusion) = 0;
    virtual void SetVolume(CDeviceSound* sound, int32_t mb) = 0;
    virtual void Unlock(CDeviceSound* sound, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                        uint32_t written) = 0;

protected:
    ~CSoundDevice() = default; // the devices are static objects that live for the whole process
};

// The two built-in devices (static objects).
CSoundDevice* SndGetMuteDevice();
CSoundDevice* SndGetNullDevice();

// The mute device advances its playing sounds in UpdateListener by the engine frame's elapsed milliseconds
// (SndGetElapsedMs). Sounds the mute device holds (created and not yet released).
unsigned SndMuteSoundCount();
