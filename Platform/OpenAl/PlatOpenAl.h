// PlatOpenAl.h: what the OpenAL library on this platform lacks: the direct EAX property call, answered with
// the library's EFX objects, and a loopback device that renders into memory (for tests and offline output).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>

// A property set's identifier.
struct PlatAlGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};

// The two EAX 4.0 sets the call answers, each with its property 1 (all properties at once).
extern const PlatAlGuid
    PLAT_EAX40_FX_SLOT0;                   // the listener reverb: a PlatEaxReverb (Platform/Audio/PlatEax.h)
extern const PlatAlGuid PLAT_EAX40_SOURCE; // one source's direct and room paths: a PlatEaxSource
constexpr ALuint PLAT_EAX_ALL_PARAMETERS = 1;

// The reverb goes to an EAX-reverb effect on the context's auxiliary slot; a source's record to its direct
// and send low-pass filters, the send feeding that slot. AL_NO_ERROR, or AL_INVALID_VALUE / AL_INVALID_ENUM
// for a record of the wrong size or a set it does not know; AL_INVALID_OPERATION without EFX.
ALenum PlatOpenAlEaxSetDirect(ALCcontext* context, const PlatAlGuid* set, ALuint property, ALuint source,
                              ALvoid* value, ALuint size);

// A device without output, rendered on request; null when the library lacks ALC_SOFT_loopback. Its contexts
// are made with the attributes below (stereo 16-bit at rate; 7 entries with the terminating 0).
ALCdevice* PlatOpenAlOpenLoopback();
void PlatOpenAlLoopbackAttributes(unsigned rate, ALCint attributes[7]);
// Renders frames stereo frames of the loopback device's current context into out (2 * frames samples).
bool PlatOpenAlRender(ALCdevice* device, int16_t* out, unsigned frames);
