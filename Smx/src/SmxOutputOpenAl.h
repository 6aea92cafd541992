// SmxOutputOpenAl.h: the output that plays through the system's OpenAL library, loaded at run time: the
// software mix is queued block by block on the last sources, in the device's multichannel format, by the
// timer feed.
#pragma once

#include "Smx/src/SmxOutput.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace Smx {

// The library's entry points, looked up by name in this order.
struct OpenALFunctions {
    // The order of the members matters as much as their set. Swapping two of them still compiles,
    // because the size check after the struct sees the total and not which name stands where.
    LPALENABLE alEnable;
    LPALDISABLE alDisable;
    LPALISENABLED alIsEnabled;
    LPALGETBOOLEAN alGetBoolean;
    LPALGETINTEGER alGetInteger;
    LPALGETFLOAT alGetFloat;
    LPALGETDOUBLE alGetDouble;
    LPALGETBOOLEANV alGetBooleanv;
    LPALGETINTEGERV alGetIntegerv;
    LPALGETFLOATV alGetFloatv;
    LPALGETDOUBLEV alGetDoublev;
    LPALGETSTRING alGetString;
    // Reading the error also clears it, so the result of one call can be judged only by reading
    // right after that call, as the reverb code does.
    LPALGETERROR alGetError;
    LPALISEXTENSIONPRESENT alIsExtensionPresent;
    LPALGETPROCADDRESS alGetProcAddress;
    LPALGETENUMVALUE alGetEnumValue;
    LPALLISTENERI alListeneri;
    LPALLISTENERF alListenerf;
    LPALLISTENER3F alListener3f;
    LPALLISTENERFV alListenerfv;
    LPALGETLISTENERI alGetListeneri;
    LPALGETLISTENERF alGetListenerf;
    LPALGETLISTENER3F alGetListener3f;
    LPALGETLISTENERFV alGetListenerfv;
    LPALGENSOURCES alGenSources;
    LPALDELETESOURCES alDeleteSources;
    LPALISSOURCE alIsSource;
    LPALSOURCEI alSourcei;
    LPALSOURCEF alSourcef;
    LPALSOURCE3F alSource3f;
    LPALSOURCEFV alSourcefv;
    LPALGETSOURCEI alGetSourcei;
    LPALGETSOURCEF alGetSourcef;
    LPALGETSOURCEFV alGetSourcefv;
    LPALSOURCEPLAYV alSourcePlayv;
    LPALSOURCEPAUSEV alSourcePausev;
    LPALSOURCESTOPV alSourceStopv;
    LPALSOURCEPLAY alSourcePlay;
    LPALSOURCEPAUSE alSourcePause;
    LPALSOURCESTOP alSourceStop;
    LPALGENBUFFERS alGenBuffers;
    LPALDELETEBUFFERS alDeleteBuffers;
    LPALISBUFFER alIsBuffer;
    LPALBUFFERDATA alBufferData;
    LPALGETBUFFERI alGetBufferi;
    LPALGETBUFFERF alGetBufferf;
    LPALSOURCEQUEUEBUFFERS alSourceQueueBuffers;
    // Gives back only buffers that the source has finished playing, which is why the voice's
    // refill asks for AL_BUFFERS_PROCESSED first.
    LPALSOURCEUNQUEUEBUFFERS alSourceUnqueueBuffers;
    LPALDISTANCEMODEL alDistanceModel;
    LPALDOPPLERFACTOR alDopplerFactor;
    LPALDOPPLERVELOCITY alDopplerVelocity;
    LPALCGETSTRING alcGetString;
    LPALCGETINTEGERV alcGetIntegerv;
    LPALCOPENDEVICE alcOpenDevice;
    LPALCCLOSEDEVICE alcCloseDevice;
    LPALCCREATECONTEXT alcCreateContext;
    LPALCMAKECONTEXTCURRENT alcMakeContextCurrent;
    LPALCPROCESSCONTEXT alcProcessContext;
    LPALCGETCURRENTCONTEXT alcGetCurrentContext;
    LPALCGETCONTEXTSDEVICE alcGetContextsDevice;
    LPALCSUSPENDCONTEXT alcSuspendContext;
    LPALCDESTROYCONTEXT alcDestroyContext;
    LPALCGETERROR alcGetError;
    LPALCISEXTENSIONPRESENT alcIsExtensionPresent;
    LPALCGETPROCADDRESS alcGetProcAddress;
    LPALCGETENUMVALUE alcGetEnumValue;
    LPALSPEEDOFSOUND alSpeedOfSound;
};
// Counts entries, not bytes: with 8-byte pointers the table takes 67 * 8 = 536 bytes.
constexpr int OPENAL_FUNCTION_COUNT = 67;
// An entry added or removed without changing the count stops the build here.
static_assert(sizeof(OpenALFunctions) == OPENAL_FUNCTION_COUNT * sizeof(void*));

// The reverb extension's property calls, found through alGetProcAddress.
struct EaxGuid {
    // The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding, so an identifier can be
    // copied and compared as raw memory.
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
// The source argument is a source name for a source's own properties and 0 for an FX slot or the
// listener; size is the byte count of value.
typedef ALenum (*FEaxSet)(const EaxGuid* set, ALuint property, ALuint source, ALvoid* value, ALuint size);
// Same arguments as the setter, but the library writes its answer into value.
typedef ALenum (*FEaxGet)(const EaxGuid* set, ALuint property, ALuint source, ALvoid* value, ALuint size);
typedef ALboolean (*FEaxSetBufferMode)(ALsizei n, const ALuint* buffers, ALint mode);
typedef ALenum (*FEaxGetBufferMode)(ALuint buffer, ALint* reserved);

// "SMX OpenAL Output", OUTPUT_OPENAL.
const OutputDescriptor* outputOpenAlDescriptor();

} // namespace Smx
