// GmCtlSkCard.cpp: the skill card: its icon, name, tag and stat children, the description at the agent's
// power level, the refreshes on attribute, title and preference broadcasts, and the drag from the icon.
#include "Vq/Ui/Game/Controls/GmCtlSkCard.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkStat.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Shows one skill through child frames and keeps their texts in step with the agent, flags and
// skill the owner sends. ShowSkill passes the skill to the icon and rebuilds the stat children,
// while RefreshTexts rewrites description, name and tag from m_skill, m_agent and m_flags.
// Attribute, title and preference broadcasts reach RefreshTexts only when Concerns finds that they
// bear on the shown skill. A press on the card starts a drag, which the parent must allow.
constexpr uint32_t SK_CARD_MSG_ATTRIB = CHAR_UI_ATTRIB_RECORD, SK_CARD_MSG_TITLE = CHAR_UI_TITLE;
constexpr uint32_t SK_CARD_DESC_STYLE = 0x20000, SK_CARD_NAME_STYLE = 0x80000, SK_CARD_TAG_STYLE = 0x88000;
constexpr int32_t SK_CARD_NAME_TEXT_STYLE = 8, SK_CARD_TAG_TEXT_STYLE = 2;
constexpr uint32_t SK_CARD_PAGE_STYLE = 0x300;
constexpr const wchar* SK_CARD_FORM_NO_TAG = u"GmCtlSkList-Description-NoTag";
constexpr const wchar* SK_CARD_FORM_TAG = u"GmCtlSkList-Description-Tag";

struct SkCardStat {
    uint32_t code;
    const wchar* name;
};
// The order is tied to SkCardStatTypes: entry i here is the child that shows types[i], so both
// must change together.
constexpr SkCardStat SK_CARD_STATS[] = {
    {GM_CTL_SK_CARD_CHILD_STAT_COST, u"SkillStat2"},
    {GM_CTL_SK_CARD_CHILD_STAT_ACTIVATION, u"SkillStat3"},
    {GM_CTL_SK_CARD_CHILD_STAT_RECHARGE, u"SkillStat4"},
    {GM_CTL_SK_CARD_CHILD_STAT_UPKEEP, u"SkillStat1"},
};

// The stat type of each stat child (by its index in SK_CARD_STATS), GM_CTL_SKILL_STAT_TYPE_NONE when absent.
// The skill table refuses rows pairing an energy cost with adrenaline or an upkeep with a health sacrifice.
void SkCardStatTypes(const ConstSkillData& row, uint32_t* types) {
    // The index is checked before the lookup, and a step whose energy is 0 counts as no energy
    // cost, so adrenaline can take the place.
    const bool energy = row.energyCostIndex < CONST_ENERGY_STEPS && *ConstSkillGetEnergy(row.energyCostIndex);
    types[0] = energy ? GM_CTL_SKILL_STAT_TYPE_ENERGY
               : row.adrenaline ? GM_CTL_SKILL_STAT_TYPE_ADRENALINE
                                : GM_CTL_SKILL_STAT_TYPE_NONE;
    types[1] = row.activation != 0 ? GM_CTL_SKILL_STAT_TYPE_ACTIVATION : GM_CTL_SKILL_STAT_TYPE_NONE;
    // Two values mean there is no figure to show: 0 and 0x7FFFFFFF.
    types[2] = row.recharge != 0 && row.recharge != 0x7FFFFFFF ? GM_CTL_SKILL_STAT_TYPE_RECHARGE
                                                               : GM_CTL_SKILL_STAT_TYPE_NONE;
    // Why 99 too: the table writes 99 for "no extra cost", which is no figure to show.
    const bool extra = (row.flags & SKILLFLAG_EXTRA_COST) && row.extraCost && row.extraCost != 99;
    // One child serves three figures, and the first that applies wins: a row with both a health
    // sacrifice and an extra cost shows the sacrifice.
    types[3] = row.duration0 == CONST_SKILL_UPKEEP ? GM_CTL_SKILL_STAT_TYPE_UPKEEP
               : row.healthSacrifice               ? GM_CTL_SKILL_STAT_TYPE_HEALTH_SACRIFICE
               : extra                             ? GM_CTL_SKILL_STAT_TYPE_EXTRA_COST
                                                   : GM_CTL_SKILL_STAT_TYPE_NONE;
}

class SkCard : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t icon =
            FrameCreate(frameId, 0, GM_CTL_SK_CARD_CHILD_ICON, Controls::SkillImage::Proc, 0, u"ImgIcon");
        FrameSetMouseMask(icon, 0, 0xFFFFFFFF);
        // The description of the page is local to OnCreate, so the view has to take what it needs
        // while it is being created.
        const CtlViewPageDesc page = {SK_CARD_PAGE_STYLE, CtlTextMlProc, 0};
        FrameCreate(frameId, SK_CARD_DESC_STYLE, GM_CTL_SK_CARD_CHILD_DESC, CtlViewProc, (uintptr_t)&page, u"TxtDesc");
        const uint32_t name = FrameCreate(frameId, SK_CARD_NAME_STYLE, GM_CTL_SK_CARD_CHILD_NAME, CtlTextProc, 0, u"TxtName");
        FrameSetTextStyle(name, SK_CARD_NAME_TEXT_STYLE);
        const uint32_t tag = FrameCreate(frameId, SK_CARD_TAG_STYLE, GM_CTL_SK_CARD_CHILD_TAG, CtlTextProc, 0, u"TxtTag");
        FrameSetTextStyle(tag, SK_CARD_TAG_TEXT_STYLE);
        FrameShow(tag, 0);
        FrameApplyForm(frameId, SK_CARD_FORM_NO_TAG);
        FrameSubscribeMsg(frameId, SK_CARD_MSG_ATTRIB);
        FrameSubscribeMsg(frameId, SK_CARD_MSG_TITLE);
        FrameSubscribeMsg(frameId, PREF_MSG_FLAG);
        // Fills the texts for the empty card; it needs the description, name and tag children made
        // above.
        RefreshTexts();
    }
    void OnMouseDown(uintptr_t record) override {
        // Only button 0 drags, and an empty card has no skill to carry.
        if (((const FrameMsgMouse*)record)->button == 0 && m_skill) Drag();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_CTL_SK_CARD_MSG_SET_AGENT:
            m_agent = (uint32_t)msg;
            RefreshTexts();
            return true;
        case GM_CTL_SK_CARD_MSG_SET_FLAGS:
            SetFlags((uint32_t)msg);
            return true;
        case GM_CTL_SK_CARD_MSG_SET_SKILL:
            ShowSkill((uint32_t)msg);
            return true;
        case SK_CARD_MSG_ATTRIB:
        case SK_CARD_MSG_TITLE:
        case PREF_MSG_FLAG:
            // Concerns reads through msg, so a broadcast without a record must stop here. These
            // cases return false: the card listens without claiming the message as its own.
            if (msg && Concerns(hdr->msgId, msg)) RefreshTexts();
            return false;
        default:
            return false;
        }
    }
    // FRAME_MSG_DRAG_END at the source: the picture under the pointer goes.
    void DragEnded() { FrameDestroyDragFrame(); }

private:
    bool Concerns(unsigned msgId, uintptr_t msg) const {
        // An empty card shows nothing a broadcast could change. Past this test the row exists,
        // because ShowSkill stores no id at or above SKILLS.
        if (!m_skill) return false;
        const ConstSkillData& row = *ConstSkillGetData(m_skill);
        switch (msgId) {
        case SK_CARD_MSG_ATTRIB: {
            const CharUiAttribRecord& record = *(const CharUiAttribRecord*)msg;
            // Without an agent the description is by range and does not depend on attributes.
            // Otherwise both the agent and the skill's own attribute must match.
            return m_agent && record.agent == m_agent && record.record.attribId == (int32_t)row.attribute;
        }
        case SK_CARD_MSG_TITLE:
            return ((const CharUiValue*)msg)->value == row.title;
        default:
            return ((const PrefMsg*)msg)->pref == GM_SKILL_PREF_FLAG_FULL_TEXT;
        }
    }

    void SetFlags(uint32_t flags) {
        // Only bits that differ cause work: going from 0x1 to 0x3 leaves the icon alone and
        // refreshes the texts for the known bit.
        const uint32_t changed = flags ^ m_flags;
        m_flags = flags;
        if (changed & GM_CTL_SK_CARD_FLAG_GREY)
            FrameSendMsg(Child(GM_CTL_SK_CARD_CHILD_ICON), GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                         flags & GM_CTL_SK_CARD_FLAG_GREY, nullptr);
        if (changed & (GM_CTL_SK_CARD_FLAG_KNOWN | GM_CTL_SK_CARD_FLAG_UNLOCKED)) RefreshTexts();
    }

    void ShowSkill(uint32_t skill) {
        if (skill >= SKILLS) {
            // Why: skill ids reach the card from server data; the table asserts on an index past its rows.
            LogMsg(LOG_ERROR, "GmCtlSkCardProc: skill %u is past the skill table; the card shows no skill", skill);
            skill = 0;
        }
        // Setting the same skill again keeps the stat children and the reader's scroll position.
        if (skill == m_skill) return;
        m_skill = skill;
        const uint32_t icon = Child(GM_CTL_SK_CARD_CHILD_ICON);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
        if (!GmSkillIsAvailable(skill)) FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SHOW_UNAVAILABLE, 1, nullptr);
        // The old figures are removed before new ones are made, since the next skill may use the
        // same child codes or have fewer figures.
        for (unsigned i = 4; i-- > 0;)
            if (const uint32_t stat = Child(SK_CARD_STATS[i].code)) FrameDestroy(stat);
        if (skill) {
            uint32_t types[4];
            SkCardStatTypes(*ConstSkillGetData(skill), types);
            for (unsigned i = 0; i < 4; ++i) {
                if (types[i] == GM_CTL_SKILL_STAT_TYPE_NONE) continue;
                const GmCtlSkStatCreate create = {skill, types[i]};
                FrameCreate(frameId, 0, SK_CARD_STATS[i].code, GmCtlSkillStatProc, (uintptr_t)&create,
                            SK_CARD_STATS[i].name);
            }
        }
        RefreshTexts();
        // Only a new skill returns the description to its top; refreshes from broadcasts leave the
        // scroll position as it is.
        if (const uint32_t view = Child(GM_CTL_SK_CARD_CHILD_DESC)) CtlViewSetScrollV(view, 0);
    }

    void RefreshTexts() {
        const wchar* desc = TextGet(GM_SKILL_TEXT_NONE);
        const wchar* name = TextGet(GM_SKILL_TEXT_NONE);
        if (m_skill) {
            // With an agent the text carries the figures of that agent's power level; with agent 0
            // it gives the range.
            desc = m_agent ? GmSkillGetDescriptionAtLevel(m_skill, GmSkillGetPowerLevel(m_skill, m_agent))
                           : GmSkillGetDescriptionRange(m_skill);
            name = TextGet(ConstSkillGetData(m_skill)->nameText);
        }
        if (const uint32_t view = Child(GM_CTL_SK_CARD_CHILD_DESC)) CtlTextMlSetText(CtlViewGetPage(view), desc);
        CtlTextSetText(Child(GM_CTL_SK_CARD_CHILD_NAME), name);
        // Known wins over unlocked: flags 0x6 show text 903, and flags of 0 or 0x1 show no tag.
        const uint32_t tagText = (m_flags & GM_CTL_SK_CARD_FLAG_KNOWN)      ? GM_CTL_SK_CARD_TEXT_KNOWN
                                 : (m_flags & GM_CTL_SK_CARD_FLAG_UNLOCKED) ? GM_CTL_SK_CARD_TEXT_UNLOCKED
                                                                            : 0;
        const uint32_t tag = Child(GM_CTL_SK_CARD_CHILD_TAG);
        if (tagText) CtlTextSetText(tag, TextGet(tagText));
        FrameShow(tag, tagText != 0);
        // The form follows the tag, so the layout switches whenever a tag appears or goes.
        FrameApplyForm(frameId, tagText ? SK_CARD_FORM_TAG : SK_CARD_FORM_NO_TAG);
    }

    void Drag() {
        // The parent may destroy the card while it answers a notification. Everything needed later
        // is copied here, and no member is used after the first notify.
        const uint32_t id = frameId, skill = m_skill, agent = m_agent;
        // Preset to 0, so a parent that does not answer refuses the drag.
        uint32_t allow = 0;
        FrameNotify(id, GM_CTL_SK_CARD_NOTIFY_DRAG_ALLOW, 0, (uintptr_t)&allow);
        if (!allow || !FrameIsValid(id)) return;
        float size[2] = {GM_CTL_SK_CARD_DRAG_SIZE, GM_CTL_SK_CARD_DRAG_SIZE};
        FrameNotify(id, GM_CTL_SK_CARD_NOTIFY_DRAG_SIZE, 0, (uintptr_t)size);
        if (!FrameIsValid(id)) return;
        // The parent may have changed the preset size. The second pair is half of it: 56 by 56
        // gives 28, 28.
        const MathVec2 extent = {size[0], size[1]};
        const uint32_t drag =
            FrameCreateDragFrame(0, Controls::SkillImage::Proc, 0, extent, {extent.x / 2, extent.y / 2});
        // The drag goes on even when no picture could be made; the skill itself travels in the
        // drag data below.
        if (drag) FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
        const GmSkillDragData data = {skill, agent, SKILL_DRAG_FROM_OUTSIDE};
        FrameDragBegin(id, 0, 0, MOUSE_OP_DRAG_SKILL, &data, sizeof data);
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Zero means none in all three, and m_skill is kept below SKILLS.
    uint32_t m_skill = 0, m_flags = 0, m_agent = 0;
};

} // namespace

int32_t GmCtlSkCardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The drag picture goes before the message takes its normal way. The test of *hdr->param comes
    // first because Get needs an existing instance.
    if (hdr->msgId == FRAME_MSG_DRAG_END && *hdr->param) UiCtlInstance<SkCard>::Get(hdr)->DragEnded();
    return UiCtlInstance<SkCard>::Proc(hdr, msg, result);
}
