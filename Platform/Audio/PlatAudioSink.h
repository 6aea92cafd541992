// PlatAudioSink.h: the one SDL audio device every sound stand-in plays into and records from. The device
// pulls what it plays from its owner and hands what it records to its owner, on SDL's audio thread.
#pragma once

#include <cstdint>

// The extensible wave format, reduced to what the stream needs.
struct PlatWaveFormat {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;      // container bits of a sample: 8, 16, 24, 32
    uint16_t validBits; // bits that carry the sample
    uint32_t channelMask;
    bool isFloat; // the float sub-format, else PCM
};
inline unsigned PlatWaveFrameBytes(const PlatWaveFormat& f) {
    return unsigned(f.bits / 8) * f.channels;
}

struct PlatAudioSink;
// Render: fill bytes at data with what plays next (the owner's format). Capture: take bytes recorded.
typedef void (*FPlatAudioSinkData)(void* param, uint8_t* data, unsigned bytes);

// SDL's devices of one direction; a driver that offers only its default device lists that one.
int PlatAudioSinkDeviceCount(bool capture);
bool PlatAudioSinkDeviceName(bool capture, int index, char* name, unsigned bytes);
// The name of the device SDL opens by default (the first listed when SDL cannot tell).
bool PlatAudioSinkDefaultName(bool capture, char* name, unsigned bytes);
// The format the device grants when asked for 48 kHz stereo float with any change allowed.
bool PlatAudioSinkGrantedFormat(bool capture, const char* name, PlatWaveFormat* format);
// Opens the named device (null: the default) paused, in the owner's format; SDL converts to the device.
// 24-bit containers travel as 32-bit. Null when SDL refuses; the reason is logged.
PlatAudioSink* PlatAudioSinkOpen(bool capture, const char* name, const PlatWaveFormat& format,
                                 unsigned periodFrames, FPlatAudioSinkData data, void* param);
void PlatAudioSinkPause(PlatAudioSink* sink, bool paused);
// Stops the device; no callback runs once it returns. Null is ignored.
void PlatAudioSinkClose(PlatAudioSink* sink);
