// SndDs.cpp: the DirectSound 8 device. Every device sound is a sound buffer; the engine's reference count
// is the buffer's own. Sounds are made in software and copied into hardware buffers as they are
// duplicated, while the card has voices and the mix mode allows; streams go straight to hardware in mix
// mode 0. Reverb and occlusion go through the EAX property sets of the newest generation the driver
// answers, at most the 3.0 sets.
#include "Engine/Sound/Ds/SndDs.h"

#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndReverb.h"
#include "Platform/Audio/PlatDsound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// DirectSound volumes are hundredths of a decibel of attenuation: 0 is full level and -10000 is
// silence.
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBVOLUME_MIN = -10000;
// The longer descriptor ends with the 16-byte 3D algorithm identifier; the 20-byte form stops
// before it. CreatePrimary finds out which one the driver takes.
constexpr uint32_t DESC_SIZE = 36;
constexpr uint32_t DESC_SIZE_OLD = 20;
constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t SPEAKER_STEREO = 4;
constexpr uint32_t SPEAKER_GEOMETRY_WIDE = 4;
constexpr unsigned MAX_PROBE_BUFFERS = 256;
constexpr uint32_t PROPERTY_ALL = 1;
constexpr uint32_t PROPERTY_SLOT_ALL = 0x10001;
// One bit for reading a property and one for writing it; Supports asks for both.
constexpr uint32_t GET_AND_SET = 0x3;
constexpr uint32_t EAX_FLAGS_REVERB = 0x20;
constexpr uint32_t EAX_FLAGS_SOURCE = 7;

// The 3D algorithms: the driver's default (hardware virtualisation) and none.
constexpr PlatGuid ALGORITHM_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0xC0, 0, 0}};
constexpr PlatGuid ALGORITHM_NONE = {
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

constexpr PlatGuid EAX50_CONTEXT = {
    0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}};
constexpr PlatGuid EAX50_SLOTS[4] = {
    {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}},
    {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}},
    {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}},
    {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}};
constexpr PlatGuid EAX50_SOURCE = {
    0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};
constexpr PlatGuid EAX40_CONTEXT = {
    0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
constexpr PlatGuid EAX40_SLOTS[4] = {
    {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
    {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}},
    {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
    {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}};
constexpr PlatGuid EAX40_SOURCE = {
    0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
constexpr PlatGuid EAX30_LISTENER = {
    0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr PlatGuid EAX30_BUFFER = {
    0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr PlatGuid EAX20_LISTENER = {
    0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr PlatGuid EAX20_BUFFER = {
    0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};

// Passed to the driver as raw memory, so the order and width of the fields are part of the
// interface. SetReverb fills it by position, and a moved field would silently send values to the
// wrong place.
struct Eax2Listener {
    int32_t room, roomHF;
    float roomRolloffFactor, decayTime, decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay;
    uint32_t environment;
    float environmentSize, environmentDiffusion, airAbsorptionHF;
    uint32_t flags;
};
// The same holds for this per-buffer block, which SetOcclusion fills by position.
struct Eax2Buffer {
    int32_t direct, directHF, room, roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio, occlusionRoomRatio;
    int32_t outsideVolumeHF;
    float airAbsorptionFactor;
    uint32_t flags;
};
// Fourteen and thirteen four-byte fields without padding. Set is given these sizes along with the
// data.
static_assert(sizeof(Eax2Listener) == 56);
static_assert(sizeof(Eax2Buffer) == 52);

// A device sound is the buffer pointer under another type, so the cast changes nothing and does
// not check for null.
CPlatDsBuffer* Ds(CDeviceSound* sound) {
    return reinterpret_cast<CPlatDsBuffer*>(sound);
}

// The engine's own calls never pass a missing sound; the assertion names the buffer.
CPlatDsBuffer* Dsb(CDeviceSound* sound) {
    CPlatDsBuffer* dsb = Ds(sound);
    ASSERT(dsb);
    return dsb;
}

// The caller's reference passes along with the pointer; no reference is added here.
CDeviceSound* OpaqueBuffer(CPlatDsBuffer* buffer) {
    return reinterpret_cast<CDeviceSound*>(buffer);
}

// Starting from a zeroed structure leaves the fields that have no counterpart in SndWaveFormat at
// zero.
PlatDsWaveFormat ToPlat(const SndWaveFormat& f) {
    PlatDsWaveFormat out = {};
    out.formatTag = f.formatTag;
    out.channels = f.channels;
    out.samplesPerSec = f.samplesPerSec;
    out.avgBytesPerSec = f.avgBytesPerSec;
    out.blockAlign = f.blockAlign;
    out.bitsPerSample = f.bitsPerSample;
    return out;
}

// 44100 samples of 2 bytes make 88200 bytes a second. The probe buffers use this format, and Open
// widens it to stereo for the primary buffer.
constexpr PlatDsWaveFormat MONO16 = {1, 1, 44100, 88200, 2, 16, 0, 0, 0, {}};

// Open builds the DirectSound object, the primary buffer, the listener and the EAX probe, and the
// later calls work with whatever of these exists. Without a listener the 3D calls do nothing, and
// with m_eaxUsed at 0 so does occlusion. A lost driver is recorded in m_failed, which stays set
// until ClearFailure. 3D changes are mostly deferred and take effect when UpdateListener commits
// them.
class DsDevice final : public CSoundDevice {
public:
    // Returns 1 when the device is usable. Missing 3D or EAX support does not make it fail; only a
    // missing window, DirectSound object or primary buffer does.
    int Open() override {
        m_deviceCount = 0;
        m_hardwareInUse = 0;
        if (!SndGetWindow()) return 0;
        // The entry point is looked up by name, so its absence ends in a plain 0 here.
        auto create = reinterpret_cast<FPlatDirectSoundCreate>(PlatDsEntry("DirectSoundCreate8"));
        if (!create || create(nullptr, &m_ds, nullptr) != PLAT_DS_OK || !m_ds) {
            m_ds = nullptr;
            return 0;
        }
        // An earlier Open may have fallen back to the short descriptor, so the long one is tried
        // afresh.
        m_descSize = DESC_SIZE;
        PlatDsCaps caps = {};
        caps.size = 96;
        m_ds->GetCaps(&caps); // the driver wants to be asked; its answer decides nothing here
        ReadSpeakers();
        // DirectSound lets an application set the primary buffer's format only at priority level
        // or above, which is why the result is kept for the SetFormat step below.
        const bool priority = m_ds->SetCooperativeLevel(SndGetWindow(), DSSCL_PRIORITY) == PLAT_DS_OK;
        if (!priority) m_ds->SetCooperativeLevel(SndGetWindow(), DSSCL_NORMAL);
        if (!CreatePrimary()) {
            Close();
            return 0;
        }
        if (priority) {
            PlatDsWaveFormat format = MONO16;
            format.channels = 2;
            // 44100 samples times 2 channels times 2 bytes.
            format.avgBytesPerSec = 176400;
            format.blockAlign = 4;
            m_primary->SetFormat(format);
        }
        // A running primary buffer keeps the mixer going through silence, so it need not restart
        // for each sound. DirectSound requires the looping flag here.
        m_primary->Play(0, 0, PLAT_DSBPLAY_LOOPING);
        // The voices are counted before the EAX probe is made, because the probe holds a hardware
        // buffer and would lower the count.
        m_3dChannels = CountHardwareVoices(0x100B4);
        m_2dChannels = CountHardwareVoices(0x100E4);
        CreateEaxProbe();
        m_eaxDetected = DetectEax();
        if (!m_reported) Report();
        // GetEaxLevel goes on reporting the detected generation while the calls use 3 at most: a
        // driver found at 5 is driven as 3. The result is 0, 2 or 3, since DetectEax never returns
        // 1 or a generation above the cap.
        m_eaxUsed = std::min({m_eaxDetected, m_maxEax, 3u});
        return 1;
    }

    // Also ends an Open that stopped halfway, and may be called twice, as each pointer is tested
    // and then cleared. What hangs on the DirectSound object goes before it. Sounds already handed
    // out are not tracked here; their references stay with the caller.
    void Close() override {
        ReleaseEax();
        if (m_listener) m_listener->Release();
        if (m_primary) m_primary->Release();
        if (m_ds) m_ds->Release();
        m_listener = nullptr;
        m_primary = nullptr;
        m_ds = nullptr;
    }

    // Returns a buffer with one reference, which the caller ends through Release, or null. Without
    // data the buffer is left for the caller to fill through Lock and Unlock.
    CDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                              const void* data) override {
        if (!m_ds) return nullptr;
        uint32_t dsFlags = PLAT_DSBCAPS_GLOBALFOCUS | PLAT_DSBCAPS_CTRLVOLUME;
        PlatGuid algorithm = {};
        bool hardwareStream = false;
        if (flags & SND_FLAG_STREAMING) {
            dsFlags |= PLAT_DSBCAPS_GETCURRENTPOSITION2;
            // Only a stream in mix mode 0 is put in hardware at creation. Other sounds start in
            // software and may move when DuplicateSound copies them.
            hardwareStream = SndGetMixMode() == 0;
            dsFlags |= hardwareStream ? PLAT_DSBCAPS_LOCHARDWARE : PLAT_DSBCAPS_LOCSOFTWARE;
            if (hardwareStream) algorithm = ALGORITHM_DEFAULT;
        } else {
            dsFlags |= PLAT_DSBCAPS_LOCSOFTWARE;
        }
        if (flags & SND_FLAG_FREQUENCY) dsFlags |= PLAT_DSBCAPS_CTRLFREQUENCY;
        // DirectSound does not allow pan control on a 3D buffer, so the two are alternatives. A 3D
        // sound without a listener becomes a plain one, with pan if it asked for it.
        if ((flags & SND_FLAG_3D) && m_listener) {
            dsFlags |= PLAT_DSBCAPS_CTRL3D | 0x20000; // muted beyond the maximum distance
            if (!hardwareStream) algorithm = SndGetQuality() <= 2 ? ALGORITHM_NONE : ALGORITHM_DEFAULT;
        } else if (flags & SND_FLAG_PAN) {
            dsFlags |= PLAT_DSBCAPS_CTRLPAN;
        }
        const PlatDsWaveFormat wave = ToPlat(*format);
        // When m_descSize is the short size, the driver does not read the algorithm at the end.
        const PlatDsBufferDesc desc = {m_descSize, dsFlags, bytes, 0, &wave, algorithm};
        CPlatDsBuffer* buffer = nullptr;
        const PlatHresult hr = m_ds->CreateSoundBuffer(desc, &buffer);
        if (hr != PLAT_DS_OK || !buffer) {
            // Only a missing driver marks the whole device as failed; any other error costs just
            // this sound.
            if (hr == PLAT_DSERR_NODRIVER) m_failed = 1;
            LogMsg(LOG_ERROR, "DsDevice::CreateSound() failed %#x", unsigned(hr));
            return nullptr;
        }
        if (data) {
            void* p1 = nullptr;
            void* p2 = nullptr;
            uint32_t n1 = 0, n2 = 0;
            // Locking from offset 0 for the full length does not wrap, so the data goes into the
            // first part alone.
            const PlatHresult locked = buffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
            if (locked != PLAT_DS_OK) {
                LogMsg(LOG_ERROR, "DsDev::CreateSound() lock failed %#x", unsigned(locked));
                // Without this the half-made buffer would leak, as the caller gets only null.
                buffer->Release();
                return nullptr;
            }
            memcpy(p1, data, std::min(n1, bytes));
            const PlatHresult unlocked = buffer->Unlock(p1, n1, p2, n2);
            if (unlocked != PLAT_DS_OK)
                LogMsg(LOG_DEBUG, "DsDev::CreateSound() unlock failed %#x", unsigned(unlocked));
        }
        // Release takes this count back when the last reference goes.
        if (hardwareStream) ++m_hardwareInUse;
        return OpaqueBuffer(buffer);
    }

    // Tries a hardware copy first and falls back to a software duplicate, which shares the
    // original's sample memory. In mix mode 0 there is no fallback, and the result is null when no
    // hardware copy can be made.
    CDeviceSound* DuplicateSound(CDeviceSound* sound) override {
        CPlatDsBuffer* old_dsb = Ds(sound);
        ASSERT(old_dsb);
        CPlatDsBuffer* from = old_dsb;
        uint32_t flags = 0, bytes = 0;
        from->GetCaps(&flags, &bytes);
        const unsigned mixMode = SndGetMixMode();
        // Mode 2 never tries hardware, and mode 1 tries it only for 3D sounds. A 2D sound in mode
        // 1 therefore goes straight to the software duplicate, even with voices free.
        const bool tryHardware = mixMode != 2 && !(mixMode == 1 && !(flags & PLAT_DSBCAPS_CTRL3D)) &&
                                 m_hardwareInUse < m_maxHardware;
        if (tryHardware)
            if (CPlatDsBuffer* copy = HardwareCopy(from, flags, bytes)) return OpaqueBuffer(copy);
        if (mixMode == 0) return nullptr;
        CPlatDsBuffer* duplicate = nullptr;
        // With the device closed the error is a general one, so the call returns null and does not
        // set m_failed.
        const PlatHresult hr = m_ds ? m_ds->DuplicateSoundBuffer(from, &duplicate) : PLAT_E_FAIL;
        if (hr == PLAT_DSERR_NODRIVER) m_failed = 1;
        return hr == PLAT_DS_OK ? OpaqueBuffer(duplicate) : nullptr;
    }

    void AddRef(CDeviceSound* sound) override { Dsb(sound)->AddRef(); }

    void Release(CDeviceSound* sound) override {
        CPlatDsBuffer* dsb = Dsb(sound);
        uint32_t flags = 0, bytes = 0;
        // The flags have to be read before the release, because the buffer may be gone after it.
        dsb->GetCaps(&flags, &bytes);
        // Only the last reference to a hardware buffer frees a voice. The test for zero keeps the
        // unsigned count from wrapping, for instance when a sound outlives a reopen, which starts
        // the count again at 0.
        if (dsb->Release() == 0 && (flags & PLAT_DSBCAPS_LOCHARDWARE) && m_hardwareInUse) --m_hardwareInUse;
    }

    // Volume, pan and frequency are set before the buffer starts, so its first samples already
    // have them.
    void Play(const SndInfo* info, const SndWaveFormat* format, CDeviceSound* sound) override {
        SetVolume(sound, info->effVolume);
        CPlatDsBuffer* buffer = Dsb(sound);
        // A pan of -1 to 1 becomes -10000 to 10000, in hundredths of a decibel; 0.5 gives 5000.
        if (info->flags & SND_FLAG_PAN) buffer->SetPan(int32_t(info->pan * 10000.0f));
        if (info->flags & SND_FLAG_FREQUENCY)
            buffer->SetFrequency(uint32_t(float(format->samplesPerSec) * info->frequency));
        // The 3D settings are skipped once the device has failed, but the start below is still
        // attempted.
        if (!m_failed && (info->flags & SND_FLAG_3D) && m_listener) {
            // With the default values, 600 times 0.15 gives full volume up to 90 units, and 600
            // times 15 sets the far limit at 9000.
            const float distance = (info->flags & SND_FLAG_OWN_DISTANCE) ? info->distanceScale : m_distance;
            if (CPlatDs3DBuffer* b3d = Query3d(buffer)) {
                b3d->SetMinDistance(distance * m_minScale, PLAT_DS3D_DEFERRED);
                b3d->SetMaxDistance(distance * m_maxScale, PLAT_DS3D_DEFERRED);
                b3d->SetPosition(info->pos[0], info->pos[1], info->pos[2], PLAT_DS3D_DEFERRED);
                // Query3d returned a reference of its own; the buffer itself lives on.
                b3d->Release();
            }
        }
        const uint32_t playFlags = (info->flags & SND_FLAGS_REPEATING) ? PLAT_DSBPLAY_LOOPING : 0;
        if (buffer->Play(0, 0, playFlags) == PLAT_DSERR_NODRIVER) m_failed = 1;
    }

    // Any error counts as not playing, so a caller waiting for the sound to end is not held up by
    // a lost driver.
    int IsPlaying(CDeviceSound* sound) override {
        uint32_t status = 0;
        const PlatHresult hr = Dsb(sound)->GetStatus(&status);
        if (hr == PLAT_DSERR_NODRIVER) {
            m_failed = 1;
            return 0;
        }
        return hr == PLAT_DS_OK && (status & PLAT_DSBSTATUS_PLAYING) ? 1 : 0;
    }

    int GetPosition(CDeviceSound* sound, uint32_t* position) override {
        // Only the play position is asked for; the null declines the write position.
        return Ds(sound)->GetCurrentPosition(position, nullptr) == PLAT_DS_OK ? 1 : 0;
    }

    int Lock(CDeviceSound* sound, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
             uint32_t* bytes2) override {
        CPlatDsBuffer* buffer = Ds(sound);
        PlatHresult hr = buffer->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, 0);
        // Restore brings back a lost buffer's memory but not its contents. Its own result is not
        // looked at, because the second Lock fails if it did not work. There is just this one
        // retry.
        if (hr == PLAT_DSERR_BUFFERLOST) {
            buffer->Restore();
            hr = buffer->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, 0);
        }
        return hr == PLAT_DS_OK ? 1 : 0;
    }

    // Takes back exactly the pointers and sizes that Lock handed out. The last argument is not
    // used.
    void Unlock(CDeviceSound* sound, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t) override {
        Dsb(sound)->Unlock(ptr1, bytes1, ptr2, bytes2);
    }

    // Playing a buffer that already sounds, now without the looping flag, lets it run to its end
    // and stop there instead of cutting it off.
    void StopLooping(CDeviceSound* sound) override { Dsb(sound)->Play(0, 0, 0); }

    // Expects hundredths of a decibel, at most 0. Lower values are clamped: -12000 becomes -10000.
    void SetVolume(CDeviceSound* sound, int32_t mb) override {
        CPlatDsBuffer* dsb = Dsb(sound);
        const int32_t volume = mb;
        ASSERT(volume <= DSBVOLUME_MAX);
        dsb->SetVolume(std::max(volume, DSBVOLUME_MIN));
    }

    void SetPan(CDeviceSound* sound, float pan) override { Dsb(sound)->SetPan(int32_t(pan * 10000.0f)); }

    void SetFrequency(CDeviceSound* sound, uint32_t hz) override { Dsb(sound)->SetFrequency(hz); }

    // The new position is heard only after the next UpdateListener, which lets many sounds move
    // together.
    void SetPosition(CDeviceSound* sound, const float pos[3]) override {
        if (!m_listener) return;
        if (CPlatDs3DBuffer* b3d = Query3d(Dsb(sound))) {
            b3d->SetPosition(pos[0], pos[1], pos[2], PLAT_DS3D_DEFERRED);
            b3d->Release();
        }
    }

    // Commits the listener's changes together with what Play and SetPosition have deferred since
    // the last call. It should therefore come after the sounds have been moved, or their changes
    // wait for the next one.
    void UpdateListener(const float pos[3], const float fwd[3]) override {
        if (!m_listener) return;
        m_listener->SetPosition(pos[0], pos[1], pos[2], PLAT_DS3D_DEFERRED);
        m_listener->SetOrientation({fwd[0], fwd[1], fwd[2]}, {0, 0, -1}, PLAT_DS3D_DEFERRED);
        // A commit the driver refuses stands where a fault inside the driver would be: once is
        // forgiven, a second time the device counts as failed and the engine leaves it.
        if (m_listener->CommitDeferredSettings() == PLAT_DS_OK) return;
        LogMsg(LOG_ERROR, "DirectSound initialization exception caught");
        // The faults add up over the life of the object, with good commits in between not clearing
        // them, so the two need not be consecutive.
        if (++m_commitFaults < 2) return;
        m_failed = 1;
        LogMsg(LOG_ERROR, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
    }

    // The values are kept even while the device is closed. CreatePrimary applies the rolloff at
    // the next Open, and Play reads the scales and the distance, so sounds already playing keep
    // their old range.
    void Set3dParams(float rolloff, float minScale, float maxScale, float distance) override {
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_distance = distance;
        // The 0 asks for the change at once, unlike the deferred settings elsewhere.
        if (m_listener) m_listener->SetRolloffFactor(rolloff, 0);
    }

    // Sends the whole preset in one property call through the probe buffer's property set, since
    // listener properties apply to every sound. With m_eaxUsed at 0 nothing is sent and hr stays
    // at success.
    void SetReverb(const SndReverbPreset* r) override {
        if (!m_listener || !m_eaxSet) return;
        PlatHresult hr = PLAT_DS_OK;
        if (m_eaxUsed == 2) {
            // The environment number and its size are constants here; the other values come from
            // the preset.
            const Eax2Listener e = {r->room,
                                    r->roomHF,
                                    r->roomRolloffFactor,
                                    r->decayTime,
                                    r->decayHFRatio,
                                    r->reflections,
                                    r->reflectionsDelay,
                                    r->reverb,
                                    r->reverbDelay,
                                    0,
                                    7.5f,
                                    r->environmentDiffusion,
                                    r->airAbsorptionHF,
                                    EAX_FLAGS_REVERB};
            hr = m_eaxSet->Set(EAX20_LISTENER, PROPERTY_ALL, &e, sizeof(e));
        } else if (m_eaxUsed == 3) {
            const PlatEaxReverb e = SndEaxReverb(*r, EAX_FLAGS_REVERB);
            hr = m_eaxSet->Set(EAX30_LISTENER, PROPERTY_ALL, &e, sizeof(e));
        }
        if (hr == PLAT_DS_OK) return;
        // A driver that refuses the reverb once will not take it later: EAX stays off until reopened.
        ReleaseEax();
        // SetOcclusion tests only this level, so clearing it stops occlusion as well.
        m_eaxUsed = 0;
    }

    // Does nothing for a software or a 2D buffer, because the property set is reached through a 3D
    // buffer in hardware. Unlike SetReverb, it queries the sound's own buffer.
    void SetOcclusion(CDeviceSound* sound, const SndOcclusion* o) override {
        if (m_eaxUsed == 0) return;
        uint32_t flags = 0, bytes = 0;
        Ds(sound)->GetCaps(&flags, &bytes);
        if (!(flags & PLAT_DSBCAPS_CTRL3D) || !(flags & PLAT_DSBCAPS_LOCHARDWARE)) return;
        CPlatDs3DBuffer* b3d = Query3d(Ds(sound));
        if (!b3d) return;
        CPlatKsPropertySet* set = nullptr;
        if (b3d->QueryPropertySet(&set) == PLAT_DS_OK && set) {
            // Errors are left alone: occlusion is a nicety the next update sets again.
            if (m_eaxUsed == 2) {
                // Only the values read from o vary; the rest are constants, as they are in the EAX
                // 3 block below.
                const Eax2Buffer e = {o->direct,
                                      o->directHF,
                                      o->room,
                                      o->roomHF,
                                      o->roomRolloffFactor,
                                      o->obstruction,
                                      o->obstructionLFRatio,
                                      o->occlusion,
                                      o->occlusionLFRatio,
                                      0.5f,
                                      0,
                                      0.0f,
                                      EAX_FLAGS_SOURCE};
                set->Set(EAX20_BUFFER, PROPERTY_ALL, &e, sizeof(e));
            } else {
                // Generation 3 is the only one left here, because Open sets the level to 0, 2 or
                // 3.
                const PlatEaxSource e = {o->direct,
                                      o->directHF,
                                      o->room,
                                      o->roomHF,
                                      o->obstruction,
                                      o->obstructionLFRatio,
                                      o->occlusion,
                                      o->occlusionLFRatio,
                                      1.5f,
                                      1.0f,
                                      o->exclusion,
                                      o->exclusionLFRatio,
                                      0,
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      1.0f,
                                      EAX_FLAGS_SOURCE};
                set->Set(EAX30_BUFFER, PROPERTY_ALL, &e, sizeof(e));
            }
            // Both interfaces were obtained for this call alone and must go again, or the buffer
            // would never reach its last reference.
            set->Release();
        }
        b3d->Release();
    }

    // Stays set across Close and Open; the engine has to call ClearFailure to reset it.
    int HasFailed() override { return m_failed; }
    void ClearFailure() override { m_failed = 0; }
    const char* GetDeviceName() override { return m_deviceName.c_str(); }
    const char* GetVendorName() override { return m_vendorName.c_str(); }
    // The generation the driver answered within the cap at Open, not the one the calls use. It
    // stays as it was even after SetReverb has given up on EAX.
    unsigned GetEaxLevel() override { return m_eaxDetected; }
    unsigned Get2dChannels() override { return m_2dChannels; }
    unsigned Get3dChannels() override { return m_3dChannels; }
    unsigned GetSpeakerClass() override { return m_speakerClass; }
    // Counts hardware streams and hardware copies only, not every sound in existence.
    unsigned GetSoundCount() override { return m_hardwareInUse; }
    // Read while opening, so a change takes effect at the next Open. The same goes for
    // SetForceStereo, whereas the hardware limit applies from the next duplicate on.
    void SetMaxEaxLevel(unsigned level) override { m_maxEax = level; }
    void SetMaxHardwareBuffers(unsigned count) override { m_maxHardware = count; }
    void SetForceStereo(int on) override { m_forceStereo = on; }
    void Update() override {}

private:
    void ReadSpeakers() {
        // Left at 0 if the query fails, which gives class 0.
        uint32_t config = 0;
        m_ds->GetSpeakerConfig(&config);
        // The low byte holds the speaker layout; the geometry sits in the bits above and is masked
        // off.
        switch (config & 0xFF) {
        case 3:
            m_speakerClass = 1;
            break;
        case 5:
            m_speakerClass = 2;
            break;
        case 6:
            m_speakerClass = 3;
            break;
        case 7:
            m_speakerClass = 4;
            break;
        default:
            m_speakerClass = 0;
            break;
        }
        // The class was taken from the configuration read before this change, so it still
        // describes the former setup.
        if (m_forceStereo) m_ds->SetSpeakerConfig(SPEAKER_STEREO | SPEAKER_GEOMETRY_WIDE << 16);
    }

    // Looks for the best primary buffer the driver will make: 3D with the long descriptor, 3D with
    // the short one, then one without 3D. The last leaves m_listener null, which turns the 3D
    // paths off. It counts on m_primary being null on entry, as Close leaves it.
    bool CreatePrimary() {
        PlatDsBufferDesc desc = {DESC_SIZE, PLAT_DSBCAPS_PRIMARYBUFFER | PLAT_DSBCAPS_CTRL3D, 0, 0, nullptr,
                                 {}};
        if (m_ds->CreateSoundBuffer(desc, &m_primary) != PLAT_DS_OK) {
            desc.size = DESC_SIZE_OLD;
            // All later buffers use the size that worked here.
            if (m_ds->CreateSoundBuffer(desc, &m_primary) == PLAT_DS_OK) m_descSize = DESC_SIZE_OLD;
        }
        if (!m_primary) {
            desc.flags = PLAT_DSBCAPS_PRIMARYBUFFER;
            desc.size = m_descSize;
            if (m_ds->CreateSoundBuffer(desc, &m_primary) != PLAT_DS_OK) m_primary = nullptr;
            return m_primary != nullptr;
        }
        void* listener = nullptr;
        if (m_primary->QueryInterface(PLAT_IID_DS3DLISTENER, &listener) == PLAT_DS_OK && listener) {
            m_listener = static_cast<CPlatDs3DListenerObject*>(listener);
            // DirectSound takes this as metres per unit, so one engine unit counts as an inch.
            // Both settings wait for the first commit in UpdateListener.
            m_listener->SetDistanceFactor(0.0254001f, PLAT_DS3D_DEFERRED);
            m_listener->SetRolloffFactor(m_rolloff, PLAT_DS3D_DEFERRED);
        }
        return true;
    }

    // Finds the number of voices by making tiny buffers until the driver refuses one. All of them
    // are released before returning, so the voices are free again. The result stops at 256 however
    // many the driver would grant.
    unsigned CountHardwareVoices(uint32_t flags) {
        CPlatDsBuffer* made[MAX_PROBE_BUFFERS] = {};
        unsigned count = 0;
        const PlatDsBufferDesc desc = {m_descSize, flags, 16, 0, &MONO16, {}};
        // Bounds are tested first, so made is not written past its end.
        while (count < MAX_PROBE_BUFFERS && m_ds->CreateSoundBuffer(desc, &made[count]) == PLAT_DS_OK &&
               made[count])
            ++count;
        for (unsigned i = 0; i < count; ++i) made[i]->Release();
        return count;
    }

    // EAX is reached only through the property set of a 3D buffer, so one small silent buffer is
    // kept for as long as EAX is in use. It is not part of m_hardwareInUse.
    void CreateEaxProbe() {
        const PlatDsBufferDesc desc = {
            m_descSize, PLAT_DSBCAPS_LOCHARDWARE | PLAT_DSBCAPS_CTRL3D, 16, 0, &MONO16, {}};
        if (m_ds->CreateSoundBuffer(desc, &m_probe) != PLAT_DS_OK) m_probe = nullptr;
        if (m_probe) {
            void* b3d = nullptr;
            if (m_probe->QueryInterface(PLAT_IID_DS3DBUFFER, &b3d) == PLAT_DS_OK && b3d) {
                auto* view = static_cast<CPlatDs3DBuffer*>(b3d);
                if (view->QueryPropertySet(&m_eaxSet) != PLAT_DS_OK) m_eaxSet = nullptr;
                // The property set holds its own reference, so the 3D view is not needed any
                // longer.
                view->Release();
            }
        }
        // Without a property set the probe is of no use, and releasing it gives its voice back.
        if (!m_eaxSet) ReleaseEax();
    }

    // Called from Close, from a refused reverb and from a failed probe, so it accepts either
    // pointer being null.
    void ReleaseEax() {
        if (m_probe) m_probe->Release();
        if (m_eaxSet) m_eaxSet->Release();
        m_probe = nullptr;
        m_eaxSet = nullptr;
    }

    bool Supports(const PlatGuid& set, uint32_t id) {
        uint32_t support = 0;
        // Both bits must be there: a property that can only be read answers with one of them and
        // does not count.
        return m_eaxSet->QuerySupport(set, id, &support) == PLAT_DS_OK &&
               (support & GET_AND_SET) == GET_AND_SET;
    }

    bool SupportsSlots(const PlatGuid (&slots)[4]) {
        for (const PlatGuid& slot : slots)
            if (!Supports(slot, PROPERTY_SLOT_ALL)) return false;
        return true;
    }

    // All generations are queried first and then searched from the newest down, so a driver that
    // answers several is taken at its highest within the cap.
    unsigned DetectEax() {
        if (!m_eaxSet) return 0;
        // Indexed by generation, which is why the first two places are filled and false.
        const bool counts[6] = {
            false,
            false,
            Supports(EAX20_LISTENER, PROPERTY_ALL) && Supports(EAX20_BUFFER, PROPERTY_ALL),
            Supports(EAX30_LISTENER, PROPERTY_ALL) && Supports(EAX30_BUFFER, PROPERTY_ALL),
            Supports(EAX40_CONTEXT, PROPERTY_ALL) && SupportsSlots(EAX40_SLOTS) &&
                Supports(EAX40_SOURCE, PROPERTY_ALL),
            Supports(EAX50_CONTEXT, PROPERTY_ALL) && SupportsSlots(EAX50_SLOTS) &&
                Supports(EAX50_SOURCE, PROPERTY_ALL)};
        for (unsigned generation = 5; generation >= 2; --generation)
            if (counts[generation] && m_maxEax > generation - 1) return generation;
        return 0;
    }

    // Travels through the enumeration's context pointer, since the callback is a static function
    // without access to the device.
    struct Enumeration {
        DsDevice* device;
        PlatGuid defaultId;
        bool haveDefault;
        std::string text;
    };

    static int EnumerateOne(const PlatGuid* guid, const char* description, const char* module,
                            void* context) {
        auto* e = static_cast<Enumeration*>(context);
        // DirectSound lists the default device once more under a null identifier. Skipping that
        // entry keeps it from being counted twice, and returning 1 asks for the next device.
        if (!guid || !description || !module) return 1;
        ++e->device->m_deviceCount;
        // Every device is counted, but only the default one adds its text and name.
        if (!e->haveDefault || !PlatGuidEqual(*guid, e->defaultId)) return 1;
        // The drivers here carry no version information, so the report has no version lines.
        char line[512];
        snprintf(line, sizeof(line), "Description  = %s\r\nModule       = %s\r\n", description, module);
        e->text += line;
        // The name is cut to 47 characters.
        e->device->m_deviceName = std::string(description).substr(0, 47);
        return 1;
    }

    // Runs once in the object's life, even over several opens, so the dump gets a single section.
    // It must follow the voice count and DetectEax, whose results it prints.
    void Report() {
        m_reported = true;
        m_deviceName = "Unknown Device";
        m_vendorName = "Unknown Vendor";
        // Can live on the stack, because the enumeration has finished all its callbacks by the
        // time it returns.
        Enumeration e = {this, {}, false, {}};
        auto getId = reinterpret_cast<FPlatGetDeviceId>(PlatDsEntry("GetDeviceID"));
        // The default playback identifier is an alias, and the enumeration reports real ones, so
        // it has to be resolved before they can be compared. If that fails, the names stay unknown
        // but the devices are still counted.
        e.haveDefault = getId && getId(&PLAT_DSDEVID_DEFAULTPLAYBACK, &e.defaultId) == PLAT_DS_OK;
        if (auto enumerate =
                reinterpret_cast<FPlatDirectSoundEnumerate>(PlatDsEntry("DirectSoundEnumerateA")))
            enumerate(&EnumerateOne, &e);
        static const char* const EAX_NAMES[6] = {"None", "None", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
        char tail[256];
        snprintf(tail, sizeof(tail),
                 "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                 int(m_3dChannels), int(m_2dChannels), EAX_NAMES[std::min(m_eaxDetected, 5u)],
                 int(m_deviceCount));
        e.text += tail;
        ErrorDumpAddSection("DirectSound Device Info", e.text.c_str());
    }

    // Makes a separate hardware buffer and copies the samples over, since a DirectSound duplicate
    // would share the software buffer's memory. Any failure returns null with nothing left behind,
    // and DuplicateSound then decides on the fallback.
    CPlatDsBuffer* HardwareCopy(CPlatDsBuffer* from, uint32_t flags, uint32_t bytes) {
        PlatDsWaveFormat format = {};
        if (!m_ds || from->GetFormat(&format) != PLAT_DS_OK) return nullptr;
        // The two location flags exclude each other, so the software one is cleared; the controls
        // carry over.
        const uint32_t hwFlags = (flags & ~uint32_t(PLAT_DSBCAPS_LOCSOFTWARE)) | PLAT_DSBCAPS_LOCHARDWARE;
        const PlatDsBufferDesc desc = {m_descSize, hwFlags, bytes, 0, &format, {}};
        CPlatDsBuffer* copy = nullptr;
        if (m_ds->CreateSoundBuffer(desc, &copy) != PLAT_DS_OK || !copy) return nullptr;
        void *src1 = nullptr, *src2 = nullptr, *dst1 = nullptr, *dst2 = nullptr;
        uint32_t srcN1 = 0, srcN2 = 0, dstN1 = 0, dstN2 = 0;
        PlatHresult hr = from->Lock(0, bytes, &src1, &srcN1, &src2, &srcN2, 0);
        if (hr == PLAT_DS_OK) {
            hr = copy->Lock(0, bytes, &dst1, &dstN1, &dst2, &dstN2, 0);
            // The source is locked by now and would stay so if only the copy were given up.
            if (hr != PLAT_DS_OK) from->Unlock(src1, srcN1, src2, srcN2);
        }
        if (hr != PLAT_DS_OK) {
            LogMsg(LOG_DEBUG, "DsDev::DsLock() failed %#x", unsigned(hr));
            copy->Release();
            return nullptr;
        }
        // Both locks start at offset 0 and span the buffer, so the first parts hold all of the
        // data.
        memcpy(dst1, src1, std::min(srcN1, dstN1));
        for (CPlatDsBuffer* b : {from, copy}) {
            const PlatHresult unlocked =
                b == from ? b->Unlock(src1, srcN1, src2, srcN2) : b->Unlock(dst1, dstN1, dst2, dstN2);
            // The samples are already in place, so a failed unlock is only logged and the copy is
            // still used.
            if (unlocked != PLAT_DS_OK) LogMsg(LOG_DEBUG, "DsUnlock failed %#x", unsigned(unlocked));
        }
        // Counted only once the copy is complete; Release recognises it by its hardware flag.
        ++m_hardwareInUse;
        return copy;
    }

    // Returns a new reference that the caller must release, or null if the buffer has no 3D
    // interface.
    static CPlatDs3DBuffer* Query3d(CPlatDsBuffer* buffer) {
        void* view = nullptr;
        if (buffer->QueryInterface(PLAT_IID_DS3DBUFFER, &view) != PLAT_DS_OK) return nullptr;
        return static_cast<CPlatDs3DBuffer*>(view);
    }

    // This pointer and the four after it each hold one reference while set, and null means the
    // feature is absent.
    CPlatDirectSound* m_ds = nullptr;
    CPlatDsBuffer* m_primary = nullptr;
    CPlatDs3DListenerObject* m_listener = nullptr;
    CPlatDsBuffer* m_probe = nullptr;
    CPlatKsPropertySet* m_eaxSet = nullptr;
    uint32_t m_descSize = DESC_SIZE;
    std::string m_deviceName = "Unknown Device";
    std::string m_vendorName = "Unknown Vendor";
    // m_eaxDetected is what the driver answered, for reports; m_eaxUsed picks the property blocks.
    unsigned m_deviceCount = 0, m_speakerClass = 0, m_eaxDetected = 0, m_eaxUsed = 0;
    unsigned m_2dChannels = 0, m_3dChannels = 0, m_hardwareInUse = 0;
    int m_failed = 0;
    unsigned m_commitFaults = 0;
    // By default neither EAX nor the hardware copies are held back: 5 is the highest generation
    // looked for, and 256 the most voices the probe can count.
    unsigned m_maxEax = 5, m_maxHardware = 256;
    int m_forceStereo = 0;
    float m_rolloff = 1.0f, m_minScale = 0.15f, m_maxScale = 15.0f, m_distance = 600.0f;
    bool m_reported = false;
};

} // namespace

// Built on the first call and shared by all callers, who must not delete it.
CSoundDevice* SndGetDsDevice() {
    static DsDevice s_device;
    return &s_device;
}
