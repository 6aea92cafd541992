// HudBroadcastFuzz.cpp: the fighting HUD's pieces under random sequences of the character module's
// broadcasts (buffs added, extended and removed, upkeeps, morale, counts, bundles) with random agents, ids,
// levels, durations and start ticks, agent changes, time steps, clicks on icons, measures and passes of the
// fake clock: the effects strip, the upkeep strip and the bundle button. Nothing may assert, every measured
// size is finite and no strip holds an icon whose code lies past its range.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/HudBroadcastFuzzSkill.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/GmBundle.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmEffectLocal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Runs one input as up to 96 operations against the effects strip, the upkeep strip, the bundle
// button and a set of skill frames. Each operation decodes its operands, usually records the new
// state in a scripted world and then broadcasts or sends the matching message; the frames read
// that world back through a table of replacement calls. The world, the input and the event context
// sit in file-level pointers because the calls and the start handler capture nothing. The frame
// context has to be up before frames are created, and the frames go before it is shut down.
const uint8_t* s_hudFuzzInput = nullptr;
size_t s_hudFuzzSize = 0;

// Hands over the condition's text, the line and the whole input, so a failure can be replayed.
#define HUD_BROADCAST_FUZZ_CHECK(ok)                                                                         \
    ((ok) ? (void)0 : FuzzCheckFailed("HudBroadcastFuzz", #ok, __LINE__, s_hudFuzzInput, s_hudFuzzSize))

EventContext* s_hudFuzzContext = nullptr;

// What the scripted character module holds, as the broadcasts said.
struct HudFuzzWorld {
    // The calls read these with operator[], so an agent that no broadcast named answers 0 and
    // gains an entry.
    std::map<uint32_t, uint32_t> count, morale;
    // Grows to 64 entries at most, and the removal operations leave it alone, so an enumeration
    // can still return a buff already announced as removed. The calls hand out pointers into this
    // vector, which a later push_back may invalidate.
    std::vector<CharBuffTarget> targets;
    std::vector<CharBuffSource> sources;
    uint32_t bundle = 0;
    // Starts 4096 ticks before the 32-bit wrap, so durations get measured across it: adding 5000
    // gives 904.
    uint32_t now = 0xFFFFF000;
};
HudFuzzWorld* s_hudWorld = nullptr;

// An even number below 8, so the calls below treat the player as a valid agent of type 0 with a
// null name.
constexpr uint32_t HUD_FUZZ_PLAYER = 2;

void HudBroadcastFuzzStart(const EventHdr*, const void*) {
    s_hudFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

GmEffectCalls HudBroadcastFuzzCalls() {
    GmEffectCalls calls = {};
    // The caller's index is the cursor: it moves on with each entry, and null ends the walk. The
    // agent is ignored, so every agent is given the same list.
    calls.buffSourceNext = [](uint32_t, unsigned* i) -> const CharBuffSource* {
        return *i < s_hudWorld->sources.size() ? &s_hudWorld->sources[(*i)++] : nullptr;
    };
    calls.buffTargetNext = [](uint32_t, unsigned* i) -> const CharBuffTarget* {
        return *i < s_hudWorld->targets.size() ? &s_hudWorld->targets[(*i)++] : nullptr;
    };
    calls.agentCount = [](uint32_t agent) { return s_hudWorld->count[agent]; };
    calls.agentMorale = [](uint32_t agent) { return s_hudWorld->morale[agent]; };
    calls.controlledAgent = [] { return HUD_FUZZ_PLAYER; };
    // Covers both kinds of missing name: agent 3 gets an empty string, agent 2 gets null.
    calls.agentName = [](uint32_t agent) -> const wchar* { return agent & 1 ? u"" : nullptr; };
    calls.sendMsg33 = [](uint32_t, uint32_t) {};
    calls.sendMsg34 = [](uint32_t, uint32_t) {};
    calls.sendMsg35 = [](uint8_t, uint32_t) {};
    calls.sendMsg41 = [](uint32_t) {};
    calls.agentBundle = [](uint32_t agent) { return agent == HUD_FUZZ_PLAYER ? s_hudWorld->bundle : 0u; };
    calls.dropBundle = [] {};
    calls.counterProgress = [] { return 3u; };
    calls.counterRemainder = [] { return 0xFFFFFFFFu; };
    calls.missionFlags = [] { return 0x10000000u; };
    calls.missionCompletion = [](bool* a, bool* b, bool* c) { *a = true, *b = true, *c = false; };
    // Of the agents HudFuzzAgent can pick, 2 and 3 pass; 0, 0xFFFFFF and 0x1000000 are refused.
    calls.avValidate = [](uint32_t agent) { return agent != 0 && agent < 8; };
    calls.avGetType = [](uint32_t agent) { return agent & 1 ? 219u : 0u; };
    calls.selectSetManual = [](uint32_t) {};
    // Spreads the ids over types 0 to 32; for example 3435 gives 3 and 1912 gives 31.
    calls.skillType = [](uint32_t skill) { return skill % 33; };
    calls.skillNameText = [](uint32_t) { return 0u; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.keyAction148Held = [] { return true; };
    // A scripted clock that only the time step operation moves forward.
    calls.nowMs = [] { return s_hudWorld->now; };
    calls.helpGuideNoteSkill = [](uint32_t) {};
    calls.setSkillTooltip = [](uint32_t, uint32_t, int32_t) {};
    return calls;
}

// A frame may be gone by the time an operation picks it, so each handle is tested with
// FrameIsValid before use.
struct HudFuzzState {
    uint32_t strip, upkeep, bundle;
};

uint32_t HudFuzzAgent(FuzzReader& in) {
    static const uint32_t s_agents[] = {HUD_FUZZ_PLAYER, 3, 0, 0xFFFFFF, 0x1000000};
    return in.Pick(s_agents);
}
uint32_t HudFuzzId(FuzzReader& in) {
    static const uint32_t s_ids[] = {1, 2, 3, 1912, 2854, 3435, 3436, 0xFFFFFF, 0x1000000, 0};
    return in.Pick(s_ids);
}
// Table values below 100 are plain seconds; the others are float bit patterns, copied bytewise:
// plus infinity, NaN, minus infinity, minus zero and 0.5. Callers must therefore expect a result
// that is not finite or not positive.
float HudFuzzSeconds(FuzzReader& in) {
    static const uint32_t s_seconds[] = {0, 1, 5, 10, 30, 0x7F800000, 0x7FC00000, 0xFF800000, 0x80000000, 0x3F000000};
    const uint32_t pick = in.Pick(s_seconds);
    float value;
    if (pick < 100) return (float)pick;
    std::memcpy(&value, &pick, 4);
    return value;
}

// A strip that is gone is skipped without reading its two size operands. Otherwise every child's
// code is checked first, then the strip is measured in a space from 0 to 100000 on each side.
void HudFuzzCheckStrip(uint32_t strip, FuzzReader& in) {
    if (!FrameIsValid(strip)) return;
    for (uint32_t c = FrameGetRelated(strip, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(strip, FRAME_REL_CHILD_NEXT, c))
        HUD_BROADCAST_FUZZ_CHECK(FrameGetChildCode(c) < GM_EFFECT_UPKEEP_TERM);
    static const uint32_t s_sizes[] = {0, 1, 52, 104, 520, 100000};
    MathVec2 size = {};
    FrameMeasure(&size, strip, {(float)in.Pick(s_sizes), (float)in.Pick(s_sizes)});
    HUD_BROADCAST_FUZZ_CHECK(std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 0 && size.y >= 0);
}

void HudBroadcastFuzzAct(HudFuzzState& s, FuzzReader& in) {
    HudFuzzWorld& w = *s_hudWorld;
    switch (in.Byte() % 13) {
    case 0: { // a buff lies on an agent
        // Braced initialisers evaluate left to right, so the same bytes always fill the same
        // fields. The start tick is taken back from the scripted clock and may wrap below zero.
        const CharBuffTarget entry = {HudFuzzId(in), in.Word(), HudFuzzId(in), HudFuzzAgent(in), HudFuzzSeconds(in), w.now - in.Unit()};
        // Past 64 entries the broadcast still goes out, but the enumeration no longer shows the
        // new buff.
        if (w.targets.size() < 64) w.targets.push_back(entry);
        // The message draws its own agent, which may differ from the one in the record. It points
        // at the local record, which lives only until this case ends.
        const CharUiBuffTarget msg = {HudFuzzAgent(in), &entry};
        FrameBroadcastMsg(CHAR_UI_BUFF_TARGET_ADD, (uintptr_t)&msg, nullptr);
        break;
    }
    case 1: {
        const CharUiBuffExtend msg = {in.Word(), HudFuzzId(in), HudFuzzSeconds(in)};
        FrameBroadcastMsg(CHAR_UI_BUFF_TARGET_EXTEND, (uintptr_t)&msg, nullptr);
        break;
    }
    case 2: {
        const uint32_t buffId = HudFuzzId(in);
        FrameBroadcastMsg(CHAR_UI_BUFF_TARGET_REMOVE, (uintptr_t)&buffId, nullptr);
        break;
    }
    case 3: {
        const CharBuffSource entry = {HudFuzzId(in), in.Word(), HudFuzzId(in), HudFuzzAgent(in)};
        if (w.sources.size() < 64) w.sources.push_back(entry);
        const CharUiBuffSource msg = {HudFuzzAgent(in), &entry};
        FrameBroadcastMsg(CHAR_UI_BUFF_SOURCE_ADD, (uintptr_t)&msg, nullptr);
        break;
    }
    case 4: {
        const CharUiBuffRemoved msg = {HudFuzzAgent(in), HudFuzzId(in)};
        FrameBroadcastMsg(CHAR_UI_BUFF_SOURCE_REMOVE, (uintptr_t)&msg, nullptr);
        break;
    }
    case 5: { // morale, kept by the module as broadcast
        const CharUiMorale msg = {HudFuzzAgent(in), in.Byte() & 1 ? 100u : in.Word()};
        // Stored before the broadcast, so a handler that asks for the morale while handling the
        // message gets the new value.
        w.morale[msg.agent] = msg.morale;
        FrameBroadcastMsg(CHAR_UI_MORALE, (uintptr_t)&msg, nullptr);
        break;
    }
    case 6: { // the agent's count
        // An odd byte forces a count of zero; otherwise any word is used.
        const CharUiValuePair msg = {HudFuzzAgent(in), in.Byte() & 1 ? 0u : in.Word()};
        w.count[msg.a] = msg.b;
        FrameBroadcastMsg(CHAR_UI_KEYED_VALUE, (uintptr_t)&msg, nullptr);
        break;
    }
    case 7: { // bundles
        const uint32_t agent = HudFuzzAgent(in);
        if (in.Byte() & 1) {
            const CharUiAgentValue msg = {agent, in.Byte() & 1 ? 0u : in.Word()};
            // Only the player's bundle is kept, since agentBundle answers 0 for everyone else.
            if (agent == HUD_FUZZ_PLAYER) w.bundle = msg.value;
            FrameBroadcastMsg(CHAR_UI_BUNDLE_TAKEN, (uintptr_t)&msg, nullptr);
        } else {
            const CharUiAgent msg = {agent};
            if (agent == HUD_FUZZ_PLAYER) w.bundle = 0;
            FrameBroadcastMsg(CHAR_UI_BUNDLE_DROPPED, (uintptr_t)&msg, nullptr);
        }
        break;
    }
    case 8: { // the strips show another agent, or another size or mode
        const uint32_t agent = HudFuzzAgent(in);
        const uint32_t strip = in.Byte() & 1 ? s.strip : s.upkeep;
        // With the strip gone, the remaining operands stay unread and the next operation starts
        // from them.
        if (FrameIsValid(strip)) {
            FrameSendMsg(strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
            // The icon size may be zero, negative, infinite or NaN.
            const float size = HudFuzzSeconds(in);
            FrameSendMsg(strip, GM_EFFECT_MSG_SET_ICON_SIZE, (uintptr_t)&size, nullptr);
            FrameSendMsg(strip, GM_EFFECT_MSG_SET_MODE, in.Byte() % 4, nullptr);
            FrameSetRect(strip, {(float)in.Unit(), (float)in.Unit()}, {(float)(in.Unit() % 2048), (float)(in.Unit() % 2048)});
        }
        break;
    }
    case 9: { // time steps
        // Dividing by 8 keeps steps short: 30 becomes 3.75 and 0.5 becomes 0.0625.
        const FrameMsgTimeStep step = {HudFuzzSeconds(in) / 8, 0.016f};
        // Infinite, NaN and negative steps are not broadcast, yet the clock below still advances.
        if (std::isfinite(step.smoothed) && step.smoothed >= 0 && step.smoothed < 100)
            FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
        w.now += in.Unit();
        break;
    }
    case 12: { // a click on an icon of either strip, or on the bundle button's frame
        const uint32_t strip = in.Byte() & 1 ? s.strip : s.upkeep;
        if (!FrameIsValid(strip)) break;
        uint32_t target = FrameGetRelated(strip, FRAME_REL_CHILD_FIRST, 0);
        // Skips up to seven siblings. When the children run out first, as with three icons and a
        // skip of five, the target becomes 0 and no click is sent.
        for (unsigned skip = in.Byte() % 8; target && skip; --skip) target = FrameGetRelated(strip, FRAME_REL_CHILD_NEXT, target);
        if (!target) break;
        FrameMsgMouse mouse = {};
        mouse.button = in.Byte() % 3;
        // The mask leaves only the double-click bit of the random byte.
        mouse.flags = in.Byte() & FRAME_MOUSE_DOUBLE_CLICK;
        mouse.buttonState = in.Byte() & 1;
        FrameMsgSend(FrameArg(target), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        break;
    }
    case 10:
        HudFuzzCheckStrip(s.strip, in);
        HudFuzzCheckStrip(s.upkeep, in);
        break;
    case 11: // the skill bar, the monitor and the warm-up
        HudSkillFuzzAct(s_hudSkillFrames, in);
        break;
    default:
        FuzzFramePass(in.Byte() * 16);
        PropContextSet(s_hudFuzzContext->property);
        break;
    }
}

} // namespace

// Oversized input returns before any setup, so there is nothing to undo. The archive and the call
// table are static and shared by all inputs, while the world and the frames are made anew for
// each.
int HudBroadcastFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("HudBroadcastFuzz");
    (void)s_archive;
    static const GmEffectCalls s_calls = HudBroadcastFuzzCalls();
    HudFuzzWorld world;
    s_hudWorld = &world;
    GmEffectSetCallsForTest(&s_calls);
    s_hudFuzzInput = data;
    s_hudFuzzSize = size;
    FuzzReader in = {data, size, 0};
    // Cleared so that the check after the start proves the start handler ran for this input.
    s_hudFuzzContext = nullptr;
    FuzzFrameStart(HudBroadcastFuzzStart);
    HUD_BROADCAST_FUZZ_CHECK(s_hudFuzzContext != nullptr);
    PropContextSet(s_hudFuzzContext->property);
    UiIconInit();
    HudFuzzState s = {};
    const uint32_t player = HUD_FUZZ_PLAYER;
    s.strip = FrameCreate(0, 0x4000, 77, GmEffectProc, 0, nullptr);
    FrameSetRect(s.strip, {700, 10}, {300, 104});
    // Both strips begin on the player; operation 8 may later move either to another agent.
    FrameSendMsg(s.strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&player, nullptr);
    s.upkeep = FrameCreate(0, 0x3000, 115, GmEffectProc, 0, nullptr);
    FrameSetRect(s.upkeep, {10, 600}, {52, 300});
    FrameSendMsg(s.upkeep, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&player, nullptr);
    s.bundle = FrameCreate(0, 0, 106, GmBundleProc, 0, nullptr);
    // Lives on this stack frame, so the skill part must be stopped before the function returns.
    HudSkillFuzzWorld skillWorld;
    HudSkillFuzzStart(&skillWorld);
    s_hudSkillFrames = HudSkillFuzzCreate();
    for (unsigned step = 0; in.More() && step < 96; ++step) HudBroadcastFuzzAct(s, in);
    HudSkillFuzzStop(s_hudSkillFrames);
    // An operation may already have destroyed a frame, and the validity test prevents destroying
    // it twice.
    for (const uint32_t frame : {s.strip, s.upkeep, s.bundle})
        if (frame && FrameIsValid(frame)) FrameDestroy(frame);
    UiIconShutdown();
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    // The table goes before the world pointer is cleared, because its calls dereference that
    // pointer.
    GmEffectSetCallsForTest(nullptr);
    s_hudWorld = nullptr;
    return 0;
}
