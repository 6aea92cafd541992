// OsInputLocal.h: the input layer's shared state and its internals that tests reach.
#pragma once

#include "Base/Os/Win32/Input/OsInput.h"

// Mouse buttons of the hold mask: 0 left, 1 middle, 2 right, 3 and 4 the extra buttons.
constexpr unsigned OS_INPUT_BUTTONS = 5;
// Touch slots the event loop can tell apart (one bit each).
constexpr unsigned OS_INPUT_TOUCH_SLOTS = 32;

// Window-message queue internals (one process-wide queue; the render window's thread only).
// Appends or reads one record of size bytes; the first write fixes the size, another size asserts.
void OsInputQueueWrite(const void* record, unsigned size);
bool OsInputQueueRead(void* record, unsigned size); // false when no whole record is left
// Bytes queued, read position and close marker (-1 when none), for tests.
unsigned OsInputQueueBytes();
unsigned OsInputQueueReadPos();
int OsInputQueueCloseMarker();
// Empties the queue, freeing the blocks unread records carry.
void OsInputQueueReset();
// Empties the queue and forgets the mouse, touch and relative state (tests).
void OsInputReset();
