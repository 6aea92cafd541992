// SmxChannelGroup.cpp: the group tree, its units and the propagation of its values.
#include "Smx/src/SmxChannelGroup.h"

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

namespace Smx {

namespace {

// The next node is read before f runs, because f may unlink the current one, as releaseInternal
// does when it moves children to another list.
template <typename F> void EachChild(ChannelGroupI* group, F f) {
    for (ListNode* n = group->children.next; n != &group->children;) {
        ListNode* next = n->next;
        f((ChannelGroupI*)n->data);
        n = next;
    }
}

// Reads the next node first for the same reason: a channel may leave the list during the call.
template <typename F> void EachChannel(ChannelGroupI* group, F f) {
    for (ListNode* n = group->channels.next; n != &group->channels;) {
        ListNode* next = n->next;
        f(static_cast<ChannelI*>(n->data));
        n = next;
    }
}

} // namespace

Result ChannelGroupI::release() {
    // Only the system's close may free the master, and it does so through releaseInternal.
    if (system && system->masterGroup == this) return RESULT_BAD_HANDLE;
    return releaseInternal();
}

Result ChannelGroupI::releaseInternal() {
    // The members keep playing, in the master group.
    ChannelGroupI* masterGroup = system ? system->masterGroup : nullptr;
    // The master does not move its members, since they would only be moved into the group being
    // freed.
    if (masterGroup != this)
        EachChannel(this, [&](ChannelI* channel) {
            if (masterGroup) {
                channel->setChannelGroup(masterGroup, true);
                return;
            }
            // Without a master (the system's close) the channel only leaves this group.
            channel->groupLink.detach();
            channel->channelGroup = nullptr;
            --channelCount;
        });
    // Mixer and head can be the same unit, so the comparison prevents a second release of it.
    if (dspMixer && dspMixer != dspHead) dspMixer->release(true);
    if (dspHead) dspHead->release(true);
    dspHead = dspMixer = nullptr;
    SMX_FREE(name);
    name = nullptr;
    ChannelGroupI* master = system ? system->masterGroup : nullptr;
    EachChild(this, [&](ChannelGroupI* child) {
        if (master && master != this) {
            master->addGroup(child);
            return;
        }
        // Why: the master goes first at close; its children return to the system's list so that close
        // still finds and frees them instead of leaving them linked into a freed list.
        child->siblingLink.detach();
        child->parent = nullptr;
        if (system) system->channelGroups.pushBack(&child->siblingLink);
    });
    // The system's pointer is cleared before the object is freed, so nothing reaches the dead
    // master through it. The children above were handled while it was still set.
    if (system && system->masterGroup == this) system->masterGroup = nullptr;
    siblingLink.detach();
    memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

// The child's unit is disconnected before it is connected here, so it does not go on feeding its
// former group.
Result ChannelGroupI::addGroup(ChannelGroupI* child) {
    if (!child) return RESULT_BAD_ARGUMENT;
    child->siblingLink.detach();
    if (child->dspHead) child->dspHead->queueDisconnectAll(false, true);
    children.pushBack(&child->siblingLink);
    if (dspMixer && child->dspHead) {
        Result result = dspMixer->addInput(child->dspHead, nullptr);
        if (result != RESULT_OK) return result;
    }
    // The parent must be set before updateVolume and updatePitch, which multiply by the parent's
    // effective values. Pause and mute are passed with store false, so the child's own settings
    // survive.
    child->parent = this;
    child->updatePaused(paused, false);
    child->updateMute(mute, false);
    child->updateVolume();
    child->updatePitch();
    return RESULT_OK;
}

// A parent's effective 0.5 and an own volume of 0.8 give 0.4. It is stored before the descent
// because the children read it from their parent. Channels are given their own volume again, so
// that it is applied anew.
void ChannelGroupI::updateVolume() {
    const float effective = (parent ? parent->effectiveVolume : 1.0f) * volume;
    const bool changed = effective != effectiveVolume;
    effectiveVolume = effective;
    EachChild(this, [](ChannelGroupI* child) { child->updateVolume(); });
    EachChannel(this, [&](ChannelI* channel) { channel->setVolume(channel->volume, changed); });
}

// Works like updateVolume: the product is stored first, then the children derive theirs from it
// and each channel sets its own frequency again.
void ChannelGroupI::updatePitch() {
    effectivePitch = (parent ? parent->effectivePitch : 1.0f) * pitch;
    EachChild(this, [](ChannelGroupI* child) { child->updatePitch(); });
    EachChannel(this, [](ChannelI* channel) { channel->setFrequency(channel->frequency); });
}

// Only the group first called with store keeps the value; groups below are walked without changing
// their own setting. Channels receive their own pause flag again, not value, so a channel paused
// by itself keeps that state when the group resumes.
void ChannelGroupI::updatePaused(bool value, bool store) {
    if (store) paused = value;
    EachChild(this, [&](ChannelGroupI* child) { child->updatePaused(value, false); });
    EachChannel(this,
                [](ChannelI* channel) { channel->setPaused((channel->flags & CHANNEL_FLAG_PAUSED) != 0); });
}

// Follows updatePaused: the channels' own mute flag is reapplied, so lifting a group's mute does
// not erase a mute set on the channel.
void ChannelGroupI::updateMute(bool value, bool store) {
    if (store) mute = value;
    EachChild(this, [&](ChannelGroupI* child) { child->updateMute(value, false); });
    EachChannel(this,
                [](ChannelI* channel) { channel->setMute((channel->flags & CHANNEL_FLAG_OWN_MUTE) != 0); });
}

} // namespace Smx
