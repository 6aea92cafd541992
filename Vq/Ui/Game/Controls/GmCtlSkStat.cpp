// GmCtlSkStat.cpp: the skill stat control: its figures, icon, value label, tooltip, layout and measure.
#include "Vq/Ui/Game/Controls/GmCtlSkStat.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"

#include <algorithm>

namespace {

// Shows one figure of one skill, fixed when the control is created: no message changes the skill
// or stat type later, so another figure needs another control. Registering the class loads one
// image list that all the controls share, and each control then makes an icon child, a text child
// and a tooltip. The label and the tooltip both take their value from GmCtlSkillGetStatText, so
// they cannot disagree. The numeric edit procedure at the end is independent of the rest and
// shares no state with it.
constexpr uint32_t SK_STAT_ART = 9131;
constexpr unsigned SK_STAT_ART_FORMAT = 19; // DXT5
constexpr uint32_t SK_STAT_ART_OPERATION = 7, SK_STAT_ART_FLAGS = 0x12;
// The tables below must stay under this count; the highest image they use is 10.
constexpr unsigned SK_STAT_IMAGES = 11;
constexpr uint32_t SK_STAT_ICON_STYLE = 0x300, SK_STAT_TEXT_STYLE = 0x88300;
constexpr int32_t SK_STAT_TEXT_FONT_STYLE = 1;
constexpr uint32_t SK_STAT_PLACE = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;
constexpr float SK_STAT_TEXT_TOP_INSET = 4;

constexpr uint32_t SK_STAT_TEXT_MISSING = 3, SK_STAT_TEXT_NUMBER = 4, SK_STAT_TEXT_NUMBER_DIRECT = 5;
constexpr uint32_t SK_STAT_TEXT_PERCENT = 858; // wraps a number text (parameter 10)
constexpr unsigned SK_STAT_ADRENALINE_PER_STRIKE = 25;

// By stat type: the image and the tooltip's naming text.
constexpr uint32_t SK_STAT_ICONS[GM_CTL_SKILL_STAT_TYPES] = {8, 4, 5, 1, 7, 2, 3, 0, 6, 10};
// Recharge, type 6, for example, shows image 3 and is named by text 908. Both tables need an entry
// for each stat type, in the order of the enum.
constexpr uint32_t SK_STAT_TIPS[GM_CTL_SKILL_STAT_TYPES] = {3, 905, 906, 907, 73188, 910, 908, 909, 3, 3};

// Lives from CLASS_REGISTER to CLASS_UNREGISTER and belongs to the class, not to a control. It can
// be null, which SkStatCreate tests.
HFrameImageList s_iconImageList = nullptr;

struct GmCtlSkStatState {
    uint32_t frameId;
    uint32_t skillId;
    uint32_t statType;
};

// The tooltip's text for the control's figure; it never changes while shown.
class GmCtlSkStatTip : public UiTipSource {
public:
    GmCtlSkStatTip(uint32_t skill, uint32_t statType) : m_skill(skill), m_statType(statType) {}
    // The text is built anew on each call and not stored, because the coded text it returns is
    // only a scratch buffer.
    const wchar* GetText() override { return GmCtlSkillGetStatTooltip(m_skill, m_statType); }
    uint32_t OnFrameMsg(const FrameMsgHdr*, uintptr_t, void*) override { return 0; }
    void GetSubscriptions(TArray<uint32_t>*) override {}

private:
    uint32_t m_skill, m_statType;
};

// base must stay the first member: the factory receives a pointer to it and casts that back to the
// whole struct.
struct GmCtlSkStatTipParam {
    UiTipSourceCreateParam base;
    uint32_t skill, statType;
};

UiTipSource* SkStatTipFactory(const UiTipSourceCreateParam* createParam) {
    const GmCtlSkStatTipParam* param = (const GmCtlSkStatTipParam*)createParam;
    return new GmCtlSkStatTip(param->skill, param->statType);
}

const wchar* SkStatNumber(uint32_t value) {
    return TextFormat(SK_STAT_TEXT_NUMBER, TEXT_PARAM_NUM1, value);
}

// Nests one coded text in another: for 10, the number text with the value 10 becomes the segment
// of the per-cent text.
const wchar* SkStatPercent(uint32_t value) {
    return TextFormat(SK_STAT_TEXT_PERCENT, TEXT_PARAM_SEGMENT1, SkStatNumber(value));
}

// msg points at a slot holding the create parameter. The stat type is checked before anything
// indexes the tables with it, and the slot behind hdr->param must be empty, or the earlier state
// would be lost.
void SkStatCreate(const FrameMsgHdr* hdr, uintptr_t msg) {
    const uintptr_t createParam = *(const uintptr_t*)msg;
    if (!createParam) ASSERT_TEXT("msg.createParam");
    if (*hdr->param) ASSERT_TEXT("!obj");
    const GmCtlSkStatCreate& create = *(const GmCtlSkStatCreate*)createParam;
    if (create.statType >= GM_CTL_SKILL_STAT_TYPES) ASSERT_TEXT("statType < GM_CTL_SKILL_STAT_TYPES");
    *hdr->param = (uintptr_t) new GmCtlSkStatState{hdr->frameId, create.skillId, create.statType};

    const CtlImageListDesc image = {s_iconImageList, (int32_t)SK_STAT_ICONS[create.statType]};
    const uint32_t icon =
        FrameCreate(hdr->frameId, SK_STAT_ICON_STYLE, GM_CTL_SKILL_STAT_CHILD_ICON, CtlImageListProc, 0, nullptr);
    // Without the class image list the icon child still exists but gets no image, so layout and
    // measure need no special case.
    if (s_iconImageList) FrameSendMsg(icon, CTL_IMAGELIST_MSG_SET_IMAGE, (uintptr_t)&image, nullptr);
    // The value text is made once here and given to the child as its create parameter; nothing
    // refreshes it later.
    const uint32_t text = FrameCreate(hdr->frameId, SK_STAT_TEXT_STYLE, GM_CTL_SKILL_STAT_CHILD_TEXT, CtlTextProc,
                                      (uintptr_t)GmCtlSkillGetStatText(create.skillId, create.statType), nullptr);
    FrameSetTextStyle(text, SK_STAT_TEXT_FONT_STYLE);

    const GmCtlSkStatTipParam tip = {{SkStatTipFactory}, create.skillId, create.statType};
    // The tooltip belongs to the whole control, so it covers the icon and the number alike. The
    // size passed is that of the extended struct, so that the skill and stat type travel with the
    // base part.
    FrameSetTooltip(hdr->frameId, 0, UiTipSourceProc, (uintptr_t)&tip, sizeof tip);
}

// Placing a child also takes its width out of margins, so the order decides the look: the icon
// goes to the right edge first and the text gets the space left of it.
void SkStatLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    MathRect margins = {0, 0, layout.width, layout.height};
    FrameMarginsPlace(FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_ICON), SK_STAT_PLACE, &margins, nullptr);
    // Done after the icon is placed, so that only the text is moved by the inset.
    FrameMarginsShrink(SK_STAT_TEXT_TOP_INSET, FRAME_MARGINS_TOP, &margins);
    FrameMarginsPlace(FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_TEXT), SK_STAT_PLACE, &margins, nullptr);
}

// The children stand side by side, so widths add up and the taller one sets the height: an icon of
// 16 x 16 and a text of 20 x 12 need 36 x 16.
void SkStatMeasure(uint32_t frameId, const FrameMsgMeasure& measure) {
    MathVec2 icon = {0, 0}, text = {0, 0};
    FrameGetPreferredSize(&icon, FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_ICON));
    FrameGetPreferredSize(&text, FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_TEXT));
    *measure.result = {icon.x + text.x, std::max(icon.y, text.y)};
}

} // namespace

uint32_t GmCtlSkillGetStatIcon(uint32_t statType) {
    if (statType >= GM_CTL_SKILL_STAT_TYPES) ASSERT_TEXT("statType < GM_CTL_SKILL_STAT_TYPES");
    return SK_STAT_ICONS[statType];
}

// Checks the stat type before the skill, so a bad type asserts even when the skill is past the
// table as well.
const wchar* GmCtlSkillGetStatText(unsigned skill, uint32_t statType) {
    if (statType >= GM_CTL_SKILL_STAT_TYPES) ASSERT_TEXT("statType < GM_CTL_SKILL_STAT_TYPES");
    if (skill >= SKILLS) {
        LogMsg(LOG_ERROR, "GmCtlSkillGetStatText: skill %u is past the skill table; text %u shown", skill,
               SK_STAT_TEXT_MISSING);
        return TextGet(SK_STAT_TEXT_MISSING);
    }
    const ConstSkillData& row = *ConstSkillGetData(skill);
    switch (statType) {
    case GM_CTL_SKILL_STAT_TYPE_ADRENALINE:
        // Rounds up to whole strikes: 80 gives (80 + 24) / 25 = 4, 75 gives exactly 3, and 0 stays
        // 0.
        return SkStatNumber((row.adrenaline + SK_STAT_ADRENALINE_PER_STRIKE - 1) / SK_STAT_ADRENALINE_PER_STRIKE);
    case GM_CTL_SKILL_STAT_TYPE_5:
        // The same figure for every skill; the row is not read.
        return SkStatPercent(5);
    case GM_CTL_SKILL_STAT_TYPE_ENERGY:
        // The row holds an index into the energy cost table, not the cost itself.
        return SkStatNumber(*ConstSkillGetEnergy(row.energyCostIndex));
    case GM_CTL_SKILL_STAT_TYPE_HEALTH_SACRIFICE:
        return SkStatPercent(row.healthSacrifice);
    case GM_CTL_SKILL_STAT_TYPE_ACTIVATION:
        return GmSkillFormatQuarters(row.activation);
    case GM_CTL_SKILL_STAT_TYPE_RECHARGE:
        return SkStatNumber(row.recharge);
    case GM_CTL_SKILL_STAT_TYPE_UPKEEP:
        // A constant 1 that does not depend on the row, formatted through a different text from
        // the other numbers.
        return TextFormat(SK_STAT_TEXT_NUMBER_DIRECT, TEXT_PARAM_NUM1, 1u);
    case GM_CTL_SKILL_STAT_TYPE_EXTRA_COST:
        return SkStatNumber(row.extraCost);
    default: // types 0 and 8 have no figure of their own
        return TextGet(SK_STAT_TEXT_MISSING);
    }
}

const wchar* GmCtlSkillGetStatTooltip(unsigned skill, uint32_t statType) {
    // Must come before the table lookup below, because its assert is the only check of statType
    // here. A skill past the table gives the missing text as the value inside the tooltip.
    const wchar* value = GmCtlSkillGetStatText(skill, statType);
    return TextFormat(SK_STAT_TIPS[statType], TEXT_PARAM_SEGMENT1, value);
}

// The first switch handles the class messages and the making and freeing of the state. Layout and
// measure wait for the second, after the test that the frame has a state slot at all; whatever
// neither switch handles goes to the base procedure.
int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // A second registration without an unregister between them would overwrite the handle and
        // leak the first list.
        if (s_iconImageList) ASSERT_TEXT("!s_iconImageList");
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(SK_STAT_ART, path);
        // A sheet of 128 x 32 with cells of 16 x 16 has 8 x 2 = 16 places, of which 11 are used.
        s_iconImageList = FrameImageListCreate(SK_STAT_ART_FORMAT, SK_STAT_ART_OPERATION, SK_STAT_ART_FLAGS,
                                               {16, 16}, {128, 32}, path, SK_STAT_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_iconImageList);
        // Lets the class be registered again: the assert there expects null.
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        SkStatCreate(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        delete (GmCtlSkStatState*)*hdr->param;
        *hdr->param = 0;
        return 0;
    default:
        break;
    }
    if (!hdr->param) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
        if (!*hdr->param) ASSERT_TEXT("ptr");
        SkStatLayout(hdr->frameId, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        if (!*hdr->param) ASSERT_TEXT("ptr");
        SkStatMeasure(hdr->frameId, *(const FrameMsgMeasure*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmCtlNumEditDropFocusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        // Why: the shell has no numeric edit class of its own; its game edit with the numeric style is one.
        ((FrameClassCreate*)msg)->baseProc = UiCtlGameEditProc;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_NOTIFY_SELF) {
        const uint32_t notifyId = ((const FrameNotifyRecord*)msg)->notifyId;
        // Any other notification gives 0, and the focus is then left alone.
        const uint32_t keep = notifyId == CTL_EDIT_NOTIFY_ENTER    ? GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ENTER
                              : notifyId == CTL_EDIT_NOTIFY_ESCAPE ? GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ESCAPE
                              : notifyId == CTL_EDIT_NOTIFY_TAB    ? GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_TAB
                                                                   : 0;
        // Clears the focus before the base procedure runs; the notification still goes on to it,
        // so the edit's normal handling is kept.
        if (keep && !(hdr->styles & keep)) FrameSetKeyFocus(0);
    }
    return FrameCallBaseProc(hdr, msg, result);
}
