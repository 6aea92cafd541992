// SmxSystemInit.cpp: the system's settings before init, the choice of output and its driver queries, and
// init and close, which build and tear down the output, the software mixer's head and the voices.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxCodecTag.h"
#include "Smx/src/SmxCodecWav.h"
#include "Smx/src/SmxDspDynamics.h"
#include "Smx/src/SmxDspEcho.h"
#include "Smx/src/SmxDspFlange.h"
#include "Smx/src/SmxDspOscillator.h"
#include "Smx/src/SmxDspPitchShift.h"
#include "Smx/src/SmxDspReverb.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxFilter.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxOutputAsio.h"
#include "Smx/src/SmxOutputDSound.h"
#include "Smx/src/SmxOutputNoSound.h"
#include "Smx/src/SmxOutputOpenAl.h"
#include "Smx/src/SmxOutputVoices.h"
#include "Smx/src/SmxOutputWasapi.h"
#include "Smx/src/SmxOutputWavWriter.h"
#include "Smx/src/SmxOutputWinmm.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxProfile.h"
#include "Smx/src/SmxSfxReverb.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSoundCard.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystemList.h"

#include <new>

#include <cstdio>

#include <cstring>

namespace Smx {

namespace {

// The bound is exclusive: init takes 0 to 4095 channels and refuses 4096.
constexpr int MAX_CHANNELS_LIMIT = 4096;

// Every call into a description passes the state; the mix entry goes in first so the device can pull.
OutputState* StateOf(Output* output) {
    output->state.readFromMixer = &Output::readFromMixer;
    return &output->state;
}

// Fills a descriptor on the stack, has the plugin factory create the unit from it and marks the
// unit active. It needs pluginFactory to be set; init gets that from setOutput before it builds
// the graph.
Result MakeUnit(SystemI* system, const char* name, int channels, int format, int kind, DSPI** unit) {
    DSPDescriptor d = {};
    // The descriptor starts zeroed and the copy stops one byte short of the array, so a name that
    // is too long is cut and still ends in a zero.
    strncpy(d.name, name, sizeof d.name - 1);
    d.version = 0x10100;
    d.channels = channels;
    d.format = format;
    d.unitKind = kind;
    *unit = nullptr;
    Result result = system->pluginFactory->createDSP(&d, unit);
    if (result != RESULT_OK) return result;
    (*unit)->setFlag(DSP_FLAG_ACTIVE);
    return RESULT_OK;
}

} // namespace

// Closes first, then leaves the list so that handle checks stop finding this system, then cuts the
// remaining sounds loose. The plugin factory is released here because closeInternal leaves it in
// place, which lets a closed system start again with its plugins still registered.
SystemI::~SystemI() {
    closeInternal(false);
    systemListRemove(this);
    // Sounds the host has not released outlive the system: they forget it, so that their release later is
    // refused rather than reaching this object's memory.
    while (!soundList.empty()) {
        // Detaching the front sound on each pass is what brings the loop to its end.
        SoundI* sound = (SoundI*)soundList.next->data;
        sound->systemLink.detach();
        sound->forgetSystem();
    }
    if (pluginFactory) pluginFactory->release();
    closeDSP();
}

// Only records the count; init passes it to initSoftwareChannels, so a change after init would not
// reach the voices already built. Zero is accepted.
Result SystemI::setSoftwareChannels(int count) {
    if (initialized) return RESULT_AFTER_INIT;
    if (count < 0) return RESULT_BAD_ARGUMENT;
    softwareChannelCount = count;
    return RESULT_OK;
}

// Needs a positive length and at least two buffers: (1024, 1) is refused, (1024, 2) is stored. The
// values reach the output when init starts it.
Result SystemI::setDSPBufferSize(int length, int count) {
    if (initialized) return RESULT_AFTER_INIT;
    if (length <= 0 || count < 2) return RESULT_BAD_ARGUMENT;
    dspBufferLength = length;
    dspBufferCount = count;
    return RESULT_OK;
}

// Registers the outputs, codecs and effects once per system; after that pluginsLoaded makes it
// return at once. The factory stays in a local until every registration has succeeded, so a
// failure leaves no half-filled registry behind and the next call begins afresh.
Result SystemI::createPluginFactory() {
    if (pluginsLoaded) return RESULT_OK;
    PluginFactory* factory = memNew<PluginFactory>(__FILE__, __LINE__, 0);
    if (!factory) return RESULT_OUT_OF_MEMORY;
    factory->setSystem(this);
    // The outputs and codecs built so far, in the order they are matched and probed.
    const OutputDescriptor* outputs[] = {outputDSoundDescriptor(),  outputWinmmDescriptor(),
                                         outputWasapiDescriptor(),  outputAsioDescriptor(),
                                         outputOpenAlDescriptor(),  outputWavWriterDescriptor(),
                                         outputNoSoundDescriptor(), outputNoSoundOfflineDescriptor()};
    const CodecDescription* codecs[] = {codecTagDescription(), codecWavDescription(), codecRawDescription(),
                                        codecUserDescription()};
    // The effects built so far, in the order the registry lists them.
    const DSPDescriptor* effects[] = {
        dspLowPassDescriptor(),   dspITLowPassDescriptor(),  dspLowPassSimpleDescriptor(),
        dspHighPassDescriptor(),  dspParamEQDescriptor(),    dspOscillatorDescriptor(),
        dspEchoDescriptor(),      dspITEchoDescriptor(),     dspFlangeDescriptor(),
        dspChorusDescriptor(),    dspReverbDescriptor(),     dspCompressorDescriptor(),
        dspNormalizeDescriptor(), dspDistortionDescriptor(), dspPitchShiftDescriptor()};
    Result result = RESULT_OK;
    // Once one registration fails, the result test skips those that remain, so the first error is
    // the one returned.
    for (const OutputDescriptor* d : outputs)
        if (result == RESULT_OK) result = factory->registerOutput(d, nullptr);
    for (const CodecDescription* d : codecs)
        if (result == RESULT_OK) result = factory->registerCodec(d, nullptr);
    for (const DSPDescriptor* d : effects)
        if (result == RESULT_OK) result = factory->registerDSP(d, nullptr);
    // The room reverb the reverb settings render through.
    if (result == RESULT_OK) result = factory->registerDSP(dspSfxReverbDescriptor(), nullptr);
    if (result != RESULT_OK) {
        factory->release();
        return result;
    }
    pluginFactory = factory;
    pluginsLoaded = true;
    return RESULT_OK;
}

// Makes the output of the given type current, building the plugin registry on the way if needed.
// An output that already has this type is kept as it is; another one is released before its
// successor is looked up, so a failed lookup leaves output null.
Result SystemI::setOutput(int type) {
    if (initialized) return RESULT_AFTER_INIT;
    if (output) {
        if (output->descriptor.outputType == type) return RESULT_OK;
        output->release();
        output = nullptr;
        outputIndex = -1;
    }
    Result result = createPluginFactory();
    if (result != RESULT_OK) return result;
    if (type == OUTPUT_AUTO && (result = defaultOutputType(&type)) != RESULT_OK) return result;
    int count = 0;
    pluginFactory->getNumOutputs(&count);
    for (int i = 0; i < count; ++i) {
        OutputDescriptor* d = nullptr;
        // An entry that cannot be read or has another type is passed over, and the first match in
        // registration order wins.
        if (pluginFactory->getOutput(i, &d) != RESULT_OK || d->outputType != type) continue;
        Output* made = nullptr;
        result = pluginFactory->createOutput(d, &made);
        if (result != RESULT_OK) return result;
        made->system = this;
        output = made;
        outputIndex = i;
        // Stores the concrete type even when OUTPUT_AUTO was asked for. The driver queries and
        // init call setOutput(outputType) again, and with the concrete type they find the output
        // they already have instead of releasing and rebuilding it.
        outputType = made->descriptor.outputType;
        return RESULT_OK;
    }
    return RESULT_NO_SUCH_PLUGIN;
}

// Works before and after init: before it, setOutput supplies the output on demand. The count is
// zero on failure, and also when the output has no driver count function, in which case the result
// is still RESULT_OK.
Result SystemI::getNumDrivers(int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = 0;
    Result result = initialized ? RESULT_OK : setOutput(outputType);
    if (result != RESULT_OK) return result;
    bool changed = false;
    // The flags must be cleared before the count is asked for below, so that a changed device list
    // counts in this same call.
    if (osDeviceListChanged(&changed) == RESULT_OK && changed) {
        output->driversEnumerated = false;
        output->recordDriversEnumerated = false;
    }
    if (!output->descriptor.getDriverCount) return RESULT_OK;
    result = output->descriptor.getDriverCount(StateOf(output), count);
    if (result != RESULT_OK) *count = 0;
    return result;
}

// getNumDrivers both makes sure that there is an output and gives the range for the index. With a
// count of 0 even index 0 is refused. An output that offers only getDriverName leaves guid as the
// caller passed it.
Result SystemI::getDriverInfo(int index, char* name, int nameLength, Guid* guid) {
    int count = 0;
    Result result = getNumDrivers(&count);
    if (result != RESULT_OK) return result;
    if (index < 0 || index >= count) return RESULT_BAD_ARGUMENT;
    const OutputDescriptor& d = output->descriptor;
    if (d.getDriverInfo) return d.getDriverInfo(StateOf(output), index, name, nameLength, guid);
    if (d.getDriverName) return d.getDriverName(StateOf(output), index, name, nameLength);
    return RESULT_OK;
}

// Gathers the answers in locals, so the caller's variables are written only after the driver calls
// have succeeded. The defaults, such as SPEAKERS_2, stand for whatever the output does not report.
Result SystemI::getDriverCaps(int index, unsigned* caps, int* minRate, int* maxRate, int* speakerMode) {
    if (initialized) return RESULT_AFTER_INIT;
    int count = 0;
    Result result = getNumDrivers(&count);
    if (result != RESULT_OK) return result;
    if (index < 0 || index >= count) return RESULT_BAD_ARGUMENT;
    unsigned gotCaps = 0;
    int gotMin = 0, gotMax = 0, gotMode = SPEAKERS_2, hw2D = 0, hw3D = 0, hwTotal = 0;
    const OutputDescriptor& d = output->descriptor;
    if (d.getDriverCapsFull)
        result = d.getDriverCapsFull(StateOf(output), index, &gotCaps, &gotMin, &gotMax, &gotMode, &hw2D,
                                     &hw3D, &hwTotal);
    if (result == RESULT_OK && d.getDriverCapsEx)
        result = d.getDriverCapsEx(StateOf(output), index, &gotCaps, &gotMin, &gotMax, &gotMode);
    else if (result == RESULT_OK && d.getDriverCaps)
        result = d.getDriverCaps(StateOf(output), index, &gotCaps);
    if (result != RESULT_OK) return result;
    // Kept on the output because getHardwareChannels reads the 2D and 3D counts from here before
    // init. They stay zero unless the output has the full form of the query.
    output->hw2DChannels = hw2D;
    output->hw3DChannels = hw3D;
    output->hwTotalChannels = hwTotal;
    if (caps) *caps = gotCaps;
    if (minRate) *minRate = gotMin;
    if (maxRate) *maxRate = gotMax;
    if (speakerMode) *speakerMode = gotMode;
    return RESULT_OK;
}

Result SystemI::getDriver(int* index) const {
    if (!index) return RESULT_BAD_ARGUMENT;
    *index = driver;
    return RESULT_OK;
}

// After init the counts come from the voice pools, and a missing pool counts as zero; before init
// they are the numbers the last getDriverCaps left on the output. The total is their sum, so 32
// and 16 give 48. Each pointer may be null.
Result SystemI::getHardwareChannels(int* hw2D, int* hw3D, int* total) {
    int two = 0, three = 0;
    if (initialized) {
        if (output->channelPool) output->channelPool->getVoiceCount(&two);
        if (output->channelPool3D) output->channelPool3D->getVoiceCount(&three);
    } else {
        Result result = setOutput(outputType);
        if (result != RESULT_OK) return result;
        two = output->hw2DChannels;
        three = output->hw3DChannels;
    }
    if (hw2D) *hw2D = two;
    if (hw3D) *hw3D = three;
    if (total) *total = two + three;
    return RESULT_OK;
}

// Makes a group and, when the software mixer exists, a head unit for it that feeds groupTarget.
// init therefore has to create groupTarget before it asks for the master group. Without the mixer
// the group has no unit. On failure *out stays null.
Result SystemI::createChannelGroup(const char* name, ChannelGroupI** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = nullptr;
    ChannelGroupI* group = memNew<ChannelGroupI>(__FILE__, __LINE__, 0);
    if (!group) return RESULT_OUT_OF_MEMORY;
    // Linked before the steps that can fail; from here on a failure goes through releaseInternal,
    // and closeInternal finds the group in this list.
    channelGroups.pushFront(&group->siblingLink);
    group->system = this;
    if (name && !(group->name = strDuplicate(name))) {
        group->releaseInternal();
        return RESULT_OUT_OF_MEMORY;
    }
    if (softwareOutput) {
        char unitName[32] = "ChannelGroup";
        // The prefix takes 13 characters, and 18 from the name make 31, which with the ending zero
        // fills the 32 bytes exactly. Only the unit's name is shortened; group->name keeps the
        // whole text.
        if (name) snprintf(unitName, sizeof unitName, "ChannelGroup:%.18s", name);
        Result result = MakeUnit(this, unitName, 0, 0, DSP_UNIT_FILTER, &group->dspHead);
        if (result == RESULT_OK) result = group->dspHead->setDefaults(float(outputRate), -1.0f, -1.0f, -1);
        if (result == RESULT_OK) result = groupTarget->addInput(group->dspHead, nullptr);
        if (result != RESULT_OK) {
            group->releaseInternal();
            return result;
        }
        // A new group mixes in its head: both pointers name the same unit.
        group->dspMixer = group->dspHead;
    }
    *out = group;
    return RESULT_OK;
}

Result SystemI::getMasterChannelGroup(ChannelGroupI** group) const {
    if (!group) return RESULT_BAD_ARGUMENT;
    *group = masterGroup;
    return masterGroup ? RESULT_OK : RESULT_NOT_STARTED;
}

// Null with RESULT_NOT_CREATED until init has built the mixer, which it does not do under
// INIT_NO_MIXER.
Result SystemI::getDSPHead(DSPI** head) const {
    if (!head) return RESULT_BAD_ARGUMENT;
    *head = dspHead;
    return dspHead ? RESULT_OK : RESULT_NOT_CREATED;
}

// Starts the output, builds the unit graph, then the voices, the channels and the services around
// them. From the mixer on, each step runs only while result is still RESULT_OK, so the first
// failure falls through to the common teardown near the end.
Result SystemI::init(int maxChannels, unsigned flags, void* driverData) {
    if (maxChannels < 0 || maxChannels >= MAX_CHANNELS_LIMIT) return RESULT_BAD_ARGUMENT;
    // Why: a second init would build a second mixer over the running one and count the system twice.
    if (initialized) {
        logError("sound system init called on a system already initialised");
        return RESULT_AFTER_INIT;
    }
    // Clears what an earlier use left but keeps the output, so one chosen beforehand is still
    // there for the setOutput below. Channel groups created before init are released here.
    Result result = closeInternal(true);
    if (result != RESULT_OK) return result;
    initFlags = flags;
    osThreadId(&mainThreadId);
    if ((result = setOutput(outputType)) != RESULT_OK) return result;

    const OutputDescriptor& d = output->descriptor;
    // Rate and format go in by address, so the output may change them. This has to come before the
    // units are made, since they are built with the resulting values. initEx may also change the
    // speaker mode, which is taken over at once.
    if (d.initEx) {
        int mode = speakerMode;
        result = d.initEx(StateOf(output), driver, flags, &outputRate, outputChannels, &outputFormat, &mode,
                          dspBufferLength, dspBufferCount, 0, 0, driverData);
        if (result == RESULT_OK && mode != speakerMode) setSpeakerMode(mode);
    } else if (d.init) {
        result = d.init(StateOf(output), driver, flags, &outputRate, outputChannels, &outputFormat,
                        dspBufferLength, dspBufferCount, driverData);
    }
    // No part of the mixer exists yet, so there is nothing to tear down and the output stays
    // selected.
    if (result != RESULT_OK) {
        logError("sound output \"%s\" failed to start (result %d)", d.name ? d.name : "", result);
        return result;
    }

    if (!(flags & INIT_NO_MIXER)) {
        softwareOutput = memNew<OutputSoftware>(__FILE__, __LINE__, 0);
        if (!softwareOutput) {
            closeInternal(false);
            return RESULT_OUT_OF_MEMORY;
        }
        softwareOutput->descriptor = *outputSoftwareDescriptor();
        softwareOutput->system = this;
        // Inputs must be at least as wide as the output: with 2 input and 6 output channels the
        // input limit becomes 6.
        if (maxInputChannels < outputChannels) maxInputChannels = outputChannels;
        result = initDSP();
        if (result == RESULT_OK)
            result = MakeUnit(this, "SMX SoundCard Unit", outputChannels, outputFormat, DSP_UNIT_SOUNDCARD,
                              &dspHead);
        if (result == RESULT_OK)
            result = MakeUnit(this, "SMX ChannelGroup Target Unit", 0, 0, 0, &groupTarget);
        if (result == RESULT_OK) result = groupTarget->setDefaults(float(outputRate), -1.0f, -1.0f, -1);
        // Completes the path of the mix: group heads feed groupTarget, and groupTarget feeds
        // dspHead.
        if (result == RESULT_OK) result = dspHead->addInputNow(groupTarget, false, nullptr, nullptr, true);
    }
    if (result == RESULT_OK) result = createChannelGroup("SMX master group", &masterGroup);
    if (result == RESULT_OK) result = createSoundGroup("SMX master group", &masterSoundGroup);
    // Recorded even after a failure, so that closeInternal knows whether there is a sound group to
    // release.
    m_madeMasterSoundGroup = masterSoundGroup != nullptr;
    if (result == RESULT_OK && softwareOutput) {
        // The software voices must be in place before the output starts, because from then on it
        // can pull from the mixer.
        result = softwareOutput->initSoftwareChannels(softwareChannelCount, masterGroup->dspHead);
        if (result == RESULT_OK) {
            if (d.start)
                result = d.start(StateOf(output));
            else if (d.polled)
                result = static_cast<OutputPolled*>(output)->startMixer();
        }
    }
    // With maxChannels 0 neither emulated voices nor channels are made, and validateChannel then
    // answers RESULT_NOT_STARTED.
    if (result == RESULT_OK && maxChannels > 0) {
        emulatedOutput = memNew<OutputEmulated>(__FILE__, __LINE__, 0);
        if (!emulatedOutput)
            result = RESULT_OUT_OF_MEMORY;
        else {
            emulatedOutput->system = this;
            result = emulatedOutput->initVoices(maxChannels, masterGroup->dspHead);
        }
    }
    // Set before makeChannels, which sizes the array by it.
    channelCount = maxChannels;
    if (result == RESULT_OK && maxChannels > 0) result = makeChannels();
    // This lock survives closeInternal(true), hence the null test. The stream lock is freed by
    // closeInternal in both modes and is made anew.
    if (result == RESULT_OK && !soundListLock) result = osCritCreate(&soundListLock, false);
    if (result == RESULT_OK && !streamReadLock) result = osCritCreate(&streamReadLock, false);
    // closeInternal leaves this semaphore alone, so a later init skips both the creation and the
    // signal that goes with it.
    if (result == RESULT_OK && !sampleSplitLock) {
        result = osSemaphoreCreate(&sampleSplitLock);
        if (result == RESULT_OK) result = osSemaphoreSignal(sampleSplitLock);
    }
    if (result == RESULT_OK) result = startStreamThread();
    if (result == RESULT_OK) result = initFiles();
    // The off set needs no unit; the units come with the first properties that are not off.
    if (result == RESULT_OK) result = reverbGlobal.init(this, false, 0, true);
    if (result == RESULT_OK) result = reverbAmbient.init(this, false, 0, true);
    const ReverbProperties off = reverbOffProperties();
    if (result == RESULT_OK) result = setReverbProperties(&off, false);
    if (result == RESULT_OK) result = setReverbAmbientProperties(&off, false);
    if (result == RESULT_OK && (flags & INIT_PROFILER)) {
        result = createProfiler(profilerPort);
        // Set before the probes are registered, so if one of them fails closeInternal still
        // releases the profiler.
        profiling = result == RESULT_OK;
        if (result == RESULT_OK) result = registerDSPProbe();
        if (result == RESULT_OK) result = registerCPUProbe();
    }
    if (result != RESULT_OK) {
        logError("sound system init failed (result %d)", result);
        closeInternal(false);
        return result;
    }
    speakerLevelsPool.system = this;
    // Set last, together with the shared count: closeInternal lowers the count only when
    // initialized is set, so a failed init leaves it balanced.
    initialized = true;
    ++globals()->initializedSystems;
    return RESULT_OK;
}

// Constructs the channels in place in one raw block and puts each into the master group, which
// must exist by then. channelCount must be above zero and already set.
Result SystemI::makeChannels() {
    channels = static_cast<ChannelI*>(
        memAlloc(sizeof(ChannelI) * size_t(channelCount), __FILE__, __LINE__, 0, true));
    if (!channels) return RESULT_OUT_OF_MEMORY;
    // Each goes to the front of the free list, so the highest slot is handed out first.
    for (int i = 0; i < channelCount; ++i) {
        ChannelI* channel = new (&channels[i]) ChannelI();
        channel->construct(this, i);
        freeChannels.pushFront(&channel->listLink);
        channel->setChannelGroup(masterGroup, false);
    }
    return RESULT_OK;
}

// The array came from memAlloc, so each destructor is called by hand before the memory goes.
// channelCount must still hold the size used by makeChannels. The lists are reset because their
// nodes lived inside the channels.
void SystemI::freeChannelArray() {
    if (channels) {
        for (int i = 0; i < channelCount; ++i) channels[i].~ChannelI();
        memFree(channels, __FILE__, __LINE__, 0);
    }
    channels = nullptr;
    freeChannels.reset();
    playingChannels.reset();
    priorityList.reset();
}

// With keep set, as init calls it, the output, its state and the sound list lock stay; without it
// everything init built is taken down. The order matters: whatever feeds or reads a part goes
// before that part.
Result SystemI::closeInternal(bool keep) {
    stopStreamThread(); // before anything a stream refill reads goes
    if (!keep && profiling) {
        unregisterCPUProbe();
        unregisterDSPProbe();
        releaseProfiler();
        profiling = false;
    }
    Result result = RESULT_OK;
    // The channels let go of their voices before the outputs that own them go.
    if (!keep && channels)
        for (int i = 0; i < channelCount; ++i)
            channels[i].stop({true, true, true, true, true, true, false, false});
    // The file layer is shared, so only the last initialised system shuts it down. With two
    // systems the first close lowers the count from 2 to 1, and the second finds 1 and does the
    // work.
    if (!keep && initialized && globals()->initializedSystems == 1) {
        asyncReleaseAll(); // before the files its opens read go
        result = shutdownFiles();
    }
    // Stops here with the output, the groups and the initialized flag still in place.
    if (result != RESULT_OK) return result;
    if (!keep && output) {
        const OutputDescriptor& d = output->descriptor;
        // The output must stop pulling before the voices and units it mixes from are released.
        if (d.stop)
            d.stop(StateOf(output));
        else if (d.polled)
            static_cast<OutputPolled*>(output)->stopMixer();
    }
    // The voices hold connections into the graph, so they go before the units they feed.
    if (softwareOutput) softwareOutput->release();
    if (emulatedOutput) emulatedOutput->release();
    softwareOutput = nullptr;
    emulatedOutput = nullptr;
    if (masterGroup) masterGroup->releaseInternal();
    while (!channelGroups.empty()) ((ChannelGroupI*)channelGroups.next->data)->releaseInternal();
    // Releases only a sound group that init recorded as its own.
    if (m_madeMasterSoundGroup && masterSoundGroup) {
        masterSoundGroup->release();
        masterSoundGroup = nullptr;
    }
    m_madeMasterSoundGroup = false;
    if (!keep) releaseReverbs(); // the units go before the group target they feed
    if (!keep && output) {
        // The device is closed after the graph is gone, and the output object goes last because
        // its descriptor and state are needed for that call.
        if (groupTarget) groupTarget->release(true);
        if (dspHead) dspHead->release(true);
        groupTarget = dspHead = nullptr;
        if (output->descriptor.close) output->descriptor.close(StateOf(output));
        output->release();
        output = nullptr;
        outputIndex = -1;
    }
    freeChannelArray();
    speakerLevelsPool.release();
    // Cleared only now, since freeChannelArray has just used it.
    channelCount = 0;
    osCritFree(streamReadLock);
    streamReadLock = nullptr;
    if (!keep) {
        osCritFree(soundListLock);
        soundListLock = nullptr;
        closeDSP();
        if (initialized) --globals()->initializedSystems;
        initialized = false;
        lastUpdateTime = 0;
    }
    return RESULT_OK;
}

} // namespace Smx
