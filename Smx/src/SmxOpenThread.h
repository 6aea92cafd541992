// SmxOpenThread.h: opens in the background. A sound created with MODE_ASYNC_OPEN is handed back at once as
// a placeholder in OPEN_QUEUED; one process-wide thread, "SMX thread for SMX_NONBLOCKING", opens the queued
// sounds in the order they came and marks each OPEN_DONE or OPEN_FAILED.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxList.h"

namespace Smx {

class AsyncThread;
class SystemI;
struct SoundI;

// What a queued sound needs for its open: the caller's name (copied) or memory, and a copy of the extra
// info.
struct AsyncRequest {
    ListNode node; // in the thread's queue; its datum is the sound
    const void* data = nullptr;
    union {
        char narrow[256];
        char16_t wide[256];
    } name = {};
    CreateSoundInfo info = {};
    bool hasInfo = false;
    AsyncThread* thread = nullptr;
    Result result = RESULT_OK;
};

// Gives the placeholder its request and queues it on the open thread, made on first use.
Result asyncQueue(SoundI* placeholder, const void* name, unsigned mode, const CreateSoundInfo* info);
// Queues a stream's shared sub-sound (already OPEN_REPOSITIONING, as its parent) for the open thread to
// make its current sub-sound current again from its start; the parent's extra info comes along, so its
// completion callback reports the end of the switch.
Result asyncReposition(SoundI* subSound);
// The sound is going: out of the queue, after any open of it in progress; its request freed.
void asyncForget(SoundI* sound);
// Stops and frees the open thread (the last initialised system closes); a later open makes a new one.
void asyncReleaseAll();
// Whether an open thread exists (for the tests).
bool asyncThreadExists();

} // namespace Smx
