// AvAnimPending.h: where the character views' animation and equipment found the music cues, the step and
// armour sounds and the footprints while their modules were still to come; it now only brings in those
// modules' headers (AvMusic.h, AvSound.h, AvFootprint.h).
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/AgentView/AvMusic.h"
#include "Vq/AgentView/AvSound.h"

#include <cstdint>

