// PlatAudioSink.cpp: the SDL audio device behind every sound stand-in.
#include "Platform/Audio/PlatAudioSink.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Library/PlatSdl.h"

#include <cstring>
#include <new>

// Carries audio between one SDL device per record and an owner's data procedure, which SDL calls
// on its audio thread. Queries and opening go through InitAudio first; opening then allocates the
// record, passes it to SDL as userdata and leaves the device paused until PlatAudioSinkPause lets
// it run. SDL has no 24-bit sample format, so a 24-bit owner's samples are repacked in each
// callback between 32-bit stream words and a three-byte scratch buffer. Closing has to stop the
// device before the record and the scratch are freed, because the callback uses both.
struct PlatAudioSink {
    SDL_AudioDeviceID device;
    bool capture;
    bool widen24; // the owner's 24-bit samples travel as 32-bit
    FPlatAudioSinkData data;
    void* param;
    uint8_t* scratch; // the owner's bytes for one callback when they are widened
    unsigned scratchBytes;
};

namespace {

CPlatCritSect s_initLock;
// Read and set under s_initLock. A failed start leaves it false, so the next call tries again
// instead of remembering the failure.
bool s_initialised = false;

bool InitAudio() {
    CPlatCritSectScope scope(s_initLock);
    if (s_initialised) return true;
    // Why once for the process: SDL counts its subsystems, and a driver started and stopped for every
    // query would reopen the disk driver's files each time.
    const PlatSdlApi* sdl = PlatSdlLoad();
    if (!sdl) return false;
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogMsg(LOG_ERROR, "PlatAudioSink: no audio driver (%s)", sdl->SDL_GetError());
        return false;
    }
    s_initialised = true;
    return true;
}

bool CopyDeviceName(const char* from, char* name, unsigned bytes) {
    if (!from || !name || bytes == 0) return false;
    // One byte stays for the terminator, so a 10-character name in 8 bytes keeps 7. The check
    // above rules out bytes == 0, where the subtraction would wrap.
    const size_t n = strlen(from) < bytes - 1 ? strlen(from) : bytes - 1;
    memcpy(name, from, n);
    name[n] = 0;
    return true;
}

// Zero means SDL has no equivalent, and PlatAudioSinkOpen refuses it. 24 and 32 bits share one SDL
// format; Callback makes up the difference for 24.
SDL_AudioFormat SdlFormatOf(const PlatWaveFormat& f) {
    if (f.isFloat) return f.bits == 32 ? AUDIO_F32SYS : 0;
    switch (f.bits) {
    case 8:
        return AUDIO_U8;
    case 16:
        return AUDIO_S16SYS;
    case 24:
    case 32:
        return AUDIO_S32SYS;
    default:
        return 0;
    }
}

void FormatOfSdl(const SDL_AudioSpec& sdl, PlatWaveFormat* f) {
    *f = {};
    f->channels = sdl.channels;
    f->rate = unsigned(sdl.freq);
    f->bits = uint16_t(SDL_AUDIO_BITSIZE(sdl.format));
    f->validBits = f->bits;
    f->isFloat = SDL_AUDIO_ISFLOAT(sdl.format);
}

void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    PlatAudioSink* sink = (PlatAudioSink*)userdata;
    if (!sink->widen24) {
        sink->data(sink->param, stream, unsigned(len));
        return;
    }
    const unsigned samples = unsigned(len) / 4;
    // The scratch is sized once, at opening. A longer callback would run past its end, so the
    // stream is zeroed and the owner is not called.
    if (samples * 3 > sink->scratchBytes) {
        memset(stream, 0, size_t(len));
        return;
    }
    if (sink->capture) {
        const int32_t* in = (const int32_t*)stream;
        for (unsigned i = 0; i < samples; ++i) {
            // Keeps the top 24 bits: 0x12345678 becomes 0x123456, whose three low bytes are what
            // the copy takes on a little-endian machine.
            const uint32_t v = uint32_t(in[i]) >> 8;
            memcpy(sink->scratch + i * 3, &v, 3);
        }
        sink->data(sink->param, sink->scratch, samples * 3);
    } else {
        // The scratch still holds the previous callback's bytes, so the owner has to fill the
        // whole length, with silence if it has nothing to play.
        sink->data(sink->param, sink->scratch, samples * 3);
        int32_t* out = (int32_t*)stream;
        for (unsigned i = 0; i < samples; ++i) {
            uint32_t v = 0;
            memcpy(&v, sink->scratch + i * 3, 3);
            // Shifting into the top bytes keeps sign and scale: 0x800000, the lowest 24-bit value,
            // becomes 0x80000000, the lowest 32-bit one.
            out[i] = int32_t(v << 8);
        }
    }
}

} // namespace

int PlatAudioSinkDeviceCount(bool capture) {
    if (!InitAudio()) return 0;
    const int count = PlatSdl().SDL_GetNumAudioDevices(capture ? 1 : 0);
    return count > 0 ? count : 0;
}

bool PlatAudioSinkDeviceName(bool capture, int index, char* name, unsigned bytes) {
    if (!InitAudio()) return false;
    return CopyDeviceName(PlatSdl().SDL_GetAudioDeviceName(index, capture ? 1 : 0), name, bytes);
}

bool PlatAudioSinkDefaultName(bool capture, char* name, unsigned bytes) {
    if (!InitAudio()) return false;
    char* found = nullptr;
    SDL_AudioSpec deviceFormat;
    // SDL allocates the name and the caller frees it with SDL_free. A success without a name also
    // falls through to the first listed device.
    if (PlatSdl().SDL_GetDefaultAudioInfo(&found, &deviceFormat, capture ? 1 : 0) == 0 && found) {
        const bool copied = CopyDeviceName(found, name, bytes);
        PlatSdl().SDL_free(found);
        return copied;
    }
    return PlatAudioSinkDeviceCount(capture) > 0 && PlatAudioSinkDeviceName(capture, 0, name, bytes);
}

bool PlatAudioSinkGrantedFormat(bool capture, const char* name, PlatWaveFormat* format) {
    if (!format || !InitAudio()) return false;
    SDL_AudioSpec want = {}, have = {};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    // The granted format is learned by really opening the device. It gets no callback and is
    // closed again without being unpaused, so nothing plays.
    SDL_AudioDeviceID device =
        PlatSdl().SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (!device) {
        LogMsg(LOG_ERROR, "PlatAudioSink: cannot open %s (%s)", name ? name : "the default device",
               PlatSdl().SDL_GetError());
        return false;
    }
    PlatSdl().SDL_CloseAudioDevice(device);
    FormatOfSdl(have, format);
    return true;
}

PlatAudioSink* PlatAudioSinkOpen(bool capture, const char* name, const PlatWaveFormat& format,
                                 unsigned periodFrames, FPlatAudioSinkData data, void* param) {
    if (!data || !InitAudio()) return nullptr;
    SDL_AudioSpec want = {}, have = {};
    want.freq = int(format.rate);
    want.format = SdlFormatOf(format);
    want.channels = uint8_t(format.channels);
    // Rounds the period up to a power of two from 64 to 8192: 441 frames become 512, and anything
    // above 8192 stays at 8192.
    unsigned samples = 64;
    while (samples < periodFrames && samples < 8192) samples *= 2;
    want.samples = uint16_t(samples);
    if (!want.format || !want.channels || !want.freq) {
        LogMsg(LOG_ERROR, "PlatAudioSink: format of %u bits (float %d) cannot be played", format.bits,
               int(format.isFloat));
        return nullptr;
    }
    PlatAudioSink* sink = (PlatAudioSink*)MEM_ALLOC(sizeof(PlatAudioSink));
    if (!sink) return nullptr;
    *sink = {0, capture, format.bits == 24, data, param, nullptr, 0};
    if (sink->widen24) {
        sink->scratchBytes = samples * format.channels * 3;
        sink->scratch = (uint8_t*)MEM_ALLOC(sink->scratchBytes);
    }
    want.callback = Callback;
    want.userdata = sink;
    // If the scratch could not be allocated the open is skipped, the device stays 0 and the
    // failure branch below releases the record.
    if (!sink->widen24 || sink->scratch)
        sink->device = PlatSdl().SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, 0);
    if (!sink->device) {
        LogMsg(LOG_ERROR, "PlatAudioSink: cannot open %s (%s)", name ? name : "the default device",
               PlatSdl().SDL_GetError());
        MemFree(sink->scratch);
        MemFree(sink);
        return nullptr;
    }
    return sink;
}

void PlatAudioSinkPause(PlatAudioSink* sink, bool paused) {
    if (sink) PlatSdl().SDL_PauseAudioDevice(sink->device, paused ? 1 : 0);
}

void PlatAudioSinkClose(PlatAudioSink* sink) {
    if (!sink) return;
    PlatSdl().SDL_CloseAudioDevice(sink->device); // waits for the audio thread
    MemFree(sink->scratch);
    MemFree(sink);
}
