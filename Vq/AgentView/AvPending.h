// AvPending.h: where the agent view's callers found the sounds, the selection and the streaks while their
// modules were still to come; it now only brings in those modules' headers.
#pragma once

#include "Engine/Model/ModelApi.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AvSelect.h" // the selection calls its callers reached here before
#include "Vq/AgentView/AvSound.h"  // and the sounds
#include "Vq/AgentView/AvStreak.h" // and the streaks

#include <cstdint>

