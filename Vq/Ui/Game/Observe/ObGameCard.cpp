// ObGameCard.cpp: the observer selection window's card of the selected game (ObGameCard.h).
#include "Vq/Ui/Game/Observe/ObGameCard.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Controls/UiCtlMissionImage.h"
#include "Vq/Ui/Controls/UiCtlTabard.h"
#include "Vq/Ui/Game/Observe/ObGame.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <vector>

namespace {

// Shows one observable game as a card and keeps its running time counting while it stays selected.
// A message with a game key leads to SetGame, which fetches the game through a replaceable table
// of calls, fills the child controls and starts a timed check; key 0 or an unknown game hides the
// children and stops the check. Each tick passes the clock to ObGameCardAdvance and rewrites the
// time text when that reports a change. Live cards are kept in a module list, so that a frame id
// can be traced back to its card.
constexpr uint32_t OC_TEXT_STYLE = 0xa0000, OC_VERSUS_STYLE = 0xa4000, OC_TEXT_VERSUS = 833;
constexpr uint32_t OC_TIMER = 0;

// Null selects the real calls. Only the pointer is kept, so a scripted table must stay alive until
// it is replaced or reset.
const ObGameCardCalls* s_cardCalls;

const ObGameCardCalls& OcCalls() {
    static const ObGameCardCalls real = ObGameCardDefaultCalls();
    return s_cardCalls ? *s_cardCalls : real;
}

class ObGameCard;
// Not owned: a card adds itself in OnCreate and takes itself out in OnDestroy, so a search by
// frame id does not meet a card that is gone.
std::vector<ObGameCard*> s_cards;

class ObGameCard : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        s_cards.push_back(this);
        static const struct {
            uint32_t code, style;
            int32_t textStyle;
            const wchar* name;
        } texts[] = {{OB_CARD_CHILD_TEAM1, OC_TEXT_STYLE, 8, u"TxtTeam1"}, {OB_CARD_CHILD_TEAM2, OC_TEXT_STYLE, 8, u"TxtTeam2"},
                     {OB_CARD_CHILD_VERSUS, OC_VERSUS_STYLE, -1, u"TxtVersus"},
                     {OB_CARD_CHILD_MISSION, OC_TEXT_STYLE, 7, u"TxtMission"}, {OB_CARD_CHILD_TIME, OC_TEXT_STYLE, -1, u"TxtTime"}};
        for (const auto& t : texts) {
            // Children start hidden because no game is set yet; SetGame shows them together.
            const uint32_t child = FrameCreate(frameId, t.style | FRAME_STYLE_HIDDEN, t.code, CtlTextProc, 0, t.name);
            // A textStyle of -1 leaves the control's own style, as for the versus and time texts.
            if (t.textStyle >= 0) FrameSetTextStyle(child, t.textStyle);
        }
        CtlTextSetText(Child(OB_CARD_CHILD_VERSUS), TextGet(OC_TEXT_VERSUS));
        FrameSetDepthLayer(FrameCreate(frameId, FRAME_STYLE_HIDDEN, OB_CARD_CHILD_TABARD1, UiCtlTabardProc, 0, u"TabardTeam1"), -2);
        FrameSetDepthLayer(FrameCreate(frameId, FRAME_STYLE_HIDDEN, OB_CARD_CHILD_TABARD2, UiCtlTabardProc, 0, u"TabardTeam2"), -1);
        FrameCreate(frameId, FRAME_STYLE_HIDDEN, OB_CARD_CHILD_IMAGE, UiCtlMissionImageProc, 0, u"ImgMission");
        FrameApplyForm(frameId, u"ObGameCard");
    }
    void OnDestroy() override { std::erase(s_cards, this); }

    void OnTimer(uintptr_t record) override {
        if (((const FrameMsgTimer*)record)->code != OC_TIMER || !m_key) return;
        if (ObGameCardAdvance(&m_minutes, &m_since, TimeGetMs())) ShowTime();
        // The check is armed again on each tick that finds a game; without a game the return above
        // lets it end.
        FrameSetTimer(frameId, OC_TIMER, OB_CARD_CHECK_MS / 1000.0f);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId != OB_CARD_MSG_SET_GAME) return false;
        SetGame((uint32_t)msg);
        return true;
    }

    uint32_t m_minutes = 0;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void ShowAll(bool show) {
        // Relies on the child codes running from 0 without a gap; a new child needs a code in that
        // run to appear and vanish with the rest.
        for (uint32_t code = 0; code < OB_CARD_CHILDREN; ++code) FrameShow(Child(code), show);
    }
    void ShowTime() {
        CtlTextSetText(Child(OB_CARD_CHILD_TIME),
                       TextFormat(OB_TEXT_TIME, TEXT_PARAM_SEGMENT1, ConstTimeFormatElapsed(m_minutes * 60)));
    }
    void Team(uint32_t code, const ObGameCardGame& game, unsigned index) {
        const uint32_t text = Child(code);
        const bool named = index < game.teamCount && game.name[index];
        if (named)
            CtlTextSetLiteral(text, game.name[index]);
        else
            CtlTextSetText(text, TextGet(OB_TEXT_NO_TEAM));
        // A team without a name gets the default colour even if the game gives it a colour id.
        const uint32_t colour = named ? game.colour[index] : 0;
        CtlTextSetColor(text, colour ? ConstColorGetArgbLight(colour) : OB_CARD_TEXT_COLOUR);
    }

    void SetGame(uint32_t key) {
        ObGameCardGame game = {};
        if (key && !OcCalls().game(key, &game)) {
            LogMsg(LOG_ERROR, "ObGameCardProc: game %u is not in the observe table; the card shows none", key);
            key = 0;
        }
        // Stored after the lookup, so a game that was not found leaves 0 here and OnTimer ignores
        // a late tick.
        m_key = key;
        if (!key) {
            ShowAll(false);
            FrameKillTimer(frameId, OC_TIMER);
            return;
        }
        ShowAll(true);
        m_minutes = game.minutes;
        m_since = TimeGetMs();
        ShowTime();
        // The previous game's check is dropped first, so the interval starts anew together with
        // m_since.
        FrameKillTimer(frameId, OC_TIMER);
        FrameSetTimer(frameId, OC_TIMER, OB_CARD_CHECK_MS / 1000.0f);
        Team(OB_CARD_CHILD_TEAM1, game, 0);
        Team(OB_CARD_CHILD_TEAM2, game, game.teamCount == 2 ? 1 : 2);
        static_assert(CPS_TABARD_CAPE_WORDS == OB_CARD_CAPE_VALUES, "the tabard reads a team's cape whole");
        for (unsigned i = 0; i < 2; ++i) {
            UiCtlTabardSet set = {};
            // The cape pointer leads into the local game record and is good only until SetGame
            // returns.
            set.cape = ObGameCardTabard(game, i, &set.value);
            FrameSendMsg(Child(i ? OB_CARD_CHILD_TABARD2 : OB_CARD_CHILD_TABARD1), UI_CTL_TABARD_MSG_SET,
                         (uintptr_t)&set, nullptr);
        }
        if (const uint32_t name = OcCalls().missionName(game.mission)) CtlTextSetText(Child(OB_CARD_CHILD_MISSION), TextGet(name));
        FrameSendMsg(Child(OB_CARD_CHILD_IMAGE), UI_CTL_MISSION_IMAGE_MSG_SET_MISSION, game.mission, nullptr);
    }

    uint32_t m_key = 0;
    uint32_t m_since = 0;
};

} // namespace

ObGameCardCalls ObGameCardDefaultCalls() {
    ObGameCardCalls calls = {};
    calls.game = [](uint32_t key, ObGameCardGame* out) {
        const MissionCliObserveData* d = MissionCliObserveFind(key);
        if (!d) return false;
        *out = {};
        out->mission = d->value2;
        out->minutes = d->minutes;
        out->teamCount = d->teamCount;
        // Bounded by both arrays: the card holds two teams, the table's record OBSERVE_TEAMS.
        for (unsigned i = 0; i < 2 && i < OBSERVE_TEAMS; ++i) {
            out->colour[i] = d->teams[i].color;
            // Takes over the pointer, not the characters, so the name lasts no longer than the
            // table's.
            out->name[i] = d->teams[i].name;
            out->capeValid[i] = d->teams[i].capeValid != 0;
            static_assert(TEAM_CAPE_VALUES == OB_CARD_CAPE_VALUES, "a team's cape is a tabard's");
            for (unsigned v = 0; v < OB_CARD_CAPE_VALUES; ++v) out->cape[i][v] = d->teams[i].cape[v];
        }
        return true;
    };
    calls.missionName = [](uint32_t mission) {
        return mission < MISSIONS ? ConstMissionGetClientData(mission).nameText : 0u;
    };
    return calls;
}

const uint32_t* ObGameCardTabard(const ObGameCardGame& game, unsigned index, uint32_t* value) {
    *value = OB_CARD_TABARD_NONE;
    // With one team, index 1 ends here: the value stays OB_CARD_TABARD_NONE and there is no cape.
    if (index >= 2 || index >= game.teamCount) return nullptr;
    if (game.capeValid[index]) {
        *value = game.colour[index];
        return game.cape[index];
    }
    // Colour id 3 is passed on as 3, while 0 keeps OB_CARD_TABARD_NONE. With a valid cape, above,
    // the id is passed on even when it is 0.
    if (game.colour[index]) *value = game.colour[index];
    return nullptr;
}

void ObGameCardSetCallsForTest(const ObGameCardCalls* calls) {
    s_cardCalls = calls;
}

uint32_t ObGameCardMinutes(uint32_t frame) {
    for (const ObGameCard* card : s_cards)
        if (card->frameId == frame) return card->m_minutes;
    return 0;
}

int32_t ObGameCardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ObGameCard>::Proc(hdr, msg, result);
}
