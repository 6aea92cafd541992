// PlatThreadSuspend.h: stops another thread where it stands, with its registers, and lets it go again.
// A real-time signal (PlatThreadSuspendSignal) interrupts the thread; its handler saves the thread's
// registers and waits until the thread is resumed.
#pragma once

#include <pthread.h>

struct PlatContext;

// Sends the request to thread. Answers a slot number (>= 0) for the calls below, or -1 when the signal
// cannot be sent or every slot (64) is in use. The calling thread must not name itself. Any thread.
int PlatThreadSuspendBegin(pthread_t thread);

// Waits up to timeoutMs for the thread to stop; true with its registers in context once it waits. False
// when it did not answer in time (it may block the signal); PlatThreadSuspendEnd still releases the slot.
bool PlatThreadSuspendWait(int slot, unsigned timeoutMs, PlatContext* context);

// Resumes the thread, or withdraws a request it never answered; a slot of -1 is ignored.
void PlatThreadSuspendEnd(int slot);

// The real-time signal the requests use (SIGRTMIN + 3); its handler is installed by the first request.
int PlatThreadSuspendSignal();
