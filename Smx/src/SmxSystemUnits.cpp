// SmxSystemUnits.cpp: the system as the factory of DSP units and sound groups, the lock that keeps the
// mixer out, and stopping a recording.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxOutputVoices.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxString.h"

#include <cstring>

namespace Smx {

namespace {

// The caller's name and the fields from version to the configuration size, and the owner.
DSPDescriptor CopyCommon(const DSPDescriptor& from) {
    // Starts zeroed, so the fields not copied here, such as format and dspType, stay 0 until the
    // caller of this function fills them.
    DSPDescriptor d = {};
    std::memcpy(d.name, from.name, sizeof d.name);
    // The source name may fill the whole array without a terminator, so the last byte is forced to
    // 0.
    d.name[sizeof d.name - 1] = 0;
    d.version = from.version;
    d.channels = from.channels;
    d.create = from.create;
    d.release = from.release;
    d.reset = from.reset;
    d.read = from.read;
    d.setPosition = from.setPosition;
    d.parameterCount = from.parameterCount;
    // Copies the pointer, not the table behind it, which still belongs to the caller.
    d.parameters = from.parameters;
    d.setParameter = from.setParameter;
    d.getParameter = from.getParameter;
    d.configDialog = from.configDialog;
    d.configWidth = from.configWidth;
    d.configHeight = from.configHeight;
    d.owner = from.owner;
    return d;
}

} // namespace

// The common end of the create calls. *unit is written on success alone, after the unit knows its
// system.
Result SystemI::buildUnit(const DSPDescriptor& description, DSPI** unit) {
    if (initFlags & INIT_NO_MIXER) return RESULT_NO_SOFTWARE_MIXER;
    if (!pluginFactory) return RESULT_NOT_STARTED;
    DSPI* made = nullptr;
    const Result r = pluginFactory->createDSP(&description, &made);
    if (r != RESULT_OK) return r;
    made->system = this;
    *unit = made;
    return RESULT_OK;
}

Result SystemI::createDSP(const DSPDescriptor* description, DSPI** unit, bool clearOut) {
    if (!unit) return RESULT_BAD_ARGUMENT;
    // Done before the description is checked, so with clearOut a null description also leaves
    // *unit null.
    if (clearOut) *unit = nullptr;
    if (!description) return RESULT_BAD_ARGUMENT;
    DSPDescriptor d = CopyCommon(*description);
    // These fields come on top of the common ones; createDSPInternal leaves them out and fixes the
    // format itself.
    d.format = description->format;
    d.dspType = description->dspType;
    d.objectSize = description->objectSize;
    d.unitKind = description->unitKind;
    d.pluginData = description->pluginData;
    d.blockLength = description->blockLength;
    return buildUnit(d, unit);
}

Result SystemI::createDSPInternal(const DSPDescriptor* description, DSPI** unit) {
    if (!unit || !description) return RESULT_BAD_ARGUMENT;
    DSPDescriptor d = CopyCommon(*description);
    // Units made this way work in 32-bit float whatever format the description names.
    d.format = SAMPLEFORMAT_FLOAT32;
    return buildUnit(d, unit);
}

Result SystemI::createDSPByType(int type, DSPI** unit) {
    if (!pluginFactory) return RESULT_NOT_STARTED;
    if (!unit) return RESULT_BAD_ARGUMENT;
    *unit = nullptr;
    // The mixer type is built from an empty description and not looked up among the factory's
    // plugins.
    if (type == DSPTYPE_MIXER) {
        DSPDescriptor d = {};
        std::strcpy(d.name, "SMX Mixer unit");
        const Result r = createDSPInternal(&d, unit);
        // Set on the finished unit because createDSPInternal does not carry dspType over from the
        // description.
        if (r == RESULT_OK) (*unit)->description.dspType = DSPTYPE_MIXER;
        return r;
    }
    int count = 0;
    pluginFactory->getNumDSPs(&count);
    for (int i = 0; i < count; ++i) {
        DSPDescriptor* d = nullptr;
        // The first plugin of the type in factory order wins. An entry that cannot be read is
        // skipped, and with no match *unit stays null.
        if (pluginFactory->getDSP(i, &d) == RESULT_OK && d->dspType == type) return createDSP(d, unit, true);
    }
    return RESULT_NO_SUCH_PLUGIN;
}

Result SystemI::createSoundGroup(const char* name, SoundGroupI** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = nullptr;
    SoundGroupI* group = memNew<SoundGroupI>(__FILE__, __LINE__, 0);
    if (!group) return RESULT_OUT_OF_MEMORY;
    if (soundListLock) osCritEnter(soundListLock);
    // The group is linked before it is named, so a failed name is undone through the group's own
    // release, and *out stays null.
    soundGroups.pushFront(&group->groupListLink);
    if (soundListLock) osCritLeave(soundListLock);
    if (name && group->setName(name) != RESULT_OK) {
        group->release();
        return RESULT_OUT_OF_MEMORY;
    }
    *out = group;
    return RESULT_OK;
}

void SystemI::applyVoicePauses() {
    if (!softwareOutput) return;
    ChannelPool* pools[2] = {softwareOutput->channelPool, softwareOutput->channelPool3D};
    for (int p = 0; p < 2; ++p) {
        ChannelPool* pool = pools[p];
        // Both pointers may name one pool; skipping the second keeps its voices from being handled
        // twice.
        if (!pool || (p == 1 && pool == pools[0])) continue;
        for (int i = 0; i < pool->voiceCount; ++i)
            if (pool->voices[i]) pool->voices[i]->applyPauseRequest();
    }
}

// Must be paired with unlockDSP. Before the lock exists, both calls do nothing and still report
// success.
Result SystemI::lockDSP() {
    if (dspLock) osCritEnter(dspLock);
    return RESULT_OK;
}

Result SystemI::unlockDSP() {
    if (dspLock) osCritLeave(dspLock);
    return RESULT_OK;
}

Result SystemI::recordStop() {
    if (!initialized || !output) return RESULT_NOT_STARTED;
    lockDSP();
    // Changed under the DSP lock so the flag does not flip in the middle of a mix. The lock is
    // released before the driver's recordStop is called, so that call does not hold up the mixer.
    output->recording = false;
    unlockDSP();
    // An output without a recordStop callback has nothing more to do and reports success.
    return output->descriptor.recordStop ? output->descriptor.recordStop(&output->state) : RESULT_OK;
}

} // namespace Smx
