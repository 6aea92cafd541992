// GmFightHudQuiet.h: effects strips and skill bars that follow no agent, for tests and benchmarks of windows
// that hold them (the hero and pet commanders): no buffs, counters, mission or bar skills.
#pragma once

#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/Game/GmSkLocal.h"

inline void GmFightHudQuietCalls() {
    static GmEffectCalls effect; // Why static: the strip keeps the table's address
    effect = GmEffectDefaultCalls();
    effect.buffSourceNext = [](uint32_t, unsigned*) -> const CharBuffSource* { return nullptr; };
    effect.buffTargetNext = [](uint32_t, unsigned*) -> const CharBuffTarget* { return nullptr; };
    effect.agentCount = effect.agentMorale = effect.agentBundle = [](uint32_t) { return 0u; };
    effect.controlledAgent = effect.counterProgress = effect.counterRemainder = effect.missionFlags = [] { return 0u; };
    effect.missionCompletion = [](bool* a, bool* b, bool* c) { *a = *b = *c = false; };
    effect.prefFlag = [](uint32_t) { return 0u; };
    GmEffectSetCallsForTest(&effect);
    GmSkCalls sk = GmSkDefaultCalls();
    sk.mapKind = [] { return 1u; };
    sk.currentMission = sk.controlledAgent = sk.selectTarget = sk.selectManual = [] { return 0u; };
    sk.isHero = [](uint32_t) { return true; };
    sk.prefFlag = sk.prefValue = [](uint32_t) { return 0u; };
    sk.barSkill = [](uint32_t, uint32_t, uint32_t* skill, uint32_t* copy) { *skill = *copy = 0; };
    sk.barAdrenaline = sk.barRechargeRemaining = [](uint32_t, uint32_t) { return 0u; };
    sk.barDisabled = sk.barPending = sk.barActive = [](uint32_t, uint32_t) { return false; };
    sk.keyAction148Held = [] { return false; };
    GmSkSetCallsForTest(&sk);
}
