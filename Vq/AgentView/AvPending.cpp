// AvPending.cpp: AvPending.h has no bodies of its own any more; the streaks are AvStreak.cpp's.
#include "Vq/AgentView/AvPending.h"
