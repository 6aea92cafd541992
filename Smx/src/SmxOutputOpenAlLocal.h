// SmxOutputOpenAlLocal.h: the OpenAL output's state, shared by the output and its voices, and the test
// seam: a table of entry points in place of the system's library (a null entry counts as a name the
// library lacks).
#pragma once

#include "Smx/src/SmxOutputOpenAl.h"
#include "Smx/src/SmxOutputTimer.h"

namespace Smx {

class ChannelOpenAL;
struct ReverbProperties;

constexpr int OPENAL_RATE = 44100;
constexpr ALenum AL_MONO16 = 0x1101;

struct OpenALSource {
    bool inUse;
    ALuint source;
    ALuint* buffers;
};

constexpr int OPENAL_MAX_DRIVERS = 32;

struct OutputOpenAL {
    OutputTimer feed;
    OpenALFunctions al;
    bool initialised, libraryLoaded;
    OsLibrary* library;
    ALCdevice* device;
    ALCcontext* context;
    int driverCount;
    char* driverNames[OPENAL_MAX_DRIVERS];
    int blockCount, blockLength;
    unsigned blockBytes;
    unsigned mixPosition;
    uint8_t* mixBuffer;
    int voiceSourceCount;
    ChannelOpenAL* voices; // voiceSourceCount of them, in the output's one pool
    int voiceCount;
    int refillIndex; // the voice the next postMix refills first
    int sourceCount;
    OpenALSource* sources;
    int firstOutputSource;
    int maxSources;
    int outputChannels;
    ALenum outputFormatEnum;
    int eaxLevel; // 0 none, 1 the fifth extension, 2 the fourth, 3 the third, 4 the second
    FEaxSet eaxSet;
    FEaxGet eaxGet;
    FEaxSetBufferMode eaxSetBufferMode;
    FEaxGetBufferMode eaxGetBufferMode;
    bool reverbSourcesMuted; // the output sources' own reverb sends are off (first setReverb after init)
    bool listenerSet;
    float lastListener[12 + 3]; // position, velocity, forward, up; Doppler, distance and roll-off factors
};

// The reverb extension's property sets of the voices and the output's FX slots.
extern const EaxGuid EAX5_SOURCE;
extern const EaxGuid EAX4_SOURCE_AL;
extern const EaxGuid EAX3_BUFFER_AL;
extern const EaxGuid EAX2_BUFFER_AL;
extern const EaxGuid EAX5_FXSLOTS[4];
extern const EaxGuid EAX4_FXSLOTS[3];

// The output's setReverb for the reverb extension's levels 1 to 4; nothing at level 0.
Result openAlSetReverb(OutputOpenAL& o, const ReverbProperties* properties);
// The FX slots keep their effect for the process; tests start from slots never loaded.
void openAlForgetEaxSlots();

// The OpenAL state of an output made from outputOpenAlDescriptor().
OutputOpenAL& openAlOf(Output* output);

// From now on outputs that load the library take these entry points; null goes back to the library.
void openAlUseFunctions(const OpenALFunctions* functions);

} // namespace Smx
