// EvtOs.cpp: where the operating-system input joins the pass: the poll that turns the system's messages
// and input into events, and the input state that follows every handled event. The input layer plugs in
// here; until it does, the poll finds nothing.
#include "Engine/Event/EventLocal.h"

void EvtOsPoll(EventContext*) {}

void EvtOsUpdateState(unsigned, unsigned, const void*) {}

void EvtOsCaptureMouse(unsigned) {}
