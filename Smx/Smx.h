// Smx.h: the sound mixing library's public vocabulary: result codes, sample formats, sound mode bits,
// output types, speaker modes and indices, time units, init flags, capability bits, DSP types, sound kinds
// and the extra-info record of a sound to be created.
#pragma once

#include <cstdint>

namespace Smx {

// Every operation returns one of these; 0 is success.
enum Result : int {
    RESULT_OK = 0,
    RESULT_UNSUPPORTED_OPERATION = 2,
    RESULT_NO_FREE_CHANNEL = 10,
    RESULT_CHANNEL_REUSED = 11,
    RESULT_COM_UNAVAILABLE = 12,
    RESULT_CONNECTION_REFUSED = 14,
    RESULT_DSP_KIND = 15,
    RESULT_NOT_CONNECTED = 16,
    RESULT_ONE_CONNECTION_ONLY = 18,
    RESULT_FILE_FAILED = 19,
    RESULT_SEEK_FAILED = 20,
    RESULT_END_OF_DATA = 22,
    RESULT_NO_SUCH_FILE = 23,
    RESULT_BAD_FORMAT = 25,
    RESULT_HTTP_REDIRECTS = 26,
    RESULT_HTTP_FORBIDDEN = 27,
    RESULT_HTTP_PROXY_LOGIN = 28,
    RESULT_HTTP_SERVER_FAULT = 29,
    RESULT_HTTP_TIMED_OUT = 30,
    RESULT_UNIT_MISSING = 31,
    RESULT_AFTER_INIT = 32,
    RESULT_NOT_CREATED = 33,
    RESULT_BAD_HANDLE = 36,
    RESULT_BAD_ARGUMENT = 37,
    RESULT_SPEAKER_ABSENT = 38,
    RESULT_LEVEL_RANGE = 39,
    RESULT_GROUP_FULL = 41,
    RESULT_OUT_OF_MEMORY = 42,
    RESULT_POINT_UNSUPPORTED = 43,
    RESULT_NOT_3D = 47,
    RESULT_NO_SOFTWARE_MIXER = 49,
    RESULT_CONNECT_FAILED = 50,
    RESULT_SOCKET_FAILED = 51,
    RESULT_HOST_LOOKUP_FAILED = 52,
    RESULT_SOCKET_BUSY = 53,
    RESULT_STILL_OPENING = 54,
    RESULT_DEVICE_IN_USE = 55,
    RESULT_DEVICE_OPEN_FAILED = 56,
    RESULT_DEVICE_CALL_FAILED = 57,
    RESULT_FORMAT_REFUSED = 59,
    RESULT_DEVICE_UNAVAILABLE = 60,
    RESULT_NO_OUTPUT = 61,
    RESULT_MATRIX = 63,
    RESULT_NO_SUCH_PLUGIN = 66,
    RESULT_NO_DRIVER = 67,
    RESULT_RECORD_FAILED = 68,
    RESULT_BAD_REVERB_SLOT = 69,
    RESULT_SUBSOUND_OWNED = 70,
    RESULT_SUBSOUND_LIST = 71,
    RESULT_SUBSOUND_MISMATCH = 72,
    RESULT_SUBSOUND_PLAY = 73,
    RESULT_NO_SUCH_TAG = 74,
    RESULT_CHANNELS_OVER_LIMIT = 75,
    RESULT_NOT_STARTED = 77,
    RESULT_NO_PLUGIN_CALLBACK = 78,
    WAIT_TIMEOUT = 258, // only the metered section's timed wait
};

// Sample formats; integer formats are signed.
enum SampleFormat : int {
    SAMPLEFORMAT_NONE = 0,
    SAMPLEFORMAT_INT8 = 1,
    SAMPLEFORMAT_INT16 = 2,
    SAMPLEFORMAT_INT24 = 3, // packed, low byte first
    SAMPLEFORMAT_INT32 = 4,
    SAMPLEFORMAT_FLOAT32 = 5,
    SAMPLEFORMAT_BLOCK14 = 6,        // 8 bytes per started frame of 14 samples
    SAMPLEFORMAT_IMA4 = 7,           // 36 bytes per started frame of 64 samples
    SAMPLEFORMAT_BLOCK28 = 8,        // 16 bytes per started frame of 28 samples
    SAMPLEFORMAT_PASSTHROUGH_A = 9,  // one byte per sample, all channels together
    SAMPLEFORMAT_PASSTHROUGH_B = 10, // one byte per sample, all channels together
};

// Sound mode bits.
enum : uint32_t {
    MODE_NO_LOOP = 0x00000001,
    MODE_LOOP_FORWARD = 0x00000002,
    MODE_LOOP_PINGPONG = 0x00000004,
    MODE_2D_SOUND = 0x00000008,
    MODE_3D_SOUND = 0x00000010,
    MODE_DEVICE_VOICES = 0x00000020,
    MODE_SOFTWARE_MIX = 0x00000040,
    MODE_STREAMED = 0x00000080,
    MODE_DECODE_WHOLE = 0x00000100,
    MODE_KEEP_COMPRESSED = 0x00000200,
    MODE_FROM_DESCRIPTION = 0x00000400,
    MODE_FROM_MEMORY = 0x00000800,
    MODE_HEADERLESS = 0x00001000,
    MODE_PROBE_ONLY = 0x00002000,
    MODE_ASYNC_OPEN = 0x00010000,
    MODE_SINGLE_INSTANCE = 0x00020000,
    MODE_LISTENER_RELATIVE = 0x00040000,
    MODE_WORLD_POSITION = 0x00080000,
    MODE_ROLLOFF_INVERSE = 0x00100000,
    MODE_ROLLOFF_LINEAR = 0x00200000,
    MODE_WIDE_NAME = 0x01000000,
    MODE_NO_TAG_SCAN = 0x02000000,
    MODE_ROLLOFF_TABLE = 0x04000000,
    MODE_NO_NAME = 0x08000000,
    MODE_FROM_MEMORY_IN_PLACE = 0x10000000,
    MODE_NO_OCCLUSION = 0x40000000,
    MODE_VIRTUAL_HOLD = 0x80000000,
    MODE_3D_ONLY_BITS = 0x00040000 | 0x00080000 | 0x00100000 | 0x00200000 | 0x04000000,
};

// Output types; 1 and 3 name no output.
enum OutputType : int {
    OUTPUT_SOFTWARE = -2, // the system's own software output; never selectable
    OUTPUT_AUTO = 0,
    OUTPUT_SILENT = 2,
    OUTPUT_SILENT_OFFLINE = 4,
    OUTPUT_WAVE_FILE_OFFLINE = 5,
    OUTPUT_DIRECTSOUND = 6,
    OUTPUT_WINMM = 7,
    OUTPUT_OPENAL = 8,
    OUTPUT_WASAPI = 9,
    OUTPUT_ASIO = 10,
};

// Speaker modes.
enum SpeakerMode : int {
    SPEAKERS_UNPLACED = 0,
    SPEAKERS_1 = 1,
    SPEAKERS_2 = 2,
    SPEAKERS_4 = 3,
    SPEAKERS_5 = 4,
    SPEAKERS_6 = 5,
    SPEAKERS_8 = 6,
    SPEAKERS_2_MATRIX = 7,
    SPEAKERS_2_LINEAR = 1000, // two rows, a mono input panned linearly
};

// Speaker indices.
enum Speaker : int {
    SPK_FL = 0,
    SPK_FR = 1,
    SPK_C = 2,
    SPK_LFE = 3,
    SPK_BL = 4,
    SPK_BR = 5,
    SPK_SL = 6,
    SPK_SR = 7,
};

// Time units of positions and lengths.
enum : uint32_t {
    UNIT_MILLISECONDS = 0x00000001,
    UNIT_SAMPLES = 0x00000002,
    UNIT_PCM_BYTES = 0x00000004,
    UNIT_FILE_BYTES = 0x00000008,
    UNIT_LIST_MILLISECONDS = 0x00010000,
    UNIT_LIST_SAMPLES = 0x00020000,
    UNIT_LIST_PCM_BYTES = 0x00040000,
    UNIT_LIST_ENTRY = 0x00080000,
    UNIT_LIST_SUBSOUND = 0x00100000,
    UNIT_BUFFERED = 0x10000000,
};

// Special channel indices of playSound.
enum : int {
    CHANNEL_PICK = -1,
    CHANNEL_SAME = -2,
};

// Open states of a sound; only OPEN_DONE is usable.
enum OpenState : int {
    OPEN_DONE = 0,
    OPEN_QUEUED = 1,
    OPEN_FAILED = 2,
    OPEN_CONNECTING = 3,
    OPEN_PROBING = 4,
    OPEN_REPOSITIONING = 5,
    OPEN_STREAMING = 6,
};

// Init flags.
enum : uint32_t {
    INIT_STREAMS_IN_UPDATE = 0x1,
    INIT_FLIP_Z = 0x2,
    INIT_NO_MIXER = 0x4,
    INIT_VOICE_LOWPASS = 0x8,
    INIT_DIRECTION_LOWPASS = 0x10,
    INIT_PROFILER = 0x20,
    INIT_REVERB_AFTER_EFFECTS = 0x40,
    INIT_VIRTUAL_BY_VOLUME = 0x80,
    INIT_WASAPI_EXCLUSIVE = 0x100,
    INIT_DSOUND_3D_PLAIN = 0x200,
    INIT_DSOUND_3D_HRTF_FULL = 0x400,
    INIT_DSOUND_3D_HRTF_LIGHT = 0x800,
    INIT_MIX_ON_UPDATE = 0x400000,
};

// Driver capability bits.
enum : uint32_t {
    DRIVERCAP_HARDWARE = 0x1,
    DRIVERCAP_EMULATED = 0x2,
    DRIVERCAP_MULTICHANNEL = 0x4,
    DRIVERCAP_PCM8 = 0x8,
    DRIVERCAP_PCM16 = 0x10,
    DRIVERCAP_PCM24 = 0x20,
    DRIVERCAP_PCM32 = 0x40,
    DRIVERCAP_PCMFLOAT = 0x80,
    DRIVERCAP_EAX2 = 0x100,
    DRIVERCAP_EAX3 = 0x200,
    DRIVERCAP_EAX4 = 0x400,
    DRIVERCAP_EAX5 = 0x800,
};

// DSP types of a unit description; internal units carry 0.
enum DspType : int {
    DSPTYPE_MIXER = 1,
    DSPTYPE_OSCILLATOR = 2,
    DSPTYPE_LOWPASS = 3,
    DSPTYPE_ITLOWPASS = 4,
    DSPTYPE_HIGHPASS = 5,
    DSPTYPE_ECHO = 6,
    DSPTYPE_FLANGE = 7,
    DSPTYPE_DISTORTION = 8,
    DSPTYPE_NORMALIZE = 9,
    DSPTYPE_PARAMEQ = 10,
    DSPTYPE_PITCHSHIFT = 11,
    DSPTYPE_CHORUS = 12,
    DSPTYPE_REVERB = 13,
    DSPTYPE_EXTERNAL_PLUGIN = 14,
    DSPTYPE_ITECHO = 16,
    DSPTYPE_COMPRESSOR = 17,
    DSPTYPE_SFXREVERB = 18,
    DSPTYPE_LOWPASS_SIMPLE = 19,
};

// Channel-layout bits of a sound's channel mask.
enum : uint32_t {
    CHANNELMASK_EACH_MONO = 0x10000000,
    CHANNELMASK_STEREO_PAIRS = 0x20000000,
};

// Resampling methods; any other value is treated as linear.
enum : int {
    RESAMPLE_NONE = 0,
    RESAMPLE_LINEAR = 1,
    RESAMPLE_CUBIC = 2,
    RESAMPLE_SPLINE = 3,
};

// Sound kinds a codec description carries.
enum SoundKind : int {
    SOUNDKIND_LIST = 15,
    SOUNDKIND_RAW = 16,
    SOUNDKIND_USER = 19,
    SOUNDKIND_WAV = 20,
    SOUNDKIND_TAGS = 1000,
};

struct SoundI;

// The caller's own decoder and file callbacks of a sound (their contracts come with the codecs).
typedef int (*FPcmRead)(SoundI* sound, void* data, unsigned bytes);
typedef int (*FPcmSetPosition)(SoundI* sound, int subsound, unsigned position, unsigned unit);
typedef int (*FOpenDone)(SoundI* sound, int result);
typedef int (*FFileOpen)(const char* name, int unicode, unsigned* size, void** handle, void** userData);
typedef int (*FFileClose)(void* handle, void* userData);
typedef int (*FFileRead)(void* handle, void* buffer, unsigned bytes, unsigned* read, void* userData);
typedef int (*FFileSeek)(void* handle, unsigned position, void* userData);

// The caller's optional description of a sound to be created. `size` must equal sizeof(CreateSoundInfo).
struct CreateSoundInfo {
    int size;
    unsigned length;           // bytes of the data in memory, or of the sound to make, or of the file
    unsigned fileOffset;       // where the sound starts inside the file
    int channels;              // at least 1 with MODE_FROM_DESCRIPTION or MODE_HEADERLESS
    int frequency;             // default rate in Hz
    int format;                // SampleFormat
    unsigned decodeBufferSize; // samples; 0: 400 ms at the sound's rate
    int initialSubsound;
    int subsoundCount;  // overrides the codec's count when non-zero
    int* inclusionList; // sub-sound indices to load
    int inclusionCount;
    FPcmRead pcmReadCallback;
    FPcmSetPosition pcmSetPositionCallback;
    FOpenDone openDoneCallback;
    void* reserved1;     // passed to codecs with the rest
    const char* fileKey; // up to 32 characters for the file layer
    void* reserved2;     // passed to codecs with the rest
    void* userData;
    int suggestedKind; // SoundKind; 0: any
    FFileOpen fileOpen;
    FFileClose fileClose;
    FFileRead fileRead;
    FFileSeek fileSeek;
    int speakerMap; // 1: CHANNELMASK_EACH_MONO, 2: CHANNELMASK_STEREO_PAIRS, 0: the codec's
    void* initialSoundGroup;
    unsigned initialSeekPosition;
    unsigned initialSeekUnit; // UNIT_MILLISECONDS, UNIT_SAMPLES or UNIT_PCM_BYTES
};

// RESULT_OK when info is absent or its size is this build's sizeof, else RESULT_BAD_ARGUMENT.
Result checkCreateSoundInfo(const CreateSoundInfo* info);

// Bits per sample of a format: 0 for the block and pass-through formats; RESULT_BAD_FORMAT above 10.
Result bitsFromFormat(int format, int* bits);
// Bytes of samples (per channel) of a format in unsigned 32-bit arithmetic; pass-through formats ignore
// channels. RESULT_BAD_FORMAT for an unknown format.
Result samplesToBytes(unsigned samples, unsigned* bytes, int channels, int format);
// Samples (per channel) in bytes of a format; RESULT_BAD_ARGUMENT when channels is 0 (checked first).
Result bytesToSamples(unsigned bytes, unsigned* samples, int channels, int format);

} // namespace Smx
