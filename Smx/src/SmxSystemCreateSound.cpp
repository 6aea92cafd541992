// SmxSystemCreateSound.cpp: creating a sound: the caller's checks, the mode's normal form, the file the
// bytes come through, the codecs tried in registration order, and the name and list every sound gets.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxFileNet.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMetadata.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSample.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxStream.h"
#include "Smx/src/SmxString.h"

#include <cstring>
#include <iterator>

namespace Smx {

namespace {

const char* const NETWORK_PREFIXES[] = {"http://", "http:\\", "https://", "https:\\", "mms://", "mms:\\"};
const char16_t* const WIDE_NETWORK_PREFIXES[] = {u"http://",  u"http:\\", u"https://",
                                                 u"https:\\", u"mms://",  u"mms:\\"};

// Whether the name begins, ignoring case, with a network scheme; a wide name is compared as 16-bit
// characters, then also as bytes.
bool IsNetworkName(const void* name, bool wide) {
    for (size_t i = 0; i < std::size(NETWORK_PREFIXES); ++i) {
        const int n = int(strLength(NETWORK_PREFIXES[i]));
        if (wide && wideCompareNoCaseN(static_cast<const char16_t*>(name), WIDE_NETWORK_PREFIXES[i], n) == 0)
            return true;
        if (strCompareNoCaseN(static_cast<const char*>(name), NETWORK_PREFIXES[i], size_t(n)) == 0)
            return true;
    }
    return false;
}

void FreeFile(File* file) {
    file->close();
    memDelete(file, __FILE__, __LINE__);
}

// The file object the bytes come through; *file null when it cannot be had.
Result MakeFile(const void* name, unsigned mode, const CreateSoundInfo* info, File** file) {
    *file = nullptr;
    if (mode & (MODE_FROM_MEMORY | MODE_FROM_MEMORY_IN_PLACE)) {
        *file = memNew<MemoryFile>(__FILE__, __LINE__, 0);
    } else if (mode & MODE_FROM_DESCRIPTION) {
        *file = memNew<NullFile>(__FILE__, __LINE__, 0);
    } else if (info && info->fileOpen && info->fileClose && info->fileRead && info->fileSeek) {
        UserFile* user = memNew<UserFile>(__FILE__, __LINE__, 0);
        if (user) {
            user->userOpen = info->fileOpen;
            user->userClose = info->fileClose;
            user->userRead = info->fileRead;
            user->userSeek = info->fileSeek;
        }
        *file = user;
    } else if (IsNetworkName(name, mode & MODE_WIDE_NAME)) {
        *file = memNew<NetFile>(__FILE__, __LINE__, 0);
    } else {
        *file = memNew<DiskFile>(__FILE__, __LINE__, 0);
    }
    return *file ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

// Whether the codec is one to try for this mode and extra info.
bool Admits(const CodecDescription* d, unsigned mode, const CreateSoundInfo* info) {
    if (info && info->suggestedKind != 0 && !(mode & MODE_FROM_DESCRIPTION) &&
        d->type != info->suggestedKind && !(info->suggestedKind == 13 && d->type == SOUNDKIND_TAGS))
        return false;
    if (mode & MODE_HEADERLESS) return d->type == SOUNDKIND_RAW;
    if (mode & MODE_FROM_DESCRIPTION) return d->type == SOUNDKIND_USER;
    return d->type != SOUNDKIND_RAW && d->type != SOUNDKIND_USER;
}

// Opens the file with each admitted codec in registration order; the first that accepts it owns the
// file from then on. RESULT_BAD_FORMAT when none does; a codec's hard failure ends the search.
Result ProbeCodecs(PluginFactory* factory, File* file, unsigned* mode, CreateSoundInfo* info, Codec** accepted,
                   Metadata** carried) {
    *accepted = nullptr;
    int count = 0;
    factory->getNumCodecs(&count);
    unsigned fileSize = 0;
    file->getSize(&fileSize);
    for (int i = 0; i < count; ++i) {
        CodecDescription* d = nullptr;
        if (factory->getCodec(i, &d) != RESULT_OK || !d->open || !Admits(d, *mode, info)) continue;
        Codec* codec = nullptr;
        Result result = factory->createCodec(d, &codec);
        if (result == RESULT_OUT_OF_MEMORY) return result;
        if (result != RESULT_OK) continue;
        codec->state.file = file;
        codec->state.fileSize = fileSize;
        codec->mode = *mode;
        result = codec->description.open(&codec->state, *mode, info);
        if (result == RESULT_OK) {
            WaveFormat first = {};
            result = codec->description.getWaveFormat(&codec->state, 0, &first);
            if (result != RESULT_OK) {
                codec->release();
                return result;
            }
            *mode = codec->mode;
            codec->fileOwner = file;
            if (*carried && !codec->tags) {
                codec->tags = *carried;
                *carried = nullptr;
            } else if (*carried) {
                codec->tags->merge(*carried);
            }
            codec->refreshTags();
            *accepted = codec;
            return RESULT_OK;
        }
        // The tag reader always refuses; what it gathered goes to the codec that accepts the file.
        if (d->type == SOUNDKIND_TAGS && !*carried && codec->tags) {
            *carried = codec->tags;
            codec->tags = nullptr;
        }
        codec->release(); // the file is not the codec's yet and stays open
        if (result != RESULT_BAD_FORMAT && result != RESULT_END_OF_DATA) return result;
    }
    return RESULT_BAD_FORMAT;
}

Result Probe(PluginFactory* factory, File* file, unsigned* mode, CreateSoundInfo* info, Codec** accepted) {
    Metadata* carried = nullptr;
    const Result result = ProbeCodecs(factory, file, mode, info, accepted, &carried);
    if (carried) memDelete(carried, __FILE__, __LINE__);
    return result;
}

// The sound's name from the codec's title tag; false when there is none.
bool NameFromTags(Codec* codec, char* name) {
    if (!codec->tags) return false;
    for (const char* tagName : {"TITLE", "TT2"}) {
        TagRecord tag = {};
        if (codec->tags->getTag(tagName, 0, &tag) != RESULT_OK) continue;
        const unsigned n = tag.dataLength < SOUND_NAME_LENGTH ? tag.dataLength : SOUND_NAME_LENGTH - 1;
        memcpy(name, tag.data, n);
        name[n] = 0;
        // Reading the tag cleared its changed mark; adding it again gives the caller the mark back. The
        // data is copied first because the tag's own block is what gets replaced.
        void* copy = SMX_ALLOC(tag.dataLength ? tag.dataLength : 1);
        if (copy) {
            memcpy(copy, tag.data, tag.dataLength);
            codec->tags->addTag(tag.tagType, tagName, copy, tag.dataLength, tag.dataType, true);
            SMX_FREE(copy);
        }
        return true;
    }
    return false;
}

// The part of a file name after its last slash of either kind.
void NameFromPath(const void* path, bool wide, char* name) {
    if (wide) {
        const char16_t* w = static_cast<const char16_t*>(path);
        const char16_t* base = w;
        for (const char16_t* p = w; *p; ++p)
            if (*p == u'\\' || *p == u'/') base = p + 1;
        char16_t* out = reinterpret_cast<char16_t*>(name);
        const int limit = SOUND_NAME_LENGTH / 2 - 1;
        int i = 0;
        for (; i < limit && base[i]; ++i) out[i] = base[i];
        out[i] = 0;
        return;
    }
    const char* s = static_cast<const char*>(path);
    const char* base = s;
    for (const char* p = s; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    name[0] = 0;
    strAppendN(name, base, SOUND_NAME_LENGTH - 1);
}

// Whether createSoundInternal will give the sound device voices: the same normalisation of its 2D and 3D
// bits, and the output's voices of that kind.
bool PlaysOnDeviceVoices(SystemI* system, unsigned mode) {
    if (mode & MODE_SOFTWARE_MIX) return false;
    if (mode & MODE_2D_SOUND) mode &= ~MODE_3D_ONLY_BITS;
    if (mode & MODE_3D_ONLY_BITS) mode |= MODE_3D_SOUND;
    int hw2D = 0, hw3D = 0;
    system->getHardwareChannels(&hw2D, &hw3D, nullptr);
    return (mode & MODE_3D_SOUND) ? hw3D > 0 : hw2D > 0;
}

} // namespace

Result SystemI::createSound(const void* name, unsigned mode, CreateSoundInfo* info, SoundI** sound) {
    if (!initialized) return RESULT_NOT_STARTED;
    if (!sound) return RESULT_BAD_ARGUMENT;
    if (!name && !(mode & MODE_FROM_DESCRIPTION)) return RESULT_BAD_ARGUMENT;
    if ((mode & MODE_ASYNC_OPEN) && !(mode & (MODE_DEVICE_VOICES | MODE_SOFTWARE_MIX)))
        mode |= MODE_DEVICE_VOICES;
    if (!(mode & MODE_SOFTWARE_MIX) && !output) return RESULT_NO_OUTPUT;
    if ((mode & MODE_DEVICE_VOICES) && (mode & MODE_FROM_MEMORY_IN_PLACE) && !(mode & MODE_STREAMED))
        return RESULT_NO_SOFTWARE_MIXER;
    *sound = nullptr;
    if (mode & MODE_ASYNC_OPEN) return createSoundInBackground(name, mode, info, sound);
    const Result result = createSoundInternal(name, mode, info, false, sound);
    if (*sound && info && info->initialSoundGroup)
        (*sound)->setGroup(static_cast<SoundGroupI*>(info->initialSoundGroup));
    return result;
}

Result SystemI::createSoundInternal(const void* name, unsigned mode, CreateSoundInfo* info,
                                    bool fromOpenThread, SoundI** sound) {
    if (!sound) return RESULT_BAD_ARGUMENT;
    // A background open fills in the placeholder createSound handed back.
    SoundI* const placeholder = fromOpenThread ? *sound : nullptr;
    *sound = nullptr;
    if (checkCreateSoundInfo(info) != RESULT_OK) return RESULT_BAD_ARGUMENT;
    if ((mode & MODE_ASYNC_OPEN) && !placeholder) return RESULT_BAD_ARGUMENT;
    if (!pluginFactory) return RESULT_NOT_STARTED;

    if (mode & MODE_KEEP_COMPRESSED) mode &= ~MODE_DECODE_WHOLE;
    if (mode & MODE_2D_SOUND) mode &= ~MODE_3D_ONLY_BITS;
    if (mode & MODE_3D_ONLY_BITS) mode |= MODE_3D_SOUND;
    if (!(mode & MODE_SOFTWARE_MIX)) {
        int hw2D = 0, hw3D = 0;
        getHardwareChannels(&hw2D, &hw3D, nullptr);
        if ((mode & MODE_3D_SOUND) ? hw3D == 0 : hw2D == 0)
            mode = (mode & ~MODE_DEVICE_VOICES) | MODE_SOFTWARE_MIX;
    }
    if ((mode & (MODE_FROM_DESCRIPTION | MODE_HEADERLESS)) &&
        (!info || info->format == SAMPLEFORMAT_NONE || info->channels < 1 || info->frequency == 0)) {
        logError("createSound: a described or headerless sound needs a format, channels and a rate");
        return RESULT_BAD_ARGUMENT;
    }

    File* file = nullptr;
    Result result = MakeFile(name, mode, info, &file);
    if (result != RESULT_OK) return result;
    if (mode & MODE_FROM_DESCRIPTION) mode &= ~MODE_HEADERLESS;
    file->system = this;
    result = file->open(name, info ? info->length : 0, (mode & MODE_WIDE_NAME) != 0,
                        info ? info->fileKey : nullptr);
    if (result == RESULT_OK) result = file->setStartOffset(info ? info->fileOffset : 0);
    if (result != RESULT_OK) {
        FreeFile(file);
        return result;
    }

    Codec* codec = nullptr;
    result = Probe(pluginFactory, file, &mode, info, &codec);
    if (result != RESULT_OK) {
        FreeFile(file);
        if (result == RESULT_BAD_FORMAT) logError("createSound: no codec accepts the data");
        return result;
    }
    SoundI* made = placeholder;
    result = (mode & MODE_STREAMED) ? buildStream(name, codec, mode, info, &made)
                                    : buildSample(name, codec, mode, info, &made);
    if (result != RESULT_OK) return result;

    addSound(made);
    if (made->name && !made->name[0] && !NameFromTags(codec, made->name.get()) &&
        !(mode & (MODE_FROM_MEMORY | MODE_FROM_MEMORY_IN_PLACE)) && name)
        NameFromPath(name, (mode & MODE_WIDE_NAME) != 0, made->name.get());
    if (!fromOpenThread) made->openState = OPEN_DONE;
    *sound = made;
    return RESULT_OK;
}

Result SystemI::createSoundInBackground(const void* name, unsigned mode, CreateSoundInfo* info,
                                        SoundI** sound) {
    if (checkCreateSoundInfo(info) != RESULT_OK) return RESULT_BAD_ARGUMENT;
    SoundI* placeholder = nullptr;
    if (mode & MODE_STREAMED) {
        placeholder = memNew<Stream>(__FILE__, __LINE__, 0);
    } else if (PlaysOnDeviceVoices(this, mode) && output && output->descriptor.createSample) {
        // The sample the device's voices will play is the output's own kind from the start, so the open
        // fills it in where it stands.
        SoundI* device = nullptr;
        const Result r = output->descriptor.createSample(&output->state, 0, nullptr, &device);
        hardwareSampleMade = true;
        Sample* sample = device ? device->asSample() : nullptr;
        if (r != RESULT_OK || !sample) {
            logError("createSound: the output made no placeholder sample (result %d)", r);
            if (device) device->release(true);
            return r != RESULT_OK ? r : RESULT_OUT_OF_MEMORY;
        }
        sample->deviceMade = true;
        placeholder = sample;
    } else {
        placeholder = memNew<SampleSoftware>(__FILE__, __LINE__, 0);
    }
    if (!placeholder) return RESULT_OUT_OF_MEMORY;
    placeholder->system = this;
    addSound(placeholder);
    const Result result = asyncQueue(placeholder, name, mode, info);
    if (result != RESULT_OK) {
        logError("createSound: the background open could not be queued (result %d)", result);
        placeholder->openState = OPEN_FAILED;
        placeholder->release(true);
        return result;
    }
    if (info && info->initialSoundGroup)
        placeholder->setGroup(static_cast<SoundGroupI*>(info->initialSoundGroup));
    *sound = placeholder;
    return RESULT_OK;
}

} // namespace Smx
