/*
 * Builds, hands out and frees the voices of the software and emulated outputs through one shared
 * pair of templates. Set-up first releases what was there, then makes a pool serving both 2D and
 * 3D requests and an array whose voices are registered in it one by one. A failure part way
 * returns at once and leaves what was made in the output, to be freed by the next set-up or by
 * release.
 */
#include "Smx/src/SmxOutputVoices.h"

#include "Smx/src/SmxMemory.h"

#include <new>

namespace Smx {

namespace {

// A pool of count voices of type V, made in one array; the pool is both of the output's pools.
template <typename V> Result MakeVoices(Output* output, int count, DSPI* groupUnit, V** voices, int* made) {
    if (!output->system) return RESULT_NOT_STARTED;
    if (count <= 0) return count < 0 ? RESULT_BAD_ARGUMENT : RESULT_OK;
    ChannelPool* pool = memNew<ChannelPool>(__FILE__, __LINE__, 0);
    if (!pool) return RESULT_OUT_OF_MEMORY;
    output->channelPool = output->channelPool3D = pool;
    Result r = pool->init(output->system, output, count);
    if (r != RESULT_OK) return r;
    V* array = static_cast<V*>(SMX_CALLOC(size_t(count) * sizeof(V)));
    if (!array) return RESULT_OUT_OF_MEMORY;
    *voices = array;
    for (int i = 0; i < count; ++i) {
        // The count is raised before setVoice can fail, so FreeVoices destroys exactly the voices
        // constructed: a failure at index 2 leaves a count of 3.
        new (&array[i]) V();
        *made = i + 1;
        if ((r = pool->setVoice(i, &array[i], groupUnit)) != RESULT_OK) return r;
    }
    return RESULT_OK;
}

template <typename V> void FreeVoices(Output* output, V*& voices, int& count) {
    // The pool goes first because it was given the addresses of these voices.
    if (output->channelPool) output->channelPool->release();
    output->channelPool = output->channelPool3D = nullptr;
    for (int i = 0; i < count; ++i) voices[i].~V();
    SMX_FREE(voices);
    voices = nullptr;
    count = 0;
}

} // namespace

Result Output::getFreeChannel(unsigned mode, ChannelReal** voices, int count, int* got) {
    if (!voices) return RESULT_BAD_ARGUMENT;
    ChannelPool* pool = (mode & MODE_3D_SOUND) ? channelPool3D : channelPool;
    if (!pool) return RESULT_NO_FREE_CHANNEL;
    return pool->allocate(voices, -1, count, got, false);
}

Result OutputSoftware::initSoftwareChannels(int count, DSPI* groupUnit) {
    releaseVoices();
    return MakeVoices(this, count, groupUnit, &voices, &voiceCount);
}

void OutputSoftware::releaseVoices() {
    FreeVoices(this, voices, voiceCount);
}

Result OutputSoftware::release() {
    releaseVoices();
    return Output::release();
}

Result OutputEmulated::initVoices(int count, DSPI* groupUnit) {
    releaseVoices();
    return MakeVoices(this, count, groupUnit, &voices, &voiceCount);
}

void OutputEmulated::releaseVoices() {
    FreeVoices(this, voices, voiceCount);
}

Result OutputEmulated::release() {
    releaseVoices();
    return Output::release();
}

} // namespace Smx
