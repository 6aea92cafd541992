// SmxCodec.h: the codec description a codec supplies, the wave format it reports per sub-sound, and the
// codec base the registry builds from a description.
#pragma once

#include "Smx/Smx.h"

#include <cstddef>
#include <cstdint>

namespace Smx {

struct CodecState;
class File;
class Metadata;
class Codec;

struct WaveFormat {
    char name[256];
    int format;
    int channels;
    int frequency;
    unsigned lengthBytes;
    unsigned lengthPcm;
    unsigned blockAlign;
    unsigned loopStart;
    unsigned loopEnd;
    unsigned mode;
    unsigned channelMask;
};

struct CodecDescription {
    const char* name;
    unsigned version;
    int defaultAsStream;
    unsigned timeUnits;
    Result (*open)(CodecState*, unsigned mode, CreateSoundInfo* info);
    Result (*close)(CodecState*);
    Result (*read)(CodecState*, void* buffer, unsigned bytes, unsigned* bytesRead);
    Result (*getLength)(CodecState*, unsigned* length, unsigned unit);
    Result (*setPosition)(CodecState*, int subsound, unsigned position, unsigned unit);
    Result (*getPosition)(CodecState*, unsigned* position, unsigned unit);
    Result (*soundCreate)(CodecState*, int subsound, SoundI* sound);
    Result (*getWaveFormat)(CodecState*, int index, WaveFormat* out);
    void* registryLink[3]; // the registry's list link; never carried over from a caller's record
    int type;              // SoundKind
    int size;              // bytes of the codec's instance
    void* reserved1[2];
    Result (*canPoint)(CodecState*);
    void* reserved2[3];
};

struct CodecState {
    int numSubsounds;
    WaveFormat* waveFormat;
    void* pluginData;
    File* file;
    unsigned fileSize;
    Result (*fileRead)(File* file, void* buffer, unsigned bytes, unsigned* bytesRead); // elements of 1 byte
    Result (*fileSeek)(File* file, unsigned position);                                 // from the start
    Result (*metadata)(CodecState* state, int tagType, const char* name, const void* data, unsigned length,
                       int dataType, bool unique);
    Codec* codec; // the codec this state is inside
};

class Codec {
public:
    CodecState state = {}; // passed first to every callback
    WaveFormat* ownedWaveFormat = nullptr;
    int type = 0;
    CodecDescription description = {};
    unsigned dataOffset = 0;
    int currentSubsound = 0;
    uint8_t* pcmBuffer = nullptr; // read-ahead of codecs that decode whole blocks
    unsigned pcmBufferSize = 0;
    unsigned pcmBufferPos = 0;
    unsigned pcmBufferFill = 0;
    unsigned mode = 0;
    Metadata* tags = nullptr;  // made on first use
    File* fileOwner = nullptr; // closed and freed by release; cleared by a failed probe so the file survives

    Codec();
    virtual ~Codec() = default;
    // Calls the description's close, closes and frees the owned file, frees the tags and the object.
    virtual Result release();

    // Decoded bytes through the read-ahead when there is one; *bytesRead the bytes copied, with the last
    // decode's result. Refreshes the tags after a successful decode.
    Result read(void* buffer, unsigned bytes, unsigned* bytesRead);
    Result refreshTags(); // merges a network file's tags into tags
    Result getLength(unsigned* length, unsigned unit);
    // Converts the unit to the first one the codec understands (samples, PCM bytes, milliseconds).
    Result setPosition(int subsound, unsigned position, unsigned unit);
    Result getPosition(unsigned* position, unsigned unit);
    Result addTag(int tagType, const char* name, const void* data, unsigned length, int dataType,
                  bool unique);

    // The getWaveFormat of a description that leaves it empty: entry index of the state's table.
    static Result defaultGetWaveFormat(CodecState* state, int index, WaveFormat* out);
    // Wave format index through the description's getWaveFormat, or the default one.
    Result waveFormatOf(int index, WaveFormat* out);
};

// A codec's own fields live after the base in the instance of the description's `size` bytes.
constexpr size_t CODEC_FIELDS_OFFSET = (sizeof(Codec) + 15) & ~size_t(15);
template <class T> constexpr int codecInstanceSize() {
    return int(CODEC_FIELDS_OFFSET + sizeof(T));
}
template <class T> T* codecFields(CodecState* state) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(state->codec) + CODEC_FIELDS_OFFSET);
}

// The user reader codec ("SMX User Reader Codec"): sounds whose data comes from the caller's callback.
const CodecDescription* codecUserDescription();

} // namespace Smx
