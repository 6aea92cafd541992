// GmMatch.cpp: the match presentation: which teams it shows and in what order, each badge's texts, cape
// and fades, the circle they stand on, and the presentation's end with its last badge.
#include "Vq/Ui/Game/GmMatch.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Presents the teams of a match as a circle of badges that fade in, stay a while and fade out.
// GmMatchShowTeams decides whether there is anything to show and creates the presentation with the
// distinct team tokens. The presentation looks up each team, sorts the teams by number and creates
// a badge for each one found, with its own delay. From there a badge runs on its own timers and
// destroys itself, and the presentation removes itself when the last one goes. Team data comes
// through one replaceable call table, which both classes read.
constexpr uint32_t MATCH_TYPE_A = 3, MATCH_TYPE_B = 12, MATCH_TYPE_RATED = 16;
constexpr uint32_t MATCH_TEXT_NUMBER = 4, MATCH_TEXT_NO_NUMBER = 537, MATCH_TEXT_LINE = 531,
                   MATCH_TEXT_LINE_RATED = 61746, MATCH_TEXT_NONE = 100298;
constexpr uint32_t MATCH_RATING_NONE = 1000; // shown for a team without a rating
// The largest key, so teams without a number sort behind the numbered ones.
constexpr uint32_t MATCH_NO_NUMBER_SORT = 0xFFFFFFFF;

constexpr float MATCH_FIRST_DELAY = 2, MATCH_NEXT_DELAY = 0.2f;
// The stay is counted from the start of the fade-in, so it includes it. The fourth of four badges
// starts at 2 + 3 * 0.2 = 2.6, begins to fade out at 12.6 and is gone at about 13.1.
constexpr float MATCH_FADE_IN = 1, MATCH_STAY = 10, MATCH_FADE_OUT = 0.5f;

constexpr uint32_t BADGE_NAME_STYLE = 0x100, BADGE_TERRITORY_STYLE = 0x80100, BADGE_NUMBER_STYLE = 0x100;
constexpr int32_t BADGE_NAME_TEXT_STYLE = 8, BADGE_TERRITORY_TEXT_STYLE = 7, BADGE_NUMBER_TEXT_STYLE = 0;
constexpr uint32_t BADGE_DOLL_STYLE = 0xF100;
constexpr uint32_t BADGE_BACKDROP_FLAGS = 1;
// The texts start 4 to the right of the doll, which fills the first 96.
constexpr float BADGE_TEXT_LEFT = 100, BADGE_TEXT_GAP = 4, BADGE_DOLL_SIZE = 96;
constexpr unsigned BADGE_NAME_LINES = 2;
// Every bit set except 0x80.
constexpr uint32_t BADGE_DOLL_HIDE = (uint32_t)-129;

// ---- Real calls

uint32_t MatchMissionType() {
    // An out-of-range mission gives type 0, which is none of the types that GmMatchShowTeams
    // accepts.
    return MissionCliGetMission() < MISSIONS ? MissionCliGetMissionType() : 0u;
}
uint32_t MatchParty(uint32_t teamToken) {
    // Why: the team lookups hold only on a game map; anywhere else no team is known.
    return MissionCliGetMap() == MISSION_MAP_GAME ? MissionCliFindTeam(teamToken, 0) : 0u;
}
int32_t MatchTerritory(uint32_t) {
    // The mission module receives no territory with a match's teams.
    return GM_MATCH_TERRITORY_NONE;
}

const GmMatchCalls s_matchRealCalls = GmMatchDefaultCalls();
// Not null at any time: the test setter turns null into the real table, so callers use it
// unchecked.
const GmMatchCalls* s_matchCalls = &s_matchRealCalls;

// A badge's create parameter.
struct BadgeCreate {
    // Lives on the stack of the presentation's loop; the badge copies the token and uses the delay
    // while it is being created, and keeps no pointer to it.
    uint32_t token;
    float delay;
};

// ---- A badge

class MatchBadge : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlTipProc; }

    void OnCreate(uintptr_t record) override {
        // The record holds the address of the create parameter, hence the two steps to reach it.
        const BadgeCreate& create = *(const BadgeCreate*)*(const uintptr_t*)record;
        m_token = create.token;
        FrameSetMouseMask(frameId, 0, ~0u);
        // Invisible until the show timer starts the fade; without this the badge would stand there
        // during its delay.
        FrameSetOpacity(frameId, 0);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        FrameSetTimer(frameId, GM_MATCH_TIMER_SHOW, create.delay);
        const uint32_t party = s_matchCalls->party(m_token);
        // The presentation makes no badge for a team that is gone.
        if (!party) return;
        MakeTexts(party);
        MakeDoll(party);
    }

    void OnTimer(uintptr_t record) override {
        switch (((const FrameMsgTimer*)record)->code) {
        case GM_MATCH_TIMER_SHOW:
            FrameFadeOpacity(frameId, 0, 1, MATCH_FADE_IN, 0);
            // The hide timer is started here and not at creation, so a badge that appears later
            // also leaves later.
            FrameSetTimer(frameId, GM_MATCH_TIMER_HIDE, MATCH_STAY);
            break;
        case GM_MATCH_TIMER_HIDE:
            // The fade also destroys the badge at its end, which is what the presentation waits
            // for in OnNotify.
            FrameFadeOpacity(frameId, 1, 0, MATCH_FADE_OUT, FRAME_FADE_DESTROY);
            break;
        }
    }

    void OnTimeStep(uintptr_t) override {
        // A badge already on its way out must not look up its team or start a second destruction.
        if (FrameIsDestroying(frameId)) return;
        if (!s_matchCalls->party(m_token)) {
            // Why: the badge's texts and cape describe a team the match no longer has.
            LogMsg(LOG_ERROR, "GmMatch: team 0x%x left the match; its badge closes", m_token);
            FrameDestroy(frameId);
            return;
        }
        // The doll is told the badge's opacity by message on each time step, so that it follows
        // both fades.
        if (const uint32_t doll = FrameGetChild(frameId, GM_MATCH_BADGE_CHILD_DOLL)) {
            const float opacity = FrameGetOpacity(frameId);
            FrameSendMsg(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
        }
    }

    void OnMeasure(uintptr_t record) override {
        *((const FrameMsgMeasure*)record)->result = {GM_MATCH_BADGE_WIDTH, GM_MATCH_BADGE_HEIGHT};
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float width = std::max(0.0f, layout.width - BADGE_TEXT_LEFT);
        // Stacks the lines downwards from the top edge, y growing upwards. With a height of 100
        // and a name 30 high, the name sits at 70 and the next line ends at 66.
        float top = layout.height;
        const uint32_t lines[] = {GM_MATCH_BADGE_CHILD_NAME, GM_MATCH_BADGE_CHILD_TERRITORY,
                                  GM_MATCH_BADGE_CHILD_NUMBER};
        for (uint32_t code : lines) {
            const uint32_t line = FrameGetChild(frameId, code);
            if (!line) continue;
            MathVec2 size = {0, 0};
            FrameMeasure(&size, line, {width, 0});
            // A long name gets the height of two lines at most, which leaves room for the lines
            // under it.
            if (code == GM_MATCH_BADGE_CHILD_NAME)
                size.y = std::min(size.y, BADGE_NAME_LINES * FrameGetTextStyleHeight(BADGE_NAME_TEXT_STYLE));
            top -= size.y;
            FrameSetRect(line, {BADGE_TEXT_LEFT, top}, {width, size.y});
            top -= BADGE_TEXT_GAP;
        }
    }

private:
    void MakeTexts(uint32_t party) {
        Line(GM_MATCH_BADGE_CHILD_NAME, BADGE_NAME_STYLE, BADGE_NAME_TEXT_STYLE, s_matchCalls->name(party));
        const uint32_t territory = UiGetTerritoryTextId(s_matchCalls->territory(party));
        Line(GM_MATCH_BADGE_CHILD_TERRITORY, BADGE_TERRITORY_STYLE, BADGE_TERRITORY_TEXT_STYLE,
             territory == MATCH_TEXT_NONE ? nullptr : TextGet(territory));
        // The number text is built first and then set into the line as a segment, so it has to
        // stay alive until the line is formatted.
        TArray<wchar> number, line;
        if (const uint32_t value = s_matchCalls->number(party))
            TextFormatInto(&number, MATCH_TEXT_NUMBER, TEXT_PARAM_NUM1, value);
        else
            TextGetInto(&number, MATCH_TEXT_NO_NUMBER);
        const uint32_t rating = s_matchCalls->rating(party);
        const uint32_t lineText =
            s_matchCalls->missionType() == MATCH_TYPE_RATED ? MATCH_TEXT_LINE_RATED : MATCH_TEXT_LINE;
        TextFormatInto(&line, lineText, TEXT_PARAM_SEGMENT1, number.Ptr(), TEXT_PARAM_NUM1,
                       rating ? rating : MATCH_RATING_NONE);
        Line(GM_MATCH_BADGE_CHILD_NUMBER, BADGE_NUMBER_STYLE, BADGE_NUMBER_TEXT_STYLE, line.Ptr());
    }

    // The code given here is the one by which OnLayout finds the line again; a line that could not
    // be created is skipped there.
    void Line(uint32_t code, uint32_t style, int32_t textStyle, const wchar* coded) {
        const uint32_t line = FrameCreate(frameId, style, code, CtlTextProc, (uintptr_t)coded, nullptr);
        if (!line) return;
        FrameSetTextStyle(line, textStyle);
        FrameSetMouseMask(line, 0, ~0u);
    }

    void MakeDoll(uint32_t party) {
        const uint32_t doll = FrameCreate(frameId, BADGE_DOLL_STYLE, GM_MATCH_BADGE_CHILD_DOLL, GmDollProc, 0,
                                          nullptr);
        if (!doll) return;
        FrameAddClass(doll, UiCtlBackdropProc, BADGE_BACKDROP_FLAGS);
        FrameSetMouseMask(doll, 0, ~0u);
        FrameSetRect(doll, {0, 0}, {BADGE_DOLL_SIZE, BADGE_DOLL_SIZE});
        const uint32_t hide = BADGE_DOLL_HIDE;
        FrameSendMsg(doll, DOLL_MSG_HIDE, (uintptr_t)&hide, nullptr);
        // Kept in a member because the doll is handed its address below, which must stay valid
        // after this method returns.
        m_colour = s_matchCalls->colour(party);
        // Why: colour 0 is a team without a colour, which has no ARGB; the doll keeps its own background.
        if (m_colour) {
            // Splits the ARGB word into red, green, blue and alpha bytes: 0xFF204060 becomes 0x20,
            // 0x40, 0x60, 0xFF.
            const uint32_t argb = ConstColorGetArgb(m_colour);
            const GmDollBackgroundColour background = {
                {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)}, 1};
            FrameSendMsg(doll, DOLL_MSG_BACKGROUND, (uintptr_t)&background, nullptr);
        }
        GmDollDyeRecord cape = {};
        const uint32_t* values = s_matchCalls->cape(party);
        if (values) std::copy(values, values + TEAM_CAPE_VALUES, cape.words);
        // A team without a cape sends 0 in place of a record, not a record full of zeros.
        FrameSendMsg(doll, DOLL_MSG_DYE, values ? (uintptr_t)&cape : 0, nullptr);
        FrameSendMsg(doll, DOLL_MSG_DYE_SOURCE, (uintptr_t)&m_colour, nullptr);
        const GmDollView view = {1, 1};
        FrameSendMsg(doll, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
        // Matches the badge's own starting opacity; the time steps raise it from here.
        const float opacity = 0;
        FrameSendMsg(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
    }

    uint32_t m_token = 0;
    uint32_t m_colour = 0; // the doll's second dye source points here
};

int32_t MatchBadgeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<MatchBadge>::Proc(hdr, msg, result);
}

// ---- The presentation

class MatchPresentation : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        const GmMatchTokens* tokens = (const GmMatchTokens*)*(const uintptr_t*)record;
        if (!tokens || !tokens->count || !tokens->tokens) {
            LogMsg(LOG_ERROR, "GmMatch: a presentation without teams shows nothing");
            RemoveSelf();
            return;
        }
        struct Pair {
            uint32_t token, sort;
        };
        TArray<Pair> pairs;
        for (uint32_t i = 0; i < tokens->count; ++i) {
            const uint32_t token = tokens->tokens[i];
            const uint32_t party = s_matchCalls->party(token);
            if (!party) {
                LogMsg(LOG_ERROR, "GmMatch: team 0x%x is not in the match; it gets no badge", token);
                continue;
            }
            const uint32_t number = s_matchCalls->number(party);
            // Numbers 7, 0 and 3 are shown in the order 3, 7, none.
            pairs.Add({token, number ? number : MATCH_NO_NUMBER_SORT});
        }
        // The stable sort keeps teams with equal keys, such as several without a number, in the
        // order in which the tokens came.
        std::stable_sort(pairs.Ptr(), pairs.Ptr() + pairs.Count(),
                         [](const Pair& a, const Pair& b) { return a.sort < b.sort; });
        const uint32_t count = pairs.Count();
        // Delay and count refer to the teams that were found, so a missing team leaves no pause.
        // The token serves as the child code, which is why the list must hold each team once.
        for (uint32_t i = 0; i < count; ++i) {
            const BadgeCreate create = {pairs[i].token, GmMatchDelay(i, count)};
            FrameCreate(frameId, 0, pairs[i].token, MatchBadgeProc, (uintptr_t)&create, nullptr);
        }
        // The angle between neighbours: a quarter turn for four badges. The check avoids a
        // division by zero when no team was found.
        m_step = count ? 2 * std::numbers::pi_v<float> / (float)count : 0;
        m_radius = GmMatchRadius(count);
        if (!count) RemoveSelf();
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != FRAME_NOTIFY_DESTROYING) return;
        // The badge that is going is still in the child list when it notifies. If it is the first
        // child and has no next one, it is the last badge and the presentation ends with it.
        const uint32_t first = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0);
        if (first == notify.childId && !FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, first)) RemoveSelf();
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        unsigned i = 0;
        for (uint32_t badge = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); badge;
             badge = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, badge), ++i) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, badge, {layout.width, layout.height});
            // Index 0 has sine 0 and cosine 1 and stands straight above the centre; the rest
            // follow clockwise. Four badges with a radius of 200 stand at the top, right, bottom
            // and left. Half the badge's size is taken off to centre it on its point.
            const float cx = layout.width / 2 + std::sin(i * m_step) * m_radius;
            const float cy = layout.height / 2 + std::cos(i * m_step) * m_radius;
            FrameSetRect(badge, {cx - size.x / 2, cy - size.y / 2}, size);
        }
    }

private:
    void RemoveSelf() {
        // A fade of zero length does the destroying. The check keeps a second call from starting
        // it again when destruction is already under way.
        if (!FrameIsDestroying(frameId)) FrameFadeOpacity(frameId, 0, 0, 0, FRAME_FADE_DESTROY);
    }

    float m_step = 0, m_radius = 0;
};

} // namespace

// The radius grows in steps with the crowd: two badges face each other 200 apart, three or four
// stand 200 from the centre, more stand at 240.
float GmMatchRadius(uint32_t count) {
    return count <= 2 ? 100.0f : count <= 4 ? 200.0f : 240.0f;
}

float GmMatchDelay(uint32_t index, uint32_t count) {
    return count > 2 ? MATCH_FIRST_DELAY + MATCH_NEXT_DELAY * (float)index : MATCH_FIRST_DELAY;
}

// Returns the presentation's frame, or 0 when the map or the mission type does not call for one or
// fewer than two different teams are listed.
uint32_t GmMatchShowTeams(uint32_t viewFrame) {
    if (s_matchCalls->mapKind() != MISSION_MAP_GAME) return 0;
    const uint32_t type = s_matchCalls->missionType();
    if (type != MATCH_TYPE_A && type != MATCH_TYPE_B && type != MATCH_TYPE_RATED) return 0;
    TArray<uint32_t> all, teams;
    s_matchCalls->teamTokens(&all);
    // The module lists a team's token once for each of its parties; a team gets one badge.
    for (uint32_t i = 0; i < all.Count(); ++i)
        if (std::find(teams.Ptr(), teams.Ptr() + teams.Count(), all[i]) == teams.Ptr() + teams.Count())
            teams.Add(all[i]);
    if (teams.Count() < 2) return 0;
    // Points into the local array, so the teams must be read while FrameCreate runs; the
    // presentation does that in OnCreate and keeps no pointer to them.
    const GmMatchTokens record = {teams.Ptr(), teams.Count()};
    return FrameCreate(viewFrame, GM_MATCH_STYLE, GM_MATCH_VIEW_CHILD, GmMatchProc, (uintptr_t)&record, nullptr);
}

GmMatchCalls GmMatchDefaultCalls() {
    // Zeroed first, so an entry not assigned below would be null; the callers do not check for
    // that.
    GmMatchCalls calls = {};
    calls.mapKind = MissionCliGetMap;
    calls.missionType = MatchMissionType;
    calls.teamTokens = MissionCliGetTeamTokens;
    calls.party = MatchParty;
    calls.name = MissionCliGetTeamPartyName;
    calls.number = MissionCliGetTeamPartyNumber1;
    calls.rating = MissionCliGetTeamPartyNumber2;
    calls.territory = MatchTerritory;
    calls.colour = MissionCliGetTeamValue;
    calls.cape = MissionCliGetTeamPartyCape;
    return calls;
}

void GmMatchSetCallsForTest(const GmMatchCalls* calls) {
    // The table is not copied, so a test's table has to outlive every presentation and badge that
    // still runs.
    s_matchCalls = calls ? calls : &s_matchRealCalls;
}

int32_t GmMatchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<MatchPresentation>::Proc(hdr, msg, result);
}
