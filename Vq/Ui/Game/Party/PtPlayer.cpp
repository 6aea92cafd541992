// PtPlayer.cpp: the player entry of the party roster: one player's status bar, ready button, called-target
// assist button, his heroes in arrival order and, on the local player's own entry, the add-hero list.
#include "Vq/Ui/Game/Party/PtEntry.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtMember.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Builds and runs one player's entry in a party roster: a first row with the status bar, then his
// hero entries and, for the local player, an add-hero list. OnCreate reads the party module once
// and subscribes; after that AnswerMsg keeps the entry current. A click travels up as
// PT_ENTRY_NOTIFY_SELECT, and the mark appears when PT_ENTRY_MSG_SELECTION comes back down.
// Layout, measuring, slots and removal share m_heroAgent, which holds the heroes without gaps.
// Adding or removing a row ends in Resize.
constexpr uint32_t PT_CHILD_STYLE = 0x300, PT_ASSIST_STYLE = 0x20, PT_ADD_HERO_STYLE = 0x2300;
constexpr uint32_t PT_MISSION_FLAG_NO_HEROES = 0x4000000;
constexpr float PT_ADD_HERO_INDENT = 20, PT_ASSIST_W = 32, PT_ASSIST_H = 16, PT_READY_SIDE = 23;
// Query number shared by PtPlayerGetState and AnswerMsg. PtRoster.cpp uses 120 for its counts with
// another result struct, so the number has a meaning only together with the frame's class.
constexpr unsigned PT_PLAYER_MSG_GET_STATE = 120;
constexpr uint32_t PT_READY_ITEM_SET = 1, PT_READY_ITEM_CLEAR = 2;

// A missing or hidden child yields 0, so callers can add heights up without testing first, and a
// hidden row takes no space.
MathVec2 PtMeasure(uint32_t frameId, float width) {
    MathVec2 size = {0, 0};
    if (frameId && FrameIsShown(frameId)) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// State of one entry frame. Party messages can concern other players too, so the handlers compare
// the party or player id copied in OnCreate before they act.
class PtPlayer : public UiCtlHandler {
public:
    // record points at a word that holds the PartyUiEntry pointer. Only ids are kept from it,
    // since the roster builds that record on its stack. The subscriptions come last, after the
    // heroes already present are listed.
    void OnCreate(uintptr_t record) override {
        const PtCalls& calls = PtCallsGet();
        const PartyUiEntry* entry = (const PartyUiEntry*)*(const uintptr_t*)record;
        const PartyPlayer* player = entry ? (const PartyPlayer*)entry->entry : nullptr;
        // Returning here leaves m_player at 0 and subscribes to nothing, so an empty entry does
        // not react to party messages.
        if (!player) {
            LogMsg(LOG_ERROR, "PtPlayerProc: an entry without its player record stays empty");
            return;
        }
        m_party = entry->party, m_player = player->playerId;
        const bool compact = FrameTestStyles(frameId, PT_ENTRY_STYLE_COMPACT_ENTRIES) != 0;
        // Why a controlled character is asked for: without one, a player whose agent is not known (0 too) would
        // pass for the local player.
        if (!calls.mobileHud() && calls.controlledAgent() && calls.playerAgent(m_player) == calls.controlledAgent() &&
            calls.mapKind() == PT_MAP_OUTPOST && !calls.isObserver()) {
            const UiCtlDropMenuCreate menu = {PtReadyButtonProc, 0};
            FrameCreate(frameId, PT_CHILD_STYLE, PT_PLAYER_CHILD_READY, UiCtlDropMenuProc, (uintptr_t)&menu, nullptr);
        }
        // Created hidden: the button appears once the player has a called target, see ShowAssist.
        FrameShow(FrameCreate(frameId, PT_ASSIST_STYLE, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, 0, nullptr), 0);
        const uint32_t status = FrameCreate(frameId, PtUtilGetEntryStyle(frameId) | (compact ? PT_STATUS_STYLE_COMPACT : PT_STATUS_STYLE),
                                            PT_PLAYER_CHILD_STATUS, PtAgentPortraitProc, 0, nullptr);
        if (status) {
            FrameSendMsg(status, AGENT_STATUS_MSG_SET_PLAYER, m_player, nullptr);
            // The same bit 0 that the UI_MSG_PARTY_PLAYER_BIT0 messages report later to Presence.
            if (!(player->flags & 1)) FrameSendMsg(status, AGENT_STATUS_MSG_SHOW_STATS, 0, nullptr);
        }
        if (compact)
            FrameCreate(frameId, PT_CHILD_STYLE, PT_PLAYER_CHILD_ICONS, PtProfessionIconsProc, calls.playerAgent(m_player), nullptr);
        // Picks up a target called before this entry existed; later calls arrive through Called.
        if (player->value) {
            m_target = player->value;
            ShowAssist(true);
            SendAssist(PT_ASSIST_MSG_SET_LATEST, calls.latestCaller() == m_player);
        }
        // The party keeps the heroes of all its players in one list, so they are filtered by
        // owner. With owners 5, 8, 5 the entry of player 5 takes the first and the third as slots
        // 0 and 1.
        for (unsigned i = 0, n = calls.ownedCount(m_party); i < n; ++i) {
            const PartyOwnedMember* hero = calls.owned(m_party, i);
            if (hero && hero->ownerId == m_player) AddHero(hero);
        }
        UpdateAddHero();
        // Needed for the add-hero list alone: it can become wanted when the first hero turns up
        // after creation.
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_ADDED);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_HERO_ADDED);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_HERO_REMOVED);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_NEWEST);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_PLAYER_BIT0_SET);
        FrameSubscribeMsg(frameId, UI_MSG_PARTY_PLAYER_BIT0_CLEARED);
    }
    void OnEnable(uintptr_t record) override {
        FrameSetMouseMask(frameId, record ? PT_MOUSE_MASK_ENABLED : 0, record ? 0 : 0xFFFFFFFF);
    }
    // Chooses the side of the assist button, which hangs outside the entry: an entry centred in
    // the left half of the root gets it on its right. With a root 1000 wide, a centre at 300 gives
    // right, one at 500 gives left.
    void OnRectChanged(uintptr_t) override {
        MathVec2 size, root, centre;
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        FrameGetRootSize(&root);
        FrameMapPoint(&centre, frameId, {size.x / 2, size.y / 2}, 0);
        const bool right = centre.x < root.x / 2;
        // m_rightKnown lets the first call through: m_right starts as false, so a plain comparison
        // would swallow a first result of false. Later calls without a change of side cause no new
        // layout.
        if (right == m_right && m_rightKnown) return;
        m_right = right, m_rightKnown = true;
        SendAssist(PT_ASSIST_MSG_SET_RIGHT, right);
        FrameInvalidateLayout(frameId);
    }
    // Turns the children's reports into actions or passes them up. Hero entries are recognised by
    // codes from PT_PLAYER_CHILD_HERO_FIRST up, so the codes of the fixed children must stay below
    // that value.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const PtCalls& calls = PtCallsGet();
        switch (notify.childCode) {
        case PT_PLAYER_CHILD_STATUS:
            if (notify.notifyId == AGENT_STATUS_NOTIFY_ACTIVATED) Notify(PT_MEMBER_PLAYER, notify.wparam ? 1 : 0, m_player);
            return;
        case PT_PLAYER_CHILD_READY: ReadyMenu(notify); return;
        case PT_PLAYER_CHILD_ASSIST:
            // The target may be gone by the time of the click, so it is validated first; a stale
            // one makes the click do nothing.
            if (notify.notifyId == 7 && m_target && calls.avValidate(m_target)) calls.avSelectManual(m_target);
            return;
        case PT_PLAYER_CHILD_ADD_HERO:
            // The pick goes back to the list frame as a message. m_heroAgent is not touched here:
            // a new hero enters through AddHero when UI_MSG_PARTY_HERO_ADDED arrives.
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                FrameSendMsg(notify.childId, PT_ADD_HERO_MSG_PICKED, notify.wparam, nullptr);
            return;
        default:
            // A hero entry's selection goes up unchanged.
            if (notify.childCode >= PT_PLAYER_CHILD_HERO_FIRST && notify.notifyId == PT_ENTRY_NOTIFY_SELECT)
                FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, notify.wparam, 0);
            return;
        }
    }
    // y grows upwards, so the stack starts at layout.height and works down. Example without the
    // compact style, 200 wide, 72 high, first row 24, ready button shown: the button sits at y
    // 48.5, the status bar at {23, 48} with width 177, a hero 20 high at {23, 28} and the next
    // such hero at {23, 8}.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float rowHeight = FirstRowHeight(layout.width);
        float top = layout.height, x = 0;
        const uint32_t ready = FrameGetChild(frameId, PT_PLAYER_CHILD_READY);
        if (ready && FrameIsShown(ready)) {
            FrameSetRect(ready, {0, top - rowHeight + (rowHeight - PT_READY_SIDE) / 2}, {PT_READY_SIDE, PT_READY_SIDE});
            x += PT_READY_SIDE;
        }
        if (const uint32_t icons = FrameGetChild(frameId, PT_PLAYER_CHILD_ICONS)) {
            // One unit of space above and below; the clamp keeps the side from going negative
            // while the row measures 0.
            const float side = std::max(0.0f, rowHeight - 2);
            FrameSetRect(icons, {x, top - rowHeight + 1}, {side, side});
            x += side;
        }
        if (const uint32_t status = FrameGetChild(frameId, PT_PLAYER_CHILD_STATUS))
            FrameSetRect(status, {x, top - rowHeight}, {std::max(0.0f, layout.width - x), rowHeight});
        if (const uint32_t assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST)) {
            const float y = top - rowHeight / 2 - PT_ASSIST_H / 2;
            // Lies outside the entry's own rectangle: at layout.width on the right, or at -32 on
            // the left, -55 when there is a ready button.
            FrameSetRect(assist, {m_right ? layout.width : -PT_ASSIST_W - (ready ? PT_READY_SIDE : 0), y}, {PT_ASSIST_W, PT_ASSIST_H});
        }
        top -= rowHeight;
        // Compact heroes use the full width; otherwise they line up with the left edge of the
        // status bar.
        const float indent = FrameTestStyles(frameId, PT_ENTRY_STYLE_COMPACT_ENTRIES) ? 0 : x;
        for (uint32_t agent : m_heroAgent) {
            // The array has no gaps, so the first 0 ends the list.
            if (!agent) break;
            const uint32_t hero = FrameGetChild(frameId, agent + PT_PLAYER_CHILD_HERO_FIRST);
            const float h = PtMeasure(hero, layout.width - indent).y;
            if (hero) FrameSetRect(hero, {indent, top - h}, {std::max(0.0f, layout.width - indent), h});
            top -= h;
        }
        const uint32_t add = FrameGetChild(frameId, PT_PLAYER_CHILD_ADD_HERO);
        if (add && FrameIsShown(add)) {
            const float left = indent + PT_ADD_HERO_INDENT;
            const float h = PtMeasure(add, layout.width - left).y;
            FrameSetRect(add, {left, top - h}, {std::max(0.0f, layout.width - left), h});
        }
    }
    // Sums the rows that OnLayout stacks. A row added there has to be added here too, or the entry
    // asks its parent for too little height.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float height = FirstRowHeight(measure.width);
        for (uint32_t agent : m_heroAgent)
            if (agent) height += PtMeasure(FrameGetChild(frameId, agent + PT_PLAYER_CHILD_HERO_FIRST), measure.width).y;
        height += PtMeasure(FrameGetChild(frameId, PT_PLAYER_CHILD_ADD_HERO), measure.width).y;
        *measure.result = {measure.width, height};
    }
    // Returns true for a message handled here, even if it turned out to concern another player.
    // answer is what the sender gets back, 1 only for a filled state query.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_ENTRY_MSG_SELECTION: Selection((const PartySelection*)msg); return true;
        case PT_PLAYER_MSG_GET_STATE:
            if (result) {
                PtPlayerState& state = *(PtPlayerState*)result;
                state.player = m_player;
                std::copy(std::begin(m_heroAgent), std::end(m_heroAgent), state.heroAgent);
                state.selectedHero = m_selectedHero, state.calledTarget = m_target;
                state.assistBits = 0;
                if (const uint32_t assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST))
                    FrameSendMsg(assist, PT_SMALL_MSG_GET_STATE, 0, &state.assistBits);
                *answer = 1;
            }
            return true;
        case UI_MSG_PARTY_HERO_ADDED: {
            const PartyUiEntry* record = (const PartyUiEntry*)msg;
            const PartyOwnedMember* hero = record ? (const PartyOwnedMember*)record->entry : nullptr;
            if (hero && record->party == m_party && hero->ownerId == m_player) AddHero(hero);
            return true;
        }
        case UI_MSG_PARTY_HERO_REMOVED: {
            // An added hero comes as a whole record, a removed one as plain words: a the party, b
            // the hero's agent, c the owner.
            const PartyUiWords4* record = (const PartyUiWords4*)msg;
            if (record && record->a == m_party && record->c == m_player) RemoveHero(record->b);
            return true;
        }
        case UI_MSG_PARTY_PLAYER_BIT0_SET:
        case UI_MSG_PARTY_PLAYER_BIT0_CLEARED: Presence(hdr->msgId, (const PartyUiEntry*)msg); return true;
        case UI_MSG_PARTY_NEWEST: Called((const PartyUiWords3*)msg); return true;
        case CHAR_UI_HERO_ADDED: UpdateAddHero(); return true;
        default: return false;
        }
    }

private:
    // The record lives on this stack, so a receiver has to copy what it keeps, as PtRoster does
    // for m_selection.
    void Notify(uint32_t type, uint32_t valid, uint32_t id) {
        const PartySelection selection = {type, valid, id};
        FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&selection, 0);
    }
    // Comes down from the roster's Highlight; valid 1 marks and 0 unmarks. A hero's id is a key of
    // player and agent, so the agent is split out to find the child frame, which gets the same
    // record.
    void Selection(const PartySelection* selection) {
        if (!selection) return;
        if (selection->memberType == PT_MEMBER_PLAYER && selection->id == m_player) {
            if (const uint32_t status = FrameGetChild(frameId, PT_PLAYER_CHILD_STATUS))
                FrameSendMsg(status, AGENT_STATUS_MSG_SET_SELECTED, selection->valid, nullptr);
            return;
        }
        if (selection->memberType != PT_MEMBER_HERO) return;
        uint32_t agent;
        PtUtilSplitHeroKey(selection->id, nullptr, &agent);
        m_selectedHero = selection->valid ? agent : 0;
        if (const uint32_t hero = FrameGetChild(frameId, agent + PT_PLAYER_CHILD_HERO_FIRST))
            FrameSendMsg(hero, PT_ENTRY_MSG_SELECTION, (uintptr_t)selection, nullptr);
    }
    // Checks first and changes last: a hero without a key, a repeated one or one too many is
    // dropped before anything is created, and the slot is filled only when the frame exists.
    void AddHero(const PartyOwnedMember* hero) {
        // Why logged instead of asserted: the heroes come from the server; one the entry cannot show is
        // dropped and the entry stays as it was.
        uint32_t key;
        if (!PtUtilTryMakeHeroKey(m_player, hero->agentId, &key) || !hero->agentId) {
            LogMsg(LOG_ERROR, "PtPlayerProc: hero agent %u of player %u has no hero key; not listed", hero->agentId, m_player);
            return;
        }
        const uint32_t code = hero->agentId + PT_PLAYER_CHILD_HERO_FIRST;
        if (FrameGetChild(frameId, code)) {
            LogMsg(LOG_ERROR, "PtPlayerProc: hero agent %u of player %u is listed already; dropped", hero->agentId, m_player);
            return;
        }
        // The first free slot is also the end of the list, because RemoveHero closes gaps; that
        // keeps the order of arrival.
        unsigned slot = 0;
        while (slot < PT_PLAYER_HEROES && m_heroAgent[slot]) ++slot;
        if (slot == PT_PLAYER_HEROES) {
            LogMsg(LOG_ERROR, "PtPlayerProc: player %u has %u heroes already; hero agent %u not listed", m_player,
                   PT_PLAYER_HEROES, hero->agentId);
            return;
        }
        const PartyUiEntry record = {m_party, hero};
        const uint32_t frame = FrameCreate(frameId, (FrameTestStyles(frameId, 0xFFFF) & 0xFFFF) | PT_CHILD_STYLE, code, PtHeroProc,
                                           (uintptr_t)&record, nullptr);
        if (!frame) return;
        m_heroAgent[slot] = hero->agentId;
        FrameSendMsg(frame, PT_ENTRY_MSG_SLOT, slot, nullptr);
        Resize();
    }
    // Takes a hero out and moves the later ones up: {11, 12, 13} without 12 becomes {11, 13, 0},
    // and 13 is told its new slot 1.
    void RemoveHero(uint32_t agent) {
        unsigned slot = 0;
        while (slot < PT_PLAYER_HEROES && m_heroAgent[slot] != agent) ++slot;
        // 0 is refused separately, since the search would match it with an empty slot.
        if (slot == PT_PLAYER_HEROES || !agent) {
            LogMsg(LOG_ERROR, "PtPlayerProc: hero agent %u of player %u is not listed; removal dropped", agent, m_player);
            return;
        }
        // The selection is withdrawn while the hero's frame still exists, so that the roster can
        // still reach it to take the mark off.
        if (m_selectedHero == agent) {
            m_selectedHero = 0;
            uint32_t key;
            if (PtUtilTryMakeHeroKey(m_player, agent, &key)) Notify(PT_MEMBER_HERO, 0, key);
        }
        if (const uint32_t frame = FrameGetChild(frameId, agent + PT_PLAYER_CHILD_HERO_FIRST)) FrameDestroy(frame);
        for (unsigned i = slot; i + 1 < PT_PLAYER_HEROES; ++i) {
            m_heroAgent[i] = m_heroAgent[i + 1];
            if (m_heroAgent[i])
                if (const uint32_t moved = FrameGetChild(frameId, m_heroAgent[i] + PT_PLAYER_CHILD_HERO_FIRST))
                    FrameSendMsg(moved, PT_ENTRY_MSG_SLOT, i, nullptr);
        }
        // The loop stops one short of the end. Without this line a full list would hold its last
        // hero twice.
        m_heroAgent[PT_PLAYER_HEROES - 1] = 0;
        Resize();
    }
    // Follows bit 0 of the player's flags. When it is cleared the assist button is hidden, but
    // m_target keeps its value.
    void Presence(unsigned msgId, const PartyUiEntry* record) {
        const PartyPlayer* player = record ? (const PartyPlayer*)record->entry : nullptr;
        if (!player || record->party != m_party || player->playerId != m_player) return;
        const uint32_t status = FrameGetChild(frameId, PT_PLAYER_CHILD_STATUS);
        if (msgId == UI_MSG_PARTY_PLAYER_BIT0_SET) {
            if (status) FrameSendMsg(status, AGENT_STATUS_MSG_SET_PLAYER, m_player, nullptr);
            return;
        }
        if (status) FrameSendMsg(status, AGENT_STATUS_MSG_SHOW_STATS, 0, nullptr);
        ShowAssist(false);
    }
    // a is the calling player, b his target, c a player whose call ends. With a 5, b 40 and c 3,
    // entry 5 shows its button for target 40 as the latest, entry 3 drops its target and hides its
    // button, and every entry but 5 loses the latest mark. With a 0 the latest mark stays as it
    // is.
    void Called(const PartyUiWords3* record) {
        if (!record) return;
        // The end is handled before the new call, so a player who replaces his own call, a equal
        // to c, finishes with the new target.
        if (record->c == m_player && m_player) {
            m_target = 0;
            ShowAssist(false);
        }
        if (record->a == m_player && m_player) {
            m_target = record->b;
            if (m_target) ShowAssist(true);
            SendAssist(PT_ASSIST_MSG_SET_LATEST, true);
        } else if (record->a) {
            SendAssist(PT_ASSIST_MSG_SET_LATEST, false);
        }
    }
    void ShowAssist(bool show) {
        if (const uint32_t assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST)) FrameShow(assist, show ? 1 : 0);
    }
    void SendAssist(unsigned msgId, bool flag) {
        if (const uint32_t assist = FrameGetChild(frameId, PT_PLAYER_CHILD_ASSIST)) FrameSendMsg(assist, msgId, flag ? 1 : 0, nullptr);
    }
    // The menu asks for its items with the fill notification; the ids 1 and 2 given in the specs
    // come back as wparam of the pick.
    void ReadyMenu(const FrameNotifyRecord& notify) {
        const PtCalls& calls = PtCallsGet();
        if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) {
            const UiCtlDropMenuEntryCreate set = {0, nullptr, 0, TextGet(PT_TEXT_READY)};
            const UiCtlDropMenuEntrySpec setSpec = {nullptr, (uintptr_t)&set, PT_READY_ITEM_SET};
            FrameSendMsg(notify.childId, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&setSpec, nullptr);
            const UiCtlDropMenuEntryCreate clear = {0, nullptr, 0, TextGet(PT_TEXT_NOT_READY)};
            const UiCtlDropMenuEntrySpec clearSpec = {nullptr, (uintptr_t)&clear, PT_READY_ITEM_CLEAR};
            FrameSendMsg(notify.childId, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&clearSpec, nullptr);
            return;
        }
        if (notify.notifyId != UI_CTL_DROP_MENU_NOTIFY_PICKED) return;
        // Asked at the moment of the pick, so choosing the state that already holds does not call
        // setReady.
        const bool ready = calls.playerReady(calls.playerId());
        if (notify.wparam == PT_READY_ITEM_SET && !ready) calls.setReady(1);
        if (notify.wparam == PT_READY_ITEM_CLEAR && ready) calls.setReady(0);
    }
    // Brings the add-hero list in line with the present state, at creation and on
    // CHAR_UI_HERO_ADDED; a repeated call without a change does nothing. The test for a nonzero
    // m_player keeps two ids of 0 from counting as the local player.
    void UpdateAddHero() {
        const PtCalls& calls = PtCallsGet();
        bool wanted = m_player == calls.playerId() && m_player && calls.mapKind() == PT_MAP_OUTPOST &&
                      !(calls.missionFlags() & PT_MISSION_FLAG_NO_HEROES);
        PtHeroInfo hero;
        // Only whether a hero exists at index 0 matters; the filled record is not read.
        if (wanted) wanted = calls.heroAt(0, &hero);
        const uint32_t list = FrameGetChild(frameId, PT_PLAYER_CHILD_ADD_HERO);
        if (wanted && !list) {
            FrameCreate(frameId, PT_ADD_HERO_STYLE, PT_PLAYER_CHILD_ADD_HERO, PtAddHeroProc, 0, nullptr);
            // PtPlayerProc handles the lock for this list alone, so the subscription begins and
            // ends with the list.
            FrameSubscribeMsg(frameId, UI_MSG_PARTY_LOCK);
            Resize();
        } else if (!wanted && list) {
            FrameDestroy(list);
            FrameUnsubscribeMsg(frameId, UI_MSG_PARTY_LOCK);
            Resize();
        }
    }
    // The taller of status bar and ready button: a bar of 18 beside the button gives 23. The icons
    // do not count, as they take their size from the row.
    float FirstRowHeight(float width) {
        float height = PtMeasure(FrameGetChild(frameId, PT_PLAYER_CHILD_STATUS), width).y;
        const uint32_t ready = FrameGetChild(frameId, PT_PLAYER_CHILD_READY);
        if (ready && FrameIsShown(ready)) height = std::max(height, PT_READY_SIDE);
        return height;
    }
    // Both are needed: one places the entry's own children anew, the other has the entry's height
    // asked again.
    void Resize() {
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    uint32_t m_party = 0, m_player = 0;
    // Agent ids in slot order, used slots first, 0 for empty.
    uint32_t m_heroAgent[PT_PLAYER_HEROES] = {};
    // Both hold agent ids, not hero keys; 0 means none.
    uint32_t m_selectedHero = 0, m_target = 0;
    bool m_right = false, m_rightKnown = false;
};

} // namespace

// The lock is dealt with ahead of the handler, because AnswerMsg does not know this message. msg
// points at the lock state, and the message still goes on to the handler.
int32_t PtPlayerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The party lock hides the add-hero list while it is held.
    if (hdr->msgId == UI_MSG_PARTY_LOCK && msg && FrameIsValid(hdr->frameId))
        if (const uint32_t list = FrameGetChild(hdr->frameId, PT_PLAYER_CHILD_ADD_HERO))
            FrameShowAlt(list, *(const uint32_t*)msg ? 0 : 1);
    return UiCtlInstance<PtPlayer>::Proc(hdr, msg, result);
}

// out is cleared first, so it is defined on failure too. True takes an answer of 1, which
// AnswerMsg gives only after filling the state.
bool PtPlayerGetState(uint32_t frameId, PtPlayerState* out) {
    *out = {};
    if (!FrameIsValid(frameId)) return false;
    return FrameSendMsg(frameId, PT_PLAYER_MSG_GET_STATE, 0, out) == 1;
}
