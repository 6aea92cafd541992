// GmAgentName.cpp: the agent name control (a name line and a description line following an agent, player,
// gadget or item) and the profession description texts.
#include "Vq/Ui/Game/GmAgentDoll.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

constexpr unsigned AGENT_NAME_TEXT_EMPTY = 1, AGENT_NAME_TEXT_NUMBER = 4;
constexpr unsigned AGENT_NAME_TEXT_TWO = 826, AGENT_NAME_TEXT_ONE = 825, AGENT_NAME_TEXT_NONE = 705;
constexpr unsigned AGENT_NAME_TEXT_PLAYER = 2729; // a player's name: the literal as parameter 7
constexpr uint32_t AGENT_NAME_VIEW_CHARACTER = 219, AGENT_NAME_VIEW_GADGET = 512, AGENT_NAME_VIEW_ITEM = 1024;
constexpr uint32_t AGENT_NAME_PLACE_FLAGS = 0x86;
// OnMeasure counts this gap and OnLayout takes it out of the name's room, so both must use the
// same value or the name gets less width than was asked for.
constexpr float AGENT_NAME_GAP = 6;
constexpr unsigned AGENT_NAME_QUOTED_CHARS = 64;

const wchar* ProfessionName(uint32_t profession) {
    return TextGet(ConstCharGetProfessionName(profession));
}

// A player-written name as a coded text whose characters the markup shows literally ("<quote=N>" and the
// name), so that no player can plant markup, links or images in other clients' windows.
const wchar* AgentNameQuoted(const wchar* raw) {
    // Room for 48 characters here leaves 16 of the 64 for the prefix. With a two-digit count the
    // prefix "<quote=47>" takes 10 characters, so prefix and literal together need at most 58.
    wchar literal[AGENT_NAME_QUOTED_CHARS - 16];
    const unsigned chars = TextCopyLiteral(literal, raw, AGENT_NAME_QUOTED_CHARS - 16);
    wchar quoted[AGENT_NAME_QUOTED_CHARS];
    const int prefix = StrPrintf(quoted, AGENT_NAME_QUOTED_CHARS, u"<quote=%u>", chars);
    // The literal is written straight after the prefix, over its terminator, and the limit is what
    // remains of the buffer: 54 characters after a prefix of 10.
    StrCopy(quoted + prefix, literal, AGENT_NAME_QUOTED_CHARS - prefix);
    return TextFormat(AGENT_NAME_TEXT_PLAYER, TEXT_PARAM_STR1, (const wchar*)quoted);
}

// Name fills one text child and Description the other, both from m_agent and m_player, which the
// set messages store. Later game messages refresh a line when the record they carry names m_agent.
// In the single-line style the name child does not exist, and each use of it looks it up first and
// does nothing when it is missing.
class AgentName : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The whole style word is copied once. Later tests in this class read the copy, so a style
        // changed after creation has no effect on them.
        m_style = FrameTestStyles(frameId, 0xFFFFFFFF);
        FrameCreate(frameId, 0, AGENT_NAME_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        if (!(m_style & AGENT_NAME_STYLE_SINGLE_LINE))
            FrameCreate(frameId, 0, AGENT_NAME_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        if (m_style & AGENT_NAME_STYLE_HALF_OPACITY) FrameSetOpacity(frameId, 0.5f);
        FrameSubscribeMsg(frameId, UI_MSG_AGENT_007);
        FrameSubscribeMsg(frameId, UI_MSG_AGENT_014);
        FrameSubscribeMsg(frameId, UI_MSG_AGENT_01D);
        // This message leads to Name alone, which has nothing to fill in the single-line style, so
        // that style does not subscribe to it.
        if (!(m_style & AGENT_NAME_STYLE_SINGLE_LINE)) FrameSubscribeMsg(frameId, UI_MSG_CHAR_01E);
        // Clearing all mouse bits lets clicks pass through the text to whatever takes them behind
        // it.
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The box keeps its full height but is shifted by one: for a height of 20 it runs from -1
        // to 19.
        MathRect margins = {0, -1, layout.width, layout.height - 1};
        // The description is placed first and the name gets what is left. A hidden or missing
        // description takes neither room nor gap, so the name then has the whole box.
        const uint32_t description = Shown(AGENT_NAME_CHILD_DESCRIPTION);
        if (description) {
            FrameMarginsPlace(description, AGENT_NAME_PLACE_FLAGS, &margins, nullptr);
            // Why shrunk, not moved: a plate narrower than its description and the gap (a window dragged
            // small) leaves the name an empty place, not a rectangle whose left edge passed its right.
            FrameMarginsShrink(AGENT_NAME_GAP, FRAME_MARGINS_LEFT, &margins);
        }
        if (const uint32_t name = Shown(AGENT_NAME_CHILD_NAME))
            FrameMarginsPlace(name, AGENT_NAME_PLACE_FLAGS, &margins, nullptr);
    }

    // Widths add up and the larger height wins. Offered a width of 200, a description of 80 by 14
    // leaves 200 - 80 - 6 = 114 for measuring the name; a name of 100 by 16 then gives 186 by 16.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 size = {0, 0};
        float available = measure.width;
        if (const uint32_t description = Shown(AGENT_NAME_CHILD_DESCRIPTION)) {
            MathVec2 d = {0, 0};
            FrameMeasure(&d, description, {available, measure.height});
            size.x += d.x + AGENT_NAME_GAP;
            size.y = std::max(size.y, d.y);
            // The limit at 0 keeps the name from being measured with a negative width, as when a
            // description of 198 in 200 would leave -4.
            available = std::max(0.0f, available - d.x - AGENT_NAME_GAP);
        }
        if (const uint32_t name = Shown(AGENT_NAME_CHILD_NAME)) {
            MathVec2 n = {0, 0};
            FrameMeasure(&n, name, {available, measure.height});
            size.x += n.x;
            size.y = std::max(size.y, n.y);
        }
        *measure.result = size;
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case AGENT_NAME_MSG_SET_AGENT:
            // Reset must run before the new id is stored, since it zeroes m_agent and m_player. It
            // also lifts a suspension, so a newly set agent shows its texts at once. An id of 0
            // ends here with both lines blank.
            Reset(msg == 0);
            if (msg) {
                m_agent = (uint32_t)msg;
                Refresh();
            }
            return true;
        case AGENT_NAME_MSG_COLOR: Both(CTLTEXTML_MSG_SET_COLOR, msg); return true;
        case AGENT_NAME_MSG_ENABLE: {
            // Bit 0 set means suspended. Name and Description do nothing in that time, so the step
            // back to active has to refresh to catch up on what they skipped. A repeated 0 causes
            // no refresh, and the old texts stay in place while suspended.
            const bool wasSuspended = m_suspended;
            m_suspended = (msg & 1) != 0;
            if (wasSuspended && !m_suspended) Refresh();
            return true;
        }
        case AGENT_NAME_MSG_TEXT_FLAGS: Both(CTLTEXTML_MSG_SET_TEXT_FLAGS, msg); return true;
        case AGENT_NAME_MSG_SET_PLAYER:
            Reset(msg == 0);
            if (msg) {
                // The player id lets Name ask for the player's own name even when no agent is
                // known. The agent found for it feeds Description and lets later agent messages
                // match; with an agent of 0 the description line becomes empty.
                m_player = (uint32_t)msg;
                m_agent = GmAgentDollCallsGet().playerAgent(m_player);
                Refresh();
            }
            return true;
        // A text given directly is passed on but not stored, so the next run of Name that finds a
        // name replaces it. It works while suspended too, and a null text is ignored.
        case AGENT_NAME_MSG_SET_NAME:
            if (msg) SetText(AGENT_NAME_CHILD_NAME, (const wchar*)msg);
            return true;
        case AGENT_NAME_MSG_SET_PROFESSIONS: {
            if (!msg) return true;
            const GmAgentNameProfessions& p = *(const GmAgentNameProfessions*)msg;
            // This line is not stored either: the next Description overwrites it with the values
            // read for m_agent. A number of -1 leaves the number out.
            SetText(AGENT_NAME_CHILD_DESCRIPTION, GmDescribeProfessions(p.primary, p.secondary, p.number));
            return true;
        }
        case AGENT_NAME_MSG_TEXT_STYLE:
            for (uint32_t code : {AGENT_NAME_CHILD_NAME, AGENT_NAME_CHILD_DESCRIPTION})
                if (const uint32_t child = FrameGetChild(frameId, code)) FrameSetTextStyle(child, (int32_t)msg);
            return true;
        case UI_MSG_AGENT_007:
            if (Names(msg)) Refresh();
            return true;
        case UI_MSG_AGENT_014:
        case UI_MSG_AGENT_01D:
            if (Names(msg)) Description();
            return true;
        case UI_MSG_CHAR_01E:
            if (Names(msg)) Name();
            return true;
        default: return false;
        }
    }

private:
    // Returns 0 both for a missing child and for a hidden one, so layout and measure treat the two
    // alike.
    uint32_t Shown(uint32_t code) const {
        const uint32_t child = FrameGetChild(frameId, code);
        return child && FrameIsShown(child) ? child : 0;
    }
    // Reads the first 32 bits of the record as the agent id, so a message handled through this
    // must begin with that id. The test of m_agent keeps a record with id 0 from refreshing a
    // control that has no agent.
    bool Names(uintptr_t msg) const { return msg && m_agent && *(const uint32_t*)msg == m_agent; }
    void Both(unsigned msgId, uintptr_t value) {
        for (uint32_t code : {AGENT_NAME_CHILD_NAME, AGENT_NAME_CHILD_DESCRIPTION})
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameSendMsg(child, msgId, value, nullptr);
    }
    void SetText(uint32_t code, const wchar* coded) {
        if (const uint32_t child = FrameGetChild(frameId, code))
            FrameSendMsg(child, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)coded, nullptr);
    }
    // Why the description may stay: a refresh that follows always sets it again.
    void Reset(bool description = true) {
        SetText(AGENT_NAME_CHILD_NAME, TextGet(AGENT_NAME_TEXT_EMPTY));
        if (description) SetText(AGENT_NAME_CHILD_DESCRIPTION, TextGet(AGENT_NAME_TEXT_EMPTY));
        m_agent = m_player = 0;
        m_suspended = false;
    }
    void Refresh() {
        Name();
        Description();
        // New texts can have new widths, and the description's width decides where the name goes,
        // so both must be placed again.
        FrameInvalidateLayout(frameId);
    }
    bool AsCharacter() const {
        // A set player or the character style decides before the view type is asked, so these
        // cases count as characters even when the agent's view type says otherwise.
        return m_player || (m_style & AGENT_NAME_STYLE_CHARACTER) ||
               GmAgentDollCallsGet().viewType(m_agent) == AGENT_NAME_VIEW_CHARACTER;
    }

    // Picks the first source that applies: the player's own name, the character's name, then the
    // gadget's or the item's. The player's name goes through AgentNameQuoted because players write
    // it, and when it is null a character falls back to agentName.
    void Name() {
        if (m_suspended || !FrameGetChild(frameId, AGENT_NAME_CHILD_NAME)) return;
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        const wchar* name = nullptr;
        const uint32_t player = m_player ? m_player : (m_agent && AsCharacter() ? calls.agentPlayer(m_agent) : 0);
        const wchar* raw = player ? calls.playerRawName(player) : nullptr;
        if (raw) name = AgentNameQuoted(raw);
        else if (m_agent && AsCharacter()) name = calls.agentName(m_agent);
        else if (m_agent && calls.viewType(m_agent) == AGENT_NAME_VIEW_GADGET) name = calls.gadgetName(m_agent);
        else if (m_agent && calls.viewType(m_agent) == AGENT_NAME_VIEW_ITEM) name = calls.itemName(m_agent);
        // An empty result leaves the line as it was. After a new agent is set that means the blank
        // from Reset; on a later refresh it means the last known name stays.
        if (name && name[0]) SetText(AGENT_NAME_CHILD_NAME, name);
    }

    // Unlike Name, this sends its text even when it is empty, so the line is cleared for anything
    // that is not a character.
    void Description() {
        if (m_suspended) return;
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        const wchar* text = TextGet(AGENT_NAME_TEXT_EMPTY);
        if (m_agent && AsCharacter()) {
            const bool noNumber = (m_style & AGENT_NAME_STYLE_NO_NUMBER) != 0;
            // The number style shows the number alone. Together with the no-number style nothing
            // is left to show and the text stays empty.
            if (m_style & AGENT_NAME_STYLE_NUMBER) {
                if (!noNumber) text = TextFormat(AGENT_NAME_TEXT_NUMBER, TEXT_PARAM_NUM1, calls.number(m_agent));
            } else {
                uint32_t primary = 0, secondary = 0;
                calls.professions(m_agent, &primary, &secondary);
                text = GmDescribeProfessions(primary, secondary, noNumber ? -1 : calls.number(m_agent));
            }
        }
        SetText(AGENT_NAME_CHILD_DESCRIPTION, text);
    }

    uint32_t m_style = 0;
    uint32_t m_agent = 0, m_player = 0;
    bool m_suspended = false;
};

} // namespace

// Gives code elsewhere the same quoting that the control applies to player names.
const wchar* GmAgentNameQuote(const wchar* raw) {
    return AgentNameQuoted(raw);
}

int32_t GmAgentNameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AgentName>::Proc(hdr, msg, result);
}

const wchar* GmDescribeProfessions(uint32_t primary, uint32_t secondary, int32_t number) {
    // Why: the professions come from server records; one outside the table reads as none.
    if (primary >= CHAR_PROFESSIONS) primary = 0;
    if (secondary >= CHAR_PROFESSIONS) secondary = 0;
    // Only -1 means no number; a number of 0 is still written out.
    const bool withNumber = number != -1;
    // The secondary is tested first, so a primary of 0 with a valid secondary still gives the
    // two-name text, with the name held for profession 0 in first place.
    if (secondary) {
        const wchar* first = ProfessionName(primary);
        const wchar* second = ProfessionName(secondary);
        return withNumber ? TextFormat(AGENT_NAME_TEXT_TWO, TEXT_PARAM_SEGMENT1, first, TEXT_PARAM_SEGMENT1 + 1, second,
                                       TEXT_PARAM_NUM1, (uint32_t)number)
                          : TextFormat(AGENT_NAME_TEXT_TWO, TEXT_PARAM_SEGMENT1, first, TEXT_PARAM_SEGMENT1 + 1, second);
    }
    if (primary) {
        const wchar* name = ProfessionName(primary);
        return withNumber ? TextFormat(AGENT_NAME_TEXT_ONE, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_NUM1, (uint32_t)number)
                          : TextFormat(AGENT_NAME_TEXT_ONE, TEXT_PARAM_SEGMENT1, name);
    }
    // With no profession left, a number stands alone, and without one the result is the empty text
    // rather than null.
    return withNumber ? TextFormat(AGENT_NAME_TEXT_NONE, TEXT_PARAM_NUM1, (uint32_t)number) : TextGet(AGENT_NAME_TEXT_EMPTY);
}

// Reads the agent's current professions and number at the time of the call; the returned text does
// not follow later changes.
const wchar* GmDescribeAgentProfessions(uint32_t agent, bool withNumber) {
    const GmAgentDollCalls& calls = GmAgentDollCallsGet();
    uint32_t primary = 0, secondary = 0;
    calls.professions(agent, &primary, &secondary);
    return GmDescribeProfessions(primary, secondary, withNumber ? calls.number(agent) : -1);
}
