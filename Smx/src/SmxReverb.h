// SmxReverb.h: a reverb object: up to four instances, each with the properties last set, the SFX reverb
// unit that renders them and every channel's send to it; for a 3D reverb zone also its place, radii and
// fade. The blending helpers weigh zones' properties together the way the ear averages rooms.
#pragma once

#include "Smx/src/SmxList.h"
#include "Smx/src/SmxReverbProperties.h"

#include "Smx/Smx.h"

namespace Smx {

class DSPI;
class DSPConnection;
class SystemI;

// What one channel sends to an instance; the flags name the instance (0x10: 1, 0x20: 2, 0x40: 3, else 0).
struct ChannelReverbProperties {
    int direct;
    int directHF;
    int room;
    int roomHF;
    int obstruction;
    float obstructionLFRatio;
    int occlusion;
    float occlusionLFRatio;
    float occlusionRoomRatio;
    float occlusionDirectRatio;
    int exclusion;
    float exclusionLFRatio;
    int outsideVolumeHF;
    float dopplerFactor;
    float rolloffFactor;
    float roomRolloffFactor;
    float airAbsorptionFactor;
    unsigned flags;
};

inline ChannelReverbProperties channelReverbDefaults(unsigned flags) {
    ChannelReverbProperties p = {};
    p.occlusionLFRatio = 0.25f;
    p.occlusionRoomRatio = 1.5f;
    p.occlusionDirectRatio = 1.0f;
    p.exclusionLFRatio = 1.0f;
    p.airAbsorptionFactor = 1.0f;
    p.flags = flags;
    return p;
}

// The instance a channel's send record addresses.
inline int reverbInstanceOf(unsigned flags) {
    return (flags & 0x10) ? 1 : (flags & 0x20) ? 2 : (flags & 0x40) ? 3 : 0;
}

struct ChannelSend {
    ChannelReverbProperties properties;
    DSPConnection* connection;
    float level;
};

struct ReverbInstance {
    DSPI* unit;
    ChannelSend* channelSends; // one per channel of the system, or none
    int sendCount;
    ReverbProperties properties;
};

class ReverbI {
public:
    ListNode reverbLink; // a 3D zone's place in its system's list
    ReverbInstance instances[REVERB_INSTANCES] = {};
    SystemI* system = nullptr;
    float level = 0.0f;
    bool systemReverb = false;
    bool active = false;
    bool enabled = true;
    int mode = 0;
    float position[3] = {};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float fadeRange = 0.0f;

    ReverbI() { reverbLink.data = this; }
    ReverbI(const ReverbI&) = delete;
    ReverbI& operator=(const ReverbI&) = delete;

    // Every instance back to the off set; instance 0's channel sends made (RESULT_OUT_OF_MEMORY).
    Result init(SystemI* owner, bool isActive, int zoneMode, bool isSystemReverb);
    // The sends freed and the units released; the object leaves its list (and is freed when asked).
    Result release(bool freeMemory);
    // The instance's sends and its SFX reverb unit (dry level -10000); RESULT_BAD_REVERB_SLOT outside 0-3,
    // RESULT_UNIT_MISSING without a system, RESULT_NO_SUCH_PLUGIN without the SFX reverb.
    Result createInstance(int instance);
    Result deleteInstance(int instance);
    // Clamps and stores the record for its instance; the unit gets only the properties that changed.
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties) const;
    Result setChannelSend(int instance, int channel, const ChannelReverbProperties* properties,
                          DSPConnection* connection);
    Result getChannelSend(int instance, int channel, ChannelReverbProperties* properties,
                          DSPConnection** connection) const;
    Result setChannelLevel(int instance, int channel, float value);
    Result getChannelLevel(int instance, int channel, float* value) const;
    // The channel's connections to every instance forgotten: its voice disconnected from the units.
    void forgetConnections(int channel);
    Result get3DAttributes(float* centre, float* min, float* max) const;
    // How much of the zone a point hears: gain and weight, 1 inside the inner radius, 0 outside the outer.
    Result getPresence(const float* point, float* gain, float* weight) const;
    Result isEnabled(bool* out) const;
    // Stores the flag and applies every instance's properties again.
    Result refresh(bool isSystemReverb);

    // The blend of zones: levels add as energies, times and percentages linearly, references
    // geometrically. The accumulator holds sums in the record's float view.
    static void accumulateRoom(float* accumulator, const ReverbProperties& properties, float weight);
    static void accumulate(float* accumulator, const ReverbProperties& properties, float weight);
    static void finish(ReverbProperties* out, const float* accumulator, float scale);

private:
    Result makeSends(int instance, unsigned flags);
};

// Floats in a blend accumulator: one per field of ReverbProperties.
constexpr int REVERB_ACCUMULATOR_FLOATS = int(sizeof(ReverbProperties) / sizeof(float));

} // namespace Smx
