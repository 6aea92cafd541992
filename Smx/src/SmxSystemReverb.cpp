// SmxSystemReverb.cpp: the system's reverb settings: the global reverb's instances, the ambient reverb,
// the ambient properties of the reverb mix and the blend of 3D reverb zones into the ambient reverb.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxDsp.h"

namespace Smx {

namespace {

// The channel reverb record's flag naming each instance of the global reverb.
constexpr unsigned INSTANCE_SEND_FLAGS[REVERB_INSTANCES] = {0x8, 0x10, 0x20, 0x40};

} // namespace

// Shared by the global and the ambient reverb. Makes the instance's unit on first need, links it
// into groupTarget, then applies the properties. It indexes by properties->instance unchecked, so
// callers must have tested the pointer and the range.
Result SystemI::setSystemReverb(ReverbI* reverb, const ReverbProperties* properties, bool force,
                                unsigned sendFlag) {
    const int instance = properties->instance;
    // A reference to the stored pointer, so the unit that createInstance puts there is seen by the
    // lines below.
    DSPI*& unit = reverb->instances[instance].unit;
    // Environment -1 means off. Switching off a reverb that has no unit yet does not create one,
    // unless force is set.
    if (!unit && (force || properties->environment != -1)) {
        if (const Result r = reverb->createInstance(instance); r != RESULT_OK) return r;
        if (!groupTarget) return RESULT_NOT_STARTED;
        if (const Result r = groupTarget->addInput(unit, nullptr); r != RESULT_OK) return r;
        reverb->level = 1.0f;
        // Playing channels start from a cleared send to the new unit; their next reverb mix connects them.
        ChannelReverbProperties cleared = {};
        // Everything but the flags is zero; the flag says which instance the cleared send is for.
        cleared.flags = sendFlag;
        unit->setFlag(DSP_FLAG_ACTIVE);
        for (ListNode* n = playingChannels.next; n != &playingChannels; n = n->next)
            static_cast<ChannelI*>(n->data)->setReverbMix(&cleared);
    }
    return reverb->setProperties(properties);
}

void SystemI::releaseReverbs() {
    // Cleared first: while it is set, update3DReverbs would force the ambient unit into being
    // again.
    ambientSet = false;
    while (!reverbs3D.empty()) static_cast<ReverbI*>(reverbs3D.next->data)->release(true);
    // The ambient and global reverbs are members of the system and get false, while the zones in
    // the list get true. The loop above ends because each release takes its zone off the list.
    reverbAmbient.release(false);
    reverbGlobal.release(false);
}

Result SystemI::setReverbProperties(const ReverbProperties* properties, bool force) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    const int instance = properties->instance;
    // The check also guards the flag table: instance 2 picks send flag 0x20.
    if (instance < 0 || instance >= REVERB_INSTANCES) return RESULT_BAD_REVERB_SLOT;
    return setSystemReverb(&reverbGlobal, properties, force, INSTANCE_SEND_FLAGS[instance]);
}

Result SystemI::getReverbProperties(ReverbProperties* properties) const {
    return reverbGlobal.getProperties(properties);
}

Result SystemI::setReverbAmbientProperties(const ReverbProperties* properties, bool force) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (properties->instance != 0) return RESULT_BAD_REVERB_SLOT; // the ambient reverb has one instance
    return setSystemReverb(&reverbAmbient, properties, force, 0);
}

// Stores the settings; the next update3DReverbs blends them in. An environment of -1 leaves
// ambientSet as it is, so an off room does not end the blending. setReverbMixActive(false) and
// releaseReverbs do that.
Result SystemI::setAmbientReverb(const ReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (properties->environment != -1) ambientSet = true;
    ambientProperties = *properties;
    return RESULT_OK;
}

Result SystemI::getAmbientReverb(ReverbProperties* properties) const {
    if (!properties) return RESULT_BAD_ARGUMENT;
    *properties = ambientProperties;
    return RESULT_OK;
}

Result SystemI::setReverbMixActive(bool active) {
    ambientSet = active;
    return RESULT_OK;
}

Result SystemI::getReverbMixActive(bool* active) const {
    if (active) *active = ambientSet;
    return RESULT_OK;
}

int SystemI::countReverbs3D(int mode) const {
    int count = 0;
    for (const ListNode* n = reverbs3D.next; n != &reverbs3D; n = n->next)
        if (static_cast<const ReverbI*>(n->data)->mode == mode) ++count;
    return count;
}

// Measures every active zone from the first listener. Mode 1 zones get their level set directly,
// while mode 2 zones are summed by weight into one set of properties, topped up with the ambient
// ones and sent to the ambient reverb.
Result SystemI::update3DReverbs() {
    float accumulator[REVERB_ACCUMULATOR_FLOATS] = {};
    float total = 0.0f;
    for (ListNode* n = reverbs3D.next; n != &reverbs3D; n = n->next) {
        ReverbI* zone = static_cast<ReverbI*>(n->data);
        if (!zone->active) continue;
        float direct = 0.0f, weight = 0.0f;
        zone->getPresence(listeners[0].position, &direct, &weight);
        if (direct > 0.0f) {
            float blockedDirect = 0.0f, blockedReverb = 0.0f;
            const Result r = geometry.getOcclusion(listeners[0].position, zone->position, &blockedDirect,
                                                   &blockedReverb);
            if (r != RESULT_OK) return r;
            // Geometry between listener and zone dims both values alike: a blockedReverb of 0.25
            // leaves 0.75 of each.
            direct *= 1.0f - blockedReverb;
            weight *= 1.0f - blockedReverb;
        }
        if (zone->mode == 1 && zone->level != direct) zone->level = direct;
        // Weights below 0.001 are dropped, so a barely present zone adds nothing to the blend or
        // to total.
        if (zone->mode == 2 && weight >= 0.001f) {
            ReverbI::accumulate(accumulator, zone->instances[0].properties, weight);
            total += weight;
        }
    }
    // Tested after the loop, so mode 1 levels follow the listener even when the ambient blend is
    // off.
    if (!ambientSet) return RESULT_OK;
    // Zones adding up to 0.6 leave 0.4 to the ambient settings, and the divisor becomes 1. Zones
    // adding up to 1.5 leave them no share, and the sum is scaled by 1 / 1.5.
    if (total < 1.0f) {
        ReverbProperties ambient = ambientProperties;
        if (ambient.environment == -1) {
            // An off room fills the missing weight with silence: only its room level counts.
            ambient.room = -10000;
            ReverbI::accumulateRoom(accumulator, ambient, 1.0f - total);
        } else {
            ReverbI::accumulate(accumulator, ambient, 1.0f - total);
        }
        total = 1.0f;
    }
    ReverbProperties blended;
    ReverbI::finish(&blended, accumulator, 1.0f / total);
    // Forced, so the ambient unit is created on the first blend even if the result is an off
    // environment.
    return setReverbAmbientProperties(&blended, true);
}

} // namespace Smx
