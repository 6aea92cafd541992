// SmxOutput.cpp: the mix entry, the polled output's mixer thread and pass, and the software output's
// description.
#include "Smx/src/SmxOutput.h"

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>

namespace Smx {

namespace {

// Fills an output's ring of blocks from the DSP graph and provides the descriptor of the software
// output. OutputPolled::startMixer starts a thread that is either woken on demand or runs at a
// period taken from the block length. Each turn goes through mixerPass, which finds the block
// being played, to fillBlocks, which locks, mixes and unlocks blocks until it catches up.
// readFromMixer does the mixing under the system's two DSP locks. nextBlock carries the progress
// from one pass to the next.
int SoftwareMaxChannels(OutputState*, unsigned, int) {
    return 16;
}

const OutputDescriptor s_software = [] {
    OutputDescriptor d = {};
    d.name = "SMX Software Output";
    d.version = 0x00010100;
    d.outputType = OUTPUT_SOFTWARE;
    d.getSampleMaxChannels = SoftwareMaxChannels;
    return d;
}();

} // namespace

const OutputDescriptor* outputSoftwareDescriptor() {
    return &s_software;
}

Result Output::release() {
    // The object frees itself, so the caller must not touch it afterwards.
    memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

Result Output::readFromMixer(OutputState* state, void* buffer, unsigned samples) {
    if (!state || !buffer || samples == 0) return RESULT_BAD_ARGUMENT;
    Output* output = state->output;
    SystemI* system = output->system;
    unsigned frameBytes = 0;
    if (!system || samplesToBytes(1, &frameBytes, system->outputChannels, system->outputFormat) != RESULT_OK)
        return RESULT_BAD_ARGUMENT;
    DSPI* root = system->dspHead;
    if (!root) return RESULT_BAD_ARGUMENT;

    system->flushDSPRequests(false);
    // dspLock is taken before dspConnectionLock and released after it. Both are held across the
    // whole loop, so one request is mixed under a single hold of the locks.
    osCritEnter(system->dspLock);
    osCritEnter(system->dspConnectionLock);
    // Reading and clearing in one step keeps a pause requested meanwhile: it sets the flag again
    // for the next mix.
    if (system->voicePausesPending.exchange(false, std::memory_order_acq_rel)) system->applyVoicePauses();
    unsigned done = 0;
    while (done < samples) {
        system->mixing = true;
        system->mixSelect = 0;
        uint8_t* dst = (uint8_t*)buffer + size_t(done) * frameBytes;
        float* out = nullptr;
        // Goes in as the frames still wanted and comes back as the frames produced. If 1024 are
        // asked for and 512 come, the next round writes 512 frames further on.
        unsigned n = samples - done;
        int channels = 0;
        // An error of the graph does not stop the loop: the block is used as produced.
        root->execute((float*)dst, &out, &n, system->outputChannels, &channels, system->speakerMode);
        system->mixing = false;
        if (n == 0) break; // a graph that produces nothing would never fill the request
        // The graph may leave its result in a buffer of its own instead of dst, and the two may
        // overlap.
        if (out && (uint8_t*)out != dst) memmove(dst, out, size_t(n) * frameBytes);
        root->resetExecuted();
        done += n;
    }
    if (output->descriptor.postMix) output->descriptor.postMix(state);
    osCritLeave(system->dspConnectionLock);
    osCritLeave(system->dspLock);

    system->dspClock += done;
    Globals* g = globals();
    // Adds the duration of one DSP block in milliseconds, with 32 fraction bits: 1024 samples at
    // 48000 Hz add about 21.33 times 2^32.
    g->mixedTime += uint64_t(double(system->dspBufferLength) / system->outputRate * 1000.0 * 4294967296.0);
    osTimeMilliseconds(&g->lastMixMs);
    return RESULT_OK;
}

// Blocks of 20 ms or more are polled every 10 ms, shorter ones about three times per block, but
// never below 1 ms. At 48000 Hz, 1024 samples give 10, 512 (10.7 ms) give 3 and 128 (2.7 ms) give
// 1.
unsigned mixerPeriodMs(int blockLength, int rate) {
    const double ms = double(blockLength) * 1000.0 / rate;
    if (ms >= 20.0) return 10;
    const unsigned third = unsigned(ms / 3.0);
    return third < 1 ? 1 : third;
}

// Splits a range of the ring in two where it passes the end. With a ring of 4096, offset 3500 and
// length 1000 give 596 bytes there and 404 at the start. ringBytes must not be zero.
void lockRing(uint8_t* ring, unsigned ringBytes, unsigned offset, unsigned length, void** region1,
              void** region2, unsigned* length1, unsigned* length2) {
    offset %= ringBytes;
    *region1 = ring + offset;
    // The sum is taken in 64 bits so that a large length cannot wrap round and hide the split. A
    // range ending exactly at the ring's end stays in one piece.
    if (uint64_t(offset) + length > ringBytes) {
        *length1 = ringBytes - offset;
        *region2 = ring;
        *length2 = length - *length1;
        if (*length2 > ringBytes) *length2 = ringBytes;
    } else {
        *length1 = length;
        *region2 = nullptr;
        *length2 = 0;
    }
}

Result MixerThread::threadFunc() {
    return output->mixerPass();
}

Result OutputPolled::startMixer() {
    if (!system) return RESULT_NOT_STARTED;
    // Set before the thread starts, since its first turn already goes through this pointer.
    mixerThread.output = this;
    if (system->initFlags & INIT_MIX_ON_UPDATE) triggered = true;
    if (triggered) return mixerThread.initThread("SMX mixer thread", nullptr, nullptr, 3, 16384, 0, true, 0);
    const unsigned period = mixerPeriodMs(system->dspBufferLength, system->outputRate);
    return mixerThread.initThread("SMX mixer thread", nullptr, nullptr, 3, 16384, 0, false, period);
}

Result OutputPolled::stopMixer() {
    return mixerThread.closeThread();
}

Result OutputPolled::mixerPass() {
    int blockLength = 0, count = 0, rate = 0, format = 0, channels = 0;
    system->getDSPBufferSize(&blockLength, &count);
    // The extra blocks count as part of the ring here, and fillBlocks shifts its block numbers by
    // the same amount.
    count += extraBlocks;
    system->getSoftwareFormat(&rate, &format, &channels);
    if (blockLength <= 0 || count <= 0) return RESULT_BAD_ARGUMENT;
    unsigned position = 0;
    if (descriptor.getPlayPosition) {
        Result result = descriptor.getPlayPosition(&state, &position);
        if (result != RESULT_OK) return result;
    }
    // The position is in samples and may run past the ring: with blocks of 1024 and a count of 4,
    // position 5000 is block 4, which wraps to 0.
    const int current = int((position / unsigned(blockLength)) % unsigned(count));
    unsigned blockBytes = 0;
    samplesToBytes(unsigned(blockLength), &blockBytes, channels, format);
    system->dspTimer.start();
    const Result result = fillBlocks(current, count, blockBytes, channels, format);
    // Under dspLock, which the host's CPU usage query reads the meter under.
    osCritEnter(system->dspLock);
    system->dspTimer.stop(95.0f);
    osCritLeave(system->dspLock);
    return result;
}

Result OutputPolled::fillBlocks(int current, int count, unsigned blockBytes, int channels, int format) {
    // Stops short of the current block, and does nothing when the play position has not left the
    // block seen last time.
    while (nextBlock != current) {
        int block = nextBlock - extraBlocks;
        // With one extra block and a count of 5, nextBlock 0 gives -1, which becomes block 4.
        if (block < 0) block += count;
        void* p1 = nullptr;
        void* p2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        if (descriptor.lockBuffer) {
            Result result =
                descriptor.lockBuffer(&state, unsigned(block) * blockBytes, blockBytes, &p1, &p2, &l1, &l2);
            if (result != RESULT_OK) return result;
        }
        unsigned samples = 0;
        bytesToSamples(l1, &samples, channels, format);
        // Only the first region is filled: a block never wraps the ring.
        Result result = p1 && samples ? readFromMixer(&state, p1, samples) : RESULT_OK;
        if (descriptor.unlockBuffer) {
            // A locked block is unlocked even when mixing failed, and the mixing error is the one
            // reported.
            Result unlocked = descriptor.unlockBuffer(&state, p1, p2, l1, l2);
            if (result == RESULT_OK) result = unlocked;
        }
        if (result != RESULT_OK) return result;
        // Reached only on success, so a block that failed is tried again on the next pass.
        nextBlock = (nextBlock + 1) % count;
    }
    return RESULT_OK;
}

} // namespace Smx
