// SmxChannelGroup.h: channel groups: a tree whose volume, pitch, pause and mute apply to every channel
// below, each group with a unit its channels' voices and its children's units feed, so the DSP graph
// mirrors the tree.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxList.h"

namespace Smx {

class DSPI;
class SystemI;

class ChannelGroupI {
public:
    ListNode siblingLink; // in the parent's children, or in the system's list of groups
    SystemI* system = nullptr;
    DSPI* dspHead = nullptr;  // the group's unit
    DSPI* dspMixer = nullptr; // the unit children feed; the same object as dspHead here
    ChannelGroupI* parent = nullptr;
    ListNode children;
    ListNode channels; // the member channels
    int channelCount = 0;
    char* name = nullptr;
    float volume = 1.0f;
    float effectiveVolume = 1.0f;
    float directOcclusion = 0.0f;
    float reverbOcclusion = 0.0f;
    float directGain = 1.0f;
    float reverbGain = 1.0f;
    float pitch = 1.0f;
    float effectivePitch = 1.0f;
    bool mute = false;
    bool paused = false;

    ChannelGroupI() { siblingLink.data = this; }
    ChannelGroupI(const ChannelGroupI&) = delete;
    ChannelGroupI& operator=(const ChannelGroupI&) = delete;

    // The master group answers RESULT_BAD_HANDLE; any other hands its children to the master and is freed.
    Result release();
    // Also the master's (the system's close): units, name, children, then the object.
    Result releaseInternal();
    // Makes child a child of this group: its unit moves to feed this group's, and it takes this group's
    // pause, mute, volume and pitch.
    Result addGroup(ChannelGroupI* child);

    // Propagate a change down the tree; with store the value becomes this group's own first.
    void updateVolume();
    void updatePitch();
    void updatePaused(bool value, bool store);
    void updateMute(bool value, bool store);
};

} // namespace Smx
