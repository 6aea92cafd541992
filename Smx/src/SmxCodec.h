// SmxCodec.h: the codec description a codec supplies, the wave format it reports per sub-sound, and the
// codec base the registry builds from a description.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

struct CodecState;
struct File;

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
};

class Codec {
public:
    CodecState state = {}; // passed first to every callback
    WaveFormat* ownedWaveFormat = nullptr;
    int type = 0;
    CodecDescription description = {};
    unsigned dataOffset = 0;
    int currentSubsound = 0;

    virtual ~Codec() = default;
    virtual Result release(); // frees the object

    // The getWaveFormat of a description that leaves it empty: entry index of the state's table.
    static Result defaultGetWaveFormat(CodecState* state, int index, WaveFormat* out);
};

} // namespace Smx
