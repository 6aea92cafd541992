// GmSkillText.h: the skill windows' description builder as the windows outside them use it. A stand-in until
// the skill windows are built: it reports each call and answers the skill's description text. The game
// thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Scratch coded description of skill (< SKILLS, asserted) in the concise (1) or full (0) wording.
const wchar* GmSkillDescriptionText(uint32_t skill, uint32_t concise);
