// PlatDsoundFake.h: the scripted machine tests put behind PlatDsound.h: its devices and capture devices,
// capabilities, speaker configuration, the entry points the library lacks, which property sets a 3D
// buffer supports, buffers that get lost and single calls that fail; it records the buffers made, the
// listener pushes and commits and every property written. Nothing plays: the test sets the cursors.
#pragma once

#include "Platform/Audio/PlatDsound.h"

#include <string>
#include <vector>

struct PlatDsFakeDevice {
    std::string name;
    PlatGuid guid;
};

struct PlatDsFakeSupport {
    PlatGuid set;
    uint32_t id;
    uint32_t support; // 0x1 get, 0x2 set
};

struct PlatDsFakeMachine {
    std::vector<PlatDsFakeDevice> devices;        // listed after the primary driver (null GUID)
    std::vector<PlatDsFakeDevice> captureDevices; // likewise after the primary capture driver
    PlatDsCaps caps = {96, 0, 100, 200000, 0, 0, 0};
    uint32_t speakerConfig = 4; // stereo
    std::vector<std::string> missingEntries;
    std::string systemDirectory; // empty: none
    std::vector<PlatDsFakeSupport> support;
    int hardwareVoices = -1;            // buffers located in hardware that can exist at once; -1 any number
    bool only20ByteDescriptors = false; // a driver that refuses the descriptor with the 3D algorithm
};

struct PlatDsFakeCreated {
    PlatDsBufferDesc desc; // desc.format points at format below when one was given
    PlatDsWaveFormat format;
};

struct PlatDsFakeProperty {
    PlatGuid set;
    uint32_t id;
    std::vector<uint8_t> data;
};

// The machine the stand-in uses from now on; the script and the records start empty.
void PlatDsFakeInstall(const PlatDsFakeMachine& machine);
void PlatDsFakeUninstall(); // back to the SDL sink
// The next times calls named call answer result: "DirectSoundCreate", "SetCooperativeLevel", "GetCaps",
// "CreateSoundBuffer", "CreatePrimary", "SetFormat", "QueryListener", "Query3DBuffer", "QueryPropertySet",
// "DuplicateSoundBuffer", "Play", "PlayPrimary", "Stop", "Lock", "Unlock", "SetFrequency", "SetCurrentPosition",
// "GetCurrentPosition", "GetStatus", "ListenerSetAll", "Commit", "BufferSetAll", "PropertySet",
// "PropertyGet", "CaptureCreate", "CreateCaptureBuffer", "CaptureStart", "CaptureGetPosition".
void PlatDsFakeFail(const char* call, PlatHresult result, unsigned times = 1);
// Every buffer that exists now reports itself lost until restored.
void PlatDsFakeLoseBuffers();
// What GetCurrentPosition answers from now on, for every secondary buffer.
void PlatDsFakeSetCursors(uint32_t play, uint32_t write);
// What the capture buffers' GetCurrentPosition answers from now on (capture cursor, read cursor).
void PlatDsFakeSetCaptureCursors(uint32_t capture, uint32_t read);

const std::vector<PlatDsFakeCreated>& PlatDsFakeBuffersCreated(); // secondary buffers, in order
const std::vector<PlatDscBufferDesc>& PlatDsFakeCaptureBuffersCreated();
const std::vector<PlatDsWaveFormat>& PlatDsFakeCaptureFormats();
int PlatDsFakeLiveBuffers();                              // secondary buffers and duplicates not yet released
int PlatDsFakeDuplicates();                               // DuplicateSoundBuffer calls that succeeded
std::vector<PlatDs3DListener> PlatDsFakeListenerPushes(); // with the deferred flag or not
int PlatDsFakeCommits();
const std::vector<PlatDsFakeProperty>& PlatDsFakePropertiesSet();
// The calls of the named kind every buffer received since install ("SetVolume", "SetPan", "SetFrequency",
// "Play"), each with its argument, in order.
std::vector<int64_t> PlatDsFakeBufferCalls(const char* call);
// The 3D parameters the last 3D buffer holds and how many times they were set with the deferred flag.
PlatDs3DBuffer PlatDsFakeLast3DParameters();
// Benchmarks: what the sink's callback does, on the fake machine where no sink runs: adds the next frames of
// the device's playing buffers to out (stereo float at 44.1 kHz, zeroed first).
void PlatDsFakeMix(CPlatDirectSound* device, float* out, unsigned frames);
int PlatDsFakeDeferred3DSets();
