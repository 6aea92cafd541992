// SndSmx.cpp: the mixing-library device. Each device sound shares one library sound with its duplicates
// and owns the channel of its last play; every call into the library holds the device's lock, since the
// decode thread fills streams while the game thread plays them.
#include "Engine/Sound/Smx/SndSmx.h"

#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Snd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Also the largest stream that CreateSound accepts without data, since its initial contents come
// from a block of this size.
constexpr uint32_t SILENCE_BYTES = 1411200; // 8 seconds of 44.1 kHz 16-bit stereo
constexpr int SOFTWARE_CHANNELS = 128;
constexpr int DSP_BUFFER_LENGTH = 1024;
// A driver with this bit gets the longest buffering in DspBuffers, ahead of the other settings.
constexpr unsigned CAPS_EMULATED = 0x2;
constexpr int SPEAKER_MODE_STEREO = 2;
// Metres per engine unit, handed to the library in Set3dParams: the default distance of 600 units
// is about 15.24 m.
constexpr float DISTANCE_FACTOR = 0.0254001f; // the engine's units are inches
// Headerless memory tells the library nothing about itself, so CreateSound must supply length,
// channels, rate and sample format.
constexpr unsigned MODE_RAW_MEMORY = Smx::MODE_SOFTWARE_MIX | Smx::MODE_FROM_MEMORY | Smx::MODE_HEADERLESS;

// Filled by position, so the order has to match the members of SndSmxCalls. Two entries of the
// same signature that changed places would still compile.
const SndSmxCalls LIBRARY = {SmxSystemCreate,
                             SmxSystemRelease,
                             SmxSystemSetOutput,
                             SmxSystemGetNumDrivers,
                             SmxSystemGetDriverInfo,
                             SmxSystemGetDriverCaps,
                             SmxSystemSetSoftwareChannels,
                             SmxSystemSetDSPBufferSize,
                             SmxSystemSetSpeakerMode,
                             SmxSystemInit,
                             SmxSystemUpdate,
                             SmxSystemSet3DSettings,
                             SmxSystemSet3DListener,
                             SmxSystemGetHardwareChannels,
                             SmxSystemCreateSound,
                             SmxSystemPlaySound,
                             SmxSoundRelease,
                             SmxSoundLock,
                             SmxSoundUnlock,
                             SmxChannelStop,
                             SmxChannelSetPaused,
                             SmxChannelSetVolume,
                             SmxChannelSetFrequency,
                             SmxChannelSetPan,
                             SmxChannelGetPosition,
                             SmxChannelSet3DAttributes,
                             SmxChannelSet3DMinMaxDistance,
                             SmxChannelIsPlaying,
                             SmxChannelSetLoopCount};

// Calls into the library go through this table so that it can be replaced as a whole. Handles
// belong to the table that made them, so change it while the device is closed.
const SndSmxCalls* s_calls = &LIBRARY;
// Null before a system is created and again after Close; CreateSound, Play and Close test it for
// that reason.
HSmxSystem s_system = nullptr;

// One library sound with the number of SmxSound objects using it. The counts here and in SmxSound
// are plain integers because they change under the device's lock.
struct SharedSample {
    unsigned refs = 1;
    HSmxSound sound = nullptr;
};

struct SmxSound {
    unsigned refs = 1;
    SharedSample* shared = nullptr;
    // Channel of the last accepted play, 0 before the first. The control methods act on it, so
    // they do nothing on a sound that has not been played.
    HSmxChannel channel = 0;
    HSmxSound GetSound() const { return shared ? shared->sound : nullptr; }
    HSmxChannel GetChannel() const { return channel; }
};

SmxSound* Smxs(CDeviceSound* sound) {
    return reinterpret_cast<SmxSound*>(sound);
}

// The engine's own calls never pass a missing sound; the assertion names it.
SmxSound* Checked(CDeviceSound* sound) {
    SmxSound* smxsound = Smxs(sound);
    ASSERT(smxsound);
    return smxsound;
}

// For calls that need the library sound itself, such as Lock and Play; the channel controls get by
// with Checked.
SmxSound* WithSound(CDeviceSound* sound) {
    SmxSound* smxsound = Smxs(sound);
    ASSERT(smxsound && smxsound->GetSound());
    return smxsound;
}

// A sound whose play the library refused has no channel: what would change it does nothing.
HSmxChannel ChannelOf(CDeviceSound* sound) {
    return Checked(sound)->GetChannel();
}

class CSmxDevice final : public CSoundDevice {
public:
    int Open() override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (SetUp()) return 1;
        LogMsg(LOG_ERROR, "Unable to initialize Smx.");
        return 0;
    }

    void Close() override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!s_system) return;
        s_calls->systemRelease(s_system);
        s_system = nullptr;
    }

    CDeviceSound* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                              const void* data) override {
        unsigned mode = MODE_RAW_MEMORY;
        // Looping is fixed in the mode at creation, and Play sets the loop count to match from the
        // same flag group.
        mode |= (flags & SND_FLAGS_REPEATING) ? Smx::MODE_LOOP_FORWARD : Smx::MODE_NO_LOOP;
        mode |= (flags & SND_FLAG_3D) ? Smx::MODE_3D_SOUND | Smx::MODE_WORLD_POSITION : Smx::MODE_2D_SOUND;
        Smx::CreateSoundInfo info = {};
        info.size = sizeof(info);
        info.length = bytes;
        info.channels = format->channels;
        info.frequency = int(format->samplesPerSec);
        info.format = Smx::SAMPLEFORMAT_INT16; // the engine hands every device 16-bit PCM
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // No data means a stream that will be filled later through Lock and Unlock. It starts as
        // silence, so nothing stray is heard before the first fill.
        if (!data) {
            ASSERT(SILENCE_BYTES >= bytes);
            // The block is a member, so the memory handed to the library is still there after this
            // call returns.
            m_silence.assign(SILENCE_BYTES, 0);
            data = m_silence.data();
        }
        // Before Open and after Close there is no system, and the result is null just as when the
        // library refuses the sound.
        HSmxSound sound = nullptr;
        if (!s_system || s_calls->systemCreateSound(s_system, data, mode, &info, &sound) != Smx::RESULT_OK)
            return nullptr;
        auto* result = new SmxSound;
        result->shared = new SharedSample;
        result->shared->sound = sound;
        return reinterpret_cast<CDeviceSound*>(result);
    }

    CDeviceSound* DuplicateSound(CDeviceSound* sound) override {
        SmxSound* smxsound = Checked(sound);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The copy shares the sample but starts with channel 0, so it counts as not playing until
        // its own Play.
        auto* copy = new SmxSound;
        copy->shared = smxsound->shared;
        ++copy->shared->refs;
        return reinterpret_cast<CDeviceSound*>(copy);
    }

    void AddRef(CDeviceSound* sound) override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        ++Checked(sound)->refs;
    }

    void Release(CDeviceSound* sound) override {
        SmxSound* smxsound = Checked(sound);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (--smxsound->refs) return;
        SharedSample* shared = smxsound->shared;
        // This is the last object using the sample, so the library sound goes with it. While
        // duplicates remain, only the count drops.
        if (shared->refs == 1 && shared->sound) {
            s_calls->soundRelease(shared->sound);
            shared->sound = nullptr;
        }
        if (--shared->refs == 0) delete shared;
        if (smxsound->channel) s_calls->channelStop(smxsound->channel);
        delete smxsound;
    }

    // The library splits a range that wraps around the end of the sound. ptr1 is required; the
    // other three outputs may be null. Returns 0 when the library refuses the lock.
    int Lock(CDeviceSound* sound, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
             uint32_t* bytes2) override {
        SmxSound* smxsound = WithSound(sound);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        unsigned n1 = 0, n2 = 0;
        // A local takes the second pointer because the library call always gets a place to write
        // it, while ptr2 may be null.
        void* p2 = nullptr;
        const bool ok =
            s_calls->soundLock(smxsound->GetSound(), offset, bytes, ptr1, &p2, &n1, &n2) == Smx::RESULT_OK;
        if (bytes1) *bytes1 = n1;
        if (ptr2) *ptr2 = p2;
        if (bytes2) *bytes2 = n2;
        return ok ? 1 : 0;
    }

    void Unlock(CDeviceSound* sound, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2,
                uint32_t) override {
        SmxSound* smxsound = WithSound(sound);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The library takes both pointers first and then both sizes, unlike this method's own
        // parameters. The written count is not used here.
        s_calls->soundUnlock(smxsound->GetSound(), ptr1, ptr2, bytes1, bytes2);
    }

    void Play(const SndInfo* info, const SndWaveFormat* format, CDeviceSound* sound) override {
        SmxSound* smxsound = WithSound(sound);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        HSmxChannel channel = 0;
        // The true starts the channel paused. It gets volume, pan, pitch and place while silent
        // and is released at the end, so no moment is heard with default settings.
        if (!s_system || s_calls->systemPlaySound(s_system, Smx::CHANNEL_PICK, smxsound->GetSound(), true,
                                                  &channel) != Smx::RESULT_OK)
            return;
        // Stored before SetVolume, which finds the channel through the sound. If the library
        // refused the play, the earlier channel stays in place.
        smxsound->channel = channel;
        SetVolume(sound, info->effVolume);
        if (info->flags & SND_FLAGS_REPEATING) s_calls->channelSetLoopCount(channel, -1);
        if (info->flags & SND_FLAG_PAN) s_calls->channelSetPan(channel, info->pan);
        // The frequency in SndInfo is a ratio to the recorded rate: 0.5 on a 44,100 Hz sound sets
        // 22,050 Hz. SetFrequency, in contrast, gets hertz.
        if (info->flags & SND_FLAG_FREQUENCY)
            s_calls->channelSetFrequency(channel, info->frequency * float(format->samplesPerSec));
        if (info->flags & SND_FLAG_3D) {
            const float distance = (info->flags & SND_FLAG_OWN_DISTANCE) ? info->distanceScale : m_distance;
            // A sound with its own distance uses that in place of the device's. With the defaults,
            // 600 gives a minimum of 90 and a maximum of 9,000 units.
            s_calls->channelSet3DMinMaxDistance(channel, distance * m_minScale, distance * m_maxScale);
            const float still[3] = {0, 0, 0};
            s_calls->channelSet3DAttributes(channel, info->pos, still);
        }
        s_calls->channelSetPaused(channel, false);
    }

    int IsPlaying(CDeviceSound* sound) override {
        const HSmxChannel channel = ChannelOf(sound);
        if (!channel) return 0;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Starts as false, so a query that fails without writing the value reads as not playing.
        bool playing = false;
        s_calls->channelIsPlaying(channel, &playing);
        return playing ? 1 : 0;
    }

    int GetPosition(CDeviceSound* sound, uint32_t* position) override {
        const HSmxChannel channel = ChannelOf(sound);
        // Returns before writing to position, so the caller must check the result before using it.
        if (!channel) return 0;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        unsigned at = 0;
        const bool ok = s_calls->channelGetPosition(channel, &at, Smx::UNIT_PCM_BYTES) == Smx::RESULT_OK;
        *position = at;
        return ok ? 1 : 0;
    }

    void StopLooping(CDeviceSound* sound) override {
        const HSmxChannel channel = ChannelOf(sound);
        if (!channel) return;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Sets the loop count to zero and does not stop the channel itself.
        s_calls->channelSetLoopCount(channel, 0);
    }

    void SetVolume(CDeviceSound* sound, int32_t mb) override {
        const HSmxChannel channel = ChannelOf(sound);
        if (!channel) return;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Hundredths of a decibel, limited to -10,000 to 0, so a sound can be lowered but not
        // raised above its recorded level: 600 becomes 0 and gives 1.0, -2,000 gives 0.1.
        const int32_t clamped = std::clamp(mb, -10000, 0);
        s_calls->channelSetVolume(channel, std::pow(10.0f, float(clamped) / 2000.0f));
    }

    void SetFrequency(CDeviceSound* sound, uint32_t hz) override {
        const HSmxChannel channel = ChannelOf(sound);
        if (!channel) return;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        s_calls->channelSetFrequency(channel, float(hz));
    }

    void SetPan(CDeviceSound* sound, float pan) override {
        const HSmxChannel channel = ChannelOf(sound);
        if (!channel) return;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        s_calls->channelSetPan(channel, pan);
    }

    void SetPosition(CDeviceSound* sound, const float pos[3]) override {
        ASSERT(s_system);
        const HSmxChannel channel = ChannelOf(sound);
        if (!channel) return;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The engine passes no velocities, so sources and listener are reported as standing still.
        const float still[3] = {0, 0, 0};
        s_calls->channelSet3DAttributes(channel, pos, still);
    }

    void UpdateListener(const float pos[3], const float fwd[3]) override {
        ASSERT(s_system);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const float still[3] = {0, 0, 0}, up[3] = {0, 0, -1};
        s_calls->systemSet3DListener(s_system, 0, pos, still, fwd, up);
    }

    // The rolloff reaches the library at once for the whole system. The scales and the distance
    // are only stored, and the next 3D Play reads them.
    void Set3dParams(float rolloff, float minScale, float maxScale, float distance) override {
        ASSERT(s_system);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_distance = distance;
        s_calls->systemSet3DSettings(s_system, 1.0f, DISTANCE_FACTOR, rolloff);
    }

    void Update() override {
        ASSERT(s_system);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        s_calls->systemUpdate(s_system);
    }

    // The pointer belongs to the string member and can become invalid when the next Open sets the
    // name again.
    const char* GetDeviceName() override { return m_deviceName.c_str(); }
    const char* GetVendorName() override { return m_vendorName.c_str(); }
    unsigned GetEaxLevel() override { return m_eaxUsed; }
    unsigned Get2dChannels() override { return unsigned(m_2dChannels); }
    unsigned Get3dChannels() override { return unsigned(m_3dChannels); }
    unsigned GetSpeakerClass() override { return m_speakerClass; }
    // Just stored. RecogniseDriver reads it during Open, so a later change does not alter the
    // reported level until the device is reopened.
    void SetMaxEaxLevel(unsigned level) override { m_maxEax = level; }
    // Read during Open as well, when the speaker mode is set.
    void SetForceStereo(int on) override { m_forceStereo = on; }
    int HasFailed() override { return 0; }
    void ClearFailure() override {}
    unsigned GetSoundCount() override { return 0; }
    void SetReverb(const SndReverbPreset*) override {}
    void SetOcclusion(CDeviceSound*, const SndOcclusion*) override {}
    void SetMaxHardwareBuffers(unsigned) override {}

private:
    // Creates the system, configures it, initialises it and then reads the channel counts. The
    // output, speaker mode, software channels and buffering are chosen ahead of systemInit, which
    // starts the system with them.
    bool SetUp() {
        // The engine's window must exist before the device can be opened.
        if (!SndGetWindow()) return false;
        if (s_calls->systemCreate(&s_system) != Smx::RESULT_OK || !s_system) {
            s_system = nullptr;
            return false;
        }
        // Puts the placeholders back, so a reopen that recognises no driver does not show the name
        // from the previous one.
        m_deviceName = "Unknown Device";
        m_vendorName = "Unknown Vendor";
        if (s_calls->systemGetNumDrivers(s_system, &m_driverCount) != Smx::RESULT_OK) return false;
        RecogniseDriver();
        if (s_calls->systemSetSoftwareChannels(s_system, SOFTWARE_CHANNELS) != Smx::RESULT_OK) return false;
        unsigned caps = 0;
        int minRate = 0, maxRate = 0, speakerMode = 0;
        if (s_calls->systemGetDriverCaps(s_system, 0, &caps, &minRate, &maxRate, &speakerMode) !=
            Smx::RESULT_OK)
            return false;
        // Derived from the driver's own mode: 4 gives 2, 5 gives 3, 6 gives 4 and the rest give 0.
        // Forcing stereo changes the mode set below but not this class.
        m_speakerClass = speakerMode == 4 ? 2 : speakerMode == 5 ? 3 : speakerMode == 6 ? 4 : 0;
        if (s_calls->systemSetSpeakerMode(s_system, m_forceStereo ? SPEAKER_MODE_STEREO : speakerMode) !=
            Smx::RESULT_OK)
            return false;
        if (s_calls->systemSetDSPBufferSize(s_system, DSP_BUFFER_LENGTH, DspBuffers(caps)) != Smx::RESULT_OK)
            return false;
        // WINMM is tested first and wins when both settings are on. It also replaces the buffer
        // count chosen just above with 10, whatever DspBuffers returned.
        if (SndGetValue(SND_VALUE_WINMM)) {
            if (s_calls->systemSetOutput(s_system, Smx::OUTPUT_WINMM) != Smx::RESULT_OK ||
                s_calls->systemSetDSPBufferSize(s_system, DSP_BUFFER_LENGTH, 10) != Smx::RESULT_OK)
                return false;
        } else if (SndGetValue(SND_VALUE_ASIO)) {
            if (s_calls->systemSetOutput(s_system, Smx::OUTPUT_ASIO) != Smx::RESULT_OK) return false;
        }
        if (s_calls->systemInit(s_system, SOFTWARE_CHANNELS, 0, nullptr) != Smx::RESULT_OK) return false;
        int total = 0;
        if (s_calls->systemGetHardwareChannels(s_system, &m_2dChannels, &m_3dChannels, &total) !=
            Smx::RESULT_OK)
            return false;
        // Once per run is enough, so a reopen does not add the section to the error dump again.
        if (!m_reported) Report();
        return true;
    }

    // The real driver is the one whose capabilities match the primary driver's, which stands in for it.
    void RecogniseDriver() {
        unsigned refCaps = 0;
        int refMin = 0, refMax = 0, refMode = 2;
        for (int driver = 0; driver < m_driverCount; ++driver) {
            // Zeroed here and terminated again after the call, so the comparison gets a valid
            // string even if the library writes nothing or fills the whole array.
            char name[128] = {};
            s_calls->systemGetDriverInfo(s_system, driver, name, sizeof(name), nullptr);
            name[sizeof(name) - 1] = 0;
            unsigned caps = 0;
            int minRate = 0, maxRate = 0, mode = 0;
            if (strcmp(name, "Primary Sound Driver") == 0) {
                s_calls->systemGetDriverCaps(s_system, driver, &refCaps, &refMin, &refMax, &refMode);
                // The primary entry only supplies the values to compare with and is not itself a
                // candidate.
                continue;
            }
            s_calls->systemGetDriverCaps(s_system, driver, &caps, &minRate, &maxRate, &mode);
            if (caps != refCaps || minRate != refMin || maxRate != refMax || mode != refMode) continue;
            m_deviceName = std::string(name).substr(0, 47);
            // The highest bit present decides: 0x700 gives 4, 0x300 gives 3, 0x100 gives 2. With
            // the default maximum of 3, a found level of 4 is then used as 3.
            m_eaxFound = (caps & 0x400) ? 4 : (caps & 0x200) ? 3 : (caps & 0x100) ? 2 : 0;
            m_eaxUsed = std::min(m_eaxFound, m_maxEax);
            return;
        }
    }

    // Number of mixing buffers of DSP_BUFFER_LENGTH each, from 10 x 1,024 = 10,240 down to 4 x
    // 1,024 = 4,096. Fewer buffers shorten the delay but leave less slack before the sound breaks
    // up. An emulated driver gets 10 even when fast buffers are asked for.
    int DspBuffers(unsigned caps) const {
        if (caps & CAPS_EMULATED) return 10;
        if (SndGetValue(SND_VALUE_FAST_BUFFER)) return 4;
        const int quality = SndGetQuality();
        // Quality 0 or 1 gives 8 buffers, 2 gives 6 and anything higher gives 4.
        return quality < 2 ? 8 : quality == 2 ? 6 : 4;
    }

    void Report() {
        m_reported = true;
        static const char* const EAX_NAMES[6] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
        char text[256];
        snprintf(text, sizeof(text),
                 "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                 m_3dChannels, m_2dChannels, EAX_NAMES[std::min(m_eaxFound, 5u)], m_driverCount);
        ErrorDumpAddSection("DirectSound Device Info", text);
    }

    // Recursive because Play holds it while calling SetVolume, which locks it again.
    std::recursive_mutex m_lock;
    std::string m_deviceName = "Unknown Device";
    std::string m_vendorName = "Unknown Vendor";
    int m_driverCount = 0, m_2dChannels = 0, m_3dChannels = 0;
    unsigned m_eaxFound = 0, m_eaxUsed = 0, m_speakerClass = 0;
    unsigned m_maxEax = 3;
    int m_forceStereo = 0;
    float m_rolloff = 1.0f, m_minScale = 0.15f, m_maxScale = 15.0f, m_distance = 600.0f;
    // Filled by CreateSound when it gets no data, and kept for the life of the device.
    std::vector<uint8_t> m_silence;
    bool m_reported = false;
};

} // namespace

CSoundDevice* SndGetSmxDevice() {
    // Built on the first call, so it does not depend on the order in which other global objects
    // are set up.
    static CSmxDevice s_device;
    return &s_device;
}

// A caller can copy this table, replace single entries and pass the copy to SndSmxSetCallsForTest.
const SndSmxCalls& SndSmxLibraryCalls() {
    return LIBRARY;
}

// Keeps the pointer, not a copy, so the table must outlive its use. Null restores the real
// library.
void SndSmxSetCallsForTest(const SndSmxCalls* calls) {
    s_calls = calls ? calls : &LIBRARY;
}
