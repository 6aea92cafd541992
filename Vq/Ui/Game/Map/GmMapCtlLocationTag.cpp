// GmMapCtlLocationTag.cpp: a location tag on the world map: its icon and name label, the label's colour for
// the active quest's place, and the zoom state passed to the icon (GmMapCtlLocation.h).
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Map/GmMapHelpers.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t LT_CHILD_STYLE = 0x300;
constexpr uint32_t LT_PLACE_FLAGS = 0x103;
// RefreshIcon wants both this type and this flag bit in the mission's client data before it asks
// for the party mode.
constexpr uint32_t LT_PARTY_PLACE_TYPE = 2, LT_PARTY_PLACE_FLAG = 0x10000000;
// An id added here needs a case in AnswerMsg: 0x1000011a re-evaluates the icon, the other two
// recolour the label.
constexpr uint32_t LT_SUBSCRIPTIONS[] = {0x1000011a, 0x10000153, 0x10000150};
constexpr uint32_t LT_QUEST_PLACE = 17, LT_QUEST_PLACE_MAP = 837;

// The mission id is the only field. Both children are looked up by child code at each use and a
// missing one is a normal case, so the icon can come and go while the tag lives.
class LocationTag : public UiCtlHandler {
public:
    // record points to a pointer-sized value that holds the mission id. The label is created or
    // left out here once; later messages show, hide or recolour it, while RefreshIcon can also add
    // or remove the icon. LabelColour has to run after the label exists, as it does nothing
    // without one.
    void OnCreate(uintptr_t record) override {
        m_mission = (uint32_t)*(const uintptr_t*)record;
        if (m_mission >= MISSIONS) ASSERT_TEXT("mission < MISSIONS");
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        const uint64_t travel = GmMapCtlLocationCallsGet().travelFlags(m_mission);
        if (travel & GM_MAP_TRAVEL_SHOWN) {
            const uint32_t label = FrameCreate(frameId, LT_CHILD_STYLE, LOCATION_TAG_CHILD_LABEL, CtlTextProc, 0, nullptr);
            // OnLayout gives label and icon the same rectangle, so they get separate depth layers:
            // 1 here, 0 for the icon.
            FrameSetDepthLayer(label, 1);
            FrameSetTextStyle(label, travel & GM_MAP_TRAVEL_NAMED ? 8 : 7);
            if (const uint32_t name = NameText()) CtlTextSetText(label, TextGet(name));
        }
        RefreshIcon();
        LabelColour();
        for (uint32_t id : LT_SUBSCRIPTIONS) FrameSubscribeMsg(frameId, id);
    }

    // Raises the icon's two click notifications again from the tag's own frame with the id
    // unchanged, so a listener need not know about the icon child.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == LOCATION_TAG_CHILD_ICON &&
            (n.notifyId == LOCATION_NOTIFY_CLICK || n.notifyId == LOCATION_NOTIFY_CLICK_MODIFIED))
            FrameNotify(frameId, n.notifyId, 0, 0);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (layout.width == 0 || layout.height == 0) return;
        for (uint32_t code : {LOCATION_TAG_CHILD_LABEL, LOCATION_TAG_CHILD_ICON}) {
            MathRect margins = {0, 0, layout.width, layout.height};
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameMarginsPlace(child, LT_PLACE_FLAGS, &margins, nullptr);
        }
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const MathVec2 label = ChildSize(LOCATION_TAG_CHILD_LABEL), icon = ChildSize(LOCATION_TAG_CHILD_ICON);
        // Without an icon the tag is as large as its label. With one, the label's height counts
        // twice: label 60 x 12 and icon 32 x 32 give 60 x 56. A missing label adds nothing, as
        // ChildSize returns zero for it.
        if (!FrameGetChild(frameId, LOCATION_TAG_CHILD_ICON))
            *measure.result = label;
        else
            *measure.result = {std::max(label.x, icon.x), icon.y + 2 * label.y};
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case LOCATION_MSG_MISSION:
            if (result) *(uint32_t*)result = m_mission;
            *answer = (int32_t)m_mission;
            return true;
        case LOCATION_MSG_STATE:
            // The label is visible in state 0 alone; the icon receives the state value itself.
            if (const uint32_t label = FrameGetChild(frameId, LOCATION_TAG_CHILD_LABEL)) FrameShow(label, msg == 0);
            if (const uint32_t icon = FrameGetChild(frameId, LOCATION_TAG_CHILD_ICON))
                FrameSendMsg(icon, LOCATION_MSG_STATE, msg, nullptr);
            return true;
        case 0x1000011a: RefreshIcon(); return false;
        case 0x10000150:
        case 0x10000153: LabelColour(); return false;
        default: return false;
        }
    }

private:
    uint32_t NameText() const {
        const ConstMissionClientData* data = GmMapCallsGet().missionData(m_mission);
        return data ? data->nameText : 0;
    }
    MathVec2 ChildSize(uint32_t code) const {
        MathVec2 size = {0, 0};
        if (const uint32_t child = FrameGetChild(frameId, code)) {
            // A box this large puts no practical limit on the child, so the result is the size it
            // asks for.
            MathRect margins = {0, 0, 1e6f, 1e6f};
            FrameMarginsMeasure(child, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins, &size, nullptr);
        }
        return size;
    }

    // Can be repeated freely: it compares the wanted state with the existing child, then creates,
    // keeps or destroys the icon.
    void RefreshIcon() {
        const uint64_t travel = GmMapCtlLocationCallsGet().travelFlags(m_mission);
        bool wanted = (travel & GM_MAP_TRAVEL_NAMED) != 0;
        if (!wanted) {
            LocationTagInput in = {};
            const ConstMissionClientData* data = GmMapCallsGet().missionData(m_mission);
            // The order matters: data is tested for null before its fields are read, and partyMode
            // counts only if input() succeeded.
            wanted = data && data->type == LT_PARTY_PLACE_TYPE && (data->flags & LT_PARTY_PLACE_FLAG) &&
                     GmMapCtlLocationCallsGet().input(m_mission, &in) && in.partyMode;
        }
        uint32_t icon = FrameGetChild(frameId, LOCATION_TAG_CHILD_ICON);
        if (!wanted) {
            if (icon) FrameDestroy(icon);
            return;
        }
        if (!icon) {
            icon = FrameCreate(frameId, LT_CHILD_STYLE, LOCATION_TAG_CHILD_ICON, GmMapCtlLocationIconProc, m_mission,
                               nullptr);
            FrameSetDepthLayer(icon, 0);
        }
        // Named but not shown is the case in which OnCreate makes no label, so the name goes into
        // the icon's tooltip. The byte size includes the terminating zero.
        if ((travel & (GM_MAP_TRAVEL_NAMED | GM_MAP_TRAVEL_SHOWN)) == GM_MAP_TRAVEL_NAMED) {
            if (const uint32_t name = NameText()) {
                const wchar* text = TextGet(name);
                FrameSetTooltip(icon, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * sizeof(wchar));
            }
        }
    }

    void LabelColour() {
        const uint32_t label = FrameGetChild(frameId, LOCATION_TAG_CHILD_LABEL);
        if (!label) return;
        const uint32_t questMap = GmMapCallsGet().activeQuestMap();
        // Place 17 is highlighted for quest map 837 as well as for its own id.
        const bool quest = questMap == m_mission || (m_mission == LT_QUEST_PLACE && questMap == LT_QUEST_PLACE_MAP);
        CtlTextSetColor(label, quest ? LOCATION_LABEL_QUEST : 0);
    }

    // Starts one past the last valid id until OnCreate sets it.
    uint32_t m_mission = MISSIONS;
};

} // namespace

int32_t GmMapCtlLocationTagProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<LocationTag>::Proc(hdr, msg, result);
}
