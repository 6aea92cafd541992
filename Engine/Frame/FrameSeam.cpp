// FrameSeam.cpp: stand-ins for the modules that join the frame toolkit later (content,
// the render cache, gamepads, tooltips, the non-client area). Each answers as
// its module would with nothing registered; each module replaces its stand-ins with its own file.
#include "Engine/Frame/FrameLocal.h"

