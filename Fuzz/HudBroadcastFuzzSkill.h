// HudBroadcastFuzzSkill.h: HudBroadcastFuzz's share for the skill bar, its slots, the skill monitor and the
// warm-up: a scripted skill bar per agent that the actions change, the character module's skill-bar
// broadcasts (adrenaline, disabled, pending, active, recharge, the bar changed, darkening, capture hints),
// the skill-use broadcasts with random agents, skills and seconds, selection changes and agent removals.
// Included by HudBroadcastFuzz.cpp only.
#pragma once

#include "Fuzz/FuzzInput.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/GmSkBar.h"
#include "Vq/Ui/Game/GmSkLocal.h"
#include "Vq/Ui/Game/GmSkMonitor.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <map>

namespace {

struct HudSkillFuzzWorld {
    // Agent 2 with hotkey 5 has the key 0x200000005. A key that is absent reads as skill 0, copy
    // 0.
    std::map<uint64_t, std::pair<uint32_t, uint32_t>> bar; // agent << 32 | hotkey -> {skill, copy}
    uint32_t mapKind = 1, recharge = 0, manual = 0;
};
HudSkillFuzzWorld* s_hudSkill = nullptr;

struct HudSkillFuzzFrames {
    uint32_t bar, monitor, warmup;
};
HudSkillFuzzFrames s_hudSkillFrames = {};

// Mostly picks from the table by remainder: with 6 entries, byte 7 gives entry 1. Byte 255 takes a
// whole word from the input instead, so values outside the table also occur. The count must not be
// 0.
uint32_t HudSkillFuzzPick(FuzzReader& in, const uint32_t* table, unsigned count) {
    const uint8_t pick = in.Byte();
    return pick == 255 ? in.Word() : table[pick % count];
}
// Agents 2 and 3 are the ones the call tables name as the controlled agent and the hero.
uint32_t HudSkillFuzzAgent(FuzzReader& in) {
    static const uint32_t s_agents[] = {2, 3, 0, 0xFFFFFE, 0xFFFFFF, 0x1000000};
    return HudSkillFuzzPick(in, s_agents, 6);
}
uint32_t HudSkillFuzzSkill(FuzzReader& in) {
    static const uint32_t s_skills[] = {0, 1, 2, 1912, 2854, 3435, 3436, 0x1000000};
    return HudSkillFuzzPick(in, s_skills, 8);
}

// The tables are built on the first call and live on as statics, so the installed pointers stay
// valid. A later call with another world needs no rebuild, because the functions look the pointer
// up each time.
void HudSkillFuzzStart(HudSkillFuzzWorld* world) {
    s_hudSkill = world;
    static const GmSkCalls s_calls = [] {
        GmSkCalls c = {};
        c.mapKind = [] { return s_hudSkill->mapKind; };
        c.currentMission = [] { return (uint32_t)MISSIONS; };
        c.controlledAgent = [] { return 2u; };
        c.isHero = [](uint32_t agent) { return agent == 3; };
        c.prefFlag = [](uint32_t) { return 0u; };
        c.prefValue = [](uint32_t) { return 0u; };
        // Both outputs are written even when the hotkey has no entry. The lookup uses find, since
        // operator[] would add an empty entry on a mere read. The agent is widened before the
        // shift because shifting a 32-bit value by 32 is undefined.
        c.barSkill = [](uint32_t agent, uint32_t hotkey, uint32_t* skill, uint32_t* copy) {
            const auto it = s_hudSkill->bar.find((uint64_t)agent << 32 | hotkey);
            *skill = it == s_hudSkill->bar.end() ? 0 : it->second.first;
            *copy = it == s_hudSkill->bar.end() ? 0 : it->second.second;
        };
        c.barAdrenaline = [](uint32_t, uint32_t) { return 0x7FFFFFFFu; };
        // Odd hotkeys are disabled and even ones enabled, so one bar shows both states.
        c.barDisabled = [](uint32_t, uint32_t hotkey) { return (hotkey & 1) != 0; };
        c.barPending = [](uint32_t, uint32_t) { return true; };
        c.barActive = [](uint32_t, uint32_t) { return false; };
        c.barRechargeRemaining = [](uint32_t, uint32_t) { return s_hudSkill->recharge; };
        // Gives 0 to 2 copies: skill 3435 has 0, skill 1912 has 1 and skill 2 has 2.
        c.skillCopies = [](uint32_t skill) { return skill % 3; };
        c.accountUnlocked = [](uint32_t skill) { return (skill & 1) != 0; };
        c.sealedDeckHas = [](uint32_t, uint32_t, uint32_t, bool) { return false; };
        // Writes into the same map that barSkill reads, so a change made through this call shows
        // in the next lookup. barMove leaves the map alone.
        c.barSet = [](uint32_t agent, uint32_t hotkey, uint32_t skill, uint32_t copy) {
            s_hudSkill->bar[(uint64_t)agent << 32 | hotkey] = {skill, copy};
        };
        c.barMove = [](uint32_t, uint32_t, uint32_t) {};
        c.useHotkey = [](uint32_t, uint32_t) {};
        c.heroUse = [](uint32_t, uint32_t, uint32_t) {};
        c.heroCancel = [](uint32_t, uint32_t) {};
        c.heroToggle = [](uint32_t, uint32_t) {};
        c.sendMsg35 = [](uint8_t, uint32_t) {};
        c.sendMsg36 = [](uint32_t, uint32_t) {};
        c.keyAction148Held = [] { return true; };
        c.selectTarget = [] { return s_hudSkill->manual; };
        c.selectManual = [] { return s_hudSkill->manual; };
        c.chatCoded = [](uint32_t, const wchar*) {};
        c.noteSkill = [](uint32_t) {};
        return c;
    }();
    static const GmCtlSkImageCalls s_image = [] {
        GmCtlSkImageCalls c = {};
        c.controlledAgent = [] { return 2u; };
        c.target = [] { return 0u; };
        c.allegiance = [](uint32_t) { return 3u; };
        c.comboState = [](uint32_t) { return 0u; };
        c.charFlags = [](uint32_t) { return 0u; };
        c.isObserver = [] { return 0u; };
        c.agentInventory = [](uint32_t) { return 0u; };
        c.equippedType = [](uint32_t, uint32_t) { return 0u; };
        c.iconFile = [](unsigned skill) { return skill ? 300000 + skill : 0u; };
        c.deviceMetric = [](unsigned) { return 0u; };
        return c;
    }();
    // These answers are fixed and do not follow the world: skillBarSkill reports 0 even for a
    // hotkey that barSkill finds filled, and selectManual stays 0 after a selection.
    static const GmSkHelpersCalls s_helpers = [] {
        GmSkHelpersCalls c = {};
        c.prefFlag = [](uint32_t) { return 0u; };
        c.prefValue = [](uint32_t) { return 0u; };
        c.currentMission = [] { return (uint32_t)MISSIONS; };
        c.isChapter5Mission = [] { return 0u; };
        c.isPvpMode = [] { return 0u; };
        c.playerFlag11 = [] { return 0u; };
        c.chapterMaskPvp = [] { return 0xFFFFFFFFu; };
        c.chapterMaskPvm = [] { return 0xFFFFFFFFu; };
        c.controlledAgent = [] { return 2u; };
        c.primaryProfession = [](uint32_t) { return 0u; };
        c.isHero = [](uint32_t agent) { return agent == 3; };
        c.attributeValue = [](uint32_t, uint32_t) { return 0; };
        c.titleNext = [](unsigned*) { return 0xFFFFFFFFu; };
        c.titleRecord = [](uint32_t, uint32_t*, uint32_t*) { return false; };
        c.titleTier = [](uint32_t, uint32_t*, uint32_t*) { return false; };
        c.sealedDeckHas = [](unsigned, uint32_t, unsigned, bool) { return false; };
        c.skillBarSkill = [](uint32_t, unsigned) { return 0u; };
        c.keyAction148Held = [] { return false; };
        c.selectManual = [] { return 0u; };
        c.selectAuto = [] { return 0u; };
        c.validate = [](uint32_t) { return true; };
        c.autoIsActive = [] { return false; };
        c.setManual = [](uint32_t) {};
        c.canTarget = [](uint32_t, uint32_t) { return true; };
        c.skillUse = [](uint32_t, unsigned, uint32_t, bool) {};
        return c;
    }();
    GmSkSetCallsForTest(&s_calls);
    GmCtlSkImageSetCallsForTest(&s_image);
    GmSkHelpersSetCallsForTest(&s_helpers);
}

HudSkillFuzzFrames HudSkillFuzzCreate() {
    HudSkillFuzzFrames f = {};
    const uint32_t player = 2;
    f.bar = FrameCreate(0, 0xC000, 113, GmSkillBarProc, 0, nullptr);
    FrameSetRect(f.bar, {300, 10}, {400, 50});
    // The message carries the address of the agent id, not the id itself. Agent 2 matches what
    // controlledAgent answers.
    FrameSendMsg(f.bar, GM_SKILL_BAR_MSG_SET_AGENT, (uintptr_t)&player, nullptr);
    f.monitor = FrameCreate(0, 0, 114, GmSkillMonitorProc, 0, nullptr);
    FrameSetRect(f.monitor, {300, 400}, {300, 30});
    f.warmup = FrameCreate(0, 0, 116, GmSkillWarmupProc, 0, nullptr);
    FrameSetRect(f.warmup, {300, 300}, {300, 30});
    return f;
}

void HudSkillFuzzAct(HudSkillFuzzFrames& f, FuzzReader& in) {
    HudSkillFuzzWorld& w = *s_hudSkill;
    // One zeroed buffer serves as the payload of several messages, so words an operation does not
    // set arrive as 0. The agent is drawn before the opcode.
    uint32_t words[5] = {HudSkillFuzzAgent(in), 0, 0, 0, 0};
    const uint8_t op = in.Byte();
    // The low bit chooses the group and the rest chooses the case: op 14 is even and 7 % 9 gives
    // case 7, while op 9 is odd and 4 % 6 gives case 4 of the second switch.
    if (op % 2 == 0) { // the bar and its broadcasts
        switch ((op / 2) % 9) {
        case 0: // the module's bar changes, maybe without its broadcast yet
            w.bar[(uint64_t)words[0] << 32 | (in.Byte() % 8)] = {HudSkillFuzzSkill(in), (uint32_t)(in.Byte() % 3)};
            w.mapKind = in.Byte() % 3;
            w.recharge = in.Byte() & 1 ? 0x7FFFFFFF : in.Unit();
            return;
        case 1: {
            // The cast applies before the division, so fractions survive: 7 becomes 0.07.
            const CharUiSkillGain gain = {words[0], (float)in.Unit() / 100};
            FrameBroadcastMsg(CHAR_UI_SKILL_ADRENALINE_GAIN, (uintptr_t)&gain, nullptr);
            return;
        }
        case 2: FrameBroadcastMsg(CHAR_UI_SKILL_ADRENALINE, (uintptr_t)words, nullptr); return;
        case 3:
        case 4:
        case 5: {
            static const unsigned s_ids[] = {CHAR_UI_SKILL_DISABLED, CHAR_UI_SKILL_PENDING, CHAR_UI_SKILL_ACTIVE};
            // The disabled message carries a hotkey from 0 to 8, one beyond the 0 to 7 that case 0
            // fills. The pending and active messages carry a skill id in the same word.
            words[1] = (op / 2) % 9 == 3 ? in.Byte() % 9 : HudSkillFuzzSkill(in);
            words[2] = in.Byte() % 3;
            words[3] = in.Byte() & 1;
            FrameBroadcastMsg(s_ids[(op / 2) % 9 - 3], (uintptr_t)words, nullptr);
            return;
        }
        case 6: {
            const CharUiSkillRecharge r = {words[0], HudSkillFuzzSkill(in), (uint32_t)(in.Byte() % 3), (float)in.Unit(),
                                           in.Byte() & 1 ? (float)in.Unit() : -1.0f};
            FrameBroadcastMsg(CHAR_UI_SKILL_RECHARGE, (uintptr_t)&r, nullptr);
            return;
        }
        case 7: FrameBroadcastMsg(UI_MSG_CHAR_05E, (uintptr_t)words, nullptr); return;
        default: {
            // Replaces the agent drawn above with a plain byte, 0 to 255.
            words[0] = in.Byte();
            FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_GAME_192 : UI_MSG_GAME_1A1, (uintptr_t)words, nullptr);
            return;
        }
        }
    }
    switch ((op / 2) % 6) {
    case 0: { // skill use started, with random seconds
        // Bit patterns of floats, kept as words to fit the payload: 0, 1.4, 1.5, 2, infinity, NaN
        // and -1.
        static const uint32_t s_seconds[] = {0, 0x3FB33333, 0x3FC00000, 0x40000000, 0x7F800000, 0x7FC00000, 0xBF800000};
        words[1] = HudSkillFuzzSkill(in);
        words[2] = HudSkillFuzzPick(in, s_seconds, 7);
        FrameBroadcastMsg(GM_SKILL_USE_STARTED, (uintptr_t)words, nullptr);
        return;
    }
    case 1:
    case 2:
    case 3: {
        static const unsigned s_ids[] = {GM_SKILL_USE_FINISHED, GM_SKILL_USE_INSTANT, GM_SKILL_USE_ENDED};
        words[1] = HudSkillFuzzSkill(in);
        FrameBroadcastMsg(s_ids[(op / 2) % 6 - 1], (uintptr_t)words, nullptr);
        return;
    }
    case 4: {
        AvMsgSelect select = {};
        // The world is updated before the broadcast, so a handler that asks selectTarget or
        // selectManual already gets the new agent.
        select.manualId = w.manual = words[0];
        FrameBroadcastMsg(AV_MSG_SELECT, (uintptr_t)&select, nullptr);
        return;
    }
    default:
        // The rectangle's bytes are read only while the bar exists, so the same input decodes
        // differently once it is gone. The second pair stays within 0 to 2047.
        if (FrameIsValid(f.bar)) FrameSetRect(f.bar, {(float)in.Unit(), (float)in.Unit()}, {(float)(in.Unit() % 2048), (float)(in.Unit() % 2048)});
        FrameBroadcastMsg(AV_MSG_CHAR_REMOVED, (uintptr_t)words, nullptr);
        return;
    }
}

void HudSkillFuzzStop(HudSkillFuzzFrames& f) {
    // Skips frames that were not created or are already gone.
    for (const uint32_t frame : {f.bar, f.monitor, f.warmup})
        if (frame && FrameIsValid(frame)) FrameDestroy(frame);
    // The tables and the world are dropped only after the frames, since a frame being destroyed
    // may still call functions that read the world.
    GmSkSetCallsForTest(nullptr);
    GmCtlSkImageSetCallsForTest(nullptr);
    GmSkHelpersSetCallsForTest(nullptr);
    s_hudSkill = nullptr;
}

} // namespace
