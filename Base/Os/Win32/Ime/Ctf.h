// Ctf.h: the text-services framework, which input methods may use instead of the classic interface.
#pragma once

// True when the framework is usable. This system has none, so the input method stays in its plain mode.
bool CtfInit();
