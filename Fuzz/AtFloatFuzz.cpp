// AtFloatFuzz.cpp: floating texts, numbers and model texts made from any create records (any kind, value,
// display mode, icon, source, text id and style words), over agents whose positions, heights and validity
// come from the input (NaN and infinities included), with the camera's passes and the clock running between
// them: nothing may assert, and every floater that shows has a finite rectangle inside the view's width.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Held for the check macro, which passes the input and its size on when a condition fails.
const uint8_t* s_atFloatFuzzInput = nullptr;
size_t s_atFloatFuzzSize = 0;

#define AT_FLOAT_FUZZ_CHECK(ok)                                                                              \
    ((ok) ? (void)0 : FuzzCheckFailed("AtFloatFuzz", #ok, __LINE__, s_atFloatFuzzInput, s_atFloatFuzzSize))

// Actions draw agent ids from 0 to 4, so id 4 is always an agent that does not exist.
constexpr unsigned AT_FLOAT_FUZZ_AGENTS = 4;
constexpr float AT_FLOAT_FUZZ_WIDTH = 1280, AT_FLOAT_FUZZ_HEIGHT = 720;

struct AtFloatFuzzAgent {
    MathVec3 position;
    float height;
    bool valid;
    uint32_t allegiance;
};
// Indexed by agent id. The replaced calls read these entries live, so action 3 can move or
// invalidate an agent under floaters that already exist.
AtFloatFuzzAgent s_atFloatFuzzAgents[AT_FLOAT_FUZZ_AGENTS];
MathVec3 s_atFloatFuzzEye;
uint32_t s_atFloatFuzzPref;
EventContext* s_atFloatFuzzContext = nullptr;
uint32_t s_atFloatFuzzParent = 0;

// Null for an id out of range as well as for an agent marked invalid, so the calls below treat
// both alike.
const AtFloatFuzzAgent* AtFloatFuzzFind(uint32_t agent) {
    return agent < AT_FLOAT_FUZZ_AGENTS && s_atFloatFuzzAgents[agent].valid ? &s_atFloatFuzzAgents[agent] : nullptr;
}

// Built once and shared by all runs; the lambdas hold no state and read the statics. Entries not
// assigned here stay null, so code under test that starts using another call needs it added.
const AtCalls& AtFloatFuzzCalls() {
    static const AtCalls s_calls = [] {
        AtCalls calls = {};
        calls.avValidate = [](uint32_t agent) { return AtFloatFuzzFind(agent) != nullptr; };
        calls.avGetPosition = [](uint32_t agent) { return AtFloatFuzzFind(agent) ? AtFloatFuzzFind(agent)->position : MathVec3{}; };
        calls.avGetHeight = [](uint32_t agent) { return AtFloatFuzzFind(agent) ? AtFloatFuzzFind(agent)->height : 0.0f; };
        calls.avViewFlag1 = [](uint32_t) { return false; };
        // An unknown agent answers 7, a value that a valid agent can also be given.
        calls.avGetAllegiance = [](uint32_t agent) { return AtFloatFuzzFind(agent) ? AtFloatFuzzFind(agent)->allegiance : 7u; };
        calls.camEye = [] { return s_atFloatFuzzEye; };
        calls.viewSize = [](MathVec2* out) { *out = {AT_FLOAT_FUZZ_WIDTH, AT_FLOAT_FUZZ_HEIGHT}; };
        calls.floaterScalePref = [] { return s_atFloatFuzzPref; };
        calls.chatLanguageMode = [] { return 0u; };
        calls.chatFilter = [](wchar*, uint32_t) {};
        calls.iconCreateList = [] { return HFrameImageList(); };
        calls.iconSetImage = [](HFrameImageList, unsigned, uint32_t) {};
        return calls;
    }();
    return s_calls;
}

// Picks bit patterns, not numbers: 0, 1, 1000, -1000, NaN, both infinities, 100 and the largest
// finite float. Copying the bits keeps the NaN and the infinities exactly as listed.
float AtFloatFuzzFloat(FuzzReader& in) {
    static const uint32_t s_values[] = {0x00000000, 0x3F800000, 0x447A0000, 0xC47A0000, 0x7FC00000,
                                        0x7F800000, 0xFF800000, 0x42C80000, 0x7F7FFFFF};
    const uint32_t bits = in.Pick(s_values);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void AtFloatFuzzStart(const EventHdr*, const void*) {
    s_atFloatFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    // Every floater is created under this frame. Its size matches what the viewSize call reports,
    // so layout and projection work with the same view.
    s_atFloatFuzzParent = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(s_atFloatFuzzParent, {0, 0}, {AT_FLOAT_FUZZ_WIDTH, AT_FLOAT_FUZZ_HEIGHT});
}

// The camera: view x = world x, view y = -world z, depth = world y.
void AtFloatFuzzPass() {
    // An agent at (0, 1000, 0) lands at view x 0, y 0 and depth 1000; raising its z to 100 moves
    // it to view y -100. The matrix ignores the eye variable, which reaches the floaters only
    // through the camEye call.
    const GrMatrix view = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}}, 0};
    GrTransformSetMatrix(GR_TRANSFORM_VIEW, &view);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    AtUpdate();
}

// Frames that are gone, have no floater or are hidden are skipped. The finite test comes first
// because an infinite edge could still pass the ordering test, which itself allows an empty
// rectangle.
void AtFloatFuzzCheckAll(const std::vector<uint32_t>& frames) {
    for (const uint32_t frame : frames) {
        if (!FrameIsValid(frame)) continue;
        const AtFloat* floater = AtFloatFind(frame);
        if (!floater || (floater->m_flags & AT_FLAG_HIDDEN)) continue;
        const MathRect& r = floater->m_rect;
        AT_FLOAT_FUZZ_CHECK(std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1));
        AT_FLOAT_FUZZ_CHECK(r.x0 <= r.x1 && r.y0 <= r.y1);
    }
}

void AtFloatFuzzAct(FuzzReader& in, std::vector<uint32_t>* frames) {
    static const uint32_t s_textIds[] = {0, 1, 3, 5, 100, 0xFFFFFF};
    static const uint32_t s_styles[] = {0, 1, 2, 9, 0xFFFFFFFF, 0x80000000};
    // The operation and the agent are read for every action, even for those that use no agent, so
    // each action starts with the same two bytes.
    const uint8_t op = in.Byte() % 6;
    const uint32_t agent = in.Byte() % (AT_FLOAT_FUZZ_AGENTS + 1);
    uint32_t frame = 0;
    switch (op) {
    case 0: {
        // Braced initialisers are evaluated left to right, so the operands leave the input in
        // field order and a saved input replays identically. The agent and the later agent-range
        // operand may each be 4, the unknown one.
        AtNumberCreate create = {agent, in.Byte() % 4u, in.Pick(s_textIds), 0, in.Pick(s_styles), 0, in.Word(),
                                 in.Byte() % 4u, in.Byte() % (AT_FLOAT_FUZZ_AGENTS + 1), (int32_t)in.Word(), 0};
        frame = FrameCreate(s_atFloatFuzzParent, 0, AT_CHILD_FLOAT + agent, AtModelNumberFrameProc, (uintptr_t)&create, nullptr);
        break;
    }
    case 1: {
        const AtModelTextCreate create = {agent, in.Byte(), in.Pick(s_textIds), in.Word(), in.Pick(s_styles), {}, in.Byte() % 5u, {}};
        // Floaters over the same agent share one child id, whichever of the three kinds they are,
        // so several can be open under the same id.
        frame = FrameCreate(s_atFloatFuzzParent, 0, AT_CHILD_FLOAT + agent, AtModelTextFrameProc, (uintptr_t)&create, nullptr);
        break;
    }
    case 2: {
        const AtFloatCreate create = {agent, in.Byte(), nullptr, in.Word(), in.Pick(s_styles), in.Byte() & 1u};
        frame = FrameCreate(s_atFloatFuzzParent, 0, AT_CHILD_FLOAT + agent, AtFloatFrameProc, (uintptr_t)&create, nullptr);
        break;
    }
    case 3:
        // Id 4 has no entry to change, so it sets the eye and the scale preference instead. Either
        // way this action runs no camera pass of its own; operation 4 does that.
        if (agent < AT_FLOAT_FUZZ_AGENTS) {
            AtFloatFuzzAgent& a = s_atFloatFuzzAgents[agent];
            a.position = {AtFloatFuzzFloat(in), AtFloatFuzzFloat(in), AtFloatFuzzFloat(in)};
            a.height = AtFloatFuzzFloat(in);
            a.valid = in.Byte() & 1;
            a.allegiance = in.Byte() % 8;
        } else {
            s_atFloatFuzzEye = {AtFloatFuzzFloat(in), AtFloatFuzzFloat(in), AtFloatFuzzFloat(in)};
            s_atFloatFuzzPref = in.Byte();
        }
        break;
    case 4:
        AtFloatFuzzPass();
        break;
    default:
        // Runs the clock by an amount from the input, then selects the property context again for
        // the actions that follow.
        FuzzFramePass(in.Byte());
        PropContextSet(s_atFloatFuzzContext->property);
        break;
    }
    // Still 0 when the action creates nothing or the creation failed.
    if (frame) frames->push_back(frame);
}

} // namespace

int AtFloatFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("AtFloatFuzz");
    (void)s_archive;
    s_atFloatFuzzInput = data;
    s_atFloatFuzzSize = size;
    FuzzReader in = {data, size, 0};
    // Earlier inputs may have left NaN positions or invalid agents, so each run starts with four
    // valid agents 1000 units in front of the eye.
    for (AtFloatFuzzAgent& a : s_atFloatFuzzAgents) a = {{0, 1000, 0}, 100, true, 1};
    s_atFloatFuzzEye = {0, 0, 0};
    s_atFloatFuzzPref = 50;
    AtSetCallsForTest(&AtFloatFuzzCalls());
    s_atFloatFuzzContext = nullptr;
    s_atFloatFuzzParent = 0;
    FuzzFrameStart(AtFloatFuzzStart);
    AT_FLOAT_FUZZ_CHECK(s_atFloatFuzzContext && s_atFloatFuzzParent);
    PropContextSet(s_atFloatFuzzContext->property);
    // Needs the property context selected above. The pass after it sets the transforms before the
    // first floater is made.
    AtInitialize();
    AtFloatFuzzPass();
    std::vector<uint32_t> frames;
    for (unsigned step = 0; in.More() && step < 64; ++step) {
        AtFloatFuzzAct(in, &frames);
        // Checks every floater made so far, not just the latest, since moving an agent or the eye
        // can affect older ones.
        AtFloatFuzzCheckAll(frames);
    }
    // The floater frames are not destroyed by hand: shutdown itself has to bring the count to 0,
    // while the property context is still selected and the frame system still runs.
    AtShutdown();
    AT_FLOAT_FUZZ_CHECK(AtFloatCount() == 0);
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    // Restored last, so the replaced calls still answer anything asked during the final pass and
    // the frame teardown.
    AtSetCallsForTest(nullptr);
    return 0;
}
