// CompassCanvasFuzz.cpp: the compass canvas and targets under random sequences of the player's drawing (mouse
// down, moves and ups at any points), other players' strokes (any sender, stroke id, knot count and knots),
// pings, agent pings, flag moves (any agent, position and plane), paths, quest markers and frames of any
// length with any centre and direction: nothing may assert, and after every frame the stroke geometry stays
// within its 16-bit indices (every index below the vertex count, at most 65,535 vertices), no stroke holds
// more than its bound of points, at most 8 pings live and the dots stay within their bound.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/Compass/CompassCanvas.h"
#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"
#include "Vq/Ui/Game/Compass/CompassTarget.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The input under test, set before anything else runs, so that a failed check can hand the
// offending bytes to FuzzCheckFailed from wherever it fires, callbacks included.
const uint8_t* s_compassCanvasFuzzInput = nullptr;
size_t s_compassCanvasFuzzSize = 0;

// Expands to a single expression, so it can stand as the whole body of a loop or lambda. The
// condition is evaluated once, and its text goes into the report.
#define COMPASS_CANVAS_FUZZ_CHECK(ok)                                                                        \
    ((ok) ? (void)0                                                                                          \
          : FuzzCheckFailed("CompassCanvasFuzz", #ok, __LINE__, s_compassCanvasFuzzInput, s_compassCanvasFuzzSize))

// Agents are numbered from 1 and agent n lives in slot n - 1; 0 means no agent. The callbacks
// below use 1 as the focus agent, 2 as the selected target and 4 to 6 as heroes.
constexpr unsigned COMPASS_CANVAS_FUZZ_AGENTS = 6;
constexpr MathRect COMPASS_CANVAS_FUZZ_RECT = {0, 20, 200, 220};

struct CompassCanvasFuzzAgent {
    MathVec2 position;
    bool valid;
};
CompassCanvasFuzzAgent s_compassCanvasFuzzAgents[COMPASS_CANVAS_FUZZ_AGENTS];
uint32_t s_compassCanvasFuzzNow;
bool s_compassCanvasFuzzLocked;
EventContext* s_compassCanvasFuzzContext = nullptr;
uint32_t s_compassCanvasFuzzFrame = 0;

// Returns null for 0, for numbers above 6 and for an agent currently marked invalid. The range
// tests come first because they guard the index: agent 0 would wrap agent - 1, and agent 7 would
// read past the array.
const CompassCanvasFuzzAgent* CompassCanvasFuzzFind(uint32_t agent) {
    return agent && agent <= COMPASS_CANVAS_FUZZ_AGENTS && s_compassCanvasFuzzAgents[agent - 1].valid
               ? &s_compassCanvasFuzzAgents[agent - 1]
               : nullptr;
}

// The table is built once and serves every run, because its lambdas capture nothing and read the
// file's statics at call time. Anything a run changes must therefore live in those statics, not in
// the table.
const CompassCanvasCalls& CompassCanvasFuzzCalls() {
    static const CompassCanvasCalls s_calls = [] {
        CompassCanvasCalls calls = {};
        calls.timeMs = [] { return s_compassCanvasFuzzNow; };
        calls.avValidate = [](uint32_t agent) { return CompassCanvasFuzzFind(agent) != nullptr; };
        // An agent that is unknown or no longer valid reports the origin, so the callback never
        // dereferences null.
        calls.avPosition = [](uint32_t agent) {
            return CompassCanvasFuzzFind(agent) ? CompassCanvasFuzzFind(agent)->position : MathVec2{0, 0};
        };
        calls.agentPosition = calls.avPosition;
        calls.avFocusAgent = [] { return 1u; };
        calls.avSelectTarget = [] { return 2u; };
        // Bit n of the mask stands for agent n, so bit 0 selects nobody: a mask of 6 adds agents 1
        // and 2. Agents are added even while invalid, which leaves validation to the caller.
        calls.avEnumAgents = [](uint32_t mask, TArray<uint32_t>* out) {
            for (uint32_t agent = 1; agent <= COMPASS_CANVAS_FUZZ_AGENTS; ++agent)
                if (mask & (1u << agent)) out->Add(agent);
        };
        // Gives each agent its own opaque grey: agent 2 becomes 0xFF222222. The product stays
        // clear of the alpha byte up to agent 15.
        calls.avAgentColor = [](uint32_t agent) { return 0xFF000000u | agent * 0x111111u; };
        calls.avSetFlagGhost = [](unsigned flag, const MapPoint&) { COMPASS_CANVAS_FUZZ_CHECK(flag < COMPASS_FLAGS); };
        calls.avClearFlagGhost = [](unsigned flag) { COMPASS_CANVAS_FUZZ_CHECK(flag < COMPASS_FLAGS); };
        calls.isObserver = [] { return false; };
        calls.mapKind = [] { return 1u; };
        calls.compassLocked = [] { return s_compassCanvasFuzzLocked; };
        // Checks the player's own drawing on its way out: a message must carry at least one knot
        // and no more than the message bound.
        calls.sendDraw = [](uint32_t, unsigned count, const uint32_t*) {
            COMPASS_CANVAS_FUZZ_CHECK(count >= 1 && count <= COMPASS_MSG_KNOTS);
        };
        calls.sendHeroFlag = [](uint32_t, const MapPoint&) {};
        calls.sendPartyFlag = [](const MapPoint&) {};
        // Indexes 0 to 2 give agents 4 to 6, and 0 from index 3 on says there are no more heroes.
        // The caller may pass a null flag; otherwise it receives a position with both coordinates
        // infinite.
        calls.heroAgent = [](unsigned index, MapPoint* flag) -> uint32_t {
            if (index >= 3) return 0;
            if (flag) *flag = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0};
            return 4 + index;
        };
        calls.partyFlag = [] {
            return MapPoint{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0};
        };
        calls.activeQuest = [](uint32_t*, MathVec2*) { return false; };
        calls.heroName = [](uint32_t) -> const wchar* { return nullptr; };
        calls.uiPlaySound = [](uint32_t) {};
        calls.playSound = [](uint32_t) -> void* { return nullptr; };
        calls.closeSound = [](void*) {};
        return calls;
    }();
    return s_calls;
}

// Picks from a fixed set of float bit patterns instead of using raw input bits, so extremes such
// as infinities, NaN and the largest finite values turn up often.
float CompassCanvasFuzzFloat(FuzzReader& in) {
    static const uint32_t s_values[] = {0x00000000, 0x3F800000, 0x447A0000, 0xC47A0000, 0x459C4000, 0xC59C4000,
                                        0x42C80000, 0x4B000000, 0x43480000, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000,
                                        0xFF800000, 0x7FC00000};
    const uint32_t bits = in.Pick(s_values);
    float value;
    // Copying the bytes reinterprets the bits as a float without breaking the aliasing rules.
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Infinities and NaN become 0, but the largest finite floats pass through, so arithmetic on the
// result can still overflow.
float CompassCanvasFuzzFinite(FuzzReader& in) {
    const float value = CompassCanvasFuzzFloat(in);
    return std::isfinite(value) ? value : 0.0f;
}

// Runs as the callback given to FuzzFrameStart. It keeps the active event context and the new
// frame for the caller, which needs both before it can build the canvas and target.
void CompassCanvasFuzzStart(const EventHdr*, const void*) {
    s_compassCanvasFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_compassCanvasFuzzFrame = FrameCreate(0, 0, 14, nullptr, 0, nullptr);
    FrameSetRect(s_compassCanvasFuzzFrame, {0, 0}, {200, 220});
}

void CompassCanvasFuzzCheck(const CompassCanvas& canvas, const CompassTarget& target) {
    COMPASS_CANVAS_FUZZ_CHECK(canvas.VertexCount() <= COMPASS_VERTICES_MAX);
    COMPASS_CANVAS_FUZZ_CHECK(canvas.IndexCount() % 6 == 0);
    for (unsigned i = 0; i < canvas.IndexCount(); ++i) COMPASS_CANVAS_FUZZ_CHECK(canvas.Indices()[i] < canvas.VertexCount());
    COMPASS_CANVAS_FUZZ_CHECK(canvas.PingCount() <= COMPASS_PINGS_MAX);
    // These ranges match the sender (modulo 4) and stroke id (modulo 16) that the remote drawing
    // actions use, so widen them together or some strokes go unchecked.
    for (uint32_t sender = 0; sender < 4; ++sender) {
        for (uint32_t id = 0; id < 16; ++id) {
            if (const CompassStroke* stroke = canvas.FindStroke(sender, id))
                COMPASS_CANVAS_FUZZ_CHECK(stroke->points.Count() <= COMPASS_STROKE_POINTS_MAX);
        }
    }
    COMPASS_CANVAS_FUZZ_CHECK(target.DotCount() <= COMPASS_DOTS_MAX);
}

// One byte modulo 13 chooses the action: 0 to 11 change state, and 12 falls to the default, which
// builds a frame. Only that case runs the checks, so damage done by an earlier action shows at the
// next frame.
void CompassCanvasFuzzAct(FuzzReader& in, CompassCanvas& canvas, CompassTarget& target) {
    const uint8_t op = in.Byte() % 13;
    switch (op) {
    // Braces fix the evaluation order from left to right, so the first coordinate is read from the
    // stream before the second and an input replays the same way.
    case 0: canvas.BeginStroke({CompassCanvasFuzzFinite(in), CompassCanvasFuzzFinite(in)}); break;
    case 1: canvas.OnMouseMove({CompassCanvasFuzzFinite(in), CompassCanvasFuzzFinite(in)}); break;
    case 2: canvas.OnMouseUp({CompassCanvasFuzzFinite(in), CompassCanvasFuzzFinite(in)}); break;
    case 3: {
        const uint32_t sender = in.Byte() % 4, id = in.Byte() % 16;
        const unsigned count = in.Byte() % 20;
        // The count is at most 19, so at most 38 of the 40 entries are filled. A count of 0 is
        // passed on too.
        int32_t knots[2 * 20];
        for (unsigned i = 0; i < 2 * count; ++i) knots[i] = (int16_t)in.Unit();
        canvas.AddRemoteKnots(sender, id, count, knots);
        break;
    }
    // Pings take infinities and NaN as well, unlike the mouse points, which are kept finite.
    case 4: canvas.AddPing({CompassCanvasFuzzFloat(in), CompassCanvasFuzzFloat(in)}, in.Word()); break;
    // Gives 0 to 7, of which 0 and 7 name no agent, so pings for unknown agents are covered.
    case 5: canvas.AddAgentPing(in.Byte() % (COMPASS_CANVAS_FUZZ_AGENTS + 2)); break;
    case 6: {
        const uint32_t agent = in.Byte() % 8;
        const MapPoint p = {CompassCanvasFuzzFloat(in), CompassCanvasFuzzFloat(in), in.Byte() % 3u, 0};
        canvas.OnFlagMoved(agent, p, in.Byte() & 1);
        break;
    }
    case 7: {
        MathVec2 points[24];
        // Gives 0 to 24, so the largest count exactly fills the array; raising the modulus means
        // enlarging it.
        const unsigned count = in.Byte() % 25;
        for (unsigned i = 0; i < count; ++i) points[i] = {CompassCanvasFuzzFinite(in), CompassCanvasFuzzFinite(in)};
        canvas.SetPath(count, points);
        break;
    }
    case 8: {
        const unsigned agent = in.Byte() % COMPASS_CANVAS_FUZZ_AGENTS;
        // The agent is invalid only when the low two bits of the byte are both zero, one value in
        // four, so agents can vanish and return in the middle of a run.
        s_compassCanvasFuzzAgents[agent] = {{CompassCanvasFuzzFinite(in), CompassCanvasFuzzFinite(in)}, (in.Byte() & 3) != 0};
        s_compassCanvasFuzzLocked = in.Byte() & 1;
        break;
    }
    case 9:
        target.SetQuestMarker((int32_t)in.Byte(), {CompassCanvasFuzzFloat(in), CompassCanvasFuzzFloat(in)}, in.Byte() & 1);
        break;
    case 10: {
        // The broadcasts as the character and party modules send them (a drawing's count unchecked here).
        CharUiMapDrawKnot knots[20];
        // All 20 knots are filled because the count below can reach 20.
        for (CharUiMapDrawKnot& k : knots) k = {(int16_t)in.Unit(), (int16_t)in.Unit()};
        const CharUiMapDraw draw = {in.Byte() % 4u, in.Byte() % 16u, in.Byte() % 21u, knots};
        const CharUiMapPing ping = {(int16_t)in.Unit(), (int16_t)in.Unit(), in.Word()};
        const CharUiHeroPosition hero = {4u + in.Byte() % 4u, CompassCanvasFuzzFloat(in), CompassCanvasFuzzFloat(in), in.Byte() % 2u, 0};
        const PartyUiWords3 call = {1, in.Byte() % (COMPASS_CANVAS_FUZZ_AGENTS + 2u), 0};
        // All four payloads are read before this choice, so the action uses the same operands
        // whichever message is sent.
        switch (in.Byte() % 4) {
        case 0: canvas.OnUiMsg(CHAR_UI_MAP_DRAW, &draw, nullptr); break;
        case 1: canvas.OnUiMsg(CHAR_UI_MAP_PING, &ping, nullptr); break;
        case 2: canvas.OnUiMsg(CHAR_UI_HERO_POSITION, &hero, nullptr); break;
        default: canvas.OnUiMsg(UI_MSG_PARTY_NEWEST, &call, nullptr); break;
        }
        break;
    }
    case 11: {
        const CharUiQuest quest = {in.Byte() % 4u, {CompassCanvasFuzzFloat(in), CompassCanvasFuzzFloat(in), 0, 0}, 0, 0};
        const uint32_t removed = in.Byte() % 4u;
        static const uint32_t s_ids[] = {CHAR_UI_QUEST_ADD, CHAR_UI_QUEST_ACTIVE_CLEAR, CHAR_UI_QUEST_MARKER,
                                         CHAR_UI_QUEST_REMOVE, CHAR_UI_QUEST_ACTIVE, CHAR_UI_QUEST_MARKER_FLAGGED};
        const uint32_t id = s_ids[in.Byte() % 6];
        // The remove message carries a pointer to a bare quest id, while the others carry the
        // whole quest record; the payload must match the message id.
        target.OnQuestMsg(id, id == CHAR_UI_QUEST_REMOVE ? (const void*)&removed : (const void*)&quest);
        break;
    }
    default: {
        // Time moves on by 0 to 255 ms, or by multiples of 64 ms up to 16,320, so both short
        // frames and long gaps occur.
        s_compassCanvasFuzzNow += in.Byte() * (in.Byte() % 4 == 0 ? 64u : 1u);
        // The factor is a full turn divided by 256. A byte of 64 gives a quarter turn, so the
        // direction below becomes about {1, 0}; a byte of 0 gives {0, 1}.
        const float angle = (float)in.Byte() * 0.0245436926f;
        const MathVec2 r = {std::sin(angle), std::cos(angle)};
        const MathVec2 centre = {CompassCanvasFuzzFinite(in), CompassCanvasFuzzFinite(in)};
        canvas.BuildStrokes(centre, r);
        target.Update(centre, r, r, (float)in.Byte() / 64.0f);
        CompassCanvasFuzzCheck(canvas, target);
        break;
    }
    }
}

} // namespace

int CompassCanvasFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("CompassCanvasFuzz");
    (void)s_archive;
    s_compassCanvasFuzzInput = data;
    s_compassCanvasFuzzSize = size;
    FuzzReader in = {data, size, 0};
    // Agents start valid, 100 units apart from 0 to 500. Resetting this state on each run keeps a
    // result dependent on its input alone.
    for (unsigned i = 0; i < COMPASS_CANVAS_FUZZ_AGENTS; ++i) s_compassCanvasFuzzAgents[i] = {{100.0f * i, 0}, true};
    // The clock starts 4,096 ms before the 32-bit counter wraps to 0, so a run with a few long
    // frames crosses the wrap and exercises time differences across it.
    s_compassCanvasFuzzNow = 0xFFFFF000u;
    s_compassCanvasFuzzLocked = false;
    CompassCanvasSetCallsForTest(&CompassCanvasFuzzCalls());
    // Cleared so that the check after FuzzFrameStart proves the callback ran in this run, not an
    // earlier one.
    s_compassCanvasFuzzContext = nullptr;
    s_compassCanvasFuzzFrame = 0;
    FuzzFrameStart(CompassCanvasFuzzStart);
    COMPASS_CANVAS_FUZZ_CHECK(s_compassCanvasFuzzContext && s_compassCanvasFuzzFrame);
    PropContextSet(s_compassCanvasFuzzContext->property);
    {
        // The inner scope destroys the target and canvas while the property context, the frame and
        // the test calls are still in place; the teardown below relies on that order.
        CompassCanvas canvas(s_compassCanvasFuzzFrame, COMPASS_CANVAS_FUZZ_RECT, nullptr);
        CompassTarget target(s_compassCanvasFuzzFrame, COMPASS_CANVAS_FUZZ_RECT, nullptr);
        for (unsigned step = 0; in.More() && step < 512; ++step) CompassCanvasFuzzAct(in, canvas, target);
        // Actions after the last frame would otherwise go unchecked, as would an input with no
        // frame action at all.
        canvas.BuildStrokes({0, 0}, {0, 1});
        CompassCanvasFuzzCheck(canvas, target);
    }
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    // Removed last, so the test calls stay installed through the final frame pass and shutdown.
    CompassCanvasSetCallsForTest(nullptr);
    return 0;
}
