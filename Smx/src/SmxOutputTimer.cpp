// SmxOutputTimer.cpp: the timer-driven feed.
#include "Smx/src/SmxOutputTimer.h"

#include "Smx/src/SmxSystem.h"

#include "Platform/Audio/PlatAudioTimer.h"

namespace Smx {

namespace {

// Asks the scheduler to treat the calling thread as an audio thread; a refusal changes nothing.
void RaiseAudioThread() {
    OsLibrary* library = nullptr;
    if (osLibraryLoad("avrt.dll", &library) != RESULT_OK) return;
    void* entry = nullptr;
    typedef void* (*FSetCharacteristics)(const char* task, unsigned* taskIndex);
    if (osLibraryGetProc(library, "AvSetMmThreadCharacteristicsA", &entry) == RESULT_OK) {
        unsigned taskIndex = 0;
        ((FSetCharacteristics)entry)("Pro Audio", &taskIndex);
    }
    osLibraryFree(library);
}

} // namespace

Result OutputTimer::startFeed() {
    if (!output || !output->system) return RESULT_NOT_STARTED;
    int blockLength = 0, blockCount = 0, rate = 0, format = 0, channels = 0;
    output->system->getDSPBufferSize(&blockLength, &blockCount);
    output->system->getSoftwareFormat(&rate, &format, &channels);
    if (blockLength <= 0 || rate <= 0) return RESULT_BAD_ARGUMENT;
    periodMs = mixerPeriodMs(blockLength, rate);
    Result result = osCritCreate(&lock, false);
    if (result != RESULT_OK) return result;
    threadRaised = false;
    running = true;
    timerId = PlatAudioTimerStart(periodMs, tick, this);
    if (!timerId) {
        running = false;
        osCritFree(lock);
        lock = nullptr;
        return RESULT_DEVICE_UNAVAILABLE;
    }
    return RESULT_OK;
}

Result OutputTimer::stopFeed() {
    PlatAudioTimerStop(timerId);
    running = false;
    timerId = nullptr;
    if (lock) {
        // Why: a tick that was already inside the mix step finishes before the device goes away.
        osCritEnter(lock);
        osCritLeave(lock);
        osCritFree(lock);
        lock = nullptr;
    }
    return RESULT_OK;
}

void OutputTimer::tick(void* param) {
    OutputTimer* feed = (OutputTimer*)param;
    OsCrit* lock = feed->lock;
    if (!lock) return;
    osCritEnter(lock);
    feed->mixStep();
    osCritLeave(lock);
}

Result OutputTimer::mixStep() {
    if (!running) return RESULT_OK;
    if (!threadRaised) {
        RaiseAudioThread();
        threadRaised = true;
    }
    SystemI* system = output->system;
    int blockLength = 0, blockCount = 0, rate = 0, format = 0, channels = 0;
    system->getDSPBufferSize(&blockLength, &blockCount);
    system->getSoftwareFormat(&rate, &format, &channels);
    if (blockLength <= 0 || blockCount <= 0) return RESULT_BAD_ARGUMENT;
    OutputDescriptor& d = output->descriptor;
    unsigned position = 0;
    Result result = d.getPlayPosition ? d.getPlayPosition(&output->state, &position) : RESULT_OK;
    if (result != RESULT_OK) return result;
    const int playBlock = int((position / unsigned(blockLength)) % unsigned(blockCount));
    unsigned blockBytes = 0;
    result = samplesToBytes(unsigned(blockLength), &blockBytes, channels, format);
    system->dspTimer.start();
    while (result == RESULT_OK && nextBlock != playBlock) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        if (d.lockBuffer) result = d.lockBuffer(&output->state, unsigned(nextBlock) * blockBytes, blockBytes, &p1,
                                                &p2, &l1, &l2);
        unsigned samples = 0;
        if (result == RESULT_OK) result = bytesToSamples(l1, &samples, channels, format);
        // A device without room hands out no region: the mix fails and the block waits for the next tick.
        // The base's entry itself: the state's copy of it is rewritten by the host thread before its calls.
        if (result == RESULT_OK) result = Output::readFromMixer(&output->state, p1, samples);
        if (result == RESULT_OK && d.unlockBuffer) result = d.unlockBuffer(&output->state, p1, p2, l1, l2);
        if (result == RESULT_OK) nextBlock = (nextBlock + 1) % blockCount;
    }
    // Under dspLock, which the host's CPU usage query reads the meter under.
    osCritEnter(system->dspLock);
    system->dspTimer.stop(95.0f);
    osCritLeave(system->dspLock);
    return result;
}

} // namespace Smx
