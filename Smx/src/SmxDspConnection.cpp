// SmxDspConnection.cpp: level matrices, ramps, the mixing loops and the connection pool.
#include "Smx/src/SmxDspConnection.h"

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace Smx {

namespace {

// Mixes one unit's output into the next through a matrix that glides to each new setting. The
// setters write targetLevels or volume, startRamp works out a step per cell, and mix moves
// currentLevels along those steps before handing the rest of the block to dspMixFast. At rest,
// currentLevels is volume x target, to within what startRamp ignores. The pool owns the
// connections and their level storage. Relaxed order keeps each value whole but promises nothing
// about the order in which another thread sees two of them.
constexpr auto RELAXED = std::memory_order_relaxed;

float GetLevel(const Level& level) {
    return level.load(RELAXED);
}
void PutLevel(Level& level, float value) {
    level.store(value, RELAXED);
}

// Why: the processor test is made once; the answer never changes while the process runs.
bool s_mixForceScalar = false;
// The flag is read on every call, so dspMixForceScalar works at any time although the processor
// answer is cached.
bool HasSse() {
    static const bool sse = __builtin_cpu_supports("sse");
    return sse && !s_mixForceScalar;
}

// 0.0001 is -80 dB. OnlyStraight treats a crossed level below it as absent, and MixStraight then
// leaves that term out.
bool Tiny(float level) {
    return std::fabs(level) < 0.0001f;
}

template <int R, int K>
void MixFixed(float* dst, const float* src, unsigned frames, const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    // A local copy tells the compiler that writes to dst, which are floats too, cannot change the
    // levels, so they need not be loaded again for each frame.
    float l[R][K];
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < K; ++c) l[r][c] = lv[r][c];
    for (unsigned f = 0; f < frames; ++f, dst += R, src += K)
        for (int r = 0; r < R; ++r) {
            // The products are summed before they meet dst, as in dspMixGeneral; float addition
            // depends on order, so adding them to dst one by one could round differently.
            float sum = 0;
            for (int c = 0; c < K; ++c) sum += src[c] * l[r][c];
            dst[r] += sum;
        }
}

// Only input channel 0 to output 0 and input 1 to output 1.
template <int R>
void MixStraight(float* dst, const float* src, unsigned frames, const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    // src must have two channels. Outputs from 2 up are stepped over and keep what dst already
    // held.
    const float l0 = lv[0][0], l1 = lv[1][1];
    for (unsigned f = 0; f < frames; ++f, dst += R, src += 2) {
        dst[0] += src[0] * l0;
        dst[1] += src[1] * l1;
    }
}

// The identity: each input channel into the output channel of its number.
template <int N> void MixDiagonal(float* dst, const float* src, unsigned frames) {
    for (unsigned f = 0; f < frames; ++f, dst += N, src += N)
        for (int i = 0; i < N; ++i) dst[i] += src[i];
}

// Two frames a step: both outputs from one input channel.
void MixSse21(float* dst, const float* src, unsigned frames, const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    // Lanes run output 0, output 1 of the first frame, then the same two of the second, which
    // matches interleaved stereo in dst.
    const __m128 l = _mm_setr_ps(lv[0][0], lv[1][0], lv[0][0], lv[1][0]);
    unsigned f = 0;
    // Written as f + 2 <= frames because frames - 2 would wrap round for 0 or 1 frames.
    for (; f + 2 <= frames; f += 2) {
        __m128 s = _mm_setr_ps(src[f], src[f], src[f + 1], src[f + 1]);
        _mm_storeu_ps(dst + 2 * f, _mm_add_ps(_mm_loadu_ps(dst + 2 * f), _mm_mul_ps(s, l)));
    }
    // Takes the odd frame: with 5 frames the loop does 4, and this mixes one from src + 4 into dst
    // + 8.
    MixFixed<2, 1>(dst + 2 * f, src + f, frames - f, lv);
}

// Two frames a step: the straight terms plus the crossed ones (two-term sums are exact either way round).
void MixSse22(float* dst, const float* src, unsigned frames, const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    const __m128 straight = _mm_setr_ps(lv[0][0], lv[1][1], lv[0][0], lv[1][1]);
    const __m128 crossed = _mm_setr_ps(lv[0][1], lv[1][0], lv[0][1], lv[1][0]);
    unsigned f = 0;
    for (; f + 2 <= frames; f += 2) {
        __m128 s = _mm_loadu_ps(src + 2 * f);
        // Swaps the channels within each frame: L0 R0 L1 R1 becomes R0 L0 R1 L1, so lane 0 of the
        // crossed product is input 1 times lv[0][1].
        __m128 swapped = _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1));
        __m128 sum = _mm_add_ps(_mm_mul_ps(s, straight), _mm_mul_ps(swapped, crossed));
        _mm_storeu_ps(dst + 2 * f, _mm_add_ps(_mm_loadu_ps(dst + 2 * f), sum));
    }
    MixFixed<2, 2>(dst + 2 * f, src + 2 * f, frames - f, lv);
}

// One frame a step: each input channel broadcast over the two columns of four outputs, in channel order
// so that every sum is formed as the general loop forms it.
template <int K>
void MixSse8(float* dst, const float* src, unsigned frames, const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    __m128 lo[K], hi[K];
    for (int c = 0; c < K; ++c) {
        // The matrix is stored by output row, but the loop needs one input's levels for four
        // outputs together, so the columns are gathered once here.
        lo[c] = _mm_setr_ps(lv[0][c], lv[1][c], lv[2][c], lv[3][c]);
        hi[c] = _mm_setr_ps(lv[4][c], lv[5][c], lv[6][c], lv[7][c]);
    }
    for (unsigned f = 0; f < frames; ++f, dst += 8, src += K) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (int c = 0; c < K; ++c) {
            __m128 s = _mm_set1_ps(src[c]);
            a = _mm_add_ps(a, _mm_mul_ps(s, lo[c]));
            b = _mm_add_ps(b, _mm_mul_ps(s, hi[c]));
        }
        _mm_storeu_ps(dst, _mm_add_ps(_mm_loadu_ps(dst), a));
        _mm_storeu_ps(dst + 4, _mm_add_ps(_mm_loadu_ps(dst + 4), b));
    }
}

// Looks at every row, so a level from either input into outputs 2 and up also rules out the
// straight loop.
bool OnlyStraight(int R, const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < 2; ++c)
            if (r != c && !Tiny(lv[r][c])) return false;
    return true;
}

// Compares exactly, unlike OnlyStraight, because MixDiagonal applies no level at all. mix passes
// levels already scaled by volume, so a volume of 0.5 fails here.
bool IsIdentity(int N, const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (lv[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

} // namespace

void dspMixForceScalar(bool scalar) {
    s_mixForceScalar = scalar;
}

// Both buffers are interleaved, so dst advances by R and src by K each frame. R and K may not
// exceed DSP_MAX_LEVEL_ROWS, the width of a row in lv.
void dspMixGeneral(float* dst, const float* src, int R, int K, unsigned frames,
                   const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    for (unsigned f = 0; f < frames; ++f, dst += R, src += K)
        for (int r = 0; r < R; ++r) {
            float sum = 0;
            for (int c = 0; c < K; ++c) sum += src[c] * lv[r][c];
            dst[r] += sum;
        }
}

void dspMixFast(float* dst, const float* src, int R, int K, unsigned frames,
                const float (*lv)[DSP_MAX_LEVEL_ROWS]) {
    const bool sse = HasSse();
    // Packs the shape into one number: 8 outputs from 2 inputs is 802. Shapes stay distinct
    // because K is at most 16, well below 100. The cheaper straight and identity loops are tried
    // before the full matrix.
    switch (R * 100 + K) {
    case 201:
        return sse ? MixSse21(dst, src, frames, lv) : MixFixed<2, 1>(dst, src, frames, lv);
    case 202:
        if (OnlyStraight(2, lv)) return MixStraight<2>(dst, src, frames, lv);
        return sse ? MixSse22(dst, src, frames, lv) : MixFixed<2, 2>(dst, src, frames, lv);
    case 601:
        return MixFixed<6, 1>(dst, src, frames, lv);
    case 602:
        if (OnlyStraight(6, lv)) return MixStraight<6>(dst, src, frames, lv);
        return MixFixed<6, 2>(dst, src, frames, lv);
    case 606:
        if (IsIdentity(6, lv)) return MixDiagonal<6>(dst, src, frames);
        return MixFixed<6, 6>(dst, src, frames, lv);
    case 801:
        return sse ? MixSse8<1>(dst, src, frames, lv) : MixFixed<8, 1>(dst, src, frames, lv);
    case 802:
        if (OnlyStraight(8, lv)) return MixStraight<8>(dst, src, frames, lv);
        return sse ? MixSse8<2>(dst, src, frames, lv) : MixFixed<8, 2>(dst, src, frames, lv);
    case 808:
        if (IsIdentity(8, lv)) return MixDiagonal<8>(dst, src, frames);
        return sse ? MixSse8<8>(dst, src, frames, lv) : MixFixed<8, 8>(dst, src, frames, lv);
    default:
        return dspMixGeneral(dst, src, R, K, frames, lv);
    }
}

// Needs rows, columns and the row pointers that addBlock sets, and leaves them alone. Current
// levels start at 0, so the first setLevels fades in from silence.
void DSPConnection::initialise() {
    volume.store(1.0f, RELAXED);
    userData = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            PutLevel(targetLevels[r][c], 0);
            PutLevel(currentLevels[r][c], 0);
            PutLevel(rampIncrements[r][c], 0);
        }
    rampRemaining.store(0, RELAXED);
    levelsSet.store(0, RELAXED);
}

// The two matrices may differ in size: cells the other lacks become 0, and its extra cells are
// dropped. The ramp count comes along with the increments, so a half-finished ramp carries on from
// the same point. The list nodes, the two ends and userData stay as they were.
Result DSPConnection::copyFrom(const DSPConnection& other) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            bool inside = r < other.rows && c < other.columns;
            PutLevel(targetLevels[r][c], inside ? GetLevel(other.targetLevels[r][c]) : 0);
            PutLevel(currentLevels[r][c], inside ? GetLevel(other.currentLevels[r][c]) : 0);
            PutLevel(rampIncrements[r][c], inside ? GetLevel(other.rampIncrements[r][c]) : 0);
        }
    volume.store(other.volume.load(RELAXED), RELAXED);
    rampRemaining.store(other.rampRemaining.load(RELAXED), RELAXED);
    levelsSet.store(other.levelsSet.load(RELAXED), RELAXED);
    return RESULT_OK;
}

// Starts from the level reached so far, so a change in mid-ramp bends the glide instead of
// jumping. With volume 0.5, target 1 and current 0, each of the 64 steps adds 0.5 / 64 =
// 0.0078125.
void DSPConnection::startRamp() {
    const float v = volume.load(RELAXED);
    float total = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            float increment =
                (v * GetLevel(targetLevels[r][c]) - GetLevel(currentLevels[r][c])) / DSP_RAMP_SAMPLES;
            PutLevel(rampIncrements[r][c], increment);
            total += std::fabs(increment);
        }
    // A total change under 1e-6 starts no ramp. A ramp already running keeps its count and still
    // ends on the exact levels.
    if (total >= 1e-6f) rampRemaining.store(DSP_RAMP_SAMPLES, RELAXED);
}

// levels must hold rows x count floats, as a row is read for every output of the matrix. A count
// of 0 changes nothing, not even levelsSet.
Result DSPConnection::setLevels(const float* levels, int count) {
    if (!levels || count < 0) return RESULT_BAD_ARGUMENT;
    if (count == 0) return RESULT_OK;
    // Why: a caller's table may be wider than the matrix (16 columns for 6); a row keeps only its own
    // columns, so nothing spills into the next row.
    const int kept = count < columns ? count : columns;
    // count is the stride of the caller's table: with count 2 and 6 columns, row 1 takes levels[2]
    // and levels[3], and its other four cells become 0.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            PutLevel(targetLevels[r][c], c < kept ? levels[r * count + c] : 0.0f);
    levelsSet.store(1, RELAXED);
    startRamp();
    return RESULT_OK;
}

// Reports the targets, without volume and without regard to a ramp in progress. out must have room
// for rows x count floats.
Result DSPConnection::getLevels(float* out, int count) const {
    if (!out || count < 0) return RESULT_BAD_ARGUMENT;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < count; ++c)
            out[r * count + c] = c < columns ? GetLevel(targetLevels[r][c]) : 0.0f;
    return RESULT_OK;
}

Result DSPConnection::setVolume(float value) {
    if (value < -1.0f) value = -1.0f;
    if (value > 1.0f) value = 1.0f;
    // An unchanged volume leaves early, so repeated calls do not restart a running ramp.
    if (value == volume.load(RELAXED)) return RESULT_OK;
    volume.store(value, RELAXED);
    startRamp();
    return RESULT_OK;
}

// Jumps without a ramp. Current, target and volume are set to agree, and a ramp count left above 0
// would make mix add the old increments to the new levels.
Result DSPConnection::setIdentity() {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            PutLevel(targetLevels[r][c], r == c ? 1.0f : 0.0f);
            PutLevel(currentLevels[r][c], r == c ? 1.0f : 0.0f);
        }
    rampRemaining.store(0, RELAXED);
    volume.store(1.0f, RELAXED);
    return RESULT_OK;
}

// Tests the targets, so a connection still gliding towards the identity already passes. The size
// checks come first to keep the loops inside the matrix.
Result DSPConnection::isIdentity(int n, int m) const {
    if (volume.load(RELAXED) != 1.0f || n != m || n > rows || m > columns) return RESULT_MATRIX;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            if (GetLevel(targetLevels[i][j]) != (i == j ? 1.0f : 0.0f)) return RESULT_MATRIX;
    return RESULT_OK;
}

Result DSPConnection::setDefaultLevels(float pan, int R, int K, int mode) {
    SystemI* system = nullptr;
    if (!input || input->getSystem(&system) != RESULT_OK || !system) return RESULT_NOT_CREATED;
    if (R > rows) R = rows;
    if (K > columns) K = columns;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < K; ++c) PutLevel(targetLevels[r][c], 0);
    // Maps pan from -1..1 to 0..1. Outside that range one of the square roots below would be taken
    // of a negative number.
    const float b = (pan + 1.0f) / 2.0f;
    // Balance for wider inputs: the far side fades while the near one stays at 1. Pan 0.5 gives b
    // = 0.75, left 0.5 and right 1.
    const float left = b > 0.5f ? 2.0f * (1.0f - b) : 1.0f;
    const float right = b > 0.5f ? 1.0f : 2.0f * b;
    // Drops cells outside R x K, so the tables below can be written out without regard to the size
    // in use.
    auto set = [&](int r, int c, float value) {
        if (r < R && c < K) PutLevel(targetLevels[r][c], value);
    };
    auto identity = [&] {
        for (int i = 0; i < R && i < K; ++i) set(i, i, 1.0f);
    };
    auto row = [&](int r, const float* values, int count) {
        for (int c = 0; c < count; ++c) set(r, c, values[c]);
    };
    // The range test below relies on the order of the speaker mode values; a mode added between
    // its two ends would take the same branch.
    const bool stereo = mode == SPEAKERS_2 || mode == SPEAKERS_2_LINEAR;
    // A mode that matches no branch keeps the zeros written above and so ends up silent.
    if (mode == SPEAKERS_UNPLACED) {
        identity();
    } else if (mode == SPEAKERS_1) {
        for (int c = 0; c < K; ++c) set(0, c, 1.0f);
    } else if (stereo || (mode >= SPEAKERS_4 && mode <= SPEAKERS_2_MATRIX)) {
        // Mono input: the linear mode gives 0.5 and 0.5 at the centre, so the levels add up to 1.
        // The square roots give 0.707 each, so the squares add up to 1 and power stays even across
        // the pan.
        if (K == 1 && mode == SPEAKERS_2_LINEAR) {
            set(0, 0, 1.0f - b), set(1, 0, b);
        } else if (K == 1) {
            set(0, 0, std::sqrt(1.0f - b)), set(1, 0, std::sqrt(b));
        } else if (K == 2) {
            set(0, 0, left), set(1, 1, right);
        } else if (stereo && K == 4) {
            const float l[] = {left, 0, 0.707f * left, -0.707f * left};
            const float r[] = {0, right, 0.707f * right, -0.707f * right};
            row(0, l, 4), row(1, r, 4);
        } else if (stereo && (K == 6 || K == 8)) {
            // Written for 8 inputs; with 6, row takes only the first six entries. Input 3 has
            // level 0 on both sides and is not heard.
            const float l[] = {left, 0, 0.707f * left, 0, -0.872f * left, -0.49f * left, left, 0};
            const float r[] = {0, right, 0.707f * right, 0, 0.49f * right, 0.872f * right, 0, right};
            row(0, l, K), row(1, r, K);
        } else {
            identity();
        }
    }
    levelsSet.store(1, RELAXED);
    startRamp();
    return RESULT_OK;
}

void DSPConnection::mix(float* dst, const float* src, int R, int K, unsigned length) {
    // The loops stay within the matrix, while the frame strides below still use the full R and K
    // of the buffers.
    const int rowsUsed = R < rows ? R : rows;
    const int columnsUsed = K < columns ? K : columns;
    unsigned frame = 0;
    unsigned ramp = rampRemaining.load(RELAXED);
    if (ramp > 0) {
        // A ramp may span blocks: with 64 steps left and a block of 48, this block takes 48 and
        // the next one the other 16.
        const unsigned n = ramp < length ? ramp : length;
        for (; frame < n; ++frame) {
            const float* s = src + frame * K;
            float* d = dst + frame * R;
            for (int r = 0; r < rowsUsed; ++r) {
                float sum = 0;
                for (int c = 0; c < columnsUsed; ++c) {
                    // The level is used before it is stepped, so the first frame of a ramp still
                    // sounds at the old level.
                    float current = GetLevel(currentLevels[r][c]);
                    sum += s[c] * current;
                    PutLevel(currentLevels[r][c], current + GetLevel(rampIncrements[r][c]));
                }
                d[r] += sum;
            }
        }
        ramp -= n;
        rampRemaining.store(uint16_t(ramp), RELAXED);
        if (ramp == 0) {
            // Why: the increments leave rounding drift; the ramp ends on exactly volume x target.
            const float v = volume.load(RELAXED);
            // Covers the whole matrix, so cells the loop above skipped because R or K was smaller
            // reach their levels too.
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    PutLevel(currentLevels[r][c], v * GetLevel(targetLevels[r][c]));
        }
    }
    // Volume 0 is tested only after the ramp, so a fade to silence is heard before the work is
    // skipped.
    if (frame >= length || volume.load(RELAXED) == 0.0f) return;
    // Copies the atomics into the plain table dspMixFast takes. Cells beyond the matrix stay 0, so
    // extra channels in the buffers add nothing.
    float levels[DSP_MAX_LEVEL_ROWS][DSP_MAX_LEVEL_ROWS] = {};
    for (int r = 0; r < rowsUsed; ++r)
        for (int c = 0; c < columnsUsed; ++c) levels[r][c] = GetLevel(currentLevels[r][c]);
    dspMixFast(dst + frame * R, src + frame * K, R, K, length - frame, levels);
}

Result DSPConnectionPool::init(SystemI* system, int count, int maxRows, int maxColumns) {
    if (count < 0 || maxRows < 1 || maxRows > DSP_MAX_LEVEL_ROWS || maxColumns > DSP_MAX_LEVEL_ROWS)
        return RESULT_BAD_ARGUMENT;
    m_system = system;
    // 100 gives 128 and 200 gives 256; a count of 0 still gives 128, so a block is never empty.
    m_blockSize = ((count + 128) / 128) * 128;
    m_maxRows = maxRows;
    m_maxColumns = maxColumns > maxRows ? maxColumns : maxRows;
    m_used.reset();
    m_free.reset();
    return addBlock(0);
}

// Slots fill from 0 without gaps and release clears them all, so the first empty slot is the
// count.
int DSPConnectionPool::blockCount() const {
    int n = 0;
    while (n < MAX_BLOCKS && m_blocks[n].connections) ++n;
    return n;
}

Result DSPConnectionPool::addBlock(int slot) {
    // The 3 is for the target, current and increment matrices: 16 x 16 needs 768 levels for each
    // connection.
    const size_t perConnection = size_t(m_maxRows) * m_maxColumns * 3;
    Block block;
    block.connections = (DSPConnection*)SMX_CALLOC(sizeof(DSPConnection) * m_blockSize);
    block.levels = (Level*)SMX_CALLOC(sizeof(Level) * perConnection * m_blockSize);
    if (!block.connections || !block.levels) {
        SMX_FREE(block.connections);
        SMX_FREE(block.levels);
        return RESULT_OUT_OF_MEMORY;
    }
    for (int i = 0; i < m_blockSize; ++i) {
        // The memory comes raw from SMX_CALLOC, so the constructor has to be run in place; release
        // calls the destructor to match.
        DSPConnection* connection = new (&block.connections[i]) DSPConnection();
        connection->rows = uint16_t(m_maxRows);
        connection->columns = uint16_t(m_maxColumns);
        Level* levels = block.levels + perConnection * i;
        // The three matrices are interleaved by row: with 6 columns, row r has its targets at 18r,
        // currents at 18r + 6 and increments at 18r + 12. That keeps what mix reads together close
        // in memory.
        for (int r = 0; r < m_maxRows; ++r, levels += 3 * m_maxColumns) {
            connection->targetLevels[r] = levels;
            connection->currentLevels[r] = levels + m_maxColumns;
            connection->rampIncrements[r] = levels + 2 * m_maxColumns;
        }
        // The lists link nodes, not connections; alloc gets from a node back to its connection
        // through data.
        connection->inputNode.data = connection->outputNode.data = connection->poolNode.data = connection;
        m_free.pushBack(&connection->poolNode);
    }
    m_blocks[slot] = block;
    return RESULT_OK;
}

// With lock false the caller must keep other threads off the pool. A reused connection still has
// its old levels and volume until initialise is called.
Result DSPConnectionPool::alloc(DSPConnection** out, bool lock) {
    if (!m_system) return RESULT_NOT_STARTED;
    if (!out) return RESULT_BAD_ARGUMENT;
    if (lock) osCritEnter(m_system->dspRequestLock);
    Result result = RESULT_OK;
    if (m_free.empty()) {
        // The block count is also the index of the next empty slot. On failure *out is not
        // written.
        int slot = blockCount();
        result = slot >= MAX_BLOCKS ? RESULT_NOT_CREATED : addBlock(slot);
    }
    if (result == RESULT_OK) {
        DSPConnection* connection = (DSPConnection*)m_free.next->data;
        connection->poolNode.detach();
        m_used.pushBack(&connection->poolNode);
        connection->inputNode.reset();
        connection->outputNode.reset();
        *out = connection;
    }
    if (lock) osCritLeave(m_system->dspRequestLock);
    return result;
}

Result DSPConnectionPool::free(DSPConnection* connection, bool lock) {
    if (!connection) return RESULT_BAD_ARGUMENT;
    if (lock && m_system) osCritEnter(m_system->dspRequestLock);
    // Taken out of both units' lists before it goes back to the pool; otherwise a unit could still
    // reach a connection that alloc has given to someone else.
    connection->inputNode.detach();
    connection->outputNode.detach();
    connection->input = connection->output = nullptr;
    connection->poolNode.detach();
    m_free.pushBack(&connection->poolNode);
    if (lock && m_system) osCritLeave(m_system->dspRequestLock);
    return RESULT_OK;
}

// Ends every connection the pool gave out, so no unit may still hold one. Blocks go first, then
// the list heads that pointed into them; with m_system null, alloc refuses until init runs again.
void DSPConnectionPool::release() {
    for (Block& block : m_blocks) {
        if (!block.connections) continue;
        for (int i = 0; i < m_blockSize; ++i) block.connections[i].~DSPConnection();
        SMX_FREE(block.connections);
        SMX_FREE(block.levels);
        block = Block{};
    }
    m_used.reset();
    m_free.reset();
    m_system = nullptr;
}

} // namespace Smx
