// NpcDialogFuzz.cpp: the talking windows over what the server's messages bring: NPC dialogs opened with any
// kind, agent and body (raw coded units, so markup with any anchors), option records of any type, value,
// skill and web-page id, clicks on their lines, web decisions from anywhere; dialogue bubbles and blurb
// lines with any texts, kinds and times; the passes of the fake clock between. Nothing may assert, every
// measured size is finite and within its cap, and a page answers at most once.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Base/Services/Url.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmNpcLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

// Kept outside the entry point because the check macro also runs in helpers and in the openUrl
// callback, none of which is handed the raw input.
const uint8_t* s_npcFuzzInput = nullptr;
size_t s_npcFuzzSize = 0;

// An expression rather than a block, so it can stand after an if without braces; the failed
// condition is reported by its source text.
#define NPC_DIALOG_FUZZ_CHECK(ok)                                                                            \
    ((ok) ? (void)0 : FuzzCheckFailed("NpcDialogFuzz", #ok, __LINE__, s_npcFuzzInput, s_npcFuzzSize))

// Cleared before each FuzzFrameStart, so a non-null value afterwards proves that the start
// callback ran for this input.
EventContext* s_npcFuzzContext = nullptr;
// Counts both answer messages together, so one of each for the same dialog already breaks the
// limit of one.
unsigned s_npcFuzzAnswers = 0;

void NpcDialogFuzzStart(const EventHdr*, const void*) {
    s_npcFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

// The stubs keep no state but the answer count and reply from the agent id, so an input replays
// alike. Agent 3, for example, is a player character with a non-null name, while agent 4 is not
// one and gets null for both names.
GmNpcCalls NpcDialogFuzzCalls() {
    GmNpcCalls calls = {};
    calls.speakerComposite = [](uint32_t) -> HComposite { return nullptr; };
    calls.closeComposite = [](HComposite) {};
    calls.appearance = [](uint32_t) { return 0u; };
    calls.isPlayerChar = [](uint32_t agent) { return (agent & 1) != 0; };
    calls.playSound = [](uint32_t) {};
    calls.gadgetName = [](uint32_t agent) -> const wchar* { return agent & 2 ? u"" : nullptr; };
    calls.charName = [](uint32_t agent) -> const wchar* { return agent & 2 ? u"" : nullptr; };
    calls.sendMsg59 = [](uint32_t) { ++s_npcFuzzAnswers; };
    calls.sendMsg83 = [](uint32_t) { ++s_npcFuzzAnswers; };
    // Both bounds are exclusive: neither URL_ID_NONE nor URL_IDS itself may reach the opener.
    calls.openUrl = [](uint32_t urlId) { NPC_DIALOG_FUZZ_CHECK(urlId > URL_ID_NONE && urlId < URL_IDS); };
    calls.avValidate = [](uint32_t agent) { return agent < 8; };
    calls.focusAgent = [] { return 1u; };
    calls.agentPosition = [](uint32_t agent) { return MathVec3{(float)agent * 40, 0, 0}; };
    // Ignores the rectangle and adds agents 2 to 7, which all pass avValidate; agentPosition puts
    // them at x 80 to 280. The focus agent, 1, is not among them.
    calls.agentsInRect = [](const MathRect&, uint32_t, TArray<uint32_t>* agents) {
        for (uint32_t agent = 2; agent < 8; ++agent) agents->Add(agent);
    };
    calls.isObserver = [] { return false; };
    calls.defaultAction = [](uint32_t agent) { return agent % 7; };
    calls.blurbLine = [](unsigned*, const wchar**, uint32_t*) -> uint32_t { return 0; };
    return calls;
}

// The length byte is reduced to 0 to maxUnits: with a limit of 48, a byte of 100 asks for 100 % 49
// = 2 units. The terminator is added even when the input runs out, so data() can be read as a
// string in every case.
std::vector<wchar> NpcDialogFuzzText(FuzzReader& in, unsigned maxUnits) {
    std::vector<wchar> text;
    const unsigned count = in.Byte() % (maxUnits + 1);
    for (unsigned i = 0; i < count && in.More(); ++i) text.push_back((wchar)in.Unit());
    text.push_back(0);
    return text;
}

// A cap of 0 means no width limit. The cap covers the content alone, so the frame's left and right
// insets are added, and 0.01 absorbs float rounding: a cap of 300 with insets of 10 each allows
// 320.01.
void NpcDialogFuzzMeasure(uint32_t frame, FuzzReader& in, float cap) {
    static const uint32_t s_sizes[] = {0, 1, 50, 272, 500, 1000, 100000};
    MathRect insets = {};
    FrameGetInsets(&insets, frame);
    MathVec2 size = {};
    // Values in braces are evaluated left to right, so the first pick is the width on any
    // compiler.
    FrameMeasure(&size, frame, {(float)in.Pick(s_sizes), (float)in.Pick(s_sizes)});
    NPC_DIALOG_FUZZ_CHECK(std::isfinite(size.x) && std::isfinite(size.y));
    NPC_DIALOG_FUZZ_CHECK(size.x >= 0 && size.y >= 0);
    if (cap > 0) NPC_DIALOG_FUZZ_CHECK(size.x <= cap + insets.x0 + insets.x1 + 0.01f);
}

struct NpcDialogFuzzState {
    uint32_t dialog = 0, queue = 0, blurbQueue = 0, blurb = 0, proximity = 0;
    std::deque<std::vector<wchar>> texts; // kept while frames may read them (a deque keeps them in place)
};

// Clicks the child at position pick % 8 among those that are not the body; a pick of 10 takes the
// third. With fewer children, nothing is clicked.
void NpcDialogFuzzClickLine(NpcDialogFuzzState& s, FuzzReader& in) {
    const uint32_t page = FrameIsValid(s.dialog) ? GmNpcInteractGetPage(s.dialog) : 0;
    if (!page) return;
    unsigned pick = in.Byte(), index = 0;
    for (uint32_t c = FrameGetRelated(page, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(page, FRAME_REL_CHILD_NEXT, c)) {
        // The body is tested first, so it is skipped without advancing index.
        if (FrameGetChildCode(c) == GM_NPC_PAGE_CHILD_BODY || index++ != pick % 8) continue;
        FrameMsgMouse mouse = {};
        mouse.buttonState = 1;
        mouse.over = 1;
        FrameMsgSend(FrameArg(c), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        // The press may destroy the line, so its id is checked again before the release. The
        // return after the release also keeps the loop from asking a possibly destroyed child for
        // its sibling.
        if (!FrameIsValid(c)) return;
        mouse.buttonState = 0;
        FrameMsgSend(FrameArg(c), FRAME_MSG_MOUSE_UP, (uintptr_t)&mouse, nullptr);
        return;
    }
}

void NpcDialogFuzzAct(NpcDialogFuzzState& s, FuzzReader& in) {
    switch (in.Byte() % 10) {
    case 0: { // a new interaction
        if (FrameIsValid(s.dialog)) FrameDestroy(s.dialog);
        // Zeroed after the old dialog is destroyed, so an answer sent during its destruction is
        // not charged to the new one.
        s_npcFuzzAnswers = 0;
        s.texts.push_back(NpcDialogFuzzText(in, 48));
        const GmNpcInteractMsg msg = {in.Byte() % 3u, in.Byte() % 10u, s.texts.back().data()};
        s.dialog = FrameCreate(0, 0, 44, GmNpcInteractProc, (uintptr_t)&msg, nullptr);
        if (s.dialog) FrameSetRect(s.dialog, {100, 100}, {300, 400});
        break;
    }
    case 1: { // an option
        static const uint32_t s_types[] = {0, 11, 12, 15, 21, 26, 27, 28, 29, 0xFFFFFFFF};
        static const uint32_t s_values[] = {0, 1, 127, 128, 130, 0xFFFFFFFF};
        static const uint32_t s_ids[] = {0, 1, 5, 51, 52, 3435, 3436, 0xFFFFFFFF};
        // Unlike the other texts, this one is local and ends with the case, so a receiver may read
        // it only during the broadcast.
        const std::vector<wchar> text = NpcDialogFuzzText(in, 16);
        const GmNpcOptionRecord record = {in.Pick(s_types), text.data(), in.Pick(s_values), in.Pick(s_ids)};
        FrameBroadcastMsg(UI_MSG_NPC_INTERACT_OPTION, (uintptr_t)&record, nullptr);
        break;
    }
    case 2: NpcDialogFuzzClickLine(s, in); break;
    case 3: FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_URL_OPENED : UI_MSG_URL_NOT_OPENED, 0, nullptr); break;
    case 4: { // a dialogue line
        s.texts.push_back(NpcDialogFuzzText(in, 8));
        // This reference must survive the next push_back, which a deque guarantees and a vector
        // would not.
        const std::vector<wchar>& name = s.texts.back();
        s.texts.push_back(NpcDialogFuzzText(in, 32));
        const GmAgentDialogueCreate create = {in.Byte(), name.data(), s.texts.back().data(), in.Word() % 20000u};
        if (FrameIsValid(s.queue)) UiFrameQueueEnqueue(s.queue, {0, 0, GmAgentDialogueProc, (uintptr_t)&create});
        break;
    }
    case 5: { // a blurb line or a clear
        if (in.Byte() & 1) {
            FrameBroadcastMsg(UI_MSG_BLURB_CLEAR, 0, nullptr);
            break;
        }
        s.texts.push_back(NpcDialogFuzzText(in, 24));
        const GmBlurbLineRecord record = {s.texts.back().data(), in.Byte()};
        FrameBroadcastMsg(UI_MSG_BLURB_LINE, (uintptr_t)&record, nullptr);
        break;
    }
    case 6: { // proximity steps and keys
        // The step runs from 0.0 to 0.9. The key byte below is read only while the proximity frame
        // is valid, so the frame's state affects how later bytes are interpreted.
        GmProximityTracker::Step((float)(in.Byte() % 10) / 10.0f);
        if (FrameIsValid(s.proximity)) {
            const FrameMsgKey key = {in.Byte() & 1 ? GM_PROXIMITY_KEY_NEXT : GM_PROXIMITY_KEY_ACT, 0, 0};
            FrameMsgSend(FrameArg(s.proximity), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, nullptr);
        }
        break;
    }
    case 7:
        if (FrameIsValid(s.dialog)) NpcDialogFuzzMeasure(s.dialog, in, 0);
        if (FrameIsValid(s.blurb)) NpcDialogFuzzMeasure(s.blurb, in, GM_BLURB_MAX_WIDTH);
        break;
    case 8: {
        const uint32_t page = FrameIsValid(s.dialog) ? GmNpcInteractGetPage(s.dialog) : 0;
        // Sends any 16-bit answer straight to the page, without going through a line's click.
        if (page) FrameSendMsg(page, GM_NPC_PAGE_MSG_ANSWER, in.Word(), nullptr);
        break;
    }
    // Reached only by operation 9. The pass gets 0 to 16,320 (255 * 64), and the property context
    // is set again so that later actions run under it whatever the pass left current.
    default:
        FuzzFramePass(in.Byte() * 64);
        PropContextSet(s_npcFuzzContext->property);
        break;
    }
    // Checked after every action, so a second answer is caught at the step that sent it.
    NPC_DIALOG_FUZZ_CHECK(s_npcFuzzAnswers <= 1);
}

} // namespace

int NpcDialogFuzzOneInput(const uint8_t* data, size_t size) {
    // An empty input is accepted: it takes no action but still builds and tears down the frames.
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("NpcDialogFuzz");
    (void)s_archive;
    // Static because the module is given its address and may use it until the pointer is cleared
    // at the end.
    static const GmNpcCalls s_calls = NpcDialogFuzzCalls();
    GmNpcSetCallsForTest(&s_calls);
    s_npcFuzzInput = data;
    s_npcFuzzSize = size;
    s_npcFuzzAnswers = 0;
    FuzzReader in = {data, size, 0};
    s_npcFuzzContext = nullptr;
    FuzzFrameStart(NpcDialogFuzzStart);
    NPC_DIALOG_FUZZ_CHECK(s_npcFuzzContext != nullptr);
    PropContextSet(s_npcFuzzContext->property);
    // Declared at function scope so that its texts outlive the frame system, which is closed
    // before this function returns.
    NpcDialogFuzzState s;
    const UiFrameQueueCreate queue = {3, 0}, plain = {0, 0};
    s.queue = FrameCreate(0, 0, 104, UiFrameQueueProc, (uintptr_t)&queue, nullptr);
    s.blurbQueue = FrameCreate(0, 0, 106, UiFrameQueueProc, (uintptr_t)&plain, nullptr);
    s.blurb = UiFrameQueueEnqueue(s.blurbQueue, {0, 0, GmBlurbProc, 0});
    s.proximity = FrameCreate(0, 0, 103, GmProximityProc, 0, nullptr);
    for (unsigned step = 0; in.More() && step < 64; ++step) NpcDialogFuzzAct(s, in);
    // The tracker is static state, so without this the steps of one input would carry over into
    // the next.
    GmProximityTracker::Reset();
    // Actions may already have destroyed some of these, and the dialog id is 0 if none was opened,
    // hence both tests.
    for (const uint32_t frame : {s.dialog, s.queue, s.blurbQueue, s.proximity})
        if (frame && FrameIsValid(frame)) FrameDestroy(frame);
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    // Comes after the frames are closed, so that handlers running during teardown still find the
    // stubs.
    GmNpcSetCallsForTest(nullptr);
    return 0;
}
