// GmTipSkill.cpp: the skill tooltip: its stat children, name and description, their refresh on attribute,
// title and preference broadcasts, and its layout and measure.
#include "Vq/Ui/Game/GmTipSkill.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/Controls/GmCtlSkStat.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"

#include <algorithm>

namespace {

// Builds a pop-up for one skill from a copied create record. Creation works out which stat figures
// the skill's table row calls for, makes one child per figure plus a name and a description, then
// fills the description through the same refresh the broadcasts use. Layout and measure look
// children up by code and skip absent ones, so they must agree on the same geometry: one band for
// name and figures, a gap, then the description. The state stored in the frame's parameter word
// lives from create to destroy, and a null word makes the handlers do nothing.
constexpr uint32_t TIP_SKILL_CHILD_STYLE = 0x300;
constexpr uint32_t TIP_SKILL_NAME_COLOUR = 0xFFFFEAB8, TIP_SKILL_DESC_COLOUR = 0xFFF0F0F0;
constexpr uint32_t TIP_SKILL_TEXT_LINE_BREAK = 7;
constexpr uint32_t TIP_SKILL_TEXT_HINT_DISABLE = 54515, TIP_SKILL_TEXT_HINT_ENABLE = 56680;
constexpr uint32_t TIP_SKILL_PLACE_NAME = 0x94, TIP_SKILL_PLACE_STAT = 0x98, TIP_SKILL_PLACE_DESC = 0x14;
constexpr float TIP_SKILL_STAT_RISE = 4, TIP_SKILL_GAP = 5;
constexpr uint32_t TIP_SKILL_MSG_ATTRIB = 0x10000030, TIP_SKILL_MSG_TITLE = 0x10000065;
// The order the stats are laid out in, right to left.
constexpr uint32_t TIP_SKILL_LAYOUT_ORDER[] = {6, 5, 1, 3, 9, 4, 7};

// Owned by the frame: allocated in TipSkillCreate and deleted on FRAME_MSG_DESTROY. The record is
// held by value, so refreshes long after creation do not depend on the owner's copy.
struct GmTipSkillState {
    uint32_t frameId;
    TipSkillMsgCreate create;
};

// The stat types the skill shows, in the order they are created.
unsigned TipSkillStats(const ConstSkillData& row, uint32_t* out) {
    // Writes without a bounds check: the seven tests below can add at most seven entries, and the
    // caller's array holds TIP_SKILL_CHILD_STAT_TERM (10). A new stat must keep within that.
    unsigned n = 0;
    if (row.adrenaline) out[n++] = GM_CTL_SKILL_STAT_TYPE_ADRENALINE;
    // The index is tested first because it selects an entry in the energy table; an entry holding
    // 0 then shows no energy figure.
    if (row.energyCostIndex < CONST_ENERGY_STEPS && *ConstSkillGetEnergy(row.energyCostIndex))
        out[n++] = GM_CTL_SKILL_STAT_TYPE_ENERGY;
    if (row.healthSacrifice) out[n++] = GM_CTL_SKILL_STAT_TYPE_HEALTH_SACRIFICE;
    // Why 99 too: the table writes 99 for "no extra cost", which is no figure to show.
    if ((row.flags & SKILLFLAG_EXTRA_COST) && row.extraCost && row.extraCost != 99)
        out[n++] = GM_CTL_SKILL_STAT_TYPE_EXTRA_COST;
    // Both 0 and 0x7FFFFFFF suppress the recharge figure, so neither value reaches the stat
    // control as a number.
    if (row.recharge != 0 && row.recharge != 0x7FFFFFFF) out[n++] = GM_CTL_SKILL_STAT_TYPE_RECHARGE;
    if (row.activation != 0) out[n++] = GM_CTL_SKILL_STAT_TYPE_ACTIVATION;
    if (row.duration0 == CONST_SKILL_UPKEEP) out[n++] = GM_CTL_SKILL_STAT_TYPE_UPKEEP;
    return n;
}

// Starts the enumeration at index 0 and takes the first key reported for the hero AI action. If
// there is none, the action code itself is passed to ConstKeyGetName.
const wchar* TipSkillKeyName() {
    unsigned index = 0;
    uint32_t osKey = 0;
    if (FrameEnumOsKeys(TIP_SKILL_KEY_ACTION_HERO_AI, &index, &osKey)) return ConstKeyGetName(osKey);
    return ConstKeyGetName(TIP_SKILL_KEY_ACTION_HERO_AI);
}

// The colour goes by address, which is enough because the message is sent while the parameter is
// still alive. The coded text may be null when it is set later, as for the description.
uint32_t TipSkillCreateText(uint32_t parent, uint32_t code, const wchar* coded, uint32_t colour) {
    const uint32_t text = FrameCreate(parent, TIP_SKILL_CHILD_STYLE, code, CtlTextMlProc, (uintptr_t)coded, nullptr);
    FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
    FrameSetMouseMask(text, 0, 0xFFFFFFFF);
    return text;
}

// Rebuilds the whole description from the stored record instead of patching it. The size is
// invalidated because a new text can need a different height; without a description child nothing
// happens.
void TipSkillRefresh(const GmTipSkillState& state) {
    if (const uint32_t desc = FrameGetChild(state.frameId, TIP_SKILL_CHILD_DESCRIPTION)) {
        FrameSendMsg(desc, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)GmTipSkillDescription(state.create), nullptr);
        FrameInvalidateSize(state.frameId);
    }
}

// The message points at a word that holds the record's address, hence the double step. The state
// is stored before the skill id is checked against the table, so destroy frees it on the early
// return too.
void TipSkillCreate(const FrameMsgHdr* hdr, uintptr_t msg) {
    const uintptr_t createParam = *(const uintptr_t*)msg;
    if (!createParam) ASSERT_TEXT("msg.createParam");
    if (*hdr->param) ASSERT_TEXT("!obj");
    const TipSkillMsgCreate& create = *(const TipSkillMsgCreate*)createParam;
    if (!create.skillId) ASSERT_TEXT("m_skillId");
    if (create.tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT &&
        create.tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)
        ASSERT_TEXT("!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)");
    if (create.powerType > TipSkillMsgCreate::POWER_GIVEN)
        ASSERT_TEXT("No valid case for switch variable 'm_powerType'");
    GmTipSkillState* state = new GmTipSkillState{hdr->frameId, create};
    *hdr->param = (uintptr_t)state;
    if (create.skillId >= SKILLS) {
        // Why: skill ids reach tooltips from server data; the table asserts on an index past its rows.
        LogMsg(LOG_ERROR, "GmTipSkillProc: skill %u is past the skill table; the tooltip stays empty", create.skillId);
        // No child exists in this case, so TipSkillMeasure yields 0 + 2 + 0 = 2 wide and 0 + 5 + 0
        // = 5 high.
        return;
    }
    const ConstSkillData& row = *ConstSkillGetData(create.skillId);
    uint32_t stats[TIP_SKILL_CHILD_STAT_TERM];
    const unsigned count = TipSkillStats(row, stats);
    for (unsigned i = 0; i < count; ++i) {
        const GmCtlSkStatCreate stat = {create.skillId, stats[i]};
        // The stat type doubles as the child code. Layout and measure find the figures by that
        // code, so types must stay below TIP_SKILL_CHILD_STAT_TERM and appear once each.
        const uint32_t child =
            FrameCreate(hdr->frameId, TIP_SKILL_CHILD_STYLE, stats[i], GmCtlSkillStatProc, (uintptr_t)&stat, nullptr);
        FrameSetMouseMask(child, 0, 0xFFFFFFFF);
    }
    TipSkillCreateText(hdr->frameId, TIP_SKILL_CHILD_NAME, TextGet(row.nameText), TIP_SKILL_NAME_COLOUR);
    TipSkillCreateText(hdr->frameId, TIP_SKILL_CHILD_DESCRIPTION, nullptr, TIP_SKILL_DESC_COLOUR);
    TipSkillRefresh(*state);
    // Only the agent's own level can change while the tooltip is up; a range or a given level does
    // not depend on the agent. The full-text preference affects every power type, so it is
    // subscribed outside this test.
    if (create.powerType == TipSkillMsgCreate::POWER_AGENT) {
        FrameSubscribeMsg(hdr->frameId, TIP_SKILL_MSG_ATTRIB);
        FrameSubscribeMsg(hdr->frameId, TIP_SKILL_MSG_TITLE);
    }
    FrameSubscribeMsg(hdr->frameId, PREF_MSG_FLAG);
}

// Filters broadcasts down to those that can change this text. The skill id is checked again
// because a tooltip past the table keeps its state but has no row to compare with.
void TipSkillBroadcast(const FrameMsgHdr* hdr, uintptr_t msg) {
    const GmTipSkillState* state = (const GmTipSkillState*)*hdr->param;
    if (!state || !msg || state->create.skillId >= SKILLS) return;
    const ConstSkillData& row = *ConstSkillGetData(state->create.skillId);
    switch (hdr->msgId) {
    case TIP_SKILL_MSG_ATTRIB: {
        const CharUiAttribRecord& record = *(const CharUiAttribRecord*)msg;
        // Both must match: another agent's attribute, or an attribute this skill does not use,
        // leaves the text as it is.
        if (record.agent != state->create.agentId || record.record.attribId != (int32_t)row.attribute) return;
        break;
    }
    case TIP_SKILL_MSG_TITLE:
        if (((const CharUiValue*)msg)->value != row.title) return;
        break;
    case PREF_MSG_FLAG:
        if (((const PrefMsg*)msg)->pref != GM_SKILL_PREF_FLAG_FULL_TEXT) return;
        break;
    default:
        return;
    }
    TipSkillRefresh(*state);
}

void TipSkillLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    const uint32_t id = hdr->frameId;
    MathRect margins = {0, 0, layout.width, layout.height};
    FrameMarginsParams params = {};
    float nameHeight = 0;
    if (const uint32_t name = FrameGetChild(id, TIP_SKILL_CHILD_NAME)) {
        FrameMarginsPlace(name, TIP_SKILL_PLACE_NAME, &margins, &params);
        nameHeight = std::max(params.placedSize.y, 0.0f);
    }
    // The stats are placed in a rectangle raised by 4, each one narrowing it for the next. The
    // copy lets the description start from the full rectangle again.
    const MathRect saved = margins;
    margins.y1 += TIP_SKILL_STAT_RISE;
    float tallest = 0;
    for (uint32_t code : TIP_SKILL_LAYOUT_ORDER) {
        const uint32_t stat = FrameGetChild(id, code);
        if (!stat) continue;
        FrameMarginsParams statParams = {FRAME_MARGINS_INPUT_MIN_WIDTH, TIP_SKILL_STAT_MIN_WIDTH, 0, {}, {}};
        FrameMarginsPlace(stat, TIP_SKILL_PLACE_STAT, &margins, &statParams);
        tallest = std::max(tallest, statParams.placedSize.y);
    }
    margins = saved;
    // The raise is taken off the stats' height because those 4 units lie above the band. With a
    // name of 16 and a tallest stat of 24 the band is max(16, 20) = 20, and the description starts
    // 25 down.
    FrameMarginsShrink(std::max({nameHeight, tallest - TIP_SKILL_STAT_RISE, 0.0f}), FRAME_MARGINS_TOP, &margins);
    FrameMarginsShrink(TIP_SKILL_GAP, FRAME_MARGINS_TOP, &margins);
    if (const uint32_t desc = FrameGetChild(id, TIP_SKILL_CHILD_DESCRIPTION))
        FrameMarginsPlace(desc, TIP_SKILL_PLACE_DESC, &margins, nullptr);
}

void TipSkillMeasure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    const uint32_t id = hdr->frameId;
    MathVec2 name = {0, 0};
    if (const uint32_t child = FrameGetChild(id, TIP_SKILL_CHILD_NAME)) FrameGetPreferredSize(&name, child);
    float sum = 0, tallest = 0;
    for (uint32_t code = 0; code < TIP_SKILL_CHILD_STAT_TERM; ++code) {
        const uint32_t stat = FrameGetChild(id, code);
        if (!stat) continue;
        MathVec2 size = {0, 0};
        FrameGetPreferredSize(&size, stat);
        // Uses the same minimum width of 35 that layout passes when placing a stat; the two must
        // change together or the figures no longer fit.
        sum += std::max(TIP_SKILL_STAT_MIN_WIDTH, size.x);
        tallest = std::max(tallest, size.y);
    }
    float width = name.x + 2 + sum;
    const uint32_t desc = FrameGetChild(id, TIP_SKILL_CHILD_DESCRIPTION);
    MathVec2 descSize = {0, 0};
    // A narrow first band may widen for the description, but only up to 200. A name of 80 with two
    // 35-wide stats gives 152; a description 120 wide leaves that, one that fills 200 raises it to
    // 200.
    if (width < TIP_SKILL_MIN_WIDTH && desc) {
        FrameMeasure(&descSize, desc, {TIP_SKILL_MIN_WIDTH, 0});
        width = std::max(width, std::min(descSize.x, TIP_SKILL_MIN_WIDTH));
    }
    descSize = {0, 0};
    // Measured again at the final width, since the height found for 200 need not hold for another
    // width.
    if (desc) FrameMeasure(&descSize, desc, {width, 0});
    *measure.result = {width, std::max(name.y, std::max(tallest - TIP_SKILL_STAT_RISE, 0.0f)) + TIP_SKILL_GAP +
                                  descSize.y};
}

} // namespace

const wchar* GmTipSkillDescription(const TipSkillMsgCreate& create) {
    const unsigned skill = create.skillId;
    if (skill >= SKILLS) return TextGet(GM_SKILL_TEXT_MISSING);
    const wchar* text = nullptr;
    switch (create.powerType) {
    case TipSkillMsgCreate::POWER_AGENT:
        // Agent 0 means no agent to ask, so the text is built for level 0.
        text = GmSkillGetDescriptionAtLevel(skill, create.agentId ? GmSkillGetPowerLevel(skill, create.agentId) : 0);
        break;
    case TipSkillMsgCreate::POWER_RANGE:
        text = GmSkillGetDescriptionRange(skill);
        break;
    case TipSkillMsgCreate::POWER_GIVEN:
        text = GmSkillGetDescriptionAtLevel(skill, create.powerLevel);
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'm_powerType'");
    }
    // The hint is appended after a line break with the key's name as its parameter. If both flags
    // were set the second test would win, but TipSkillCreate asserts against that.
    uint32_t hint = 0;
    if (create.tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT) hint = TIP_SKILL_TEXT_HINT_DISABLE;
    if (create.tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT) hint = TIP_SKILL_TEXT_HINT_ENABLE;
    if (hint) {
        text = TextConcatId(text, TIP_SKILL_TEXT_LINE_BREAK);
        text = TextConcatFormat(text, hint, TEXT_PARAM_SEGMENT1, TipSkillKeyName());
    }
    return text;
}

int32_t GmTipSkillProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlTipProc;
        break;
    case FRAME_MSG_CREATE:
        TipSkillCreate(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        // Clearing the word after the delete makes any later layout, measure or broadcast message
        // a no-op here.
        delete (GmTipSkillState*)*hdr->param;
        *hdr->param = 0;
        break;
    case FRAME_MSG_LAYOUT:
        if (*hdr->param) TipSkillLayout(hdr, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE:
        if (*hdr->param) TipSkillMeasure(hdr, *(const FrameMsgMeasure*)msg);
        break;
    case TIP_SKILL_MSG_ATTRIB:
    case TIP_SKILL_MSG_TITLE:
    case PREF_MSG_FLAG:
        TipSkillBroadcast(hdr, msg);
        break;
    default:
        break;
    }
    // Every message goes on to UiCtlTipProc, set as base on class creation, also after it was
    // handled here.
    return FrameCallBaseProc(hdr, msg, result);
}
