// PlatDsound.h: the DirectSound calls the sound library's DirectSound output makes, shaped as its objects:
// the library loaded by name and its entry points, the device object, sound buffers with their 3D and
// property-set views, the 3D listener and the capture device. Buffers located in software are mixed with
// millibel volume, pan and frequency into the one SDL audio sink (PlatAudioSink.h); capture buffers take
// SDL's capture device. Tests put the scripted machine of PlatDsoundFake.h in its place.
#pragma once

#include "Platform/Audio/PlatHresult.h"

#include <cstdint>

constexpr PlatHresult PLAT_DS_OK = 0;
constexpr PlatHresult PLAT_E_NOINTERFACE = int32_t(0x80004002u);
constexpr PlatHresult PLAT_E_INVALIDARG = int32_t(0x80070057u);
constexpr PlatHresult PLAT_DSERR_BUFFERLOST = int32_t(0x88780096u);
constexpr PlatHresult PLAT_DSERR_ALLOCATED = int32_t(0x8878000Au);
constexpr PlatHresult PLAT_DSERR_BADFORMAT = int32_t(0x88780064u);
constexpr PlatHresult PLAT_DSERR_NODRIVER = int32_t(0x88780078u);

struct PlatGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool PlatGuidEqual(const PlatGuid& a, const PlatGuid& b);

// Interfaces a buffer answers QueryInterface for.
extern const PlatGuid PLAT_IID_DS3DBUFFER;    // {279AFA86-4981-11CE-A521-0020AF0BE560}
extern const PlatGuid PLAT_IID_DS3DLISTENER;  // {279AFA84-4981-11CE-A521-0020AF0BE560}
extern const PlatGuid PLAT_IID_KSPROPERTYSET; // {31EFAC30-515C-11D0-A9AA-00AA0061BE93}
// The identifier GetDeviceID turns into the default playback device's.
extern const PlatGuid PLAT_DSDEVID_DEFAULTPLAYBACK; // {DEF00000-9C6D-47ED-AAF1-4DDA8F2B5C03}

// Buffer description flags.
enum : uint32_t {
    PLAT_DSBCAPS_PRIMARYBUFFER = 0x1,
    PLAT_DSBCAPS_LOCHARDWARE = 0x4,
    PLAT_DSBCAPS_LOCSOFTWARE = 0x8,
    PLAT_DSBCAPS_CTRL3D = 0x10,
    PLAT_DSBCAPS_CTRLFREQUENCY = 0x20,
    PLAT_DSBCAPS_CTRLPAN = 0x40,
    PLAT_DSBCAPS_CTRLVOLUME = 0x80,
    PLAT_DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
    PLAT_DSBCAPS_GLOBALFOCUS = 0x8000,
    PLAT_DSBCAPS_LOCDEFER = 0x40000,
};
// Play flags and status bits.
constexpr uint32_t PLAT_DSBPLAY_LOOPING = 0x1;
constexpr uint32_t PLAT_DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t PLAT_DSBSTATUS_LOOPING = 0x4;
constexpr uint32_t PLAT_DSCAPS_EMULDRIVER = 0x20;

// The wave format with its extensible tail (formatTag 0xFFFE); the sub-format is a whole GUID here.
struct PlatDsWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
    uint16_t validBits;
    uint32_t channelMask;
    PlatGuid subFormat;
};
static_assert(sizeof(PlatDsWaveFormat) == 40);

struct PlatDsBufferDesc {
    uint32_t size; // 36, or 20 for the older form without the 3D algorithm
    uint32_t flags;
    uint32_t bufferBytes;
    uint32_t reserved;
    const PlatDsWaveFormat* format;
    PlatGuid algorithm3D;
};

// The device's capabilities; size must be 96.
struct PlatDsCaps {
    uint32_t size;
    uint32_t flags;
    uint32_t minSecondaryRate;
    uint32_t maxSecondaryRate;
    uint32_t maxHw3DAllBuffers;
    uint32_t freeHwMixingStreamingBuffers;
    uint32_t freeHw3DStreamingBuffers;
};

struct PlatDsVector {
    float x, y, z;
};
// size must be 64 for both.
struct PlatDs3DListener {
    uint32_t size;
    PlatDsVector position, velocity, front, top;
    float distanceFactor, rolloffFactor, dopplerFactor;
};
struct PlatDs3DBuffer {
    uint32_t size;
    PlatDsVector position, velocity;
    uint32_t insideConeAngle, outsideConeAngle;
    PlatDsVector coneOrientation;
    int32_t coneOutsideVolume;
    float minDistance, maxDistance;
    uint32_t mode; // 0 normal, 1 head-relative
};
constexpr uint32_t PLAT_DS3D_DEFERRED = 1;

class CPlatKsPropertySet {
public:
    virtual ~CPlatKsPropertySet() = default;
    virtual PlatHresult Get(const PlatGuid& set, uint32_t id, void* data, uint32_t bytes,
                            uint32_t* returned) = 0;
    virtual PlatHresult Set(const PlatGuid& set, uint32_t id, const void* data, uint32_t bytes) = 0;
    virtual PlatHresult QuerySupport(const PlatGuid& set, uint32_t id,
                                     uint32_t* support) = 0; // 0x1 get, 0x2 set
    virtual void Release() = 0;
};

class CPlatDs3DBuffer {
public:
    virtual ~CPlatDs3DBuffer() = default;
    virtual PlatHresult GetAllParameters(PlatDs3DBuffer* params) = 0;
    virtual PlatHresult SetAllParameters(const PlatDs3DBuffer& params, uint32_t apply) = 0;
    virtual PlatHresult SetMinDistance(float distance, uint32_t apply) = 0;
    virtual PlatHresult SetMaxDistance(float distance, uint32_t apply) = 0;
    virtual PlatHresult SetMode(uint32_t mode, uint32_t apply) = 0;
    virtual PlatHresult SetPosition(float x, float y, float z, uint32_t apply) = 0;
    // The property-set view (PLAT_IID_KSPROPERTYSET); the caller releases it.
    virtual PlatHresult QueryPropertySet(CPlatKsPropertySet** out) = 0;
    virtual void Release() = 0;
};

class CPlatDs3DListenerObject {
public:
    virtual ~CPlatDs3DListenerObject() = default;
    virtual PlatHresult SetAllParameters(const PlatDs3DListener& params, uint32_t apply) = 0;
    virtual PlatHresult SetPosition(float x, float y, float z, uint32_t apply) = 0;
    virtual PlatHresult SetOrientation(const PlatDsVector& front, const PlatDsVector& top, uint32_t apply) = 0;
    virtual PlatHresult SetDistanceFactor(float factor, uint32_t apply) = 0;
    virtual PlatHresult SetRolloffFactor(float factor, uint32_t apply) = 0;
    virtual PlatHresult CommitDeferredSettings() = 0;
    virtual void Release() = 0;
};

class CPlatDsBuffer {
public:
    virtual ~CPlatDsBuffer() = default;
    virtual PlatHresult SetFormat(const PlatDsWaveFormat& format) = 0; // primary buffer only
    // Interfaces: PLAT_IID_DS3DBUFFER (a CPlatDs3DBuffer) and, on the primary buffer,
    // PLAT_IID_DS3DLISTENER (a CPlatDs3DListenerObject). The caller releases what it gets.
    virtual PlatHresult QueryInterface(const PlatGuid& iid, void** out) = 0;
    virtual PlatHresult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1,
                             void** region2, uint32_t* length2, uint32_t flags) = 0;
    virtual PlatHresult Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) = 0;
    virtual PlatHresult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual PlatHresult Stop() = 0;
    virtual PlatHresult Restore() = 0;
    virtual PlatHresult SetVolume(int32_t millibels) = 0; // -10000..0
    virtual PlatHresult SetPan(int32_t millibels) = 0;    // -10000..10000
    virtual PlatHresult SetFrequency(uint32_t hz) = 0;    // 100..200000
    virtual PlatHresult SetCurrentPosition(uint32_t bytes) = 0;
    virtual PlatHresult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual PlatHresult GetStatus(uint32_t* status) = 0;
    virtual PlatHresult AcquireResources(uint32_t flags, uint32_t count, void* reserved) = 0;
    // The description flags the buffer was made with (where it lives among them) and its size in bytes.
    virtual PlatHresult GetCaps(uint32_t* flags, uint32_t* bytes) = 0;
    virtual PlatHresult GetFormat(PlatDsWaveFormat* format) = 0; // secondary buffers
    // A buffer counts its references: one from its creation, one per AddRef; Release drops one and
    // answers what is left; the last one frees it.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
};

class CPlatDirectSound {
public:
    virtual ~CPlatDirectSound() = default;
    virtual PlatHresult SetCooperativeLevel(void* window, uint32_t level) = 0;
    virtual PlatHresult GetCaps(PlatDsCaps* caps) = 0;
    virtual PlatHresult CreateSoundBuffer(const PlatDsBufferDesc& desc, CPlatDsBuffer** out) = 0;
    // A second buffer over the same data with its own position, volume, pan and frequency.
    virtual PlatHresult DuplicateSoundBuffer(CPlatDsBuffer* original, CPlatDsBuffer** out) = 0;
    virtual PlatHresult GetSpeakerConfig(uint32_t* config) = 0;
    virtual PlatHresult SetSpeakerConfig(uint32_t config) = 0;
    virtual void Release() = 0;
};

struct PlatDscBufferDesc {
    uint32_t size; // 28
    uint32_t flags;
    uint32_t bufferBytes;
    const PlatDsWaveFormat* format;
};

class CPlatDsCaptureBuffer {
public:
    virtual ~CPlatDsCaptureBuffer() = default;
    virtual PlatHresult Start(uint32_t flags) = 0; // 1: looping
    virtual PlatHresult Stop() = 0;
    virtual PlatHresult GetCurrentPosition(uint32_t* capture, uint32_t* read) = 0;
    virtual PlatHresult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1,
                             void** region2, uint32_t* length2, uint32_t flags) = 0;
    virtual PlatHresult Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) = 0;
    virtual void Release() = 0;
};

class CPlatDirectSoundCapture {
public:
    virtual ~CPlatDirectSoundCapture() = default;
    virtual PlatHresult CreateCaptureBuffer(const PlatDscBufferDesc& desc, CPlatDsCaptureBuffer** out) = 0;
    virtual void Release() = 0;
};

// The entry points, looked up by name. guid null: the default device.
typedef PlatHresult (*FPlatDirectSoundCreate)(const PlatGuid* guid, CPlatDirectSound** out, void* outer);
typedef int (*FPlatDsEnumerateCallback)(const PlatGuid* guid, const char* description, const char* module,
                                        void* context); // non-zero: go on
typedef PlatHresult (*FPlatDirectSoundEnumerate)(FPlatDsEnumerateCallback callback, void* context);
typedef PlatHresult (*FPlatGetDeviceId)(const PlatGuid* in, PlatGuid* out);
typedef PlatHresult (*FPlatDirectSoundCaptureCreate)(const PlatGuid* guid, CPlatDirectSoundCapture** out,
                                                     void* outer);

// The library's entry points by name, as its loader resolves them: "DirectSoundCreate8",
// "DirectSoundCreate", "DirectSoundEnumerateA", "DirectSoundCaptureCreate8", "DirectSoundCaptureCreate",
// "DirectSoundCaptureEnumerateA", "GetDeviceID"; any other name: null.
void* PlatDsEntry(const char* name);
// The folder system libraries are looked for in (terminated, cut to fit); false when there is none.
bool PlatDsGetSystemDirectory(char* path, unsigned bytes);
// The window used when the caller has none.
void* PlatDsGetDesktopWindow();
