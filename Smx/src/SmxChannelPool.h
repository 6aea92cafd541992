// SmxChannelPool.h: the fixed array of voices an output owns, from which channels take their voices; and
// the sound group, which gathers sounds so that the number of their audible channels can be limited.
#pragma once

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxList.h"

namespace Smx {

class ChannelPool {
public:
    int voiceCount = 0;
    int inUse = 0; // voices attached to channels; kept by the voices
    SystemI* system = nullptr;
    void* output = nullptr;
    ChannelReal** voices = nullptr;

    ~ChannelPool();
    // RESULT_BAD_ARGUMENT for a negative count or when the array cannot be had.
    Result init(SystemI* system, void* output, int count);
    // Stores the voice at index and initialises it for this pool's system and output.
    Result setVoice(int index, ChannelReal* voice, DSPI* poolData);
    Result getVoice(int index, ChannelReal** out) const;
    Result getVoiceCount(int* out) const;
    Result getInUse(int* out) const;
    // index -1 takes count free voices in pool order (reserved ones only with allowReserved); an index
    // inside the pool takes that one voice unchecked. On failure every voice this call took is given back
    // and the result is RESULT_NO_FREE_CHANNEL.
    Result allocate(ChannelReal** out, int index, int count, int* got, bool allowReserved);
    // Closes every voice and frees the array and the pool; the voices stay their output's.
    Result release();
};

class SoundGroupI {
public:
    ListNode groupListLink; // in one of the system's two group lists
    ListNode sounds;        // the member sounds' groupLink
    char* name = nullptr;
    int maxAudible = -1;
    int behaviour = 0; // beyond the limit: 0 fail, 1 mute, 2 steal
    int audibleCounter = 0;
    float fadeSeconds = 0.0f;
    float volume = 1.0f;

    SoundGroupI() { groupListLink.data = this; }
    ~SoundGroupI();
    // A copy of name (null keeps none); RESULT_OUT_OF_MEMORY when it cannot be had.
    Result setName(const char* name);
    // Frees the name, leaves its list (its sounds leave the group) and frees the object.
    Result release();
    // The channels now playing the member sounds.
    Result getPlayingCount(int* out) const;
};

} // namespace Smx
