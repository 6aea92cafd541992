// SmxSpeakerLevelsPool.h: the blocks that hold channels' individually set speaker levels, kept for reuse
// so that a channel setting levels again and again does not allocate each time.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

class SystemI;

class SpeakerLevelsPool {
public:
    SystemI* system = nullptr;

    SpeakerLevelsPool() = default;
    SpeakerLevelsPool(const SpeakerLevelsPool&) = delete;
    SpeakerLevelsPool& operator=(const SpeakerLevelsPool&) = delete;
    ~SpeakerLevelsPool() { release(); }

    // A zeroed block of rows x maxInputChannels floats (rows: the output channels, 6 for
    // SPEAKERS_2_MATRIX), one entry per channel slot of the system. RESULT_OUT_OF_MEMORY when every entry
    // is in use or memory runs out; RESULT_NOT_STARTED without a system.
    Result allocLevels(float** block);
    // Marks the block free for reuse; a block not from this pool is ignored.
    Result freeLevels(const float* block);
    // Frees every block and the entries.
    Result release();

    // Floats in each block for the system's current format.
    int blockFloats() const;

private:
    struct Entry {
        bool inUse;
        float* block;
    };
    Entry* m_entries = nullptr;
    int m_count = 0;
};

} // namespace Smx
