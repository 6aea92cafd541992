// SmxDspConnection.h: the edge between two DSP units, with the level matrix from the input's channels to
// the output's, a volume, the 64-sample ramp that smooths every change, the mixing of one block, and the
// pool the connections come from.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxList.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class DSPI;
class SystemI;

constexpr int DSP_MAX_LEVEL_ROWS = 16;
constexpr int DSP_RAMP_SAMPLES = 64;

// Levels and volume are written on the host's side while the mixer reads them without a lock.
typedef std::atomic<float> Level;

class DSPConnection {
public:
    ListNode inputNode;  // in the output unit's input list
    ListNode outputNode; // in the input unit's output list
    ListNode poolNode;
    uint16_t rows = 0;    // output channels the matrices hold
    uint16_t columns = 0; // input channels per row
    Level* targetLevels[DSP_MAX_LEVEL_ROWS] = {};
    Level* currentLevels[DSP_MAX_LEVEL_ROWS] = {};
    Level* rampIncrements[DSP_MAX_LEVEL_ROWS] = {};
    DSPI* input = nullptr;
    DSPI* output = nullptr;
    std::atomic<uint16_t> rampRemaining{0};
    std::atomic<uint16_t> levelsSet{0};
    std::atomic<float> volume{1.0f};
    int userData = 0;

    void initialise(); // volume 1, matrices zero, no ramp, levels unset
    Result copyFrom(const DSPConnection& other);

    // count floats per output row, row-major; a row keeps at most `columns` of them, the rest are 0.
    Result setLevels(const float* levels, int count);
    // rows x count floats, row-major; 0 for columns at or beyond `columns`.
    Result getLevels(float* out, int count) const;
    Result setVolume(float volume); // clamped to -1..1; a change ramps
    Result setIdentity();
    Result setDefaultLevels(float pan, int outChannels, int inChannels, int speakerMode);
    Result isIdentity(int outChannels, int inChannels) const; // 0 or RESULT_MATRIX
    // Adds the input's block (srcChannels interleaved) into dst (dstChannels interleaved). Mixer thread.
    void mix(float* dst, const float* src, int dstChannels, int srcChannels, unsigned length);

private:
    void startRamp();
};

// The general loop every faster road must equal: dst[r] += sum over c of src[c] x levels[r][c].
void dspMixGeneral(float* dst, const float* src, int dstChannels, int srcChannels, unsigned frames,
                   const float (*levels)[DSP_MAX_LEVEL_ROWS]);
// The same through the fixed-shape, straight, diagonal and vector loops where one applies.
void dspMixFast(float* dst, const float* src, int dstChannels, int srcChannels, unsigned frames,
                const float (*levels)[DSP_MAX_LEVEL_ROWS]);
// Test seam: true turns the vector loops off so that the scalar ones can be compared with them.
void dspMixForceScalar(bool scalar);

class DSPConnectionPool {
public:
    static constexpr int MAX_BLOCKS = 128;

    // count connections a block (rounded up to a multiple of 128, one more block of 128 for 128),
    // matrices of maxRows x max(maxColumns, maxRows). RESULT_BAD_ARGUMENT, RESULT_OUT_OF_MEMORY.
    Result init(SystemI* system, int count, int maxRows, int maxColumns);
    // An initialised-by-caller connection off the free list; grows by a block when empty
    // (RESULT_NOT_CREATED past 128 blocks). Under dspRequestLock with lock.
    Result alloc(DSPConnection** connection, bool lock);
    Result free(DSPConnection* connection, bool lock);
    void release();

    int blockSize() const { return m_blockSize; }
    int blockCount() const;

private:
    Result addBlock(int slot);

    SystemI* m_system = nullptr;
    struct Block {
        DSPConnection* connections;
        Level* levels;
    };
    Block m_blocks[MAX_BLOCKS] = {};
    int m_blockSize = 0;
    int m_maxRows = 0;
    int m_maxColumns = 0;
    ListNode m_used;
    ListNode m_free;
};

} // namespace Smx
