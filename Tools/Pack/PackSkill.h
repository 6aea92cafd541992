// PackSkill.h: the fixture's skill figures in the constant tables' image, so that the local run's skill bar
// can be used: the named fixture skills (CONST_SKILL_FIXTURE_FIRST on) keep their chapter, profession, flags
// and names and gain a type, a target, an energy cost, an activation, a recharge and a duration; the second
// of them is kept up with an energy upkeep, and an attack names an attack compatibility; skills 1912 (the
// mission's own effect) and 2854 (a spell on a foe) get full rows too. Each of those skills names an icon
// file. Attributes 0 to 5 belong to professions 1, 1, 2, 2, 3 and 3 (attribute 0 profession 1's primary
// attribute), so that the local run's character (primary 1, secondary 2) may raise them.
#pragma once

#include "Base/Services/Riff.h"
#include "Vq/Const/ConstSkill.h"

#include <cstdint>

constexpr uint32_t PACK_SKILL_MISSION = 1912, PACK_SKILL_SPELL = 2854;
constexpr uint32_t PACK_SKILL_UPKEEP = 3381; // the fixture skill kept up with an energy upkeep
constexpr uint32_t PACK_SKILL_ATTRIBS = 6;    // the attributes given a profession
// The icon files of the skills the local run shows: the named fixture skills in order, then the mission's
// effect and the spell (the interface's start-up art, Tools/Pack/PackUi.h).
constexpr uint32_t PACK_SKILL_ICON_FIRST = 399940;
constexpr uint32_t PACK_SKILL_ICONS = CONST_SKILL_FIXTURE_LAST - CONST_SKILL_FIXTURE_FIRST + 3;
// The icon file of a skill that has one (0 for any other skill).
uint32_t PackSkillIconFile(uint32_t skill);

// Patches the skills and attributes chunks of riff (an image being written, their rows the placeholder's) with
// the fixture's figures.
void PackSkillRows(HRiff riff);
