// SmxTypes.cpp: conversions between sample counts and byte counts of every sample format, and the check
// of the extra-info record's size.
#include "Smx/Smx.h"

namespace Smx {

// A null record passes; otherwise size has to equal this build's structure exactly, and no other
// member is looked at.
Result checkCreateSoundInfo(const CreateSoundInfo* info) {
    if (info && info->size != int(sizeof(CreateSoundInfo))) return RESULT_BAD_ARGUMENT;
    return RESULT_OK;
}

// The table needs an entry for each format up to SAMPLEFORMAT_PASSTHROUGH_B. An entry of 0 still
// returns RESULT_OK, so a caller that divides by bits has to rule such formats out first.
Result bitsFromFormat(int format, int* bits) {
    static const int s_bits[] = {0, 8, 16, 24, 32, 32, 0, 0, 0, 0, 0};
    if (format < 0 || format > SAMPLEFORMAT_PASSTHROUGH_B) return RESULT_BAD_FORMAT;
    *bits = s_bits[format];
    return RESULT_OK;
}

// Block formats round up to whole blocks per channel: 15 samples of SAMPLEFORMAT_BLOCK14 in 2
// channels make (15 + 13) / 14 = 2 blocks of 8 bytes, times 2 = 32 bytes. The passthrough formats
// count a sample as a byte and ignore channels.
Result samplesToBytes(unsigned samples, unsigned* bytes, int channels, int format) {
    const unsigned ch = unsigned(channels);
    switch (format) {
    case SAMPLEFORMAT_NONE:
        *bytes = 0;
        return RESULT_OK;
    case SAMPLEFORMAT_INT8:
    case SAMPLEFORMAT_INT16:
    case SAMPLEFORMAT_INT24:
    case SAMPLEFORMAT_INT32:
    case SAMPLEFORMAT_FLOAT32: {
        int bits = 0;
        bitsFromFormat(format, &bits);
        *bytes = ((samples * unsigned(bits)) >> 3) * ch;
        return RESULT_OK;
    }
    case SAMPLEFORMAT_BLOCK14:
        *bytes = ((samples + 13) / 14) * 8 * ch;
        return RESULT_OK;
    case SAMPLEFORMAT_IMA4:
        *bytes = ((samples + 63) >> 6) * 36 * ch;
        return RESULT_OK;
    case SAMPLEFORMAT_BLOCK28:
        *bytes = ((samples + 27) / 28) * 16 * ch;
        return RESULT_OK;
    case SAMPLEFORMAT_PASSTHROUGH_A:
    case SAMPLEFORMAT_PASSTHROUGH_B:
        *bytes = samples;
        return RESULT_OK;
    default:
        return RESULT_BAD_FORMAT;
    }
}

// No exact inverse of samplesToBytes: the 32 bytes that 15 stereo samples of SAMPLEFORMAT_BLOCK14
// take come back as 28 samples, padding included.
Result bytesToSamples(unsigned bytes, unsigned* samples, int channels, int format) {
    if (channels == 0) return RESULT_BAD_ARGUMENT;
    const unsigned ch = unsigned(channels);
    switch (format) {
    case SAMPLEFORMAT_NONE:
        *samples = 0;
        return RESULT_OK;
    case SAMPLEFORMAT_INT8:
    case SAMPLEFORMAT_INT16:
    case SAMPLEFORMAT_INT24:
    case SAMPLEFORMAT_INT32:
    case SAMPLEFORMAT_FLOAT32: {
        int bits = 0;
        // The multiplication that follows is 64-bit, since bytes * 8 would wrap from 536870912
        // bytes on; a partial sample is dropped.
        bitsFromFormat(format, &bits);
        *samples = unsigned((uint64_t(bytes) * 8) / unsigned(bits)) / ch;
        return RESULT_OK;
    }
    case SAMPLEFORMAT_BLOCK14:
        *samples = ((bytes * 14) >> 3) / ch;
        return RESULT_OK;
    case SAMPLEFORMAT_IMA4:
        *samples = ((bytes << 6) / 36) / ch;
        return RESULT_OK;
    case SAMPLEFORMAT_BLOCK28:
        *samples = ((bytes * 28) >> 4) / ch;
        return RESULT_OK;
    case SAMPLEFORMAT_PASSTHROUGH_A:
    case SAMPLEFORMAT_PASSTHROUGH_B:
        *samples = bytes;
        return RESULT_OK;
    default:
        return RESULT_BAD_FORMAT;
    }
}

} // namespace Smx
