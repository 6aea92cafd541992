// PlatExit.h: ending the process at once; part of the platform core, below the runtime.
#pragma once

// Ends the process at once with code: no exit handlers, no flushing of buffered files. For the crash path
// and the out-of-memory path, which cannot trust the process's state. Async-signal-safe.
[[noreturn]] void PlatProcessExitNow(int code);
