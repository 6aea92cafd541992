// SmxSpectrum.h: snapshots of what a voice just played, read from its head unit's history ring: the last
// samples of one channel, or their magnitude spectrum through a radix-2 transform over the cosine table.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

class DSPFilter;

// Frames of the history ring a head unit keeps once a snapshot has been asked of it.
constexpr unsigned SPECTRUM_HISTORY_FRAMES = 16384;
constexpr int SPECTRUM_MIN_VALUES = 64;
constexpr int SPECTRUM_MAX_VALUES = 8192;

// Windows of getSpectrum; any other value is rectangular.
enum SpectrumWindow : int {
    SPECTRUM_WINDOW_RECT = 0,
    SPECTRUM_WINDOW_TRIANGLE = 1,
    SPECTRUM_WINDOW_HAMMING = 2,
    SPECTRUM_WINDOW_HANN = 3,
    SPECTRUM_WINDOW_BLACKMAN = 4,
    SPECTRUM_WINDOW_BLACKMAN_HARRIS = 5,
};

// cos(2π x) from the process-wide quarter-wave table (32,768 steps a turn; only x's fraction counts).
float cosTurns(float x);

// numValues magnitudes (each min(2.5 |X_k|, 1), k below numValues) of the windowed 2 × numValues frames of
// channel that end before position in a ring of ringFrames frames, stride floats each. RESULT_BAD_ARGUMENT
// for a null pointer, numValues not a power of two in 64..8192, a ring shorter than 2 × numValues, or a
// channel outside the stride. Any thread; calls are serialised on the shared work area.
Result spectrumOfRing(const float* ring, unsigned ringFrames, unsigned position, int stride, int channel,
                      int numValues, int window, float* out);
// The last count samples of channel before position, oldest first; RESULT_BAD_ARGUMENT as above, or when
// count exceeds the ring.
Result waveDataOfRing(const float* ring, unsigned ringFrames, unsigned position, int stride, int channel,
                      int count, float* out);

// The same over a voice's head unit playing something of channels channels: the unit gets its
// 16,384-frame ring on first use (RESULT_OUT_OF_MEMORY when it cannot), and the ring is read under the
// system's connection lock, which the mixer holds while it writes it. A channel at or above channels:
// RESULT_BAD_ARGUMENT.
Result headSpectrum(DSPFilter* head, int channels, float* out, int numValues, int channel, int window);
Result headWaveData(DSPFilter* head, int channels, float* out, int count, int channel);

} // namespace Smx
