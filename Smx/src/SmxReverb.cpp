// SmxReverb.cpp: reverb objects: instances and their SFX reverb units, channel sends, a zone's presence,
// and the blend of zones' properties.
#include "Smx/src/SmxReverb.h"

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSfxReverb.h"
#include "Smx/src/SmxSystem.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace Smx {

namespace {

// Keeps one clamped property record per instance and pushes changes to the unit that renders it.
// setProperties is the central step: it stores the record and, if the instance has a unit, sends
// the fields that differ from the old record. init and refresh rely on that comparison and spoil
// the stored record first, so that every field counts as changed. Channel sends are made before a
// unit is, and their accessors refuse an instance without them. Blending is separate and static:
// accumulate adds weighted records into a float array laid out like the record, and finish turns
// the sums back into a record.
template <class T> T ClampProperty(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Every field held to its range; pans and flags as given.
ReverbProperties Clamped(ReverbProperties p) {
    // The lower bound is -1 because that value means off, and setProperties tests for it after
    // clamping. A value of 30 becomes 25.
    p.environment = ClampProperty(p.environment, -1, 25);
    p.environmentSize = ClampProperty(p.environmentSize, 1.0f, 100.0f);
    p.environmentDiffusion = ClampProperty(p.environmentDiffusion, 0.0f, 1.0f);
    p.room = ClampProperty(p.room, -10000, 0);
    p.roomHF = ClampProperty(p.roomHF, -10000, 0);
    p.roomLF = ClampProperty(p.roomLF, -10000, 0);
    p.decayTime = ClampProperty(p.decayTime, 0.1f, 20.0f);
    p.decayHFRatio = ClampProperty(p.decayHFRatio, 0.1f, 2.0f);
    p.decayLFRatio = ClampProperty(p.decayLFRatio, 0.1f, 2.0f);
    p.reflections = ClampProperty(p.reflections, -10000, 1000);
    p.reflectionsDelay = ClampProperty(p.reflectionsDelay, 0.0f, 0.3f);
    p.reverb = ClampProperty(p.reverb, -10000, 2000);
    p.reverbDelay = ClampProperty(p.reverbDelay, 0.0f, 0.1f);
    p.echoTime = ClampProperty(p.echoTime, 0.075f, 0.25f);
    p.echoDepth = ClampProperty(p.echoDepth, 0.0f, 1.0f);
    p.modulationTime = ClampProperty(p.modulationTime, 0.04f, 4.0f);
    p.modulationDepth = ClampProperty(p.modulationDepth, 0.0f, 1.0f);
    p.airAbsorptionHF = ClampProperty(p.airAbsorptionHF, -100.0f, 0.0f);
    p.hfReference = ClampProperty(p.hfReference, 1000.0f, 20000.0f);
    p.lfReference = ClampProperty(p.lfReference, 20.0f, 1000.0f);
    p.roomRolloffFactor = ClampProperty(p.roomRolloffFactor, 0.0f, 10.0f);
    p.diffusion = ClampProperty(p.diffusion, 0.0f, 100.0f);
    p.density = ClampProperty(p.density, 0.0f, 100.0f);
    // p is a copy, so the caller's record is left alone. The instance field also passes through
    // unchanged; setProperties has checked it before calling.
    return p;
}

// The unit's parameters for the record's fields that changed, in parameter order; the first error ends.
Result SendChanged(DSPI* unit, const ReverbProperties& old, const ReverbProperties& p) {
    // Integer levels are converted because setParameter takes floats. Fields without a row, such
    // as environment, the echo and modulation values, the pans and flags, are stored in the record
    // but never sent to the unit from here.
    const struct {
        int index;
        bool changed;
        float value;
    } parameters[] = {
        {SFXREVERB_ROOM, old.room != p.room, float(p.room)},
        {SFXREVERB_ROOMHF, old.roomHF != p.roomHF, float(p.roomHF)},
        {SFXREVERB_ROOMROLLOFFFACTOR, old.roomRolloffFactor != p.roomRolloffFactor, p.roomRolloffFactor},
        {SFXREVERB_DECAYTIME, old.decayTime != p.decayTime, p.decayTime},
        {SFXREVERB_DECAYHFRATIO, old.decayHFRatio != p.decayHFRatio, p.decayHFRatio},
        {SFXREVERB_REFLECTIONSLEVEL, old.reflections != p.reflections, float(p.reflections)},
        {SFXREVERB_REFLECTIONSDELAY, old.reflectionsDelay != p.reflectionsDelay, p.reflectionsDelay},
        {SFXREVERB_REVERBLEVEL, old.reverb != p.reverb, float(p.reverb)},
        {SFXREVERB_REVERBDELAY, old.reverbDelay != p.reverbDelay, p.reverbDelay},
        {SFXREVERB_DIFFUSION, old.diffusion != p.diffusion, p.diffusion},
        {SFXREVERB_DENSITY, old.density != p.density, p.density},
        {SFXREVERB_HFREFERENCE, old.hfReference != p.hfReference, p.hfReference},
        {SFXREVERB_ROOMLF, old.roomLF != p.roomLF, float(p.roomLF)},
        {SFXREVERB_LFREFERENCE, old.lfReference != p.lfReference, p.lfReference},
    };
    for (const auto& parameter : parameters)
        if (parameter.changed)
            if (const Result r = unit->setParameter(parameter.index, parameter.value); r != RESULT_OK)
                return r;
    return RESULT_OK;
}

// Accumulator slots by field.
constexpr int Slot(size_t offset) {
    // The record consists of four-byte fields, so a byte offset divided by four is an index into a
    // float array. For example, room follows four fields, at offset 16, and gets slot 4; each pan
    // takes three slots.
    return int(offset / sizeof(float));
}
// These must be the int fields: they are read with IntAt and written back as int. They are summed
// as exponentials, not as plain numbers.
constexpr int LEVEL_SLOTS[] = {
    Slot(offsetof(ReverbProperties, room)), Slot(offsetof(ReverbProperties, roomHF)),
    Slot(offsetof(ReverbProperties, roomLF)), Slot(offsetof(ReverbProperties, reflections)),
    Slot(offsetof(ReverbProperties, reverb))};
// Float fields blended as a plain weighted sum. A field in none of the three lists, such as
// decayLFRatio, takes no part in the blend and comes out of finish as zero.
constexpr int LINEAR_SLOTS[] = {Slot(offsetof(ReverbProperties, roomRolloffFactor)),
                                Slot(offsetof(ReverbProperties, decayTime)),
                                Slot(offsetof(ReverbProperties, decayHFRatio)),
                                Slot(offsetof(ReverbProperties, reflectionsDelay)),
                                Slot(offsetof(ReverbProperties, reverbDelay)),
                                Slot(offsetof(ReverbProperties, diffusion)),
                                Slot(offsetof(ReverbProperties, density))};
// Frequencies are summed as logarithms, which makes their blend a geometric mean.
constexpr int REFERENCE_SLOTS[] = {Slot(offsetof(ReverbProperties, hfReference)),
                                   Slot(offsetof(ReverbProperties, lfReference))};

// Copying the bytes reads a field by index without treating the whole record as a float array,
// which the language's aliasing rules do not allow.
float FloatAt(const ReverbProperties& p, int slot) {
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(&p) + size_t(slot) * sizeof(float), sizeof(float));
    return v;
}
int IntAt(const ReverbProperties& p, int slot) {
    int v;
    std::memcpy(&v, reinterpret_cast<const char*>(&p) + size_t(slot) * sizeof(float), sizeof(int));
    return v;
}
// T decides the bit pattern written, so it must match the field's type: int for the level slots,
// float for the others.
template <class T> void Put(ReverbProperties* p, int slot, T v) {
    std::memcpy(reinterpret_cast<char*>(p) + size_t(slot) * sizeof(float), &v, sizeof(T));
}

} // namespace

// Does nothing when the instance already has sends, so it can be called repeatedly. With no system
// or no channels it succeeds without making any, and the send accessors then return
// RESULT_BAD_REVERB_SLOT. The array keeps the channel count it was made with until release.
Result ReverbI::makeSends(int instance, unsigned flags) {
    ReverbInstance& slot = instances[instance];
    if (slot.channelSends) return RESULT_OK;
    const int count = system ? system->channelCount : 0;
    if (count <= 0) return RESULT_OK;
    slot.channelSends = static_cast<ChannelSend*>(SMX_CALLOC(size_t(count) * sizeof(ChannelSend)));
    if (!slot.channelSends) return RESULT_OUT_OF_MEMORY;
    slot.sendCount = count;
    for (int c = 0; c < count; ++c) slot.channelSends[c] = {channelReverbDefaults(flags), nullptr, 0.0f};
    return RESULT_OK;
}

Result ReverbI::init(SystemI* owner, bool isActive, int zoneMode, bool isSystemReverb) {
    // Must come before system is replaced: if the object is still listed, release has to update
    // the blend of its former system.
    release(false);
    system = owner;
    mode = zoneMode;
    for (int i = 0; i < REVERB_INSTANCES; ++i) {
        // Why every byte set first: each field then differs from the off set, so all of it reaches a unit.
        std::memset(&instances[i].properties, 0xCC, sizeof(ReverbProperties));
        instances[i].properties.instance = i;
        const ReverbProperties off = reverbOffProperties(i);
        // The 0xCC fill reads as -858993460 in an int and about -107374176 in a float, both
        // outside every clamped range, so no field can match by chance. Here release has already
        // removed the units, so the call only stores the record.
        setProperties(&off);
    }
    // Only instance 0 gets its sends here; the others get theirs in createInstance.
    if (const Result r = makeSends(0, 15); r != RESULT_OK) return r;
    position[0] = position[1] = position[2] = 0.0f;
    minDistance = maxDistance = fadeRange = level = 0.0f;
    active = isActive;
    systemReverb = isSystemReverb;
    return RESULT_OK;
}

Result ReverbI::release(bool freeMemory) {
    for (int i = 0; i < REVERB_INSTANCES; ++i) {
        SMX_FREE(instances[i].channelSends);
        instances[i].channelSends = nullptr;
        instances[i].sendCount = 0;
        deleteInstance(i);
    }
    // Read before detach, since afterwards the node no longer shows whether it was in a list.
    const bool wasListed = !reverbLink.empty();
    reverbLink.detach();
    // A zone leaving changes the blend: the rooms are weighed again without it. The system's own
    // reverbs are never listed, so their release at close starts no blend.
    if (system && wasListed) {
        // Runs after detach so that the recalculated blend no longer finds this zone.
        system->update3DReverbs();
        // refresh(true) marks the ambient reverb as a system reverb and applies its records again
        // in full.
        if (system->countReverbs3D(1) == 0) system->reverbAmbient.refresh(true);
        if (system->countReverbs3D(2) == 0) system->setReverbMixActive(false);
    }
    // Has to stay last, as no member may be touched once the object is freed.
    if (freeMemory) memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

Result ReverbI::createInstance(int instance) {
    if (instance < 0 || instance >= REVERB_INSTANCES) return RESULT_BAD_REVERB_SLOT;
    if (!system) return RESULT_UNIT_MISSING;
    // Done even when the unit exists, so a repeated call can still make sends that were not
    // possible earlier.
    if (const Result r = makeSends(instance, 0); r != RESULT_OK) return r;
    if (instances[instance].unit) return RESULT_OK;
    if (!system->pluginFactory) return RESULT_NOT_STARTED;
    int count = 0;
    system->pluginFactory->getNumDSPs(&count);
    for (int i = 0; i < count; ++i) {
        DSPDescriptor* d = nullptr;
        // The first SFX reverb the factory offers is used; entries that cannot be read are passed
        // over.
        if (system->pluginFactory->getDSP(i, &d) != RESULT_OK || d->dspType != DSPTYPE_SFXREVERB) continue;
        // The channel count is changed on a copy, which leaves the factory's own descriptor as it
        // was.
        DSPDescriptor copy = *d;
        copy.channels = system->outputChannels;
        DSPI* unit = nullptr;
        if (const Result r = system->createDSP(&copy, &unit, true); r != RESULT_OK) return r;
        // Turns the unprocessed signal down to the bottom of the level range, so the unit adds
        // reverb without repeating the sound itself. The stored record is not sent here: refresh
        // sends all of it, while setProperties sends only differences.
        unit->setParameter(SFXREVERB_DRYLEVEL, -10000.0f);
        instances[instance].unit = unit;
        return RESULT_OK;
    }
    return RESULT_NO_SUCH_PLUGIN;
}

Result ReverbI::deleteInstance(int instance) {
    if (instance < 0 || instance >= REVERB_INSTANCES) return RESULT_BAD_REVERB_SLOT;
    // A reference to the slot's pointer, so clearing it below empties the slot and createInstance
    // can fill it again. The channel sends stay.
    DSPI*& unit = instances[instance].unit;
    if (!unit) return RESULT_OK;
    // The unit is taken out of the DSP graph before it is released, so no neighbour keeps a link
    // to it.
    unit->disconnectAll(true, true, true);
    unit->release(true);
    unit = nullptr;
    return RESULT_OK;
}

Result ReverbI::setProperties(const ReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    const int instance = properties->instance;
    if (instance < 0 || instance >= REVERB_INSTANCES) return RESULT_BAD_REVERB_SLOT;
    // Copied before the store below overwrites it, because SendChanged needs both records.
    const ReverbProperties old = instances[instance].properties;
    const ReverbProperties p = Clamped(*properties);
    instances[instance].properties = p;
    DSPI* unit = instances[instance].unit;
    // Without a unit the record is still kept, and getProperties returns it.
    if (!unit) return RESULT_OK;
    bool mixActive = false;
    if (system) system->getReverbMixActive(&mixActive);
    // A unit goes inactive only when all three hold: a system reverb, environment off and no
    // reverb mix active. A zone's unit stays active even with environment -1.
    if (systemReverb && p.environment == -1 && !mixActive) {
        unit->clearFlag(DSP_FLAG_ACTIVE);
        unit->reset();
    } else {
        unit->setFlag(DSP_FLAG_ACTIVE);
    }
    // Sent to an inactive unit as well, so its parameters are current when it is activated again.
    if (const Result r = SendChanged(unit, old, p); r != RESULT_OK) return r;
    // A device reverb renders the global reverb too: the output gets the same record.
    Output* out = system ? system->output : nullptr;
    if (out && this == &system->reverbGlobal && out->descriptor.setReverb)
        return out->descriptor.setReverb(&out->state, &instances[instance].properties);
    return RESULT_OK;
}

Result ReverbI::getProperties(ReverbProperties* properties) const {
    if (!properties) return RESULT_BAD_ARGUMENT;
    // The record is input as well as output: its instance field selects what to read, and the rest
    // is overwritten.
    const int instance = properties->instance;
    if (instance < 0 || instance >= REVERB_INSTANCES) return RESULT_BAD_REVERB_SLOT;
    *properties = instances[instance].properties;
    return RESULT_OK;
}

Result ReverbI::setChannelSend(int instance, int channel, const ChannelReverbProperties* properties,
                               DSPConnection* connection) {
    if (instance < 0 || instance >= REVERB_INSTANCES || !instances[instance].channelSends)
        return RESULT_BAD_REVERB_SLOT;
    if (channel < 0 || channel >= instances[instance].sendCount) return RESULT_BAD_ARGUMENT;
    ChannelSend& send = instances[instance].channelSends[channel];
    if (properties) send.properties = *properties;
    // A null argument means keep the present value, so a connection cannot be cleared through this
    // method; forgetConnections does that.
    if (connection) send.connection = connection;
    return RESULT_OK;
}

Result ReverbI::getChannelSend(int instance, int channel, ChannelReverbProperties* properties,
                               DSPConnection** connection) const {
    if (instance < 0 || instance >= REVERB_INSTANCES || !instances[instance].channelSends)
        return RESULT_BAD_REVERB_SLOT;
    if (channel < 0 || channel >= instances[instance].sendCount) return RESULT_BAD_ARGUMENT;
    const ChannelSend& send = instances[instance].channelSends[channel];
    if (properties) *properties = send.properties;
    if (connection) *connection = send.connection;
    return RESULT_OK;
}

Result ReverbI::setChannelLevel(int instance, int channel, float value) {
    if (instance < 0 || instance >= REVERB_INSTANCES || !instances[instance].channelSends)
        return RESULT_BAD_REVERB_SLOT;
    if (channel < 0 || channel >= instances[instance].sendCount) return RESULT_BAD_ARGUMENT;
    // Only stored; nothing is sent to the unit or the connection here.
    instances[instance].channelSends[channel].level = value;
    return RESULT_OK;
}

Result ReverbI::getChannelLevel(int instance, int channel, float* value) const {
    if (instance < 0 || instance >= REVERB_INSTANCES || !instances[instance].channelSends)
        return RESULT_BAD_REVERB_SLOT;
    if (!value || channel < 0 || channel >= instances[instance].sendCount) return RESULT_BAD_ARGUMENT;
    *value = instances[instance].channelSends[channel].level;
    return RESULT_OK;
}

// Only drops the stored pointers and does not disconnect anything itself. Instances without sends,
// and channel numbers out of range, are skipped.
void ReverbI::forgetConnections(int channel) {
    for (ReverbInstance& slot : instances)
        if (slot.channelSends && channel >= 0 && channel < slot.sendCount)
            slot.channelSends[channel].connection = nullptr;
}

Result ReverbI::get3DAttributes(float* centre, float* min, float* max) const {
    if (centre)
        for (int i = 0; i < 3; ++i) centre[i] = position[i];
    if (min) *min = minDistance;
    if (max) *max = maxDistance;
    return RESULT_OK;
}

Result ReverbI::getPresence(const float* point, float* gain, float* weight) const {
    // An inactive reverb or a null point keeps these values and so counts as fully present.
    float g = 1.0f, w = 1.0f;
    if (active && point) {
        const float dx = point[0] - position[0], dy = point[1] - position[1], dz = point[2] - position[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The second test matters when the radii are equal: with both at 10, a point at distance
        // 10 still counts as inside.
        if (d >= maxDistance && d > minDistance) {
            g = w = 0.0f;
        } else if (d > minDistance && fadeRange > 0.0f) {
            // With minDistance 10, fadeRange 20 and a point at distance 20, t is 0.5: the gain is
            // 10^-1.5, about 0.032, and the weight 0.5. The gain thus falls much faster than the
            // weight. The fadeRange test above prevents a division by zero; with no fade, a point
            // between the radii keeps full presence.
            const float t = (d - minDistance) / fadeRange;
            g = std::pow(10.0f, -3.0f * t);
            w = 1.0f - t;
        }
    }
    if (gain) *gain = g;
    if (weight) *weight = w;
    return RESULT_OK;
}

Result ReverbI::isEnabled(bool* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = enabled;
    return RESULT_OK;
}

Result ReverbI::refresh(bool isSystemReverb) {
    // Set before the loop because setProperties reads it to decide whether a unit stays active.
    systemReverb = isSystemReverb;
    Result last = RESULT_OK;
    for (int i = 0; i < REVERB_INSTANCES; ++i) {
        // Saved before the fill wipes it. Its instance field, written by init, is what directs
        // setProperties back to this same slot.
        const ReverbProperties p = instances[i].properties;
        // Applied again from scratch, so the unit takes every property.
        std::memset(&instances[i].properties, 0xCC, sizeof(ReverbProperties));
        instances[i].properties.instance = i;
        last = setProperties(&p);
    }
    // All instances are applied even if one fails, and the result is that of the last one.
    return last;
}

void ReverbI::accumulateRoom(float* acc, const ReverbProperties& p, float weight) {
    const int room = Slot(offsetof(ReverbProperties, room));
    // Adds to the room slot alone, with the same conversion as accumulate: -1000 mB at weight 1
    // adds exp(-2), about 0.135.
    acc[room] += weight * std::exp(0.002f * float(p.room));
}

// Adds to what the array already holds, so it must have REVERB_ACCUMULATOR_FLOATS entries and
// start at zero.
void ReverbI::accumulate(float* acc, const ReverbProperties& p, float weight) {
    for (int slot : LEVEL_SLOTS) acc[slot] += weight * std::exp(0.002f * float(IntAt(p, slot)));
    for (int slot : LINEAR_SLOTS) acc[slot] += weight * FloatAt(p, slot);
    for (int slot : REFERENCE_SLOTS) {
        const float v = FloatAt(p, slot);
        // A reference of zero or less has no logarithm and is left out of the sum.
        if (v > 0.0f) acc[slot] += weight * std::log(v);
    }
}

// Undoes accumulate: the factor 500 is the inverse of its 0.002, so the two must change together.
// Room levels of -1000 and 0 at weight 0.5 each sum to about 0.568, and with scale 1 that gives
// -283 mB. A level whose sum is zero becomes -10000.
void ReverbI::finish(ReverbProperties* out, const float* acc, float scale) {
    // Fields outside the slot lists stay zero. The result therefore addresses instance 0, and its
    // environment is 0, which setProperties does not treat as off.
    std::memset(out, 0, sizeof(*out));
    // Why rounded down after the half: truncating would move every negative level up by one, so that a
    // single zone of -1000 mB would blend to -999.
    for (int slot : LEVEL_SLOTS)
        Put(out, slot,
            acc[slot] > 0.0f ? int(std::floor(std::log(acc[slot]) * scale * 500.0f + 0.5f)) : -10000);
    for (int slot : LINEAR_SLOTS) Put(out, slot, scale * acc[slot]);
    // References of 4000 and 1000 Hz at weight 0.5 each give 2000 with scale 1. An empty sum gives
    // 1 Hz, which Clamped raises to the field's minimum when the record is set.
    for (int slot : REFERENCE_SLOTS) Put(out, slot, std::exp(scale * acc[slot]));
}

} // namespace Smx
