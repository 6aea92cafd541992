// SmxSystemList.cpp: the live systems and the handle checks of the public layer.
#include "Smx/src/SmxSystemList.h"

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

namespace Smx {

namespace {

// A static inside the function is built on first use, so the list is ready even for a system
// created during static initialisation.
ListNode& Systems() {
    static ListNode list;
    return list;
}

// Walks the ring until it is back at the list head. The match must not unlink the system it is
// given, as the walk reads that node's next link afterwards.
template <typename F> SystemI* FindSystem(F match) {
    ListNode& list = Systems();
    for (ListNode* n = list.next; n != &list; n = n->next)
        if (match(static_cast<SystemI*>(n->data))) return static_cast<SystemI*>(n->data);
    return nullptr;
}

} // namespace

// Gives the system the lowest free index from 1 up: with 1 and 3 taken it gets 2. When all are
// taken the system is not listed.
Result systemListAdd(SystemI* system) {
    bool used[SYSTEM_MAX_COUNT + 1] = {};
    FindSystem([&](SystemI* s) {
        if (s->systemIndex >= 1 && s->systemIndex <= SYSTEM_MAX_COUNT) used[s->systemIndex] = true;
        // Never matching turns the search into a visit of all systems.
        return false;
    });
    for (int i = 1; i <= SYSTEM_MAX_COUNT; ++i) {
        if (used[i]) continue;
        system->systemIndex = i;
        system->systemLink.data = system;
        Systems().pushFront(&system->systemLink);
        return RESULT_OK;
    }
    return RESULT_OUT_OF_MEMORY;
}

// Also frees the index, since systemListAdd works out the used ones from the listed systems.
void systemListRemove(SystemI* system) {
    system->systemLink.detach();
}

SystemI* findSystemByIndex(unsigned index) {
    // Zero is never assigned, so it can stand for no system.
    if (index == 0) return nullptr;
    return FindSystem([&](SystemI* s) { return unsigned(s->systemIndex) == index; });
}

// Compares addresses only, so the handle is not dereferenced before it is found.
Result validateSystem(SystemI* handle, SystemI** out) {
    if (!handle || !FindSystem([&](SystemI* s) { return s == handle; })) return RESULT_BAD_HANDLE;
    if (out) *out = handle;
    return RESULT_OK;
}

Result validateChannel(unsigned handle, ChannelI** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = nullptr;
    SystemI* system = findSystemByIndex(channelHandleSystem(handle));
    if (!system) return RESULT_BAD_HANDLE;
    if (!system->channels) return RESULT_NOT_STARTED;
    const int slot = channelHandleSlot(handle);
    if (slot >= system->channelCount) return RESULT_BAD_HANDLE;
    ChannelI* channel = &system->channels[slot];
    const unsigned generation = channelHandleGeneration(handle);
    // Generation 0 skips the comparison. Otherwise handle generation 5 against channel generation
    // 6 differs by 1 and gives RESULT_BAD_HANDLE, while 8 differs by 3 and gives
    // RESULT_CHANNEL_REUSED.
    if (generation != 0 && handle != channel->handle)
        return channelHandleGeneration(channel->handle) - generation < 2 ? RESULT_BAD_HANDLE
                                                                         : RESULT_CHANNEL_REUSED;
    *out = channel;
    return RESULT_OK;
}

// Searches each system's sounds under that system's lock, which is null until its first init.
Result validateSound(SoundI* handle, SoundI** out) {
    if (!handle) return RESULT_BAD_HANDLE;
    bool found = false;
    FindSystem([&](SystemI* s) {
        if (s->soundListLock) osCritEnter(s->soundListLock);
        for (ListNode* n = s->soundList.next; !found && n != &s->soundList; n = n->next)
            found = n->data == handle;
        if (s->soundListLock) osCritLeave(s->soundListLock);
        return found;
    });
    if (!found) return RESULT_BAD_HANDLE;
    if (out) *out = handle;
    return RESULT_OK;
}

// A failed close leaves the system listed and alive. After memDelete no member may be touched.
Result SystemI::release() {
    if (initialized) {
        const Result result = close();
        if (result != RESULT_OK) return result;
    }
    systemListRemove(this);
    memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

void SystemI::addSound(SoundI* sound) {
    if (soundListLock) osCritEnter(soundListLock);
    // Leaves any list it was in first, as one link can sit in only one list.
    sound->systemLink.detach();
    soundList.pushFront(&sound->systemLink);
    if (soundListLock) osCritLeave(soundListLock);
}

} // namespace Smx
