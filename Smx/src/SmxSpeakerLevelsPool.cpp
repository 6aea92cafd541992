// SmxSpeakerLevelsPool.cpp: the speaker-level blocks, one entry per channel slot.
#include "Smx/src/SmxSpeakerLevelsPool.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>

namespace Smx {

// Hands out zeroed float blocks from an array with one entry per channel slot. The first
// allocLevels makes the array, whose size then stays until release. freeLevels only clears an
// entry's inUse flag, so the memory waits for a later allocLevels. With 6 output channels and 2
// input channels a block holds 12 floats.
int SpeakerLevelsPool::blockFloats() const {
    const int rows = system->speakerMode == SPEAKERS_2_MATRIX ? 6 : system->outputChannels;
    return rows * system->maxInputChannels;
}

Result SpeakerLevelsPool::allocLevels(float** block) {
    if (!block) return RESULT_BAD_ARGUMENT;
    *block = nullptr;
    if (!system) return RESULT_NOT_STARTED;
    if (!m_entries && system->channelCount > 0) {
        m_entries = (Entry*)SMX_CALLOC(sizeof(Entry) * size_t(system->channelCount));
        if (!m_entries) return RESULT_OUT_OF_MEMORY;
        m_count = system->channelCount;
    }
    const size_t bytes = sizeof(float) * size_t(blockFloats());
    Entry* empty = nullptr;
    for (int i = 0; i < m_count; ++i) {
        Entry& entry = m_entries[i];
        // A block kept from earlier use is taken before a new one is allocated, and zeroed because
        // it still holds old levels.
        if (!entry.inUse && entry.block) {
            memset(entry.block, 0, bytes);
            entry.inUse = true;
            *block = entry.block;
            return RESULT_OK;
        }
        if (!empty && !entry.block) empty = &entry;
    }
    // Every entry in use: one per channel slot, so more would overrun the array.
    if (!empty) return RESULT_OUT_OF_MEMORY;
    empty->block = (float*)SMX_CALLOC(bytes);
    if (!empty->block) return RESULT_OUT_OF_MEMORY;
    empty->inUse = true;
    *block = empty->block;
    return RESULT_OK;
}

Result SpeakerLevelsPool::freeLevels(const float* block) {
    // A null block would match entries that have no memory yet, so it is ruled out.
    for (int i = 0; i < m_count; ++i)
        if (m_entries[i].block == block && block) m_entries[i].inUse = false;
    return RESULT_OK;
}

Result SpeakerLevelsPool::release() {
    for (int i = 0; i < m_count; ++i) SMX_FREE(m_entries[i].block);
    SMX_FREE(m_entries);
    m_entries = nullptr;
    m_count = 0;
    return RESULT_OK;
}

} // namespace Smx
