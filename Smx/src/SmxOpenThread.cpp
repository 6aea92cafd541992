// SmxOpenThread.cpp: the background open thread: its queue of placeholder sounds, one open per wake, and
// the sound's state and callback once the open ends.
#include "Smx/src/SmxOpenThread.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxStream.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/src/SmxThread.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace Smx {

constexpr int OPEN_THREAD_PRIORITY = 1;

class AsyncThread {
public:
    Thread thread;
    std::atomic<bool> active{false};
    ListNode queue;
    OsCrit* lock = nullptr;     // the queue
    OsCrit* workLock = nullptr; // held while one open runs, so a release can wait it out

    static Result callback(void* self) { return static_cast<AsyncThread*>(self)->turn(); }
    Result turn();
};

namespace {

// The process's open thread and the lock around making and ending it.
std::mutex s_listLock;
AsyncThread* s_thread = nullptr;

void SetOpenState(SoundI* sound, int state) {
    sound->openState.store(state, std::memory_order_release);
}

// The open thread, made and started on first use.
Result GetAsyncThread(AsyncThread** out) {
    std::lock_guard<std::mutex> guard(s_listLock);
    if (s_thread) {
        *out = s_thread;
        return RESULT_OK;
    }
    AsyncThread* made = memNew<AsyncThread>(__FILE__, __LINE__, 0);
    if (!made) return RESULT_OUT_OF_MEMORY;
    Result r = osCritCreate(&made->lock, false);
    if (r == RESULT_OK) r = osCritCreate(&made->workLock, false);
    if (r == RESULT_OK) {
        made->active = true;
        r = made->thread.initThread("SMX thread for SMX_NONBLOCKING", AsyncThread::callback, made,
                                    OPEN_THREAD_PRIORITY, 0, 0, true, 0);
    }
    if (r != RESULT_OK) {
        if (made->lock) osCritFree(made->lock);
        if (made->workLock) osCritFree(made->workLock);
        memDelete(made, __FILE__, __LINE__);
        return r;
    }
    *out = s_thread = made;
    return RESULT_OK;
}

// A background stream's sub-sound switch: the current sub-sound is selected again from the codec and
// the ring refilled from its start, under the stream pass's lock since the pass decodes through the same
// codec.
Result Reposition(SoundI* sound) {
    if (!sound->isStream()) return RESULT_OK;
    Stream* stream = static_cast<Stream*>(sound);
    SystemI* system = stream->system;
    if (system && system->streamUpdateLock) osCritEnter(system->streamUpdateLock);
    Result r = stream->selectSubSound(stream->subSoundIndex, true);
    if (r == RESULT_OK) r = stream->seek(0, UNIT_SAMPLES);
    if (r == RESULT_OK) r = stream->prebuffer();
    if (system && system->streamUpdateLock) osCritLeave(system->streamUpdateLock);
    return r;
}

} // namespace

Result AsyncThread::turn() {
    if (!active) return RESULT_OK;
    osCritEnter(lock);
    SoundI* sound = queue.empty() ? nullptr : static_cast<SoundI*>(queue.next->data);
    if (sound) sound->asyncRequest->node.detach();
    // Taken before the queue's lock is left: a release that no longer finds the sound queued waits here.
    osCritEnter(workLock);
    osCritLeave(lock);
    if (!sound) {
        osCritLeave(workLock);
        return RESULT_OK;
    }
    AsyncRequest* request = sound->asyncRequest;
    Result result = RESULT_OK;
    const int state = sound->openState.load(std::memory_order_acquire);
    if (state == OPEN_REPOSITIONING) result = Reposition(sound);
    if (state == OPEN_QUEUED) {
        const bool memory = sound->mode & (MODE_FROM_MEMORY | MODE_FROM_MEMORY_IN_PLACE);
        const void* name = memory ? request->data : static_cast<const void*>(&request->name);
        if (sound->mode & MODE_FROM_DESCRIPTION) name = nullptr;
        SoundI* filled = sound;
        result = sound->system->createSoundInternal(
            name, sound->mode, request->hasInfo ? &request->info : nullptr, true, &filled);
    }
    request->thread = nullptr;
    request->result = result;
    if (result != RESULT_OK) logError("background open failed (result %d)", result);
    // Why the callback is the thread's last touch of the sound: the host may use it from the moment the
    // state or the callback tells it the open ended.
    if (request->hasInfo && request->info.openDoneCallback) sound->userData = request->info.userData;
    SetOpenState(sound, result == RESULT_OK ? OPEN_DONE : OPEN_FAILED);
    if (sound->parent) SetOpenState(sound->parent, result == RESULT_OK ? OPEN_DONE : OPEN_FAILED);
    if (request->hasInfo && request->info.openDoneCallback) request->info.openDoneCallback(sound, result);
    osCritLeave(workLock);
    return RESULT_OK;
}

Result asyncQueue(SoundI* sound, const void* name, unsigned mode, const CreateSoundInfo* info) {
    AsyncRequest* request = memNew<AsyncRequest>(__FILE__, __LINE__, 0);
    if (!request) return RESULT_OUT_OF_MEMORY;
    request->node.data = sound;
    if (mode & (MODE_FROM_MEMORY | MODE_FROM_MEMORY_IN_PLACE)) {
        request->data = name;
    } else if (name && (mode & MODE_WIDE_NAME)) {
        const char16_t* wide = static_cast<const char16_t*>(name);
        for (int i = 0; i < 255 && wide[i]; ++i) request->name.wide[i] = wide[i];
    } else if (name) {
        std::strncpy(request->name.narrow, static_cast<const char*>(name), sizeof(request->name.narrow) - 1);
    }
    if (info) {
        request->info = *info;
        request->hasInfo = true;
    }
    sound->asyncRequest = request;
    sound->mode = mode;
    SetOpenState(sound, OPEN_QUEUED);
    AsyncThread* thread = nullptr;
    const Result r = GetAsyncThread(&thread);
    if (r != RESULT_OK) return r;
    request->thread = thread;
    osCritEnter(thread->lock);
    thread->queue.pushBack(&request->node);
    osCritLeave(thread->lock);
    thread->thread.wake();
    return RESULT_OK;
}

Result asyncReposition(SoundI* sub) {
    AsyncRequest* request = sub->asyncRequest;
    if (!request) {
        if (!(request = memNew<AsyncRequest>(__FILE__, __LINE__, 0))) return RESULT_OUT_OF_MEMORY;
        request->node.data = sub;
        const AsyncRequest* own = sub->parent ? sub->parent->asyncRequest : nullptr;
        if (own && own->hasInfo) {
            request->info = own->info;
            request->hasInfo = true;
        }
        sub->asyncRequest = request;
    }
    AsyncThread* thread = nullptr;
    const Result r = GetAsyncThread(&thread);
    if (r != RESULT_OK) return r;
    request->thread = thread;
    osCritEnter(thread->lock);
    request->node.detach(); // a switch asked for again while queued is queued once
    thread->queue.pushBack(&request->node);
    osCritLeave(thread->lock);
    thread->thread.wake();
    return RESULT_OK;
}

void asyncForget(SoundI* sound) {
    AsyncRequest* request = sound->asyncRequest;
    if (!request) return;
    {
        std::lock_guard<std::mutex> guard(s_listLock);
        if (AsyncThread* thread = s_thread) {
            osCritEnter(thread->lock);
            request->node.detach();
            osCritLeave(thread->lock);
            osCritEnter(thread->workLock); // an open of this sound in progress ends first
            osCritLeave(thread->workLock);
        }
    }
    sound->asyncRequest = nullptr;
    memDelete(request, __FILE__, __LINE__);
}

void asyncReleaseAll() {
    std::lock_guard<std::mutex> guard(s_listLock);
    AsyncThread* thread = s_thread;
    if (!thread) return;
    s_thread = nullptr;
    thread->active = false;
    thread->thread.closeThread();
    // Sounds still queued stay placeholders; their release finds no thread.
    while (!thread->queue.empty()) thread->queue.next->detach();
    osCritFree(thread->lock);
    osCritFree(thread->workLock);
    memDelete(thread, __FILE__, __LINE__);
}

bool asyncThreadExists() {
    std::lock_guard<std::mutex> guard(s_listLock);
    return s_thread != nullptr;
}

} // namespace Smx
