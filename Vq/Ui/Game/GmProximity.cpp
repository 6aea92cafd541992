// GmProximity.cpp: the gamepad's nearby interactions: the tracker of agents near the player that can be talked
// to, picked up or used, and the window that lists them with one selected entry to act on.
#include "Vq/Ui/Game/GmNpc.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmNpcLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiInput.h"

#include <algorithm>

namespace {

// Keeps a list of nearby agents that can be talked to, picked up or used, and shows it in a
// gamepad window with one entry selected. The view's step creates the window first and then runs
// the tracker, which drops entries that went invalid or too far and periodically rescans for new
// ones. The two sides are joined by broadcasts: the tracker announces additions and removals, and
// the window mirrors them into its own array and item frames. The window in turn broadcasts each
// selection and notifies its owner when the act key is pressed. The tracker's state is a single
// shared object, so it must be emptied while the window still listens.
constexpr uint32_t GM_PROX_ACTION_TALK = 2, GM_PROX_ACTION_PICK_UP = 3, GM_PROX_ACTION_USE = 5;
constexpr float GM_PROX_HALF_WIDTH = 156;
constexpr uint32_t GM_PROX_GENERATION = 0x55555555;
constexpr uint32_t GM_PROX_ALL_BITS = 0xFFFFFFFF;
constexpr uint32_t GM_PROX_NOTIFY_ACT = 7;
constexpr float GM_PROX_HINT_SIZE = 28, GM_PROX_HINT_DROP = 71.6f;
constexpr float GM_PROX_ITEM_ICON = 24, GM_PROX_ITEM_HEIGHT = 28.8f, GM_PROX_ITEM_INSET = 2.4f;
constexpr int32_t GM_PROX_NAME_FONT = 7;
// Where the window sits when the view makes it: right of the screen's centre, below the middle.
constexpr float GM_PROX_WINDOW_X = 600, GM_PROX_WINDOW_Y = 240, GM_PROX_WINDOW_W = 192, GM_PROX_WINDOW_H = 128;

// Takes element index out of array, the later ones moving down.
template <typename T> void GmProxRemoveAt(TArray<T>& array, unsigned index) {
    // Keeps the order of the rest: taking index 1 from A, B, C, D leaves A, C, D. The index must
    // be below Count, and callers that remove while looping go from the end down.
    for (unsigned i = index + 1; i < array.Count(); ++i) array[i - 1] = array[i];
    array.Trim(array.Count() - 1);
}

// The action is the one the agent had when it entered the list; later scans refresh only
// generation, the mark of the last scan that saw it.
struct GmProxTracked {
    uint32_t agent, action, generation;
};

// The list lasts between steps, while candidates is filled and emptied within one rescan.
struct GmProxState {
    TArray<GmProxTracked> list;
    TArray<uint32_t> candidates;
    float clock = 0;
    uint32_t generation = GM_PROX_GENERATION;
};

GmProxState& GmProxGet() {
    static GmProxState s_state;
    return s_state;
}

float GmProxDistanceSq(const MathVec3& a, const MathVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void GmProxRemove(unsigned index) {
    GmProxState& state = GmProxGet();
    // Copied out before the removal overwrites the slot. The entry leaves the list before the
    // broadcast, so a listener that queries the tracker no longer finds it; the record itself
    // lasts only for the broadcast.
    const GmProximityEntry entry = {state.list[index].agent, state.list[index].action};
    GmProxRemoveAt(state.list, index);
    FrameBroadcastMsg(UI_MSG_PROXIMITY_REMOVED, (uintptr_t)&entry, nullptr);
}

// The candidates: agents of the mask's kinds in the square around the focus, within the leave radius.
void GmProxCollect(const MathVec3& focus) {
    GmProxState& state = GmProxGet();
    const GmNpcCalls& calls = GmNpcCallsGet();
    const uint32_t focusAgent = calls.focusAgent();
    // Without a valid focus agent no candidates are gathered, so the rescan stamps nothing and
    // drops every listed entry.
    if (!focusAgent || !calls.avValidate(focusAgent)) return;
    // The square must reach as far as the leave radius: a listed agent outside it would not become
    // a candidate and would be dropped by the rescan.
    const MathRect square = {focus.x - GM_PROX_HALF_WIDTH, focus.y - GM_PROX_HALF_WIDTH, focus.x + GM_PROX_HALF_WIDTH,
                             focus.y + GM_PROX_HALF_WIDTH};
    TArray<uint32_t> found;
    calls.agentsInRect(square, GM_PROXIMITY_KIND_MASK, &found);
    // The square's corners lie about 220.6 from the focus (156 times the root of 2), and the query
    // ignores height, so the full three-dimensional distance is tested here.
    for (unsigned i = 0; i < found.Count(); ++i)
        if (GmProxDistanceSq(calls.agentPosition(found[i]), focus) <= GM_PROXIMITY_LEAVE_SQ) state.candidates.Add(found[i]);
}

void GmProxRescan(const MathVec3& focus) {
    const GmNpcCalls& calls = GmNpcCallsGet();
    if (calls.isObserver()) return;
    GmProxState& state = GmProxGet();
    GmProxCollect(focus);
    TArray<GmProximityEntry> added;
    // Runs from the last candidate to the first, so new agents are announced in the reverse of the
    // order they were found.
    for (unsigned i = state.candidates.Count(); i-- > 0;) {
        const uint32_t agent = state.candidates[i];
        bool listed = false;
        for (unsigned j = 0; j < state.list.Count(); ++j) {
            if (state.list[j].agent != agent) continue;
            // The stamp spares this entry from the sweep below.
            state.list[j].generation = state.generation;
            listed = true;
        }
        // Two limits apply: a listed agent stays while it is a candidate, within the leave
        // distance, but a new one must be within the enter distance. That also means the default
        // action is asked for new agents alone.
        if (listed || GmProxDistanceSq(calls.agentPosition(agent), focus) > GM_PROXIMITY_ENTER_SQ) continue;
        const uint32_t action = calls.defaultAction(agent);
        if (GmProximityIsInteraction(action)) added.Add({agent, action});
    }
    // Entries without this scan's stamp were not seen. They leave before the new ones are
    // announced: if A is listed and only B is near, the window hears A go, then B come.
    for (unsigned i = state.list.Count(); i-- > 0;)
        if (state.list[i].generation != state.generation) GmProxRemove(i);
    for (unsigned i = 0; i < added.Count(); ++i) {
        // Listed before the broadcast, so a listener that queries the tracker finds the new entry.
        state.list.Add({added[i].agent, added[i].action, state.generation});
        FrameBroadcastMsg(UI_MSG_PROXIMITY_ADDED, (uintptr_t)&added[i], nullptr);
    }
    state.candidates.Trim(0);
    // Two values are enough, because after a rescan everything listed carries the current one.
    // Entries stamped 0x55555555 look stale to the next scan, which uses 0xAAAAAAAA, until it
    // stamps them again.
    state.generation = ~state.generation;
}

// ---- The window

struct GmProxWindowEntry {
    uint32_t agent, action, code;
};

// Holds a copy of the tracker's list built purely from broadcasts. It does not read entries that
// existed before it was created, so it has to be made while the tracker is empty.
class GmProximityWindow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Starts hidden; UpdateHint shows it once there is something to switch between.
        if (const uint32_t hint = FrameCreate(frameId, 0, GM_PROXIMITY_CHILD_HINT, CtlImageListProc, 0, nullptr))
            FrameShow(hint, 0);
        FrameCreate(frameId, 0, GM_PROXIMITY_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSubscribeMsg(frameId, FRAME_MSG_INPUT_DEVICE);
        FrameSubscribeMsg(frameId, UI_MSG_PROXIMITY_ADDED);
        FrameSubscribeMsg(frameId, UI_MSG_PROXIMITY_REMOVED);
        FrameSetMouseMask(frameId, 0, GM_PROX_ALL_BITS);
        FrameRegisterKey(frameId, GM_PROXIMITY_KEY_NEXT, 0);
        FrameRegisterKey(frameId, GM_PROXIMITY_KEY_ACT, 0);
    }

    void OnDestroy() override {
        // Listeners were told of a selection only if there is one, so only then does an empty
        // entry take it back.
        if (m_selected < 0) return;
        const GmProximityEntry none = {0, 0};
        FrameBroadcastMsg(UI_MSG_PROXIMITY_SELECTED, (uintptr_t)&none, nullptr);
    }

    void OnKeyDown(uintptr_t record) override {
        const uint32_t key = ((const FrameMsgKey*)record)->key;
        if (key == GM_PROXIMITY_KEY_NEXT) {
            // Wraps around: with 3 entries, index 2 goes to 0. With nothing selected it starts at
            // the first entry, and an empty list ignores the key.
            if (m_entries.Count()) Select(m_selected < 0 ? 0 : (int32_t)((m_selected + 1) % m_entries.Count()));
        } else if (key == GM_PROXIMITY_KEY_ACT) {
            if (m_selected < 0) return;
            const GmProxWindowEntry& entry = m_entries[m_selected];
            // The agent may have gone since the tracker last checked its list, so it is validated
            // again before the owner is asked to act.
            if (GmNpcCallsGet().avValidate(entry.agent))
                FrameNotify(frameId, GM_PROX_NOTIFY_ACT, entry.agent, entry.action);
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The hint takes a 28 wide strip at the left and the list the rest. In the 192 by 128
        // window the hint's lower edge is at 128 - 71.6 = 56.4 and the list is 164 wide.
        if (const uint32_t hint = FrameGetChild(frameId, GM_PROXIMITY_CHILD_HINT))
            FrameSetRect(hint, {0, layout.height - GM_PROX_HINT_DROP}, {GM_PROX_HINT_SIZE, GM_PROX_HINT_SIZE});
        if (const uint32_t list = FrameGetChild(frameId, GM_PROXIMITY_CHILD_LIST))
            FrameSetRect(list, {GM_PROX_HINT_SIZE, 0}, {std::max(layout.width - GM_PROX_HINT_SIZE, 1.0f), layout.height});
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != UI_MSG_PROXIMITY_ADDED && hdr->msgId != UI_MSG_PROXIMITY_REMOVED) return false;
        if (!msg) {
            LogMsg(LOG_ERROR, "GmProximityProc: message 0x%x without its record is dropped", hdr->msgId);
            return true;
        }
        const GmProximityEntry& entry = *(const GmProximityEntry*)msg;
        if (hdr->msgId == UI_MSG_PROXIMITY_ADDED)
            Added(entry);
        else
            Removed(entry);
        return true;
    }

    void InputDevice() { UpdateHint(); }

private:
    void Added(const GmProximityEntry& entry) {
        // Codes only count up, since indexes shift on removal. After codes 0, 1, 2 and the removal
        // of 1, the next entry gets 3, and code 2 still names its item.
        const uint32_t code = m_nextCode++;
        m_entries.Add({entry.agent, entry.action, code});
        if (const uint32_t list = FrameGetChild(frameId, GM_PROXIMITY_CHILD_LIST))
            CtlFrameListAddItem(list, 0, code, GmProximityItemProc, (uintptr_t)&entry);
        // The first entry is selected at once, after its item is made so that the select message
        // can reach it. Later arrivals leave the selection alone.
        if (m_selected < 0) Select(0);
        UpdateHint();
    }

    void Removed(const GmProximityEntry& entry) {
        int32_t index = -1;
        for (unsigned i = 0; i < m_entries.Count() && index < 0; ++i)
            if (m_entries[i].agent == entry.agent) index = (int32_t)i;
        // An agent the window does not list is ignored.
        if (index < 0) return;
        const uint32_t list = FrameGetChild(frameId, GM_PROXIMITY_CHILD_LIST);
        // The item goes while the entry still holds its code.
        if (list && CtlFrameListGetItemFrameId(list, m_entries[index].code))
            CtlFrameListRemoveItem(list, m_entries[index].code);
        GmProxRemoveAt(m_entries, (unsigned)index);
        // The selection follows its entry: with A, B, C and C selected at 2, removing A moves the
        // index to 1.
        if (index < m_selected) {
            --m_selected;
        } else if (index == m_selected) {
            // Cleared first, because the old index now names another entry or lies past the end,
            // and Select would use it to switch off the previous item.
            m_selected = -1;
            if (m_entries.Count()) {
                // The next entry moves into the freed index and is selected. If the last of 3 was
                // removed, min(2, 1) selects the one before it.
                Select(std::min<int32_t>(index, (int32_t)m_entries.Count() - 1));
            } else {
                const GmProximityEntry none = {0, 0};
                FrameBroadcastMsg(UI_MSG_PROXIMITY_SELECTED, (uintptr_t)&none, nullptr);
            }
        }
        UpdateHint();
    }

    // index must be below the entry count. The old item is switched off before the new one is
    // switched on, so choosing the same entry again leaves it on.
    void Select(int32_t index) {
        const uint32_t list = FrameGetChild(frameId, GM_PROXIMITY_CHILD_LIST);
        if (m_selected >= 0 && list)
            if (const uint32_t old = CtlFrameListGetItemFrameId(list, m_entries[m_selected].code))
                FrameSendMsg(old, GM_PROXIMITY_ITEM_MSG_SELECT, 0, nullptr);
        m_selected = index;
        const GmProxWindowEntry& entry = m_entries[index];
        if (list)
            if (const uint32_t item = CtlFrameListGetItemFrameId(list, entry.code))
                FrameSendMsg(item, GM_PROXIMITY_ITEM_MSG_SELECT, 1, nullptr);
        const GmProximityEntry selected = {entry.agent, entry.action};
        FrameBroadcastMsg(UI_MSG_PROXIMITY_SELECTED, (uintptr_t)&selected, nullptr);
    }

    void UpdateHint() {
        const uint32_t hint = FrameGetChild(frameId, GM_PROXIMITY_CHILD_HINT);
        if (!hint) return;
        HFrameImageList art = nullptr;
        unsigned index = 0;
        // With fewer than two entries the next key has nowhere to go, so the hint needs at least
        // two, an active gamepad and a picture for the key's binding.
        const bool show = FrameIsGamepadActive() && m_entries.Count() >= 2 &&
                          UiInputGetBindingArt(GM_PROXIMITY_KEY_NEXT, &art, &index, nullptr, nullptr, nullptr) && art;
        if (show) CtlImageListSetImage(hint, art, (int32_t)index);
        FrameShow(hint, show ? 1 : 0);
    }

    TArray<GmProxWindowEntry> m_entries;
    uint32_t m_nextCode = 0;
    // Index into m_entries, or -1 for none; removals adjust it so that it stays in range.
    int32_t m_selected = -1;
};

// ---- One entry

HFrameImageList s_gmProxLists[2];
// Counts the items alive: the first one creates the shared image lists and the last one closes
// them.
unsigned s_gmProxItems;

class GmProximityItem : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The creation argument points at the record of the broadcast being handled, so it is read
        // here and not kept.
        const GmProximityEntry* entry = (const GmProximityEntry*)*(const uintptr_t*)record;
        // Counted before the return for a missing entry, so that the decrement in OnDestroy always
        // has its match.
        if (!s_gmProxItems++) {
            s_gmProxLists[0] = FrameImageListCreate(19, 7, 0, {32, 16}, {64, 32}, UiArtPath(151338).text, 1);
            s_gmProxLists[1] = FrameImageListCreate(17, 7, 0, {64, 64}, {64, 64}, UiArtPath(382152).text, 1);
        }
        FrameSetMouseMask(frameId, 0, GM_PROX_ALL_BITS);
        if (!entry) return;
        const GmNpcCalls& calls = GmNpcCallsGet();
        // Only talk and use have an icon; a pick-up entry gets no icon child, and OnLayout copes
        // with its absence.
        const HFrameImageList list = entry->action == GM_PROX_ACTION_TALK ? s_gmProxLists[0]
                                     : entry->action == GM_PROX_ACTION_USE ? s_gmProxLists[1]
                                                                           : nullptr;
        if (list) {
            const CtlImageListDesc desc = {list, 0};
            FrameCreate(frameId, 0, 0, CtlImageListProc, (uintptr_t)&desc, nullptr);
        }
        // Talk takes the character's name and use the gadget's. Pick-up has no name, and like an
        // empty name it passes null to the text control.
        const wchar* name = entry->action == GM_PROX_ACTION_TALK ? calls.charName(entry->agent)
                            : entry->action == GM_PROX_ACTION_USE ? calls.gadgetName(entry->agent)
                                                                  : nullptr;
        if (const uint32_t text = FrameCreate(frameId, 0x300, 1, CtlTextProc, (uintptr_t)(name && name[0] ? name : nullptr),
                                              nullptr)) {
            FrameSetTextStyle(text, GM_PROX_NAME_FONT);
            FrameSetMouseMask(text, 0, GM_PROX_ALL_BITS);
        }
    }

    void OnDestroy() override {
        if (--s_gmProxItems) return;
        for (HFrameImageList& list : s_gmProxLists) {
            HandleCloseIfValid(list);
            // Nulled after closing so that no stale handle remains until the next first item fills
            // the lists again.
            list = nullptr;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The icon spans 24 to 48 across, and the name starts where it ends. At the item height of
        // 28.8, the inset of 2.4 above and below leaves 24 for the name.
        if (const uint32_t icon = FrameGetChild(frameId, 0))
            FrameSetRect(icon, {GM_PROX_ITEM_ICON, GM_PROX_ITEM_INSET}, {GM_PROX_ITEM_ICON, GM_PROX_ITEM_ICON});
        if (const uint32_t name = FrameGetChild(frameId, 1))
            FrameSetRect(name, {2 * GM_PROX_ITEM_ICON, GM_PROX_ITEM_INSET},
                         {std::max(layout.width - GM_PROX_ITEM_ICON, 0.0f),
                          std::max(layout.height - 2 * GM_PROX_ITEM_INSET, 0.0f)});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        *measure.result = {std::max(measure.width, GM_PROX_ITEM_ICON), GM_PROX_ITEM_HEIGHT};
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_PROXIMITY_ITEM_MSG_SELECT) return false;
        m_selected = msg != 0;
        // The flag alone changes nothing on screen, so the content is marked for redrawing.
        FrameContentInvalidate(frameId);
        *answer = 0;
        return true;
    }

    bool Selected() const { return m_selected; }

private:
    bool m_selected = false;
};

} // namespace

// Decides which default actions let an agent into the tracker's list; agents with other actions
// are never announced.
uint32_t GmProximityIsInteraction(uint32_t action) {
    return action == GM_PROX_ACTION_TALK || action == GM_PROX_ACTION_PICK_UP || action == GM_PROX_ACTION_USE;
}

void GmProximityTracker::Step(float dt) {
    GmProxState& state = GmProxGet();
    const GmNpcCalls& calls = GmNpcCallsGet();
    const uint32_t focusAgent = calls.focusAgent();
    const MathVec3 focus = focusAgent && calls.avValidate(focusAgent) ? calls.agentPosition(focusAgent) : MathVec3{};
    // Runs on every step, between scans too, so an agent that vanished or moved off is dropped
    // without waiting for the next scan. Validity is tested before the position is asked for.
    for (unsigned i = state.list.Count(); i-- > 0;) {
        const uint32_t agent = state.list[i].agent;
        if (!calls.avValidate(agent) || GmProxDistanceSq(calls.agentPosition(agent), focus) > GM_PROXIMITY_LEAVE_SQ)
            GmProxRemove(i);
    }
    // Why: a clock fed a time that is not finite would never scan again or scan every step.
    if (!(dt >= 0) || dt > 1e6f) return;
    state.clock += dt;
    if (state.clock < GM_PROXIMITY_SCAN) return;
    // Subtracting the period instead of zeroing the clock keeps the remainder. After one long step
    // of three periods, the leftover time makes the next steps scan as well, one scan per step.
    state.clock -= GM_PROXIMITY_SCAN;
    GmProxRescan(focus);
}

void GmProximityTracker::Clear() {
    GmProxState& state = GmProxGet();
    // Each entry is removed singly so that its removal is broadcast; the clock keeps running,
    // unlike in Reset.
    for (unsigned i = state.list.Count(); i-- > 0;) GmProxRemove(i);
}

void GmProximityTracker::Reset() {
    Clear();
    // The next scan then comes a full period after tracking resumes. The generation may keep
    // either value, since the list is empty.
    GmProxGet().clock = 0;
}

unsigned GmProximityTracker::Count() {
    return GmProxGet().list.Count();
}

// Indexes shift as entries leave, so one is good only until the tracker next changes its list.
GmProximityEntry GmProximityTracker::Get(unsigned index) {
    const GmProxState& state = GmProxGet();
    if (index >= state.list.Count()) ASSERT_TEXT("index < m_list.Count()");
    return {state.list[index].agent, state.list[index].action};
}

int32_t GmProximityProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // A device change is passed to the window here, ahead of the general dispatch, and only when
    // the frame's param slot is filled.
    if (hdr->msgId == FRAME_MSG_INPUT_DEVICE && hdr->param && *hdr->param)
        UiCtlInstance<GmProximityWindow>::Get(hdr)->InputDevice();
    return UiCtlInstance<GmProximityWindow>::Proc(hdr, msg, result);
}

int32_t GmProximityItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmProximityItem>::Proc(hdr, msg, result);
}

void GmViewProximityStep(uint32_t view, float seconds) {
    // The list exists just for gamepad play: switching to another device, observing or a cutscene
    // takes it down.
    const bool wanted = FrameIsGamepadActive() && !GmNpcCallsGet().isObserver() && !GmCallsGet().cutscene();
    const uint32_t window = FrameGetChild(view, GM_HUD_PROXIMITY);
    if (!wanted) {
        if (!window) return;
        // The window hears every entry leave before it goes.
        GmProximityTracker::Reset();
        FrameDestroy(window);
        return;
    }
    // Made before the tracker steps, so the window is already subscribed when the first agents are
    // announced.
    if (!window) {
        if (const uint32_t made = FrameCreate(view, 0, GM_HUD_PROXIMITY, GmProximityProc, 0, u"ProximityInteraction"))
            FrameSetRect(made, {GM_PROX_WINDOW_X, GM_PROX_WINDOW_Y}, {GM_PROX_WINDOW_W, GM_PROX_WINDOW_H});
    }
    GmProximityTracker::Step(seconds);
}
