// SmxOutputDSoundLocal.h: the DirectSound output's state, shared by the output, its samples and its voices,
// and the sample whose data lives in one DirectSound buffer.
#pragma once

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxOutputDSound.h"
#include "Smx/src/SmxSample.h"

#include "Platform/Audio/PlatDsound.h"

namespace Smx {

struct OsLibrary;

constexpr int DSOUND_MAX_DRIVERS = 32;
constexpr int DSOUND_SOFTWARE_VOICES = 32;
constexpr float DSOUND_SOFTWARE_MIN_RATE = 100.0f;
constexpr float DSOUND_SOFTWARE_MAX_RATE = 200000.0f;

// EAX generations as the output records them.
enum : int { DSOUND_EAX_NONE = 0, DSOUND_EAX4 = 2, DSOUND_EAX3 = 3, DSOUND_EAX2 = 4 };

struct SampleDSound;

struct OutputDSound {
    bool loaded;
    bool comInitialised;
    bool usedDesktopWindow;
    bool commitPending;
    unsigned initFlags;
    int dsoundVersion; // 3, 8, or 9 with the later graphics runtime present
    OsLibrary* dsoundModule;
    OsLibrary* dsound3dModule;
    FPlatDirectSoundCreate createFunction;
    FPlatDirectSoundEnumerate enumerateFunction;
    CPlatDirectSound* directSound;
    CPlatDs3DListenerObject* listener3D;
    FPlatDirectSoundEnumerate captureEnumerateFunction;
    FPlatDirectSoundCaptureCreate captureCreateFunction;
    CPlatDirectSoundCapture* capture;
    CPlatDsCaptureBuffer* captureBuffer;
    int eaxLevel; // DSOUND_EAX*
    unsigned eaxSupportBits;
    CPlatKsPropertySet* eaxPropertySet;
    SampleDSound* eaxProbeSample;
    bool software2D;
    bool software3D;
    float minHardwareRate;
    float maxHardwareRate;
    int blockLength;
    int blockCount; // after growing the ring to half a second
    float lastDoppler;
    float lastDistanceFactor;
    float lastRolloff;
    int speakerMode;
    class ChannelDSound* voices2D;
    class ChannelDSound* voices3D;
    int voiceCount2D;
    int voiceCount3D;
    SampleDSound* mixSample;
    int sampleMemory;
    int sampleMemoryPeak;
    bool enumerated;
    int driverCount;
    char* driverNames[DSOUND_MAX_DRIVERS];
    PlatGuid driverGuids[DSOUND_MAX_DRIVERS];
    bool recordEnumerated;
    int recordDriverCount;
    char* recordDriverNames[DSOUND_MAX_DRIVERS];
    PlatGuid recordDriverGuids[DSOUND_MAX_DRIVERS];
    SoundI* recordSound; // while capturing
    int recordFormat;
    unsigned recordLength; // samples
};

// The DirectSound state of an output made from outputDSoundDescriptor().
OutputDSound& dsoundOf(Output* output);

struct SampleDSound : Sample {
    CPlatDsBuffer* buffer = nullptr;
    CPlatDs3DBuffer* buffer3D = nullptr; // 3D samples with MODE_SINGLE_INSTANCE only
    Output* output = nullptr;
    bool software = true; // located in software

    // Releases the buffers (their bytes leave the output's sample memory), then the sample.
    Result release(bool freeMemory) override;
    // A lost buffer is restored and played again; the call then succeeds without a lock: both regions
    // null and both lengths 0. RESULT_BAD_ARGUMENT for a range the buffer refuses, else
    // RESULT_DEVICE_CALL_FAILED.
    Result lockBuffer(unsigned offset, unsigned length, void** region1, void** region2, unsigned* length1,
                      unsigned* length2) override;
    // 8-bit data goes back to the buffer unsigned.
    Result unlockBuffer(void* region1, void* region2, unsigned length1, unsigned length2) override;
};

// The location part of the play flags of a sample in mode: none for a single-instance sample (its
// location is fixed), else software or hardware.
unsigned dsoundPlayLocation(unsigned mode, bool software);

// The library's entry points, found once per output object until close.
void dsoundLoad(Output* output, OutputDSound& o);
void dsoundFreeNames(char** names, int* count);
// The capture side's descriptor callbacks, and its teardown for close.
void dsoundRecordCallbacks(OutputDescriptor& d);
void dsoundReleaseCapture(OutputDSound& o);

// The output's createSample: a DirectSound buffer for the wave format into *sample (made when null).
Result dsoundCreateSample(Output* output, unsigned mode, const WaveFormat* wave, SampleDSound** sample);

} // namespace Smx
