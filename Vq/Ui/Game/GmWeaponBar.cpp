// GmWeaponBar.cpp: the weapon bar: one slot per shown weapon set in a grid fitted to the bar's shape, the
// active set, the switch it asked for and the keys that select and cycle the sets.
#include "Vq/Ui/Game/GmWeaponBar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmWeaponBarLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// Lays the weapon-set slots out in an overlapping grid and runs the switch between sets. A click,
// a select message or a cycle message ends in Select, which highlights the wanted set at once,
// remembers it as pending and asks for the switch. The answer arrives as UI_MSG_WEAPON_SET_CHANGED
// and goes through Changed, which makes the pending set the active one. While a switch is pending,
// further selections are dropped; the reset message ends the wait and puts the highlight back.
// Layout and measuring share one fitting function, so both use the same grid rules.
constexpr float GM_WB_STEP = 0.75f; // the step between slots as a fraction of the slot size
constexpr unsigned GM_WB_NOTIFY_SELECT = 7;
constexpr uint32_t GM_WB_PREF_LAST = GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_BAR_SETS - 1;

struct GmWbGrid {
    unsigned columns, rows;
    float size;
};

// The columns (1, 2 or 4) whose square grid suits the available shape best, and the slot size that fits.
GmWbGrid GmWbFit(float w, float h) {
    // A zero height would divide by zero below; size 0 gives empty slot rectangles.
    if (h == 0) return {GM_WEAPON_BAR_SETS, 1, 0};
    unsigned best = 1;
    float bestMiss = INFINITY;
    for (unsigned d : {1u, 2u, 4u}) {
        // A grid of d columns has 4 / d rows, so its shape is d * d / 4: 0.25, 1 or 4. A 325 by
        // 100 bar has ratio 3.25 and misses of 3, 2.25 and 0.75, so it gets 4 columns; on a tie
        // the smaller count stays.
        const float miss = std::fabs(w / h - (float)(d * d) / 4);
        if (miss < bestMiss) best = d, bestMiss = miss;
    }
    const unsigned rows = GM_WEAPON_BAR_SETS / best;
    const float k = 1 - GM_WB_STEP;
    // Because slots overlap, n of them are n - 0.25 * (n - 1) sizes long, 3.25 for four. For 325
    // by 100 that is min(325 / 3.25, 100 / 1) = 100.
    const float size = std::min(w / ((float)best - k * (float)(best - 1)), h / ((float)rows - k * (float)(rows - 1)));
    return {best, rows, size};
}

class GmWeaponBar : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const GmWeaponBarCalls& calls = GmWeaponBarCallsGet();
        m_active = (int32_t)calls.activeSet();
        // Taken before the slots exist, because they draw with the shared art but hold no use of
        // their own.
        GmWeaponSlotAcquireArt();
        for (unsigned msg : {(uint32_t)PREF_MSG_FLAG, UI_MSG_WEAPON_SET_CHANGED, UI_MSG_WEAPON_SET_RESET})
            FrameSubscribeMsg(frameId, msg);
        // The bar takes no mouse input; its slots do.
        FrameSetMouseMask(frameId, 0, ~0u);
        for (uint32_t set = 0; set < GM_WEAPON_BAR_SETS; ++set)
            if (calls.prefFlag(GM_WEAPON_BAR_PREF_FIRST + set)) MakeSlot(set);
    }
    void OnDestroy() override { GmWeaponSlotReleaseArt(); }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case WEAPON_BAR_MSG_SELECT:
            if (words) Select(*words);
            return true;
        case WEAPON_BAR_MSG_CYCLE:
            if (words) Cycle(*words != 0);
            return true;
        case UI_MSG_WEAPON_SET_CHANGED:
            if (words) Changed(words[1]);
            return true;
        case UI_MSG_WEAPON_SET_RESET:
            // The wait ends without a confirmed set, so the slots, which already show the pending
            // one, go back to the active one.
            m_pending = -1;
            SendSlots((uint32_t)m_active);
            return true;
        case PREF_MSG_FLAG:
            if (msg) PrefChanged(*(const PrefMsg*)msg);
            return true;
        case GM_WEAPON_BAR_MSG_GET_STATE:
            if (result) ((int32_t*)result)[0] = m_active, ((int32_t*)result)[1] = m_pending;
            return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!notify || notify->notifyId != GM_WB_NOTIFY_SELECT) return;
        if (notify->childCode >= GM_WEAPON_BAR_SET_CHILD_FIRST &&
            notify->childCode < GM_WEAPON_BAR_SET_CHILD_FIRST + GM_WEAPON_BAR_SETS)
            Select(notify->childCode - GM_WEAPON_BAR_SET_CHILD_FIRST);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout) return;
        const GmWbGrid grid = GmWbFit(layout->width, layout->height);
        const float step = GM_WB_STEP * grid.size;
        // Cells go by set number, not by the count of shown sets, so a hidden set leaves its cell
        // empty. In a 175 by 175 bar the size is 100 and the step 75: set 0 lies at (0, 75) and
        // set 3 at (75, 0).
        for (uint32_t set = 0; set < GM_WEAPON_BAR_SETS; ++set)
            if (const uint32_t slot = FrameGetChild(frameId, GmWeaponBarSlotCode(set)))
                FrameSetRect(slot, {step * (float)(set % grid.columns), layout->height - step * (float)(set / grid.columns) - grid.size},
                             {grid.size, grid.size});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (!measure || !measure->result) return;
        const GmWbGrid grid = GmWbFit(measure->width, measure->height);
        const float k = 1 - GM_WB_STEP;
        *measure->result = {grid.size * (float)grid.columns - k * (float)(grid.columns - 1) * grid.size,
                            grid.size * (float)grid.rows - k * (float)(grid.rows - 1) * grid.size};
    }

private:
    void MakeSlot(uint32_t set) {
        char16_t name[] = u"Slot1";
        name[4] = (char16_t)(u'1' + set);
        FrameCreate(frameId, 0, GmWeaponBarSlotCode(set), GmWeaponSlotProc, set, name);
    }

    void SendSlots(uint32_t set) {
        // Same layout as the item module's broadcast, so a slot handles both alike; it reads the
        // set from the second word.
        const uint32_t record[2] = {0, set};
        for (uint32_t n = 0; n < GM_WEAPON_BAR_SETS; ++n)
            if (const uint32_t slot = FrameGetChild(frameId, GmWeaponBarSlotCode(n)))
                FrameSendMsg(slot, UI_MSG_WEAPON_SET_CHANGED, (uintptr_t)record, nullptr);
    }

    void Select(uint32_t set) {
        if (set >= GM_WEAPON_BAR_SETS) ASSERT_TEXT("slotIndex < ITEM_PLAYER_EQUIP_SETS");
        const GmWeaponBarCalls& calls = GmWeaponBarCallsGet();
        if (m_pending >= 0 || !calls.prefFlag(GM_WEAPON_BAR_PREF_FIRST + set)) return;
        if ((int32_t)set != m_active) {
            SendSlots(set);
            // Stored before the request, so an answer arriving inside switchSet would already find
            // it.
            m_pending = (int32_t)set;
            calls.switchSet(set);
        } else if (calls.agentBundle(calls.controlledAgent())) {
            calls.dropBundle();
        }
        if (calls.keyAction148Held()) {
            uint32_t pair[2] = {};
            calls.weaponSet(set, pair);
            if (pair[0] || pair[1]) calls.callSet(calls.controlledAgent(), pair[0], pair[1]);
        }
    }

    void Cycle(bool forward) {
        const GmWeaponBarCalls& calls = GmWeaponBarCallsGet();
        const uint32_t current = m_active >= 0 ? (uint32_t)m_active : calls.activeSet();
        if (current >= GM_WEAPON_BAR_SETS) ASSERT_TEXT("currSlot < ITEM_PLAYER_EQUIP_SETS");
        // Adding 3 modulo 4 steps back by one. With set 0 active and only 0 and 2 shown, going
        // back tries 3, then 2, and selects 2; when no other set is shown the walk ends at the
        // current one.
        const uint32_t step = forward ? 1 : GM_WEAPON_BAR_SETS - 1;
        uint32_t candidate = (current + step) & (GM_WEAPON_BAR_SETS - 1);
        while (candidate != current && !calls.prefFlag(GM_WEAPON_BAR_PREF_FIRST + candidate))
            candidate = (candidate + step) & (GM_WEAPON_BAR_SETS - 1);
        Select(candidate);
    }

    void Changed(uint32_t set) {
        if (set >= GM_WEAPON_BAR_SETS) {
            // Why: the number comes from the server's record; the bar keeps its state.
            LogMsg(LOG_ERROR, "GmWeaponBar: weapon set %u is out of range; ignored", set);
            return;
        }
        // m_pending is -1 when nothing is awaited, which no set in range equals, so only a
        // requested set becomes active here.
        if ((int32_t)set == m_pending) {
            m_active = (int32_t)set;
            SendSlots(set);
        }
        m_pending = -1;
    }

    void PrefChanged(const PrefMsg& change) {
        if (change.pref < GM_WEAPON_BAR_PREF_FIRST || change.pref > GM_WB_PREF_LAST) return;
        const uint32_t set = change.pref - GM_WEAPON_BAR_PREF_FIRST;
        const uint32_t slot = FrameGetChild(frameId, GmWeaponBarSlotCode(set));
        if (change.payload && !slot)
            MakeSlot(set);
        else if (!change.payload && slot)
            FrameDestroy(slot);
        // A new slot gets its rectangle in OnLayout, so a layout has to follow.
        FrameInvalidateLayout(frameId);
    }

    int32_t m_active = 0;
    int32_t m_pending = -1;
};

} // namespace

uint32_t GmWeaponBarSlotCode(uint32_t set) {
    return GM_WEAPON_BAR_SET_CHILD_FIRST + set;
}

int32_t GmWeaponBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmWeaponBar>::Proc(hdr, msg, result);
}
