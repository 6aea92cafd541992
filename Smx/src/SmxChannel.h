// SmxChannel.h: the channel a channel handle names: everything the caller set (volume, frequency, pan or
// speaker levels, mute, pause, 3D placement, loop range, delays, group), driving one to sixteen voices of an
// output, and the sort key by which the system steals channels and moves them between real and emulated
// voices.
#pragma once

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxList.h"

#include <cstdint>

namespace Smx {

class ChannelGroupI;
class SystemI;
struct RolloffPoint;
struct SoundMarker;

// Channel flags beside CHANNEL_FLAG_VIRTUAL_BEFORE_START and CHANNEL_FLAG_MUTED (SmxChannelReal.h).
enum : unsigned {
    CHANNEL_FLAG_PAUSED = 0x01,
    CHANNEL_FLAG_OWN_MUTE = 0x02,
    CHANNEL_FLAG_CHANGED = 0x10, // 3D or audibility changed since the last sort key
    CHANNEL_FLAG_FORCED_VIRTUAL = 0x40,
    CHANNEL_FLAG_INPUT_LEVELS = 0x80,
    CHANNEL_FLAG_START_PENDING = 0x100,
    CHANNEL_FLAG_STOP_DEFERRED = 0x400,
};

constexpr unsigned CHANNEL_KEY_NOT_PLAYING = 0xFFFFFFFFu;
constexpr int CHANNEL_MAX_VOICES = 16;

// Callback types, and the callback a channel calls with (handle, type, user value, a, b).
enum : int { CHANNEL_CALLBACK_END = 0, CHANNEL_CALLBACK_VIRTUAL = 1, CHANNEL_CALLBACK_MARKER = 2 };
typedef Result (*FChannelCallback)(unsigned handle, int type, void* userValue, int a, int b);

// Handle layout: system index in bits 28-31, slot in 16-27, generation in 0-15.
inline unsigned channelHandleSystem(unsigned handle) {
    return handle >> 28;
}
inline int channelHandleSlot(unsigned handle) {
    return int((handle >> 16) & 0xFFF);
}
inline unsigned channelHandleGeneration(unsigned handle) {
    return handle & 0xFFFF;
}

// What a stop does beyond stopping the voices.
struct ChannelStop {
    bool newHandle;      // the old handle falls one generation behind
    bool final;          // back to the free list, out of the priority list
    bool resetCallbacks; // the callbacks and the marker cursor are forgotten
    bool releaseVoices;  // the voices go back to their pools
    bool callEnd;        // the end callback is called
    bool toMasterGroup;
    bool voiceArg;    // passed on to each voice's stop
    bool honourDelay; // a set end delay defers the stop
};

// What a swap between real and emulated voices carries over.
struct ChannelState {
    float* levels;
    ChannelReal* voice;
    unsigned mode;
    unsigned position;
    unsigned loopStart, loopEnd;
    SoundI* sound;
    DSPI* dsp;
    int loopCount;
    bool mute;
    bool paused;
};

class ChannelI : public VoiceParent {
public:
    ListNode listLink;     // the system's free or playing list
    ListNode priorityLink; // the system's priority list, by ascending sortKey
    unsigned issuedHandle = 0;
    SystemI* system = nullptr;
    int voiceCount = 1;
    ChannelReal* voices[CHANNEL_MAX_VOICES] = {};
    unsigned handle = 0;
    int priority = 128;
    unsigned sortKey = CHANNEL_KEY_NOT_PLAYING;
    SoundMarker* markerCursor = nullptr;
    unsigned lastPosition = 0;
    ChannelGroupI* channelGroup = nullptr;
    ListNode groupLink; // the group's channel list
    float fadeTarget = 1.0f;
    unsigned endDelayMs = 0;
    float* levelBlock = nullptr; // from the speaker-level pool; VoiceParent::levels shows it to the voices
    float directTarget = 0.0f;
    float reverbTarget = 0.0f;
    const RolloffPoint* rolloffPoints = nullptr;
    int rolloffPointCount = 0;
    FChannelCallback callbacks[3] = {};
    void* callbackData[3] = {};

    ChannelI();
    ChannelI(const ChannelI&) = delete;
    ChannelI& operator=(const ChannelI&) = delete;

    // Slot index of system (whose systemIndex is set) with handle generation 1.
    void construct(SystemI* owner, int slot);
    // The next generation (65535 wraps to 1) after handle (issue) or issuedHandle; with issue both take it.
    void newHandle(bool issue);

    // Starts the voices the system attached (findChannel); fresh resets the channel from the sound.
    Result play(SoundI* sound, bool paused, bool fresh, bool startMuted);
    Result playDsp(DSPI* dsp, bool paused, bool fresh, bool startMuted);
    Result stop(const ChannelStop& how);
    // The caller's stop: final, new handle, voices back, end callback, honouring an end delay.
    Result stop();

    Result setPaused(bool paused);
    Result getPaused(bool* out) const;
    Result setMute(bool mute);
    Result getMute(bool* out) const;
    Result setVolume(float volume, bool forceSortKey);
    Result getVolume(float* out) const;
    Result setFrequency(float hz);
    Result getFrequency(float* out) const;
    Result setPan(float pan, bool apply);
    Result setSpeakerMix(const float levels[8], bool apply);
    Result setSpeakerLevels(int speaker, const float* levels, int count, bool apply);
    Result getSpeakerLevels(int speaker, float* levels, int count) const;
    Result setDelay(int kind, unsigned value, unsigned low);
    Result setChannelGroup(ChannelGroupI* group, bool apply);
    Result setPosition(unsigned position, unsigned unit);
    Result getPosition(unsigned* out, unsigned unit) const;
    Result setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit);
    Result getLoopRange(unsigned* start, unsigned* end) const;
    Result setLoopCount(int count);
    Result getLoopCount(int* out) const;
    Result setModeBits(unsigned mode);
    Result getModeBits(unsigned* out) const;

    // RESULT_CHANNEL_REUSED once the channel plays under another handle; an ended channel leaves the
    // priority list's order for its tail.
    Result isPlaying(bool* out);
    Result isVirtual(bool* out) const;
    Result getAudibility(float* out, bool withFade) const;
    Result getCurrentSound(SoundI** out) const;
    Result getCurrentDsp(DSPI** out) const;
    Result getDspHead(DSPI** out) const;
    // What the channel just played, from its first voice (SmxSpectrum.h); RESULT_BAD_HANDLE without one.
    Result getSpectrum(float* out, int numValues, int channel, int window) const;
    Result getWaveData(float* out, int count, int channel) const;
    Result getRealChannels(ChannelReal*** out, int* count);

    // 3D placement (SmxChannel3D.cpp); RESULT_NOT_3D unless the first voice is 3D.
    Result set3DAttributes(const float* position, const float* velocity);
    Result set3DMinMaxDistance(float min, float max);
    Result set3DOcclusion(float direct, float reverb, bool setTargets);
    // The channel's send to the reverbs, on each voice; the read comes from the first.
    Result setReverbMix(const ChannelReverbProperties* properties);
    Result getReverbMix(ChannelReverbProperties* properties) const;

    // The system's passes: advance by deltaMs (occlusion smoothing, deferred stop, 3D, markers, voices).
    Result update(int deltaMs);
    Result updateSortKey();
    Result forceVirtual(bool on);
    Result captureState(ChannelState* record) const;
    Result restoreState(const ChannelState& record);
    Result returnToFreeList();
    // Fires the marker callbacks passed since the last check, or only places the cursor (reposition).
    Result checkMarkers(bool reposition);

    bool is3D() const;
    // The sound given to play (a split sample's voices play its parts); null without voices.
    SoundI* currentSound() const { return voices[0] ? m_sound : nullptr; }
    // Stops the channel (keeping its level block) and plays what it played on the given voices, with its
    // group and the captured state.
    Result swapVoices(const ChannelState& state, ChannelReal** given, int count, const ChannelStop& how,
                      ChannelGroupI* group, bool wasPending);

private:
    // The group's unit and effective gains, as the voices read them.
    void syncGroup();
    Result attachSound(SoundI* sound, bool fresh);
    Result attachDsp(DSPI* dsp, bool fresh);
    Result startVoices(bool fresh, bool startMuted);
    void applyDefaults(float frequency, float volume, float pan, float frequencyVariation,
                       float volumeVariation, float panVariation, unsigned channelMask, int channels);
    Result applySpeakers(bool apply);
    // Distance, cone and doppler from the listeners (SmxChannel3D.cpp).
    Result update3D(int deltaMs);
    Result updateOcclusion(int deltaMs);
    bool effectiveMute() const;
    bool effectivePause() const;

    SoundI* m_sound = nullptr;
    bool m_keepLevels = false;
};

} // namespace Smx
