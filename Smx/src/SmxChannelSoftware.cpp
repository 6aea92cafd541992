/*
 * Plays one channel in software by building a chain of DSP units that ends in the channel group's
 * unit. For a sound the signal runs from the wave table through an optional lowpass into the head;
 * for a DSP unit it runs through a resampler into the head. An alloc call wires the chain but
 * leaves it inactive, start activates it, and stop takes it apart so the voice can be used again.
 * Volume, pan and speaker levels are written to the head's connection to the group, while each
 * reverb is fed by its own connection from reverbSource. Most settings come from the shared
 * VoiceParent, so without a parent many setters do nothing and report success.
 */
#include "Smx/src/SmxChannelSoftware.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxPan.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

DSPDescriptor UnitDescriptor(const char* name) {
    DSPDescriptor d = {};
    // The descriptor starts zeroed and at most size minus one characters are copied, so a name
    // that is too long is cut but still terminated.
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.version = 0x00010100;
    d.format = SAMPLEFORMAT_FLOAT32;
    return d;
}

} // namespace

Result ChannelSoftware::init(int newIndex, SystemI* newSystem, void* newOutput, DSPI* groupUnit) {
    // The base init comes first because the code below reads the system member rather than the
    // argument.
    Result r = ChannelReal::init(newIndex, newSystem, newOutput, groupUnit);
    if (r != RESULT_OK) return r;
    if (!groupUnit) return RESULT_BAD_ARGUMENT;
    DSPDescriptor d = UnitDescriptor("SMX Channel DSPHead Unit");
    headStorage.system = system;
    if ((r = headStorage.setDescription(&d)) != RESULT_OK) return r;
    head = &headStorage;
    // Both units start idle, which isPlaying reads as not playing; the alloc calls lift this once
    // there is something to play.
    head->setFlag(DSP_FLAG_IDLE);

    d = UnitDescriptor("SMX WaveTable Unit");
    // The wave table takes the group's channel count and format, and further down its default
    // rate, so a missing group unit is refused before this point.
    d.channels = groupUnit->description.channels;
    d.format = groupUnit->description.format;
    d.setPosition = DSPWaveTable::positionCallback;
    d.setParameter = DSPWaveTable::setParameterCallback;
    d.getParameter = DSPWaveTable::getParameterCallback;
    d.unitKind = DSP_UNIT_WAVETABLE;
    d.owner = this;
    waveTableStorage.system = system;
    if ((r = waveTableStorage.setDescription(&d)) != RESULT_OK) return r;
    waveTable = &waveTableStorage;
    waveTable->setFlag(DSP_FLAG_IDLE);
    waveTable->userData = int(groupUnit->defaultFrequency);
    // A negative lower bound lets setFrequency pass negative rates, so the voice can play
    // backward.
    minFrequency = -maxFrequency;
    // The lowpass is created only when one of the two flags asks for it, and kept if the voice
    // already has one, so a repeated init does not create a second. It starts bypassed until
    // applyLowpass finds something to filter.
    if ((system->initFlags & (INIT_VOICE_LOWPASS | INIT_DIRECTION_LOWPASS)) && !lowpass) {
        if ((r = system->createDSPByType(DSPTYPE_LOWPASS_SIMPLE, &lowpass)) != RESULT_OK) return r;
        lowpass->setFlag(DSP_FLAG_BYPASS);
    }
    return RESULT_OK;
}

Result ChannelSoftware::allocForSound() {
    Result r = ChannelReal::allocForSound();
    if (r != RESULT_OK) return r;
    listenerAngle = 0.0f;
    if (!waveTable) return RESULT_NOT_CREATED;
    // Connections left from the previous use must go before the chain is wired again, or the units
    // would keep their old inputs and outputs beside the new ones.
    if ((r = head->queueDisconnectAll(true, true)) != RESULT_OK) return r;
    if ((r = waveTable->queueDisconnectAll(true, true)) != RESULT_OK) return r;
    if (lowpass && (r = lowpass->queueDisconnectAll(true, true)) != RESULT_OK) return r;
    // Sounds kept compressed would need a decoding source; this library has none for software voices.
    if (sound && (sound->mode & MODE_KEEP_COMPRESSED)) return RESULT_BAD_FORMAT;
    SampleSoftware* sample = sound ? sound->softwareSample() : nullptr;
    if (!sample || !parent || !parent->groupUnit) return RESULT_BAD_ARGUMENT;
    // The connection from head to group is kept because applyVolume, setSpeakerMix and
    // setSpeakerLevels all work through it and do nothing while it is null.
    if ((r = parent->groupUnit->addInput(head, &headConnection)) != RESULT_OK) return r;
    if (lowpass) {
        if ((r = head->addInput(lowpass, nullptr)) != RESULT_OK) return r;
        if ((r = lowpass->addInput(waveTable, nullptr)) != RESULT_OK) return r;
        lowpass->reset();
    } else if ((r = head->addInput(waveTable, nullptr)) != RESULT_OK) {
        return r;
    }
    // This unit feeds the reverbs. With the flag they hear the head, so after the lowpass and
    // whatever else lies before the head; otherwise they hear the raw wave table.
    reverbSource = (system->initFlags & INIT_REVERB_AFTER_EFFECTS) ? static_cast<DSPI*>(head) : waveTable;

    setLoopRange(sound->loopStart, sound->loopLength);
    minFrequency = -maxFrequency;
    pauseRequested.store(false, std::memory_order_relaxed); // a request for the sound before is void
    waveTable->position = 0;
    // Publishing the zero at once keeps getPlayedPosition from returning the last frame of the
    // sound played before.
    waveTable->publishPosition();
    waveTable->speed = 0;
    waveTable->direction = 0;
    waveTable->startClock = waveTable->endClock = 0;
    waveTable->channel = this;
    waveTable->sound = sample;
    // The units leave the idle state but stay inactive, so the voice is ready yet silent until
    // start raises the active flags.
    for (DSPI* unit : {static_cast<DSPI*>(head), lowpass, static_cast<DSPI*>(waveTable)}) {
        if (!unit) continue;
        unit->setIdle(false, false);
        unit->clearFlag(DSP_FLAG_ACTIVE);
    }
    return RESULT_OK;
}

Result ChannelSoftware::allocForDsp(DSPI* unit) {
    Result r = ChannelReal::allocForDsp(unit);
    if (r != RESULT_OK) return r;
    if (!unit || !head || !parent || !parent->groupUnit) return RESULT_BAD_ARGUMENT;
    dsp = unit;
    // The resampler is made anew for each DSP playback and released by stop, unlike the head and
    // wave table, which live as long as the voice.
    DSPInputResampler* made = memNew<DSPInputResampler>(__FILE__, __LINE__, 0);
    if (!made) return RESULT_OUT_OF_MEMORY;
    made->system = system;
    DSPDescriptor d = UnitDescriptor("SMX Resampler Unit");
    d.unitKind = DSP_UNIT_RESAMPLER;
    d.owner = this;
    if ((r = made->setDescription(&d)) != RESULT_OK) {
        made->release(true);
        return r;
    }
    made->userData = int(parent->groupUnit->defaultFrequency);
    // Stored before the wiring begins, so that if a later step fails, stop still finds the
    // resampler and releases it.
    resampler = made;

    head->description.setPosition = nullptr;
    if ((r = head->queueDisconnectAll(true, true)) != RESULT_OK) return r;
    if ((r = waveTable->queueDisconnectAll(true, true)) != RESULT_OK) return r;
    if (lowpass && (r = lowpass->queueDisconnectAll(true, true)) != RESULT_OK) return r;
    if ((r = head->addInput(resampler, nullptr)) != RESULT_OK) return r;
    if ((r = resampler->addSource(unit)) != RESULT_OK) return r;
    if ((r = parent->groupUnit->addInput(head, &headConnection)) != RESULT_OK) return r;
    reverbSource = (system->initFlags & INIT_REVERB_AFTER_EFFECTS) ? static_cast<DSPI*>(head) : resampler;

    resampler->sourceLength = int(length);
    resampler->loopStart = int(loopStart);
    resampler->loopLength = int(loopLength);
    resampler->loopsLeft = loopsLeft;
    resampler->mode = mode;
    resampler->startClock = resampler->endClock = 0;
    // With no sound on the wave table, start leaves it inactive and getPlayedPosition falls back
    // to getPosition.
    waveTable->sound = nullptr;
    for (DSPI* u : {static_cast<DSPI*>(head), static_cast<DSPI*>(resampler), unit}) {
        u->setIdle(false, false);
        u->clearFlag(DSP_FLAG_ACTIVE);
    }
    return RESULT_OK;
}

Result ChannelSoftware::start() {
    if (waveTable && waveTable->sound) waveTable->setFlag(DSP_FLAG_ACTIVE);
    if (resampler) resampler->setFlag(DSP_FLAG_ACTIVE);
    if (lowpass) lowpass->setFlag(DSP_FLAG_ACTIVE);
    if (dsp) dsp->setFlag(DSP_FLAG_ACTIVE);
    // A voice paused before its start has its chain activated except for the head, and the unit
    // feeding the reverbs is held back too. setPaused(false) later raises both.
    if (voiceFlags & VOICE_PAUSED) {
        if (reverbSource) reverbSource->clearFlag(DSP_FLAG_ACTIVE);
    } else if (head) {
        head->setFlag(DSP_FLAG_ACTIVE);
    }
    // Only the state bits change. A taken and allocated voice with 0x110 becomes 0x140: playing is
    // set, allocated is cleared and the taken bit survives.
    voiceFlags = (voiceFlags | VOICE_PLAYING) & ~(VOICE_ALLOCATED | VOICE_STOPPED);
    return RESULT_OK;
}

Result ChannelSoftware::stop(bool a, bool, bool now) {
    // A pause requested for the playback now ending must not reach the next one.
    pauseRequested.store(false, std::memory_order_relaxed);
    for (DSPI* unit : {static_cast<DSPI*>(head), lowpass, static_cast<DSPI*>(waveTable)}) {
        if (!unit) continue;
        unit->setIdle(true, now);
        unit->clearFlag(DSP_FLAG_ACTIVE);
        const Result r = unit->queueDisconnectAll(false, true);
        if (r != RESULT_OK) return r;
    }
    if (waveTable) waveTable->clearFlag(DSP_FLAG_EXECUTED);
    if (resampler) {
        resampler->setIdle(true, now);
        resampler->clearFlag(DSP_FLAG_ACTIVE);
        resampler->release(true);
        resampler = nullptr;
    }
    if (dsp) {
        DSPI* next = nullptr;
        for (int i = 0; dsp->getOutput(i, &next, nullptr, false) == RESULT_OK; ++i)
            next->queueDisconnectFrom(dsp);
    }
    // The queued disconnects take the reverb connections with them: the reverbs must not keep them.
    if (parent && system) {
        system->reverbGlobal.forgetConnections(parent->index);
        system->reverbAmbient.forgetConnections(parent->index);
        // The list is circular with the system's own node as its end mark, so an empty list, whose
        // next is the node itself, runs the loop zero times.
        for (ListNode* n = system->reverbs3D.next; n != &system->reverbs3D; n = n->next)
            static_cast<ReverbI*>(n->data)->forgetConnections(parent->index);
    }
    // These pointers refer to connections and units that have just been detached; clearing them
    // makes later volume or pan calls harmless no-ops or early errors until the next alloc.
    reverbSource = nullptr;
    headConnection = nullptr;
    dsp = nullptr;
    // The base version is named explicitly because this class's own stopVoice calls stop, and a
    // plain virtual call would recurse without end.
    return ChannelReal::stopVoice(a, true);
}

Result ChannelSoftware::stopVoice(bool a, bool reset) {
    return stop(a, reset, false);
}

Result ChannelSoftware::close() {
    const Result r = ChannelReal::close(); // stops the voice, which frees a resampler
    if (lowpass) lowpass->release(true);
    lowpass = nullptr;
    // The wave table and head are backed by storage inside this object, so they are released with
    // false, whereas the separately created lowpass above gets true.
    if (waveTable) waveTable->release(false);
    if (head) head->release(false);
    waveTable = nullptr;
    head = nullptr;
    return r;
}

Result ChannelSoftware::moveToGroup(DSPI* oldGroup, DSPI* newGroup) {
    if (oldGroup == newGroup || !head) return RESULT_OK;
    Result r = oldGroup ? oldGroup->queueDisconnectFrom(head) : RESULT_OK;
    if (r != RESULT_OK || !newGroup) return r;
    DSPConnection* moved = nullptr;
    if ((r = newGroup->addInput(head, &moved)) != RESULT_OK) return r;
    // The new connection takes over the old one's settings before replacing it, so volume and pan
    // survive the change of group without being computed again.
    if (headConnection) moved->copyFrom(*headConnection);
    headConnection = moved;
    return RESULT_OK;
}

Result ChannelSoftware::setPaused(bool paused) {
    // The reverb source must be switched as well as the head: when it is the wave table or
    // resampler it feeds the reverbs directly, and they would go on receiving sound from a voice
    // whose head is paused. When both are the same unit, the second pass changes nothing.
    for (DSPI* unit : {static_cast<DSPI*>(head), reverbSource}) {
        if (!unit) continue;
        if (paused)
            unit->clearFlag(DSP_FLAG_ACTIVE);
        else
            unit->setFlag(DSP_FLAG_ACTIVE);
    }
    return ChannelReal::setPaused(paused);
}

Result ChannelSoftware::getPlayedPosition(unsigned* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    // Only a sound on the wave table has a published frame; a DSP voice answers with its stored
    // position.
    if (!sound || !waveTable) return getPosition(out, UNIT_SAMPLES);
    *out = waveTable->publishedFrame.load(std::memory_order_acquire);
    return RESULT_OK;
}

void ChannelSoftware::requestPause() {
    // The voice's own request is stored before the system-wide flag, both with release order, so a
    // thread that acquires the system flag as set also sees this request.
    pauseRequested.store(true, std::memory_order_release);
    if (system) system->voicePausesPending.store(true, std::memory_order_release);
}

void ChannelSoftware::applyPauseRequest() {
    // The exchange reads and clears the request in one step, so several requests made before a
    // block lead to a single pause and one arriving meanwhile is not lost.
    if (pauseRequested.exchange(false, std::memory_order_acq_rel)) setPaused(true);
}

Result ChannelSoftware::setVolume(float volume) {
    // A voice with an inputIndex above 0 accepts the call and changes nothing; the position,
    // speaker and occlusion setters have the same guard.
    if (inputIndex > 0) return RESULT_OK;
    if (const Result r = applyVolume(volume); r != RESULT_OK) return r;
    return updateReverbSends(volume, false);
}

Result ChannelSoftware::setReverbMix(const ChannelReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (!parent || !system) return RESULT_OK;
    // The factor 0.0005 is a division by 2000, so a direct value of 0 gives a gain of 1 and -2000
    // gives 10 to the power -1, which is 0.1.
    const float directGain = std::pow(10.0f, float(properties->direct) * 0.0005f);
    if (directGain != parent->reverbDirectGain) {
        parent->reverbDirectGain = directGain;
        if (const Result r = applyVolume(parent->volume); r != RESULT_OK) return r;
    }
    // For one reverb this stores the properties, makes sure a connection exists, and then
    // recomputes the send level. The order matters, since updateReverbSend reads back both the
    // stored properties and the connection.
    auto apply = [&](ReverbI* reverb, int instance) -> Result {
        if (const Result r = reverb->setChannelSend(instance, parent->index, properties, nullptr);
            r != RESULT_OK)
            return r;
        // Without a unit there is nothing to connect to, but the record has been stored and
        // connectReverbs can use it once a unit exists.
        if (!reverb->instances[instance].unit) return RESULT_OK;
        DSPConnection* connection = nullptr;
        reverb->getChannelSend(instance, parent->index, nullptr, &connection);
        if (!connection) {
            // The source is chosen again because stop clears it, and because a DSP voice must feed
            // from its resampler rather than from the unused wave table.
            reverbSource = (system->initFlags & INIT_REVERB_AFTER_EFFECTS) ? static_cast<DSPI*>(head)
                           : resampler                                     ? static_cast<DSPI*>(resampler)
                                                                           : static_cast<DSPI*>(waveTable);
            // This connects every reverb that still lacks a connection, not just the current one,
            // so the later calls of this lambda usually find theirs in place.
            if (const Result r = connectReverbs(reverbSource); r != RESULT_OK) return r;
        }
        return updateReverbSend(reverb, parent->volume);
    };
    if (const Result r = apply(&system->reverbGlobal, reverbInstanceOf(properties->flags)); r != RESULT_OK)
        return r;
    if (const Result r = apply(&system->reverbAmbient, 0); r != RESULT_OK) return r;
    for (ListNode* n = system->reverbs3D.next; n != &system->reverbs3D; n = n->next) {
        ReverbI* zone = static_cast<ReverbI*>(n->data);
        if (zone->mode != 1) continue;
        if (const Result r = apply(zone, 0); r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

Result ChannelSoftware::connectReverbs(DSPI* source) {
    if (!source) return RESULT_OK;
    auto connect = [&](ReverbI* reverb, int instance) -> Result {
        DSPI* unit = reverb->instances[instance].unit;
        DSPConnection* connection = nullptr;
        // A reverb without a unit, or without a send record for this channel, is passed over as a
        // success so that the others are still connected.
        if (!unit || reverb->getChannelSend(instance, parent->index, nullptr, &connection) != RESULT_OK)
            return RESULT_OK;
        // Why skipped when connected: a second input from the same source would double the send.
        if (connection) return RESULT_OK;
        if (const Result r = unit->addInput(source, &connection); r != RESULT_OK) return r;
        // Recording the connection is what lets the next call see it and skip the reverb; the null
        // properties argument means no new properties are supplied here.
        return reverb->setChannelSend(instance, parent->index, nullptr, connection);
    };
    for (int i = 0; i < REVERB_INSTANCES; ++i)
        if (const Result r = connect(&system->reverbGlobal, i); r != RESULT_OK) return r;
    if (const Result r = connect(&system->reverbAmbient, 0); r != RESULT_OK) return r;
    for (ListNode* n = system->reverbs3D.next; n != &system->reverbs3D; n = n->next)
        if (const Result r = connect(static_cast<ReverbI*>(n->data), 0); r != RESULT_OK) return r;
    return RESULT_OK;
}

Result ChannelSoftware::updateReverbSend(ReverbI* reverb, float volume) {
    if (!reverb) return RESULT_BAD_ARGUMENT;
    if (!parent || !system) return RESULT_OK;
    const VoiceParent& p = *parent;
    const bool is3D = (mode & MODE_3D_SOUND) != 0;
    const float soundGroupVolume = (sound && sound->soundGroup) ? sound->soundGroup->volume : 1.0f;
    // Occlusion and the group's reverb gain scale 3D sends only. A reverbOcclusion of 0.25 with a
    // group gain of 0.8 leaves 0.75 times 0.8, so 0.6.
    const float occluded = (1.0f - p.reverbOcclusion) * p.groupReverbGain;
    const float send3D = occluded * p.fadeVolume * p.distanceGain * p.groupVolume * soundGroupVolume * volume;
    bool mixActive = false;
    system->getReverbMixActive(&mixActive);
    for (int i = 0; i < REVERB_INSTANCES; ++i) {
        if (!reverb->instances[i].unit) continue;
        ChannelReverbProperties properties;
        DSPConnection* connection = nullptr;
        if (const Result r = reverb->getChannelSend(i, p.index, &properties, &connection); r != RESULT_OK)
            return r;
        if (!connection) return RESULT_OK;
        // Same scale as the direct gain: a room value of -1000 gives 10 to the power -0.5, about
        // 0.316.
        const float room = std::pow(10.0f, float(properties.room) / 2000.0f);
        float send = 0.0f;
        if (reverb == &system->reverbGlobal) {
            // A 2D voice always sends to the global reverb. A 3D voice does so only while no
            // reverb mix is active; otherwise this send is 0 and its level comes from the ambient
            // reverb and the zones.
            send = !is3D ? room * p.groupVolume * volume : (mixActive ? 0.0f : room * send3D);
        } else if (reverb == &system->reverbAmbient) {
            send = is3D ? room * send3D : 0.0f;
        } else if (!(mode & MODE_2D_SOUND)) {
            float stored = 0.0f, here = 0.0f;
            reverb->getChannelLevel(i, p.index, &stored);
            reverb->getPresence(p.position, &here, nullptr);
            // The zone's send follows the larger of the level stored for the channel and the
            // zone's presence at the channel's position. With 0.2 stored and 0.6 here, 0.6 is
            // used.
            send = room * std::max(stored, here) * send3D;
        }
        if (const Result r = connection->setVolume(send); r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

Result ChannelSoftware::updateReverbSends(float volume, bool zonesOnly) {
    if (!system) return RESULT_OK;
    if (!zonesOnly) {
        if (const Result r = updateReverbSend(&system->reverbGlobal, volume); r != RESULT_OK) return r;
        if (const Result r = updateReverbSend(&system->reverbAmbient, volume); r != RESULT_OK) return r;
    }
    for (ListNode* n = system->reverbs3D.next; n != &system->reverbs3D; n = n->next) {
        ReverbI* zone = static_cast<ReverbI*>(n->data);
        if (zone->mode != 1) continue;
        if (const Result r = updateReverbSend(zone, volume); r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

Result ChannelSoftware::applyVolume(float volume) {
    if (!parent || !headConnection) return RESULT_OK;
    const VoiceParent& p = *parent;
    // The 3D pan level blends each positional gain with 1. At 0 distance and cone have no effect,
    // at 1 they apply fully, and at 0.5 a distance gain of 0.2 becomes 0.5 + 0.1 = 0.6.
    const float l = p.panLevel3D;
    float gain = volume * p.fadeVolume * p.reverbDirectGain * (1.0f - l + l * p.distanceGain) *
                 p.groupVolume * (1.0f - l + l * p.coneGain);
    if (sound && sound->soundGroup) gain *= sound->soundGroup->volume;
    const float occ = p.groupDirectGain * p.occlusionGain;
    // Occlusion is applied once: as plain gain when there is no lowpass, or as a lower cutoff when
    // there is one.
    if (!lowpass)
        gain *= occ;
    else if (const Result r = applyLowpass(occ); r != RESULT_OK)
        return r;
    return headConnection->setVolume(gain);
}

Result ChannelSoftware::applyLowpass(float occ) {
    constexpr float OPEN = 22050.0f;
    float cutoff = OPEN;
    if (system->initFlags & INIT_DIRECTION_LOWPASS) {
        // The angle is folded into 0 to 180 degrees, so left and right count alike: -270 becomes
        // 270 and then 90.
        float a = std::fmod(std::fabs(listenerAngle), 360.0f);
        if (a > 180.0f) a = 360.0f - a;
        const float inside = system->hrtfMinAngle * 0.5f, outside = system->hrtfMaxAngle * 0.5f;
        const float lowest = system->hrtfFrequency;
        // The two outer cases come first, so the division below runs only when the angle lies
        // strictly between the bounds and their difference is above zero. With bounds 90 and 180,
        // an angle of 135 lands halfway between lowest and OPEN.
        if (a <= inside)
            cutoff = OPEN;
        else if (a >= outside)
            cutoff = lowest;
        else
            cutoff = lowest + (1.0f - (a - inside) / (outside - inside)) * (OPEN - lowest);
    }
    const float l = parent ? parent->panLevel3D : 1.0f;
    // As with the gains, a pan level of 0 removes the effect of direction by pulling the cutoff
    // back to fully open.
    cutoff = l * cutoff + (1.0f - l) * OPEN;
    // With nothing to filter the unit is bypassed, so an unoccluded voice passes through
    // unchanged.
    if (occ >= 1.0f && cutoff >= OPEN) {
        lowpass->setFlag(DSP_FLAG_BYPASS);
        return RESULT_OK;
    }
    lowpass->clearFlag(DSP_FLAG_BYPASS);
    // The stronger of the two effects wins. An occlusion gain of 0.5 gives 0.25 times 22050, so
    // 5512.5 Hz, unless the direction cutoff is already lower.
    return lowpass->setParameter(0, std::min(cutoff, occ * occ * OPEN));
}

Result ChannelSoftware::setFrequency(float hz) {
    if (!parent) return RESULT_OK;
    const float l = parent->panLevel3D;
    // Doppler is blended by the 3D pan level and the group's pitch applies in full. For 44100 Hz,
    // a doppler pitch of 1.2, a level of 0.5 and a group pitch of 1, the result is 44100 times
    // 1.1, or 48510 Hz.
    float f = hz * (parent->dopplerPitch * l + (1.0f - l)) * parent->groupPitch;
    f = std::clamp(f, minFrequency, maxFrequency);
    if (resampler) return resampler->setFrequency(f);
    if (waveTable) return waveTable->setFrequency(f);
    return RESULT_OK;
}

Result ChannelSoftware::applyDelay() {
    if (!parent || !waveTable) return RESULT_OK;
    waveTable->startClock = parent->startClock;
    waveTable->endClock = parent->endClock;
    return RESULT_OK;
}

Result ChannelSoftware::setPosition(unsigned newPosition, unsigned unit) {
    if (inputIndex > 0) return RESULT_OK;
    if (unit != UNIT_MILLISECONDS && unit != UNIT_SAMPLES && unit != UNIT_PCM_BYTES) return RESULT_BAD_FORMAT;
    if (!sound && !resampler) return RESULT_BAD_HANDLE;
    const int channels = sound ? sound->channels : resampler->channels;
    const int format = sound ? sound->format : SAMPLEFORMAT_FLOAT32;
    const float rate = sound ? sound->defaultFrequency : resampler->defaultFrequency;
    unsigned samples = newPosition;
    if (unit == UNIT_PCM_BYTES) {
        const Result r = bytesToSamples(newPosition, &samples, channels, format);
        if (r != RESULT_OK) return r;
    } else if (unit == UNIT_MILLISECONDS) {
        // Computed in double and clamped to the unsigned range, so a huge time cannot overflow the
        // conversion. At 44100 Hz, 1500 ms is sample 66150.
        samples = unsigned(std::clamp(double(rate) * newPosition * 0.001, 0.0, 4294967295.0));
    }
    if (!sound) return resampler->setPosition(samples, true);
    // The last allowed sample is the sound's end without looping, and the loop's end otherwise: a
    // loop from 1000 with length 500 accepts up to 1499. The sum is made in 64 bits so it cannot
    // wrap.
    const uint64_t limit =
        (mode & MODE_NO_LOOP) ? uint64_t(sound->lengthPcm) - 1 : uint64_t(loopStart) + loopLength - 1;
    if (samples > limit) return RESULT_BAD_ARGUMENT;
    return waveTable->setPosition(samples, false);
}

Result ChannelSoftware::getPosition(unsigned* out, unsigned unit) {
    if (!out) return RESULT_BAD_ARGUMENT;
    // The buffered bit is dropped, so a buffered unit gives the same answer as its plain form.
    unit &= ~UNIT_BUFFERED;
    const unsigned listUnits = UNIT_LIST_MILLISECONDS | UNIT_LIST_SAMPLES | UNIT_LIST_PCM_BYTES |
                               UNIT_LIST_ENTRY | UNIT_LIST_SUBSOUND;
    if (unit != UNIT_MILLISECONDS && unit != UNIT_SAMPLES && unit != UNIT_PCM_BYTES && !(unit & listUnits))
        return RESULT_BAD_FORMAT;
    if (sound) {
        // The wave table's position holds whole frames in its upper 32 bits and the fraction
        // below, so the shift drops the fraction.
        if (waveTable) position = unsigned(waveTable->position >> 32);
        if (!(unit & listUnits)) return sound->fromSamples(position, unit, out);
        if (!sound->playList || sound->playListLength <= 0) return RESULT_BAD_ARGUMENT;
        const int entry = std::clamp(playListEntry, 0, sound->playListLength - 1);
        if (unit == UNIT_LIST_ENTRY) return *out = unsigned(entry), RESULT_OK;
        if (unit == UNIT_LIST_SUBSOUND) return *out = unsigned(sound->playList[entry].subSound), RESULT_OK;
        uint64_t before = 0;
        for (int i = 0; i < entry; ++i) before += sound->playList[i].length;
        // Lengths of earlier entries are subtracted to get the position inside the current one:
        // entries of 1000 and 2000 samples at position 1300 in entry 1 give 300. The min yields 0
        // instead of wrapping when the position is still below the entry's start.
        const unsigned within = unsigned(position - std::min<uint64_t>(before, position));
        const unsigned plain = unit == UNIT_LIST_MILLISECONDS ? UNIT_MILLISECONDS
                               : unit == UNIT_LIST_SAMPLES    ? UNIT_SAMPLES
                                                              : UNIT_PCM_BYTES;
        return sound->fromSamples(within, plain, out);
    }
    if (!resampler) return RESULT_BAD_HANDLE;
    if (unit & listUnits) return RESULT_BAD_ARGUMENT;
    // A DSP voice keeps its stored position, in the resampler's rate and float frames.
    const float rate = resampler->defaultFrequency;
    if (unit == UNIT_SAMPLES) *out = position;
    // A resampler without a valid rate reports 0 ms rather than dividing by zero; at 44100 Hz,
    // position 22050 gives 500 ms.
    if (unit == UNIT_MILLISECONDS) *out = rate > 0.0f ? unsigned(double(position) / rate * 1000.0) : 0;
    if (unit == UNIT_PCM_BYTES)
        return samplesToBytes(position, out, resampler->channels, SAMPLEFORMAT_FLOAT32);
    return RESULT_OK;
}

Result ChannelSoftware::set3DOcclusion(float direct, float reverb) {
    if (inputIndex > 0 || !parent) return RESULT_OK;
    parent->directOcclusion = direct;
    parent->reverbOcclusion = reverb;
    // The gain must be stored before applyVolume, which reads it from the parent.
    parent->occlusionGain = 1.0f - direct;
    if (const Result r = applyVolume(parent->volume); r != RESULT_OK) return r;
    return updateReverbSends(parent->volume, true);
}

Result ChannelSoftware::isPlaying(bool* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    // A voice that is taken but not yet started counts as playing, although its units are still
    // inactive.
    if (voiceFlags & VOICE_ALLOCATED) {
        *out = true;
        return RESULT_OK;
    }
    // A DSP voice plays for as long as at least one of the resampler's inputs is not idle.
    if (resampler) {
        bool any = false;
        DSPI* input = nullptr;
        for (int i = 0; !any && resampler->getInput(i, &input, nullptr, false) == RESULT_OK; ++i)
            any = !input->hasFlag(DSP_FLAG_IDLE);
        *out = any;
    } else {
        // An idle flag counts as stopped only when no idle change is still pending on the unit.
        DSPI* unit = waveTable && sound ? static_cast<DSPI*>(waveTable) : head;
        *out = unit && !(unit->hasFlag(DSP_FLAG_IDLE) && !unit->pendingIdle);
    }
    // This query also changes state: once the units have ended, the playing flag is dropped here.
    if (!*out) voiceFlags &= ~(VOICE_ALLOCATED | VOICE_PLAYING);
    return RESULT_OK;
}

Result ChannelSoftware::getSpectrum(float* out, int numValues, int channel, int window) {
    return spectrumOfHead(head, out, numValues, channel, window);
}

Result ChannelSoftware::getWaveData(float* out, int count, int channel) {
    return waveDataOfHead(head, out, count, channel);
}

Result ChannelSoftware::getDspHead(DSPI** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = head;
    return RESULT_OK;
}

float ChannelSoftware::levelOf(int row, int input) const {
    if (!parent || !parent->levels || row >= system->outputChannels || input >= system->maxInputChannels)
        return 0.0f;
    // The matrix is stored by output row, with maxInputChannels entries each: with 16 inputs, row
    // 1 and input 3 is element 19.
    return parent->levels[row * system->maxInputChannels + input];
}

// ---- Panning ---------------------------------------------------------------------------------------

Result ChannelSoftware::setPan(float pan, float) {
    if (!sound && !dsp) return RESULT_BAD_HANDLE;
    const int n = sourceChannels();
    // Maps pan from -1..1 to 0..1, where 0.5 is the center.
    const float b = (pan + 1.0f) / 2.0f;
    // Mono uses square roots so that the squares of both sides add up to 1; at the center each
    // side gets about 0.707.
    if (n == 1) return setSpeakerMix(std::sqrt(1.0f - b), std::sqrt(b), 0, 0, 0, 0, 0, 0);
    // Other sources use a balance: the side panned toward stays at 1 and the other fades. A pan of
    // 0.5 gives b = 0.75, so left is 0.5 and right is 1.
    const float left = b > 0.5f ? 2.0f * (1.0f - b) : 1.0f;
    const float right = b > 0.5f ? 1.0f : 2.0f * b;
    const unsigned mask = sound ? sound->channelMask : 0;
    if (n != 2 || (mask & CHANNELMASK_EACH_MONO))
        return setSpeakerMix(left, right, 1, 1, left, right, left, right);
    return setSpeakerMix(left, right, 0, 0, 0, 0, 0, 0);
}

Result ChannelSoftware::setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                                      float sr) {
    if (inputIndex > 0) return RESULT_OK;
    if (!sound && !dsp) return RESULT_BAD_HANDLE;
    const float levels[8] = {fl, fr, c, lfe, bl, br, sl, sr};
    float matrix[PAN_MAX_ROWS * PAN_MAX_COLUMNS] = {};
    const int kind = panKindOfMask(sound ? sound->channelMask : 0);
    const int count = speakerMixMatrix(levels, system->speakerMode, sourceChannels(), kind, matrix);
    // With no matrix for this combination, or no connection yet, the current levels stay as they
    // are.
    if (count == 0 || !headConnection) return RESULT_OK;
    return headConnection->setLevels(matrix, count);
}

Result ChannelSoftware::setSpeakerLevels(int speaker, const float* levels, int count) {
    if (inputIndex > 0) return RESULT_OK;
    if (!levels || speaker < 0 || speaker >= DSP_MAX_LEVEL_ROWS || count < 0 || count > DSP_MAX_LEVEL_ROWS)
        return RESULT_BAD_ARGUMENT;
    if (!headConnection || !parent) return RESULT_OK;
    float table[DSP_MAX_LEVEL_ROWS * DSP_MAX_LEVEL_ROWS] = {};
    // The whole table is read first so that replacing one speaker's row leaves the other speakers
    // untouched. Inputs from count upward in that row also keep their levels.
    Result r = headConnection->getLevels(table, DSP_MAX_LEVEL_ROWS);
    if (r != RESULT_OK) return r;
    for (int i = 0; i < count; ++i)
        table[speaker * DSP_MAX_LEVEL_ROWS + i] = levels[i] * parent->inputLevels[i];
    return headConnection->setLevels(table, DSP_MAX_LEVEL_ROWS);
}

} // namespace Smx
