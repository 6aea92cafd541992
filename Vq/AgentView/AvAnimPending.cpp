// AvAnimPending.cpp: AvAnimPending.h has no bodies of its own any more.
#include "Vq/AgentView/AvAnimPending.h"
