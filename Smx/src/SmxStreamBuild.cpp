// SmxStreamBuild.cpp: a stream built from a codec that accepted its file: the ring sample sized from the
// decode buffer and the codec's block, the stream voice that will refill it, the initial position, the
// first fill and the file's double buffer.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxStream.h"
#include "Smx/src/SmxString.h"

#include <new>

namespace Smx {

namespace {

// Cleared as a group before one loop mode is put back, so a mode never carries two of these bits
// at once.
constexpr unsigned LOOP_BITS = MODE_NO_LOOP | MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG;

// The refill block and the ring length for a codec's block (in samples; 0: none) and a decode buffer.
void RingSizes(unsigned block, unsigned decodeBuffer, unsigned* refill, unsigned* ring) {
    // The ring is a whole number of refill blocks and at least two, so one block can be refilled
    // while another plays. A block of 1 sample with a decode buffer of 17640 gives a refill of 256
    // and a ring of 68 * 256 = 17408.
    unsigned u = block ? block : decodeBuffer;
    // Small blocks grow to the first multiple of themselves that reaches 256, so a refill still
    // ends on a codec block boundary: 100 becomes 300. Zero becomes 1, which keeps the division
    // below valid.
    if (u < 256) u = u ? u * ((u + 255) / u) : 1;
    unsigned w = u * (decodeBuffer / u);
    // Reached when the decode buffer holds fewer than two blocks, as it does without a codec
    // block, where refill and decode buffer start out equal.
    if (w <= u) w = 2 * u;
    *refill = u;
    *ring = w;
}

// The initial position in samples; RESULT_BAD_ARGUMENT for a unit other than 0, 1, 2 and 4.
Result InitialPosition(const CreateSoundInfo* info, const WaveFormat& f, unsigned* position) {
    *position = 0;
    if (!info || info->initialSeekUnit == 0) return RESULT_OK;
    switch (info->initialSeekUnit) {
    // The product is formed in double because 100000 ms at 44100 Hz would already overflow 32
    // bits; 500 ms gives 22050 samples.
    case UNIT_MILLISECONDS:
        *position = unsigned(double(info->initialSeekPosition) * f.frequency * 0.001);
        return RESULT_OK;
    case UNIT_PCM_BYTES:
        return bytesToSamples(info->initialSeekPosition, position, f.channels, f.format);
    case UNIT_SAMPLES:
        *position = info->initialSeekPosition;
        return RESULT_OK;
    default:
        logError("createSound: initial stream position in unknown unit 0x%x", info->initialSeekUnit);
        return RESULT_BAD_ARGUMENT;
    }
}

// The file buffer in file bytes for the system's stream buffer setting.
unsigned FileBufferBytes(const SystemI* system, const SoundI* stream, const File* file) {
    const unsigned size = system->streamBufferSize;
    if (system->streamBufferUnit == UNIT_FILE_BYTES) return size;
    // A setting in any unit other than the three tested here is taken as samples.
    unsigned samples = size;
    if (system->streamBufferUnit == UNIT_MILLISECONDS)
        samples = unsigned(uint64_t(size) * unsigned(stream->defaultFrequency) / 1000);
    else if (system->streamBufferUnit == UNIT_PCM_BYTES)
        bytesToSamples(size, &samples, stream->channels, stream->format);
    // Without both lengths there is no bytes-per-sample ratio, and a zero sample count would
    // divide by zero, so the size of the decoded samples is used instead.
    if (stream->lengthPcm == SOUND_LENGTH_UNKNOWN || file->length == FILE_UNKNOWN_LENGTH ||
        stream->lengthPcm == 0) {
        unsigned bytes = 0;
        samplesToBytes(samples, &bytes, stream->channels, stream->format);
        return bytes;
    }
    // Scales by the file's average bytes per sample: 1000000 bytes for 2000000 samples is 0.5, so
    // a buffer of 20000 samples takes 10000 file bytes.
    const unsigned total = stream->lengthBytes ? stream->lengthBytes : file->length;
    return unsigned(double(total) / stream->lengthPcm * samples);
}

} // namespace

// Takes over the codec: failures before the stream holds it release it directly, later ones go
// through fail. The out pointer stays null unless every step succeeds, so a caller with a
// placeholder needs its own pointer to it.
Result SystemI::buildStream(const void*, Codec* codec, unsigned mode, CreateSoundInfo* info, SoundI** out) {
    // A background open's placeholder is filled in and, on failure, kept (its open thread marks it).
    Stream* placeholder = *out && (*out)->isStream() ? static_cast<Stream*>(*out) : nullptr;
    *out = nullptr;
    // A count given by the caller overrides the one the codec found.
    const int n = info && info->subsoundCount ? info->subsoundCount : codec->state.numSubsounds;
    WaveFormat first = {};
    // Sub-sound 0 sets the format of the ring and the stream, whichever sub-sound is selected
    // further down.
    Result r = codec->description.getWaveFormat(&codec->state, 0, &first);
    if (r != RESULT_OK) {
        codec->release();
        return r;
    }
    if (info && info->speakerMap == 1) first.channelMask = CHANNELMASK_EACH_MONO;
    if (info && info->speakerMap == 2) first.channelMask = CHANNELMASK_STEREO_PAIRS;

    Stream* stream = placeholder ? placeholder : memNew<Stream>(__FILE__, __LINE__, 0);
    if (!stream) {
        codec->release();
        return RESULT_OUT_OF_MEMORY;
    }
    stream->system = this;
    stream->codec = codec;
    auto fail = [&](Result result) {
        if (stream == placeholder)
            stream->dropParts();
        else
            stream->release(true);
        return result;
    };
    // A name the placeholder already has is kept. The new buffer is zeroed, so the append starts
    // from an empty string and the last byte stays a terminator.
    if (!(mode & MODE_NO_NAME) && !stream->name) {
        stream->name.reset(new (std::nothrow) char[SOUND_NAME_LENGTH]());
        if (!stream->name) return fail(RESULT_OUT_OF_MEMORY);
        strAppendN(stream->name.get(), first.name, SOUND_NAME_LENGTH - 1);
    }

    unsigned block = 0;
    if (first.blockAlign) bytesToSamples(first.blockAlign, &block, first.channels, first.format);
    // A decode buffer size from the caller counts samples; otherwise the system's milliseconds are
    // converted, in 64 bits so that the product cannot overflow.
    const unsigned decodeBuffer = info && info->decodeBufferSize
                                      ? info->decodeBufferSize
                                      : unsigned(uint64_t(decodeBufferMs) * unsigned(first.frequency) / 1000);
    unsigned refill = 0, ringLength = 0;
    RingSizes(block, decodeBuffer, &refill, &ringLength);

    WaveFormat ringFormat = first;
    ringFormat.lengthPcm = ringLength;
    samplesToBytes(ringLength, &ringFormat.lengthBytes, first.channels, first.format);
    ringFormat.loopStart = 0;
    // The loop end is inclusive. RingSizes returns at least 2, so this cannot wrap below zero.
    ringFormat.loopEnd = ringLength - 1;
    // The ring loops forward even for a one-shot sound, since voices circle it for as long as the
    // stream plays. Whether the sound itself loops is decided separately in the stream's mode.
    const unsigned ringMode =
        (mode & ~(MODE_KEEP_COMPRESSED | MODE_FROM_MEMORY_IN_PLACE | LOOP_BITS)) | MODE_LOOP_FORWARD;
    Sample* ring = nullptr;
    if ((r = createSample(ringMode, &ringFormat, &ring)) != RESULT_OK) return fail(r);
    // Attached at once so that a later failure frees the ring along with the stream.
    stream->ringSample = ring;
    ring->parent = stream; // shares the stream's codec, which the ring's release leaves alone
    ring->codec = codec;
    for (int c = 0; c < ring->sampleCount; ++c) ring->samples[c]->codec = codec;
    ring->userData = info ? info->userData : nullptr;
    ring->pcmReadCallback = info ? info->pcmReadCallback : nullptr;
    ring->pcmSetPositionCallback = info ? info->pcmSetPositionCallback : nullptr;
    ring->callbackSound = stream;

    // Looping needs the forward bit from the codec or the caller, and a no-loop bit from either
    // one overrides it.
    const bool noLoop = ((first.mode | mode) & MODE_NO_LOOP) || !((first.mode | mode) & MODE_LOOP_FORWARD);
    // The ring's own forward loop bit has to be cleared here, or every stream would loop.
    stream->mode = ((ring->mode & ~LOOP_BITS) | MODE_STREAMED | MODE_SINGLE_INSTANCE) |
                   (noLoop ? MODE_NO_LOOP : MODE_LOOP_FORWARD);
    stream->subSoundIndex = 0;
    stream->lengthPcm = first.lengthPcm;
    stream->lengthBytes = first.lengthBytes;
    stream->defaultFrequency = float(first.frequency);
    stream->format = first.format;
    stream->channels = first.channels;
    stream->channelMask = first.channelMask;
    stream->decodeBlock = refill;
    stream->soundKind = codec->type;
    stream->minDistance = distanceFactor;
    stream->maxDistance = distanceFactor * 10000.0f;
    stream->userData = info ? info->userData : nullptr;
    // The loop end is inclusive, and a missing or too large one becomes the last sample. With 1000
    // samples, start 200 and end 0, the end is 999 and the loop length 800. A start past the end
    // falls back to 0.
    if (first.lengthPcm != SOUND_LENGTH_UNKNOWN && first.lengthPcm > 0) {
        const unsigned end =
            first.loopEnd && first.loopEnd < first.lengthPcm ? first.loopEnd : first.lengthPcm - 1;
        stream->loopStart = first.loopStart <= end ? first.loopStart : 0;
        stream->loopLength = end - stream->loopStart + 1;
    } else {
        // Kept apart because subtracting 1 from a zero length would wrap.
        stream->loopStart = 0;
        stream->loopLength = first.lengthPcm == SOUND_LENGTH_UNKNOWN ? SOUND_LENGTH_UNKNOWN : 0;
    }
    if (masterSoundGroup) stream->setGroup(nullptr);

    ChannelStream* voice = memNew<ChannelStream>(__FILE__, __LINE__, 0);
    if (!voice) return fail(RESULT_OUT_OF_MEMORY);
    // Stored before create runs, so a voice that fails to set up is still freed with the stream.
    stream->streamChannel = voice;
    if ((r = voice->create(this, stream)) != RESULT_OK) return fail(r);
    osCritEnter(streamListLock);
    streamSounds.pushBack(&voice->soundLink);
    osCritLeave(streamListLock);
    const int initial = info ? info->initialSubsound : 0;
    if (n <= 0 || (mode & MODE_FROM_DESCRIPTION)) {
        if (codec->description.soundCreate) codec->description.soundCreate(&codec->state, 0, stream);
    } else {
        if ((r = stream->buildSubSounds(n)) != RESULT_OK) return fail(r);
        // Why a list by default: a named stream of sub-sounds plays them one after the other.
        if (!(mode & MODE_NO_NAME) && initial == 0 && (r = stream->setPlayList(nullptr, n)) != RESULT_OK)
            return fail(r);
    }

    unsigned start = 0;
    if ((r = InitialPosition(info, first, &start)) != RESULT_OK) return fail(r);
    // The caller's struct is rewritten in samples: 500 ms at 44100 Hz becomes 22050 with
    // UNIT_SAMPLES, so a later reader needs no second conversion.
    if (info && info->initialSeekUnit != 0) {
        info->initialSeekPosition = start;
        info->initialSeekUnit = UNIT_SAMPLES;
    }
    // Checked only now because the sub-sounds are built just above.
    if (initial != 0 && (initial < 0 || initial >= stream->subSoundCount)) {
        logError("createSound: initial sub-sound %d is outside the stream's table", initial);
        return fail(RESULT_BAD_ARGUMENT);
    }
    // Selection comes before the seek, because the codec is positioned within the selected
    // sub-sound.
    if (initial != 0) {
        Stream* shared = static_cast<Stream*>(stream->subSounds[initial]);
        stream->subSoundIndex = initial;
        voice->playListEntry = initial;
        // Without a list the stream plays the chosen sub-sound alone, so it takes that one's lengths.
        if ((r = shared->selectSubSound(initial, true)) != RESULT_OK ||
            (r = stream->selectSubSound(initial, true)) != RESULT_OK ||
            (r = stream->seek(start, UNIT_SAMPLES)) != RESULT_OK)
            return fail(r);
    } else if ((r = stream->seek(start, UNIT_SAMPLES)) != RESULT_OK) {
        return fail(r);
    }
    // Records which stream position the ring's first sample stands for, matching the seek just
    // made.
    stream->startPosition = start;
    // With MODE_PROBE_ONLY nothing is decoded here. Otherwise a sound shorter than the ring still
    // succeeds, as prebuffer accepts the end of the data.
    if (!(mode & MODE_PROBE_ONLY) && (r = stream->prebuffer()) != RESULT_OK) return fail(r);

    // The buffer size is derived from the stream's format, frequency and lengths, so those must be
    // final by now.
    File* file = codec->state.file;
    if (file && !(mode & MODE_FROM_DESCRIPTION) &&
        (r = file->enableDoubleBuffer(FileBufferBytes(this, stream, file), nullptr)) != RESULT_OK)
        return fail(r);
    *out = stream;
    return RESULT_OK;
}

} // namespace Smx
