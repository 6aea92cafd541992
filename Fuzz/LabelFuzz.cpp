// LabelFuzz.cpp: name, party and image labels made from any create records (any flags, colours, styles,
// names and descriptions that may or may not be well-formed coded texts, image rectangles with NaN and
// infinities), with agent flag, player flag, new-text and preference messages for any agent or player, player
// names of any characters, and the camera's passes and the clock between them: nothing may assert, and a
// player's name line always shows exactly the name the player wrote (quoted, so no markup in it acts).
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set at the start of each run, so that a failed check in any helper can report the input that
// caused it.
const uint8_t* s_labelFuzzInput = nullptr;
size_t s_labelFuzzSize = 0;
#define LABEL_FUZZ_CHECK(ok) ((ok) ? (void)0 : FuzzCheckFailed("LabelFuzz", #ok, __LINE__, s_labelFuzzInput, s_labelFuzzSize))

// Valid indices are 0 to 3, for agents and players alike. Most actions draw 0 to 4, so that 4
// stands for one that does not exist.
constexpr unsigned LABEL_FUZZ_AGENTS = 4;
constexpr float LABEL_FUZZ_WIDTH = 1280, LABEL_FUZZ_HEIGHT = 720;

// A player of 0 means that the agent has none.
struct LabelFuzzAgent {
    MathVec3 position;
    bool valid;
    uint32_t charFlags, player;
};
// The small world behind the call tables below. The last two arrays are indexed by player, not by
// agent, and the actions change all three between calls.
LabelFuzzAgent s_labelFuzzAgents[LABEL_FUZZ_AGENTS];
uint32_t s_labelFuzzPlayerFlags[LABEL_FUZZ_AGENTS];
std::u16string s_labelFuzzNames[LABEL_FUZZ_AGENTS];
// The answer to preference 60; every other preference reads 0.
uint32_t s_labelFuzzOpaque = 0;
EventContext* s_labelFuzzContext = nullptr;
uint32_t s_labelFuzzParent = 0;
HFrameImageList s_labelFuzzList = nullptr;
unsigned s_labelFuzzIndex = 0;

// Null for an index past the table and for an agent marked invalid, so callers need no range test
// of their own.
const LabelFuzzAgent* LabelFuzzFind(uint32_t agent) {
    return agent < LABEL_FUZZ_AGENTS && s_labelFuzzAgents[agent].valid ? &s_labelFuzzAgents[agent] : nullptr;
}

// The lowest matching agent wins: if agents 1 and 2 both have player 2, the result is 1. The
// result 0 also stands for no match, and player 0 never matches. Validity is not considered.
uint32_t LabelFuzzPlayerAgent(uint32_t player) {
    for (uint32_t a = 0; a < LABEL_FUZZ_AGENTS; ++a)
        if (player && s_labelFuzzAgents[a].player == player) return a;
    return 0;
}

// Unlike LabelFuzzFind this ignores validity, so an invalid agent still has its player.
uint32_t LabelFuzzAgentPlayer(uint32_t agent) {
    return agent < LABEL_FUZZ_AGENTS ? s_labelFuzzAgents[agent].player : 0;
}

// The pointer leads into s_labelFuzzNames and may dangle once that name is assigned again. Player
// 0 and ids past the table give null.
const wchar* LabelFuzzRawName(uint32_t player) {
    return player && player < LABEL_FUZZ_AGENTS ? s_labelFuzzNames[player].c_str() : nullptr;
}

// Built once and used for every input. That works because the functions capture nothing and read
// the file's state when called, so a change made by an action shows at the next question.
const AtCalls& LabelFuzzCalls() {
    static const AtCalls s_calls = [] {
        AtCalls calls = {};
        calls.avValidate = [](uint32_t agent) { return LabelFuzzFind(agent) != nullptr; };
        calls.avGetPosition = [](uint32_t agent) { return LabelFuzzFind(agent) ? LabelFuzzFind(agent)->position : MathVec3{}; };
        calls.avGetHeight = [](uint32_t) { return 100.0f; };
        calls.avViewFlag1 = [](uint32_t) { return false; };
        calls.avGetAllegiance = [](uint32_t) { return 1u; };
        calls.camEye = [] { return MathVec3{0, 0, 0}; };
        // The same size as the parent frame's rectangle, so that view and frame coordinates agree.
        calls.viewSize = [](MathVec2* out) { *out = {LABEL_FUZZ_WIDTH, LABEL_FUZZ_HEIGHT}; };
        calls.floaterScalePref = [] { return 50u; };
        calls.chatLanguageMode = [] { return 0u; };
        calls.chatFilter = [](wchar*, uint32_t) {};
        calls.iconCreateList = [] { return HFrameImageList(); };
        calls.iconSetImage = [](HFrameImageList, unsigned, uint32_t) {};
        calls.avGetCharFlags = [](uint32_t agent) { return LabelFuzzFind(agent) ? LabelFuzzFind(agent)->charFlags : 0u; };
        calls.avGetPlayerId = LabelFuzzAgentPlayer;
        calls.playerFlags = [](uint32_t player) { return player < LABEL_FUZZ_AGENTS ? s_labelFuzzPlayerFlags[player] : 0u; };
        calls.playerAgent = LabelFuzzPlayerAgent;
        calls.playerRawName = LabelFuzzRawName;
        calls.prefFlag = [](uint32_t pref) { return pref == 60 ? s_labelFuzzOpaque : 0u; };
        return calls;
    }();
    return s_calls;
}

// The party label's name control asks these.
const GmAgentDollCalls& LabelFuzzDollCalls() {
    static const GmAgentDollCalls s_calls = [] {
        GmAgentDollCalls calls = {};
        calls.playerAgent = LabelFuzzPlayerAgent;
        calls.agentPlayer = LabelFuzzAgentPlayer;
        calls.playerRawName = LabelFuzzRawName;
        calls.agentName = [](uint32_t) { return (const wchar*)nullptr; };
        calls.viewType = [](uint32_t) { return 219u; };
        // Both outputs are written, so the caller never reads unset values.
        calls.professions = [](uint32_t, uint32_t* a, uint32_t* b) { *a = *b = 0; };
        calls.number = [](uint32_t) { return -1; };
        return calls;
    }();
    return s_calls;
}

// The bits are copied with memcpy rather than converted, so 0x3F800000 becomes 1.0f, and NaN and
// infinity patterns arrive unchanged.
float LabelFuzzFloat(FuzzReader& in) {
    static const uint32_t s_values[] = {0x00000000, 0x3F800000, 0x447A0000, 0xC47A0000, 0x7FC00000,
                                        0x7F800000, 0xFF800000, 0x42C80000, 0x7F7FFFFF};
    const uint32_t bits = in.Pick(s_values);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Up to 48 units from the input: a name as a player wrote it, or a "coded" text that may be anything.
std::u16string LabelFuzzUnits(FuzzReader& in) {
    std::u16string text;
    // At most 47 units: a byte of 95 gives 95 % 48 = 47.
    const unsigned count = in.Byte() % 48;
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t unit = in.Unit();
        // Zero units are dropped, since they would end the string early for readers of c_str().
        // The text can therefore be shorter than count.
        if (unit) text.push_back((char16_t)unit);
    }
    return text;
}

// Passed to FuzzFrameStart. It makes the parent of all label frames and the one image list the
// image labels use; the entry point checks that context and parent were set.
void LabelFuzzStart(const EventHdr*, const void*) {
    s_labelFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_labelFuzzParent = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(s_labelFuzzParent, {0, 0}, {LABEL_FUZZ_WIDTH, LABEL_FUZZ_HEIGHT});
    s_labelFuzzList = FrameImageListCreateEmpty(17, 7, 0, {16, 16});
    if (s_labelFuzzList) s_labelFuzzIndex = FrameImageListAllocIndex(s_labelFuzzList);
}

// Sets both transforms anew each time, so that AtUpdate does not depend on what an earlier frame
// pass left. Multiplied row by row, the view matrix takes the agents' starting place (0, 1000, 0)
// to (0, 0, 1000), which turns world y into depth.
void LabelFuzzPass() {
    const GrMatrix view = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}}, 0};
    GrTransformSetMatrix(GR_TRANSFORM_VIEW, &view);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    AtUpdate();
}

// A player's name line shows the name the player wrote, character for character: the coded line carries it
// quoted whole (names of up to 40 characters, none of them a control unit, are never cut).
void LabelFuzzCheckNames(const std::vector<std::pair<uint32_t, uint32_t>>& labels) {
    for (const auto& [frame, agent] : labels) {
        // The list keeps labels whose frame was destroyed, and a live frame may have no text
        // record; neither has a line to compare.
        if (!FrameIsValid(frame) || !AtTextFind(frame)) continue;
        const uint32_t player = LabelFuzzAgentPlayer(agent);
        const wchar* raw = LabelFuzzRawName(player);
        if (!raw) continue;
        const std::u16string name(raw);
        // A name over 40 units, or with a unit below STRING_CHAR_FIRST, is not compared, since its
        // line may differ from what was written. An empty name is compared and must appear with
        // the length 0.
        bool plain = name.size() <= 40;
        for (char16_t c : name) plain = plain && c >= STRING_CHAR_FIRST;
        if (!plain) continue;
        TArray<wchar> coded;
        // The label's child 0 holds the line and fills the array with its coded text.
        FrameSendMsg(FrameGetChild(frame, 0), CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
        // Must come before the array is read as a string, because an empty one has no terminator.
        LABEL_FUZZ_CHECK(coded.Count() > 0);
        const std::u16string line(coded.Ptr());
        // The expected text carries the length in units before the name: for Bo it is quote=2 in
        // angle brackets, then Bo. Markup inside the name is covered by that length and stays
        // plain text.
        const std::u16string quoted = u"<quote=" + [&] {
            std::u16string n;
            for (char c : std::to_string(name.size())) n.push_back((char16_t)c);
            return n;
        }() + u">" + name;
        // Searches rather than compares, so other text may stand around the name.
        LABEL_FUZZ_CHECK(line.find(quoted) != std::u16string::npos);
    }
}

// The operation and the agent are drawn first for every action, even for those that use no agent.
// Labels holds the name frames with their agents for LabelFuzzCheckNames; frames holds every label
// that may be destroyed.
void LabelFuzzAct(FuzzReader& in, std::vector<std::pair<uint32_t, uint32_t>>* labels, std::vector<uint32_t>* frames) {
    static const uint32_t s_words[] = {0, 1, 0x10, 0x400, 0xFF000000, 0x80000000, 0xFFFFFFFF};
    const uint8_t op = in.Byte() % 11;
    const uint32_t agent = in.Byte() % (LABEL_FUZZ_AGENTS + 1);
    switch (op) {
    case 0:
    case 1: {
        // Names: the coded name from the input (often not well-formed), a description or none.
        const std::u16string name = LabelFuzzUnits(in), desc = LabelFuzzUnits(in);
        const uint8_t which = in.Byte();
        // Bit 0 of which withholds the name and bit 1 supplies the description, so 3 gives a
        // description without a name. The record points into name and desc, which live until the
        // end of this case.
        const AtNameCreate create = {agent, in.Pick(s_words), in.Pick(s_words), (which & 1) ? nullptr : name.c_str(),
                                     in.Byte(), in.Pick(s_words), in.Pick(s_words), in.Pick(s_words),
                                     (which & 2) ? desc.c_str() : nullptr, in.Pick(s_words), in.Pick(s_words)};
        // Operation 0 creates a label from the record; operation 1 broadcasts the same kind of
        // record to the labels already there.
        if (op == 0) {
            const uint32_t frame =
                FrameCreate(s_labelFuzzParent, 0, 0x100 + agent, AtNameFrameProc, (uintptr_t)&create, nullptr);
            if (frame) labels->push_back({frame, agent}), frames->push_back(frame);
        } else {
            FrameBroadcastMsg(UI_MSG_GAME_01C, (uintptr_t)&create, nullptr);
        }
        break;
    }
    case 2: {
        // The player is drawn separately, so it need not belong to the agent, which here only sets
        // the child code. The codes start at 0x100, 0x200 and 0x300, which keeps the three kinds
        // of label apart.
        const AtPartyCreate create = {in.Byte() % (LABEL_FUZZ_AGENTS + 1), in.Pick(s_words) % 5, in.Pick(s_words)};
        if (const uint32_t frame = FrameCreate(s_labelFuzzParent, 0, 0x200 + agent, AtPartyFrameProc, (uintptr_t)&create, nullptr))
            frames->push_back(frame);
        break;
    }
    case 3: {
        const AtImageCreate create = {agent, (in.Byte() & 1) ? s_labelFuzzList : nullptr, s_labelFuzzIndex,
                                      LabelFuzzFloat(in), LabelFuzzFloat(in), LabelFuzzFloat(in), LabelFuzzFloat(in)};
        if (const uint32_t frame = FrameCreate(s_labelFuzzParent, 0, 0x300 + agent, AtImageFrameProc, (uintptr_t)&create, nullptr))
            frames->push_back(frame);
        break;
    }
    case 4: {
        // The agent table is left alone, so these flags may disagree with what avGetCharFlags
        // answers.
        const AtAgentFlags record = {agent, in.Word(), in.Word()};
        FrameBroadcastMsg(UI_MSG_AGENT_009, (uintptr_t)&record, nullptr);
        break;
    }
    case 5: {
        const AtPlayerFlags record = {in.Byte() % (LABEL_FUZZ_AGENTS + 1), in.Word()};
        // Stored before the broadcast, so that a label asking for the flags while it handles the
        // message gets the new ones. Player 4 has no entry, but its message is still sent.
        if (record.player < LABEL_FUZZ_AGENTS) s_labelFuzzPlayerFlags[record.player] = record.flags;
        FrameBroadcastMsg(UI_MSG_GAME_067, (uintptr_t)&record, nullptr);
        break;
    }
    case 6: {
        s_labelFuzzOpaque = in.Byte() & 1;
        // An odd byte selects preference 60; an even one takes the next byte as the preference.
        const PrefMsg record = {in.Byte() % 2 ? 60u : in.Byte(), s_labelFuzzOpaque};
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&record, nullptr);
        break;
    }
    case 7:
        // An agent's place, flags and validity change; its player and that player's name only while no label
        // shows them (a player's name does not change while the player is in the map).
        if (agent < LABEL_FUZZ_AGENTS) {
            // All operands are read before the test for use, so the bytes taken do not depend on
            // which labels are open.
            LabelFuzzAgent& a = s_labelFuzzAgents[agent];
            const uint32_t player = in.Byte() % LABEL_FUZZ_AGENTS;
            a.charFlags = in.Word();
            a.valid = in.Byte() & 1;
            a.position = {LabelFuzzFloat(in), LabelFuzzFloat(in), LabelFuzzFloat(in)};
            const std::u16string name = LabelFuzzUnits(in);
            bool used = false;
            for (const auto& [frame, labelAgent] : *labels) {
                const uint32_t shown = LabelFuzzAgentPlayer(labelAgent);
                // Blocks the change if a live label belongs to this agent or shows the drawn
                // player. With a label on agent 2 showing player 2, agent 1 cannot take player 2
                // and rename it. Without this, LabelFuzzCheckNames would compare an old line with
                // a new name.
                used = used || (FrameIsValid(frame) && (labelAgent == agent || shown == player));
            }
            if (!used) {
                a.player = player;
                if (player) s_labelFuzzNames[player] = name;
            }
        }
        break;
    case 8:
        // Also keeps the remainder below from dividing by zero. Destroyed ids stay in the list,
        // hence the validity test.
        if (!frames->empty()) {
            const uint32_t frame = (*frames)[in.Byte() % frames->size()];
            if (FrameIsValid(frame)) FrameDestroy(frame);
        }
        break;
    case 9:
        LabelFuzzPass();
        break;
    default:
        FuzzFramePass(in.Byte());
        PropContextSet(s_labelFuzzContext->property);
        break;
    }
}

} // namespace

int LabelFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("LabelFuzz");
    (void)s_archive;
    s_labelFuzzInput = data;
    s_labelFuzzSize = size;
    FuzzReader in = {data, size, 0};
    // The tables outlive a run, so they are reset to make each input repeatable. Agent a starts
    // with player a, which leaves agent 0 without one.
    for (uint32_t a = 0; a < LABEL_FUZZ_AGENTS; ++a) {
        s_labelFuzzAgents[a] = {{0, 1000, 0}, true, 0, a};
        s_labelFuzzPlayerFlags[a] = 0;
        s_labelFuzzNames[a] = u"Bo";
    }
    s_labelFuzzOpaque = 0;
    // Both tables are installed before any label exists and removed after FuzzFrameClose, because
    // labels left open by the actions may still ask while they are torn down.
    AtSetCallsForTest(&LabelFuzzCalls());
    GmAgentDollSetCallsForTest(&LabelFuzzDollCalls());
    s_labelFuzzContext = nullptr;
    s_labelFuzzParent = 0;
    s_labelFuzzList = nullptr;
    FuzzFrameStart(LabelFuzzStart);
    LABEL_FUZZ_CHECK(s_labelFuzzContext && s_labelFuzzParent);
    PropContextSet(s_labelFuzzContext->property);
    AtInitialize();
    LabelFuzzPass();
    std::vector<std::pair<uint32_t, uint32_t>> labels;
    std::vector<uint32_t> frames;
    for (unsigned step = 0; in.More() && step < 64; ++step) {
        LabelFuzzAct(in, &labels, &frames);
        // Checked after each action, so a failure points to the action that caused it.
        LabelFuzzCheckNames(labels);
    }
    AtShutdown();
    // Shutdown must leave both counts at zero even though label frames may still be open.
    LABEL_FUZZ_CHECK(AtAvoidCount() == 0 && AtEdgeCount() == 0);
    if (s_labelFuzzList) HandleClose(s_labelFuzzList);
    s_labelFuzzList = nullptr;
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmAgentDollSetCallsForTest(nullptr);
    AtSetCallsForTest(nullptr);
    return 0;
}
