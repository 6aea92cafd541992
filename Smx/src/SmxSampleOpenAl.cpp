/*
 * Checks that a wave format can be read frame by frame, then has createSoftwareSample fill a
 * sample that the caller supplied or that is allocated here. The caller's pointer is written only
 * on success.
 */
#include "Smx/src/SmxSampleOpenAl.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"

namespace Smx {

Result createSampleOpenAl(SystemI* system, unsigned mode, const WaveFormat* format, SampleOpenAL** sample) {
    if (!sample) return RESULT_BAD_ARGUMENT;
    if (format) {
        int bits = 0;
        const Result r = bitsFromFormat(format->format, &bits);
        if (r != RESULT_OK) return r;
        // The voices read PCM frame by frame: compressed data has no frames to read.
        if (bits == 0 && format->format != SAMPLEFORMAT_NONE) {
            logError("OpenAL sample: format %d cannot be played sample by sample", format->format);
            return RESULT_BAD_FORMAT;
        }
    }
    const bool made = *sample == nullptr;
    SampleOpenAL* s = made ? memNew<SampleOpenAL>(__FILE__, __LINE__, 0) : *sample;
    if (!s) return RESULT_OUT_OF_MEMORY;
    SampleSoftware* software = s;
    const Result r = createSoftwareSample(system, mode, format, &software);
    if (r != RESULT_OK) {
        // Only an object allocated here is freed; one the caller passed in stays the caller's
        // after a failure.
        if (made) memDelete(s, __FILE__, __LINE__);
        return r;
    }
    *sample = s;
    return RESULT_OK;
}

} // namespace Smx
