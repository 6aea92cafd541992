// SmxSoundRead.cpp: a sound's reads and seeks of the codec that produced it, and the filling of its own
// data from that codec.
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cstring>

namespace Smx {

namespace {

constexpr unsigned READ_BLOCK_BYTES = 16384;

// 16,384 bytes rounded down to whole units of granularity; at least one unit.
unsigned BlockBytes(unsigned granularity) {
    if (granularity == 0) return READ_BLOCK_BYTES;
    // With granularity 36 the remainder is 4 and the block is 16,380 bytes; with 20,000 the
    // rounding gives 0, so one whole unit is used instead.
    const unsigned block = READ_BLOCK_BYTES - READ_BLOCK_BYTES % granularity;
    return block ? block : granularity;
}

// Holds the system's stream read lock for a read that does not come from the main thread.
class ReadScope {
public:
    explicit ReadScope(SoundI* sound) : m_sound(sound) {
        uint32_t self = 0;
        osThreadId(&self);
        SystemI* system = sound->system;
        // A mainThreadId of 0 means no main thread is recorded, and the read is then treated as a
        // main-thread one, without the lock.
        const bool offMain = system && system->mainThreadId != 0 && self != system->mainThreadId;
        sound->soundFlags |= SOUNDFLAG_READING | (offMain ? unsigned(SOUNDFLAG_READ_OFF_MAIN) : 0u);
        // m_lock is set only when the lock is entered, so the destructor leaves exactly what was
        // taken.
        if (offMain && system->streamReadLock) osCritEnter(m_lock = system->streamReadLock);
    }
    ~ReadScope() {
        if (m_lock) osCritLeave(m_lock);
        m_sound->soundFlags &= ~SOUNDFLAG_READING;
    }

private:
    SoundI* m_sound;
    OsCrit* m_lock = nullptr;
};

} // namespace

Result SoundI::readPcm(void* buffer, unsigned length, unsigned* read) {
    if (!codec) return RESULT_NO_SUCH_PLUGIN;
    if (!buffer) return RESULT_BAD_ARGUMENT;
    int bits = 0;
    Result r = bitsFromFormat(format, &bits);
    if (r != RESULT_OK) return r;
    if (!codec->state.file) return RESULT_NO_PLUGIN_CALLBACK;
    // Data kept compressed is played as the file holds it, so it comes raw from the codec's file.
    const bool raw = (mode & MODE_KEEP_COMPRESSED) != 0;
    if ((!raw && !codec->description.read) || !codec->description.getWaveFormat)
        return RESULT_NO_PLUGIN_CALLBACK;

    // Built after the argument checks, so a refused call touches neither the flags nor the lock.
    // From here every return goes through the destructor.
    ReadScope scope(this);
    WaveFormat wave = {};
    r = codec->description.getWaveFormat(&codec->state, codec->currentSubsound, &wave);
    if (r != RESULT_OK) return r;
    const unsigned divisor = channels == 1 && wave.channels > 1 ? unsigned(wave.channels) : 1;
    const unsigned block = BlockBytes(wave.blockAlign);

    uint8_t* out = static_cast<uint8_t*>(buffer);
    unsigned total = 0, remaining = length;
    while (remaining > 0) {
        const unsigned ask = std::min(remaining, block / divisor);
        unsigned got = 0;
        r = raw ? codec->state.file->read(out + total, 1, int(ask), &got)
                : codec->read(out + total, ask, &got);
        // The end of data is let through because the codec may deliver a last partial block with
        // it; that block is still counted before the loop stops. Any other error drops the current
        // block but keeps the total so far.
        if (r != RESULT_OK && r != RESULT_END_OF_DATA) break;
        got = std::min(got, ask); // a codec cannot give more than it was asked for
        // The callback sees the bytes in place in the caller's buffer, before they are counted.
        if (got > 0 && pcmReadCallback) pcmReadCallback(callbackSound, out + total, got);
        const unsigned stored = got / divisor;
        total += stored;
        remaining -= std::min(stored, remaining);
        unsigned samples = 0;
        if (bytesToSamples(got, &samples, channels, format) == RESULT_OK)
            readPosition = unsigned(std::min<uint64_t>(uint64_t(readPosition) + samples, lengthPcm));
        // Why: a codec that gives nothing without saying it ended would keep this loop going for ever.
        if (r == RESULT_OK && stored == 0) r = RESULT_END_OF_DATA;
        if (r == RESULT_END_OF_DATA) break;
    }
    // Written on failure too, so the caller learns how much arrived before the error.
    if (read) *read = total;
    return r;
}

Result SoundI::seekPcm(unsigned position) {
    return seekCodec(subSoundIndex, position);
}

Result SoundI::seekCodec(int subSound, unsigned position) {
    if (!codec || !codec->state.file) return RESULT_SEEK_FAILED;
    if (!codec->description.setPosition) return RESULT_NO_PLUGIN_CALLBACK;
    const Result r = codec->description.setPosition(&codec->state, subSound, position, UNIT_SAMPLES);
    // The codec now stands in that sub-sound: what it reads next comes from there.
    if ((r == RESULT_OK || r == RESULT_END_OF_DATA) && subSound >= 0 && codec->state.numSubsounds > 0)
        codec->currentSubsound = subSound;
    // Starts as the requested position, so a codec without getPosition leaves readPosition there;
    // one that has it can report where it really landed. The callback is given the requested
    // position either way.
    unsigned landed = position;
    if (codec->description.getPosition) codec->description.getPosition(&codec->state, &landed, UNIT_SAMPLES);
    readPosition = landed;
    if (pcmSetPositionCallback) pcmSetPositionCallback(this, subSound, position, UNIT_SAMPLES);
    return r;
}

// Fills the sound's own data from wherever the codec stands: it does not seek, so the caller must
// position the codec first. Position, length and loaded are bytes for data kept compressed and
// samples otherwise.
Result SoundI::loadFromCodec(unsigned position, unsigned length, unsigned* loaded) {
    if (!codec) return RESULT_NO_SUCH_PLUGIN;
    readPosition = position;
    unsigned offset = position, bytes = length;
    if (!(mode & MODE_KEEP_COMPRESSED)) {
        Result r = samplesToBytes(position, &offset, channels, format);
        if (r == RESULT_OK) r = samplesToBytes(length, &bytes, channels, format);
        if (r != RESULT_OK) return r;
    }
    WaveFormat wave = {};
    if (codec->description.getWaveFormat)
        codec->description.getWaveFormat(&codec->state, codec->currentSubsound, &wave);
    const unsigned block = BlockBytes(wave.blockAlign);

    unsigned total = 0;
    Result r = RESULT_OK;
    while (bytes > 0) {
        void *r1 = nullptr, *r2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        // The locked range can come back in two pieces, which are filled in order as one run.
        r = lock(offset, std::min(block, bytes), &r1, &r2, &l1, &l2);
        if (r != RESULT_OK) break;
        // The lock itself succeeded, so it is still paired with an unlock before the failure is
        // reported.
        if (!r1) {
            unlock(r1, r2, l1, l2);
            r = RESULT_FILE_FAILED;
            break;
        }
        unsigned got1 = 0, got2 = 0;
        r = readPcm(r1, l1, &got1);
        // readPcm returns RESULT_OK only once the piece is full, so the second piece continues
        // without a gap. After a short first piece it is left alone.
        if (r == RESULT_OK && r2 && l2) r = readPcm(r2, l2, &got2);
        unlock(r1, r2, l1, l2);
        const unsigned got = got1 + got2;
        offset += got;
        total += got;
        bytes -= std::min(got, bytes);
        // The end of data also stops here and is returned, with loaded telling how much was
        // filled.
        if (r != RESULT_OK) break;
    }
    if (loaded) {
        if (mode & MODE_KEEP_COMPRESSED)
            *loaded = total;
        else if (bytesToSamples(total, loaded, channels, format) != RESULT_OK)
            *loaded = 0;
    }
    return r;
}

// Works in sample units outside and bytes inside, locking at most one block at a time: 40,000
// bytes go as 16,384, 16,384 and 7,232.
Result SoundI::zeroFill(unsigned position, unsigned length) {
    unsigned offset = 0, bytes = 0;
    Result r = samplesToBytes(position, &offset, channels, format);
    if (r == RESULT_OK) r = samplesToBytes(length, &bytes, channels, format);
    if (r != RESULT_OK) return r;
    while (bytes > 0) {
        const unsigned n = std::min(bytes, READ_BLOCK_BYTES);
        void *r1 = nullptr, *r2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        // A failed lock ends the fill, and the blocks before it stay zeroed.
        if ((r = lock(offset, n, &r1, &r2, &l1, &l2)) != RESULT_OK) return r;
        if (r1) std::memset(r1, 0, l1);
        if (r2) std::memset(r2, 0, l2);
        unlock(r1, r2, l1, l2);
        offset += n;
        bytes -= n;
    }
    return RESULT_OK;
}

} // namespace Smx
