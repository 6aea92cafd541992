// SmxCodec.cpp: the codec base (read-ahead, unit conversion, tags, release) and the user reader codec.
#include "Smx/src/SmxCodec.h"

#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxMetadata.h"

#include <cstring>

namespace Smx {

namespace {

// Puts one interface over the callbacks of a codec description: decoded bytes, lengths, positions
// and tags. The constructor fills the state with file and tag helpers, and that state goes first
// to each callback, which finds its codec again through state.codec. read and setPosition share
// the read-ahead buffer, where position 0 means that a new block must be decoded. Tags from
// callbacks and from the file gather in one Metadata object. The user codec at the end is a
// description whose read and seek callbacks do no work.
Result StateFileRead(File* file, void* buffer, unsigned bytes, unsigned* bytesRead) {
    if (!file) return RESULT_BAD_ARGUMENT;
    if (bytes > unsigned(INT32_MAX)) return RESULT_BAD_ARGUMENT;
    return file->read(buffer, 1, int(bytes), bytesRead);
}

Result StateFileSeek(File* file, unsigned position) {
    if (!file) return RESULT_BAD_ARGUMENT;
    // Why through the current position: an offset above 2 GiB does not fit seek's signed offset.
    if (position > unsigned(INT32_MAX)) {
        Result result = file->seek(INT32_MAX, FILE_SEEK_START);
        // Position 3,000,000,000 is reached as 2,147,483,647 from the start and then 852,516,353
        // further on.
        return result == RESULT_OK ? file->seek(int(position - unsigned(INT32_MAX)), FILE_SEEK_CURRENT)
                                   : result;
    }
    return file->seek(int(position), FILE_SEEK_START);
}

Result StateMetadata(CodecState* state, int tagType, const char* name, const void* data, unsigned length,
                     int dataType, bool unique) {
    return state->codec->addTag(tagType, name, data, length, dataType, unique);
}

} // namespace

Codec::Codec() {
    state.fileRead = StateFileRead;
    state.fileSeek = StateFileSeek;
    state.metadata = StateMetadata;
    // Callbacks and codecFields find the object through this pointer, so a Codec must stay at its
    // address; a copied one would still point to the original.
    state.codec = this;
}

Result Codec::release() {
    // The close callback runs first, while the file, the tags and the codec's own fields still
    // exist. Its result is ignored. The object frees itself last, so no member may be used after
    // release.
    if (description.close) description.close(&state);
    if (fileOwner) {
        fileOwner->close();
        memDelete(fileOwner, __FILE__, __LINE__);
        fileOwner = nullptr;
    }
    if (tags) memDelete(tags, __FILE__, __LINE__);
    tags = nullptr;
    memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

Result Codec::waveFormatOf(int index, WaveFormat* out) {
    auto get = description.getWaveFormat ? description.getWaveFormat : defaultGetWaveFormat;
    return get(&state, index, out);
}

Result Codec::defaultGetWaveFormat(CodecState* state, int index, WaveFormat* out) {
    if (!state || !out) return RESULT_BAD_ARGUMENT;
    if (!state->waveFormat) return RESULT_NOT_CREATED;
    // Without sub-sounds only index 0 is valid, for the sound itself; with three, 0 to 2 are.
    if (index < 0 || (state->numSubsounds == 0 && index > 0) ||
        (state->numSubsounds > 0 && index >= state->numSubsounds))
        return RESULT_BAD_ARGUMENT;
    *out = state->waveFormat[index];
    return RESULT_OK;
}

Result Codec::read(void* buffer, unsigned bytes, unsigned* bytesRead) {
    if (!buffer || !description.read) return RESULT_BAD_ARGUMENT;
    unsigned copied = 0;
    Result result = RESULT_OK;
    bool decoded = false;
    if (!pcmBuffer || !pcmBufferSize) {
        result = description.read(&state, buffer, bytes, &copied);
        decoded = result == RESULT_OK;
    } else {
        while (copied < bytes) {
            unsigned chunk = bytes - copied;
            // Position 0 means nothing is left over. With a 4096-byte buffer, a read of 6000 takes
            // one full block and 1904 bytes of a second; the next read starts with the remaining
            // 2192 before decoding again.
            if (pcmBufferPos == 0) {
                unsigned produced = 0;
                result = description.read(&state, pcmBuffer, pcmBufferSize, &produced);
                if (result != RESULT_OK) break;
                decoded = true;
                pcmBufferFill = produced < pcmBufferSize ? produced : pcmBufferSize;
            }
            if (chunk > pcmBufferFill - pcmBufferPos) chunk = pcmBufferFill - pcmBufferPos;
            // A decode that succeeds but produces nothing ends the read short with RESULT_OK;
            // without this the loop would never finish.
            if (chunk == 0) break;
            memcpy((uint8_t*)buffer + copied, pcmBuffer + pcmBufferPos, chunk);
            pcmBufferPos += chunk;
            if (pcmBufferPos >= pcmBufferFill) pcmBufferPos = 0;
            copied += chunk;
        }
    }
    // Reads served wholly from the read-ahead skip this. A failure to merge tags does not fail the
    // read.
    if (decoded) refreshTags();
    if (bytesRead) *bytesRead = copied;
    return result;
}

Result Codec::refreshTags() {
    Metadata* fileTags = nullptr;
    if (!state.file || state.file->getTags(&fileTags) != RESULT_OK || !fileTags) return RESULT_OK;
    if (!tags) {
        tags = memNew<Metadata>(__FILE__, __LINE__, 0);
        if (!tags) return RESULT_OUT_OF_MEMORY;
    }
    return tags->merge(fileTags);
}

Result Codec::getLength(unsigned* length, unsigned unit) {
    if (!length) return RESULT_BAD_ARGUMENT;
    if (unit == UNIT_FILE_BYTES) {
        WaveFormat format;
        Result result = waveFormatOf(currentSubsound, &format);
        *length = result == RESULT_OK ? format.lengthBytes : 0;
        return result;
    }
    if (!description.getLength) {
        *length = 0;
        return RESULT_NO_PLUGIN_CALLBACK;
    }
    return description.getLength(&state, length, unit);
}

Result Codec::setPosition(int subsound, unsigned position, unsigned unit) {
    if (state.numSubsounds && subsound >= state.numSubsounds) return RESULT_BAD_ARGUMENT;
    if (!description.setPosition) return RESULT_NO_PLUGIN_CALLBACK;
    // A negative index stays on the current sub-sound.
    if (subsound < 0) subsound = state.numSubsounds ? currentSubsound : 0;
    WaveFormat format;
    Result result = waveFormatOf(subsound, &format);
    if (result != RESULT_OK) return result;

    const unsigned units = description.timeUnits;
    // A unit the codec lacks goes through samples. At 44100 Hz, 500 ms becomes 22050 samples; for
    // a codec that knows only PCM bytes, 16-bit stereo makes that 88200 bytes.
    if (!(units & unit)) {
        unsigned samples = 0;
        if (unit == UNIT_PCM_BYTES) {
            result = bytesToSamples(position, &samples, format.channels, format.format);
        } else if (unit == UNIT_MILLISECONDS) {
            // The product is taken as double because 44100 × 100000 ms already exceeds 32 bits.
            samples = unsigned(double(format.frequency) * position * 0.001);
        } else if (unit == UNIT_SAMPLES) {
            samples = position;
        } else {
            return RESULT_BAD_FORMAT;
        }
        if (result != RESULT_OK) return result;
        if (units & UNIT_SAMPLES) {
            position = samples;
            unit = UNIT_SAMPLES;
        } else if (units & UNIT_PCM_BYTES) {
            result = samplesToBytes(samples, &position, format.channels, format.format);
            if (result != RESULT_OK) return result;
            unit = UNIT_PCM_BYTES;
        } else if ((units & UNIT_MILLISECONDS) && format.frequency > 0) {
            position = unsigned(double(samples) / format.frequency * 1000.0);
            unit = UNIT_MILLISECONDS;
        } else {
            return RESULT_BAD_FORMAT;
        }
    }
    // Drops what is left of the read-ahead, so the next read decodes from the new position. This
    // happens even when the callback then fails.
    pcmBufferPos = 0;
    result = description.setPosition(&state, subsound, position, unit);
    // Reaching the end of the data counts as a successful seek; after any other failure
    // currentSubsound keeps its old value.
    if (result != RESULT_OK && result != RESULT_END_OF_DATA) return result;
    currentSubsound = subsound;
    return RESULT_OK;
}

Result Codec::getPosition(unsigned* position, unsigned unit) {
    if (!position) return RESULT_BAD_ARGUMENT;
    if (unit == UNIT_FILE_BYTES) {
        *position = 0;
        if (!state.file) return RESULT_OK;
        unsigned at = 0;
        Result result = state.file->tell(&at);
        if (result != RESULT_OK) return result;
        *position = at - dataOffset;
        return RESULT_OK;
    }
    if (!description.getPosition) return RESULT_NO_PLUGIN_CALLBACK;
    // Unlike setPosition, no unit is converted here.
    if (!(description.timeUnits & unit)) return RESULT_BAD_FORMAT;
    return description.getPosition(&state, position, unit);
}

Result Codec::addTag(int tagType, const char* name, const void* data, unsigned length, int dataType,
                     bool unique) {
    if (!tags) {
        tags = memNew<Metadata>(__FILE__, __LINE__, 0);
        if (!tags) return RESULT_OUT_OF_MEMORY;
    }
    return tags->addTag(tagType, name, data, length, dataType, unique);
}

// ---- the user reader codec

namespace {

struct UserFields {
    WaveFormat waveFormat;
};

Result UserOpen(CodecState* state, unsigned, CreateSoundInfo* info) {
    Codec* codec = state->codec;
    codec->type = SOUNDKIND_USER;
    state->numSubsounds = 0;
    Result result = state->fileSeek(state->file, 0);
    if (result != RESULT_OK) return result;
    // The single format entry lives in the instance behind the Codec base, so it needs no freeing
    // of its own. With numSubsounds 0, the default lookup returns it for index 0.
    WaveFormat* format = &codecFields<UserFields>(state)->waveFormat;
    state->waveFormat = format;
    if (!info || info->format < SAMPLEFORMAT_INT8 || info->format > SAMPLEFORMAT_FLOAT32)
        return RESULT_BAD_FORMAT;
    // Why: a sound without channels has no frame to convert lengths with.
    if (info->channels <= 0) return RESULT_BAD_FORMAT;
    state->file->getSize(&format->lengthBytes);
    codec->dataOffset = 0;
    format->format = info->format;
    format->channels = info->channels;
    format->frequency = info->frequency;
    bytesToSamples(info->length, &format->lengthPcm, info->channels, info->format);
    format->blockAlign = unsigned(info->channels) * 2;
    return RESULT_OK;
}

Result UserNothing(CodecState*) {
    return RESULT_OK;
}

Result UserRead(CodecState*, void*, unsigned bytes, unsigned* bytesRead) {
    // The buffer is left untouched, yet the whole request is reported as produced.
    if (bytesRead) *bytesRead = bytes;
    return RESULT_OK;
}

Result UserSetPosition(CodecState*, int, unsigned, unsigned) {
    return RESULT_OK;
}

const CodecDescription s_user = [] {
    // Callbacks not set below stay null, and Codec handles their absence: wave formats come from
    // the default lookup, while getLength and getPosition answer RESULT_NO_PLUGIN_CALLBACK for
    // units other than file bytes. Since only samples are declared, setPosition converts
    // milliseconds and PCM bytes first.
    CodecDescription d = {};
    d.name = "SMX User Reader Codec";
    d.version = 0x00010100;
    d.timeUnits = UNIT_SAMPLES;
    d.open = UserOpen;
    d.close = UserNothing;
    d.read = UserRead;
    d.setPosition = UserSetPosition;
    d.type = SOUNDKIND_USER;
    d.size = codecInstanceSize<UserFields>();
    return d;
}();

} // namespace

const CodecDescription* codecUserDescription() {
    return &s_user;
}

} // namespace Smx
