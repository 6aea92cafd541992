/*
 * Sits at the root of the mixing graph and delivers the mixed block in the format given to
 * setDescription. That call decides the path: a non-float format gets a conversion buffer, and
 * execute tests only that pointer to choose between converting and mixing straight through. It
 * must therefore succeed before execute runs, and release returns the unit to the direct path.
 */
#include "Smx/src/SmxSoundCard.h"

#include "Smx/src/SmxConvert.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

namespace Smx {

DSPSoundCard::~DSPSoundCard() {
    SMX_FREE(convertBuffer);
}

Result DSPSoundCard::setDescription(const DSPDescriptor* d) {
    const Result r = DSPI::setDescription(d);
    if (r != RESULT_OK) return r;
    // Freed first, so a repeated call neither leaks the old buffer nor keeps one sized for other
    // channels.
    SMX_FREE(convertBuffer);
    convertBuffer = nullptr;
    if (d->format != SAMPLEFORMAT_FLOAT32) {
        const int channels = d->channels > 0 ? d->channels : system->outputChannels;
        convertBuffer =
            (float*)SMX_CALLOC(size_t(system->dspBufferLength) * size_t(channels) * sizeof(float));
        if (!convertBuffer) return RESULT_OUT_OF_MEMORY;
    }
    return setLevel(0);
}

Result DSPSoundCard::execute(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                             int speakerMode) {
    if (!convertBuffer) return readBlock(in, out, length, wantedChannels, outChannels, speakerMode);
    float* mixed = nullptr;
    const Result r = readBlock(convertBuffer, &mixed, length, wantedChannels, outChannels, speakerMode);
    if (mixed)
        convertSamples(in, mixed, description.format, SAMPLEFORMAT_FLOAT32, *length * unsigned(*outChannels),
                       1, 1, 1.0f);
    *out = in;
    return r;
}

Result DSPSoundCard::release(bool freeMemory) {
    SMX_FREE(convertBuffer);
    convertBuffer = nullptr;
    return DSPFilter::release(freeMemory);
}

} // namespace Smx
