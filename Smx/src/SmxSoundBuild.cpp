// SmxSoundBuild.cpp: the samples a sound is made of, built from a codec that accepted its file: the
// sample object a voice plays (the device's, or the software output's, split into mono samples when a
// voice takes fewer channels than the sound has), and the sound's data read into it or pointed at.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxOutputVoices.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxString.h"

#include <cstring>
#include <new>

namespace Smx {

namespace {

constexpr int MAX_CHANNELS = 16;

bool KeptCompressed(int format) {
    return format == SAMPLEFORMAT_IMA4 || format == SAMPLEFORMAT_PASSTHROUGH_A ||
           format == SAMPLEFORMAT_PASSTHROUGH_B;
}

// A name buffer holding the wave format's name; false when it cannot be had.
bool GiveName(SoundI* sound, const char* name) {
    sound->name.reset(new (std::nothrow) char[SOUND_NAME_LENGTH]());
    if (!sound->name) return false;
    strAppendN(sound->name.get(), name, SOUND_NAME_LENGTH - 1);
    return true;
}

// The mode's 2D/3D and loop bits in their normal form, from the wave format where the mode names none.
unsigned SampleMode(unsigned mode, const WaveFormat& f) {
    if (!(mode & (MODE_2D_SOUND | MODE_3D_SOUND))) mode |= f.mode & (MODE_2D_SOUND | MODE_3D_SOUND);
    mode = (mode & MODE_3D_SOUND) ? mode & ~MODE_2D_SOUND : mode | MODE_2D_SOUND;
    const unsigned loops = MODE_NO_LOOP | MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG;
    if (!(mode & loops)) mode |= f.mode & loops;
    if (mode & MODE_LOOP_FORWARD)
        mode &= ~(MODE_LOOP_PINGPONG | MODE_NO_LOOP);
    else if (mode & MODE_LOOP_PINGPONG)
        mode &= ~MODE_NO_LOOP;
    else
        mode |= MODE_NO_LOOP;
    if (f.mode & MODE_KEEP_COMPRESSED) mode = (mode | MODE_KEEP_COMPRESSED) & ~MODE_DECODE_WHOLE;
    return mode;
}

// Empties the codec's read-ahead so the next read decodes from the new position.
void ResetCodec(Codec* codec) {
    if (codec->pcmBuffer) memset(codec->pcmBuffer, 0, codec->pcmBufferSize);
    codec->pcmBufferPos = 0;
    codec->pcmBufferFill = 0;
}

// Points the sample (each channel of a split one at its block) at the caller's bytes.
Result PointInPlace(Sample* sample, const uint8_t* data) {
    if (sample->sampleCount == 0) return sample->setDataPointer(const_cast<uint8_t*>(data));
    unsigned perChannel = 0;
    const Result result = samplesToBytes(sample->lengthPcm, &perChannel, 1, sample->format);
    if (result != RESULT_OK) return result;
    for (int c = 0; c < sample->sampleCount; ++c)
        sample->samples[c]->setDataPointer(const_cast<uint8_t*>(data) + size_t(c) * perChannel);
    return RESULT_OK;
}

} // namespace

Result SystemI::createSample(unsigned mode, const WaveFormat* wave, Sample** out, bool filled) {
    if (!out || !wave) return RESULT_BAD_ARGUMENT;
    if (wave->lengthPcm == SOUND_LENGTH_UNKNOWN) return RESULT_OUT_OF_MEMORY;
    if (wave->channels < 1) return RESULT_BAD_FORMAT;
    if (!(mode & (MODE_DEVICE_VOICES | MODE_SOFTWARE_MIX))) {
        mode |= wave->mode & (MODE_2D_SOUND | MODE_3D_SOUND | MODE_DEVICE_VOICES | MODE_SOFTWARE_MIX);
        if (mode & MODE_DEVICE_VOICES) {
            int hw2D = 0, hw3D = 0;
            getHardwareChannels(&hw2D, &hw3D, nullptr);
            if ((mode & MODE_3D_SOUND) ? hw3D == 0 : hw2D == 0)
                mode = (mode & ~MODE_DEVICE_VOICES) | MODE_SOFTWARE_MIX;
        }
    }
    Output* maker = nullptr;
    if (mode & MODE_SOFTWARE_MIX) {
        if (!softwareOutput) return RESULT_NO_SOFTWARE_MIXER;
        maker = softwareOutput;
        mode &= ~MODE_DEVICE_VOICES;
    } else {
        if (!output) return RESULT_NO_OUTPUT;
        maker = output;
        mode |= MODE_DEVICE_VOICES;
    }
    mode = SampleMode(mode, *wave);

    const OutputDescriptor& d = maker->descriptor;
    const int perVoice =
        d.getSampleMaxChannels ? d.getSampleMaxChannels(&maker->state, mode, wave->format) : 1;
    if (wave->channels > MAX_CHANNELS && wave->channels > perVoice) return RESULT_CHANNELS_OVER_LIMIT;
    if (maker == output && !d.createSample) return RESULT_NO_PLUGIN_CALLBACK;

    const bool split = wave->channels > perVoice && wave->channels > 1;
    // A background open's placeholder is filled in rather than replaced, by the maker that made it.
    Sample* const reuse = !split ? *out : nullptr;
    if (reuse && reuse->deviceMade != (maker == output)) {
        logError("createSample: the placeholder was made by another output than the one the sound needs");
        return RESULT_BAD_ARGUMENT;
    }
    Sample* parent = nullptr;
    if (split) {
        parent = *out ? *out : memNew<Sample>(__FILE__, __LINE__, 0);
        if (!parent) return RESULT_OUT_OF_MEMORY;
        parent->system = this;
        if ((!(mode & MODE_NO_NAME) && !GiveName(parent, wave->name)) ||
            !(parent->lockScratch = sampleScratch.acquire(SharedScratch::BYTES, __FILE__, __LINE__))) {
            parent->release(parent != *out);
            return RESULT_OUT_OF_MEMORY;
        }
        parent->defaultFrequency = float(wave->frequency);
        parent->channelMask = wave->channelMask;
        parent->lengthPcm = wave->lengthPcm;
        parent->lengthBytes = wave->lengthBytes;
        parent->loopStart = 0;
        parent->loopLength = wave->lengthPcm;
        parent->mode = mode;
        parent->format = wave->format;
        parent->channels = wave->channels;
        parent->soundKind = SOUNDKIND_USER;
        parent->minDistance = distanceFactor;
        parent->maxDistance = distanceFactor * 10000.0f;
        parent->sampleCount = wave->channels;
    }

    const int count = split ? wave->channels : 1;
    Sample* made = nullptr;
    for (int i = 0; i < count; ++i) {
        WaveFormat one = *wave;
        if (split) one.channels = 1;
        made = nullptr;
        Result result = RESULT_OK;
        if (maker == output) {
            SoundI* device = reuse;
            result = d.createSample(&output->state, mode, &one, &device);
            made = static_cast<Sample*>(device);
            if (made) made->deviceMade = true;
            hardwareSampleMade = true;
        } else {
            SampleSoftware* software = reuse ? reuse->softwareSample() : nullptr;
            if (reuse && !software) {
                logError("createSample: the placeholder is no software sample");
                result = RESULT_BAD_ARGUMENT;
            } else {
                result = createSoftwareSample(this, mode, &one, &software, !filled);
                made = software;
            }
        }
        if (result == RESULT_OK && !made) result = RESULT_OUT_OF_MEMORY;
        if (result == RESULT_OK && !split && !(mode & MODE_NO_NAME) && !GiveName(made, wave->name))
            result = RESULT_OUT_OF_MEMORY;
        if (result != RESULT_OK) {
            if (made && made != *out) made->release(true);
            if (parent) parent->release(parent != *out);
            return result;
        }
        made->soundKind = SOUNDKIND_USER;
        made->system = this;
        made->format = one.format;
        made->channels = one.channels;
        made->defaultFrequency = float(one.frequency);
        made->lengthPcm = one.lengthPcm;
        made->mode = mode;
        made->channelMask = one.channelMask;
        made->loopStart = 0;
        made->loopLength = one.lengthPcm;
        made->minDistance = distanceFactor;
        made->maxDistance = distanceFactor * 10000.0f;
        if (split) parent->samples[i] = made;
    }
    Sample* result = split ? parent : made;
    const unsigned end = wave->loopEnd ? wave->loopEnd : (wave->lengthPcm ? wave->lengthPcm - 1 : 0);
    if (wave->lengthPcm) result->setLoopRange(wave->loopStart, UNIT_SAMPLES, end, UNIT_SAMPLES);
    *out = result;
    return RESULT_OK;
}

Result SystemI::buildSample(const void* name, Codec* codec, unsigned mode, CreateSoundInfo* info,
                            SoundI** out) {
    Sample* placeholder = *out ? (*out)->asSample() : nullptr;
    *out = nullptr;
    File* file = codec->state.file;
    const int n = info && info->subsoundCount ? info->subsoundCount : codec->state.numSubsounds;
    Sample* parent = nullptr;
    if (n >= 1) {
        // A background open's placeholder becomes the parent; its sub-sounds are samples of their own.
        parent = placeholder ? placeholder : memNew<Sample>(__FILE__, __LINE__, 0);
        SoundI** table = (SoundI**)SMX_CALLOC(size_t(n) * sizeof(SoundI*));
        if (!parent || !table || (!(mode & MODE_NO_NAME) && !GiveName(parent, ""))) {
            SMX_FREE(table);
            if (parent && parent != placeholder) parent->release(true);
            codec->release();
            return RESULT_OUT_OF_MEMORY;
        }
        parent->subSounds = table;
        parent->subSoundCount = n;
        parent->subSoundIndex = -1;
        parent->system = this;
        parent->minDistance = distanceFactor;
        parent->maxDistance = distanceFactor * 10000.0f;
        parent->codec = codec;
        parent->soundKind = codec->type;
        parent->userData = info ? info->userData : nullptr;
        parent->mode = mode;
    }
    // Releases what was built (with the codec, and so the file) and hands the failure back.
    auto fail = [&](Sample* sample, Result result) {
        if (parent && parent == placeholder) {
            // The placeholder stays for its open thread to mark, as it was queued: the sub-sounds built so
            // far go, and the codec (which holds the file) with them.
            if (sample && sample != parent) {
                sample->codec = nullptr;
                sample->parent = nullptr;
                sample->release(true);
            }
            for (int i = 0; i < parent->subSoundCount; ++i) {
                SoundI* sub = parent->subSounds[i];
                if (!sub || sub == sample) continue;
                parent->subSounds[i] = nullptr;
                sub->codec = nullptr; // the parent's, released below (a split sub-sound's parts drop it too)
                sub->parent = nullptr;
                sub->release(true);
            }
            SMX_FREE(parent->subSounds);
            parent->subSounds = nullptr;
            parent->subSoundCount = parent->subSoundsSet = 0;
            parent->codec = nullptr;
            codec->release();
            return result;
        }
        if (sample && sample == placeholder) {
            // The placeholder stays for its open thread to mark; it gives up only the codec.
            sample->codec = nullptr;
            codec->release();
            return result;
        }
        if (sample && sample != parent) {
            if (parent) sample->codec = nullptr;
            sample->release(true);
        }
        if (parent)
            parent->release(true);
        else if (!sample)
            codec->release();
        return result;
    };

    Sample* sample = nullptr;
    const int last = n >= 1 ? (n < codec->state.numSubsounds ? n : codec->state.numSubsounds) : 1;
    for (int i = 0; i < last; ++i) {
        WaveFormat wave = {};
        Result result = codec->description.getWaveFormat(&codec->state, i, &wave);
        if (result != RESULT_OK) return fail(nullptr, result);
        if (info && info->inclusionList) {
            bool listed = false;
            for (int k = 0; k < info->inclusionCount; ++k) listed |= info->inclusionList[k] == i;
            if (!listed) continue;
        }
        if (info && info->speakerMap == 1) wave.channelMask = CHANNELMASK_EACH_MONO;
        if (info && info->speakerMap == 2) wave.channelMask = CHANNELMASK_STEREO_PAIRS;
        const bool compressed = (mode & MODE_KEEP_COMPRESSED) && KeptCompressed(wave.format);
        if (!compressed) {
            mode &= ~MODE_KEEP_COMPRESSED;
            if (parent) parent->mode &= ~MODE_KEEP_COMPRESSED;
        }
        if ((mode & MODE_FROM_MEMORY_IN_PLACE) && !compressed) {
            result = codec->description.canPoint ? codec->description.canPoint(&codec->state)
                                                 : RESULT_POINT_UNSUPPORTED;
            if (result != RESULT_OK) return fail(nullptr, result);
        }
        sample = n == 0 ? placeholder : nullptr;
        const bool load = !(mode & (MODE_FROM_MEMORY_IN_PLACE | MODE_PROBE_ONLY));
        // A described sound's codec reports every byte read without writing any (the caller's read
        // callback may fill them), so only a file's codec writes all the data it loads.
        const bool written = load && !compressed && !(mode & MODE_FROM_DESCRIPTION);
        result = createSample(mode, &wave, &sample, written);
        if (result != RESULT_OK) return fail(nullptr, result);

        sample->subSoundIndex = i;
        sample->parent = parent;
        sample->codec = codec;
        for (int c = 0; c < sample->sampleCount; ++c) sample->samples[c]->codec = codec;
        sample->soundKind = codec->type;
        sample->userData = info ? info->userData : nullptr;
        if (masterSoundGroup && !sample->soundGroup) sample->setGroup(nullptr);
        if (n == 0 && info) {
            sample->pcmReadCallback = info->pcmReadCallback;
            sample->pcmSetPositionCallback = info->pcmSetPositionCallback;
            sample->callbackSound = sample;
        }

        if (codec->description.soundCreate) codec->description.soundCreate(&codec->state, i, sample);
        ResetCodec(codec);
        codec->setPosition(i, 0, compressed ? UNIT_FILE_BYTES : UNIT_SAMPLES);
        if (sample->pcmSetPositionCallback) sample->pcmSetPositionCallback(sample, i, 0, UNIT_SAMPLES);

        if (mode & MODE_FROM_MEMORY_IN_PLACE) {
            // The caller's memory is the file: the sound's data begins after the start offset and the
            // codec's header, where the codec itself reads it.
            const unsigned offset = (info ? info->fileOffset : 0) + codec->dataOffset;
            result = PointInPlace(sample, static_cast<const uint8_t*>(name) + offset);
        } else if (load) {
            const unsigned length = compressed ? wave.lengthBytes - codec->dataOffset : wave.lengthPcm;
            unsigned loaded = 0;
            result = sample->loadFromCodec(0, length, &loaded);
            if (result == RESULT_END_OF_DATA) result = RESULT_OK;
            // What the codec did not deliver was never written: it plays as silence.
            if (result == RESULT_OK && loaded < length && !compressed)
                result = sample->zeroFill(loaded, length - loaded);
            if (result == RESULT_OK && loaded < length && loaded > 0 &&
                sample->loopLength == sample->lengthPcm)
                sample->setLoopRange(sample->loopStart, UNIT_SAMPLES, sample->loopStart + loaded - 1,
                                     UNIT_SAMPLES);
        }
        if (result != RESULT_OK) return fail(sample, result);
        if (parent) {
            parent->subSounds[i] = sample;
            ++parent->subSoundsSet;
        }
    }
    if (!(mode & MODE_PROBE_ONLY)) {
        file->close();
        memDelete(file, __FILE__, __LINE__);
        codec->state.file = nullptr;
        codec->fileOwner = nullptr;
    }
    if (!parent && !sample) return fail(nullptr, RESULT_BAD_FORMAT);
    *out = parent ? static_cast<SoundI*>(parent) : sample;
    return RESULT_OK;
}

} // namespace Smx
