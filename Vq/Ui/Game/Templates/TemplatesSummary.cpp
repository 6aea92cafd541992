// TemplatesSummary.cpp: the template summary (name, error line, code button, the active part), its skill part
// (professions, attribute ranks, eight skill pictures) and its equipment part (profession, pieces and
// upgrades by row).
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

// Shows one template at a time, taken from the account's store by id or handed over directly as
// skill or equipment data. A message to TemplatesSummary changes its state, MakeActive swaps the
// child part when the type changes, and Refresh reloads, sends the part its agent and data, and
// updates the text lines. Each part keeps its own copy of the data and redraws when that copy
// changes. Measuring and laying out walk the same children in the same order, from the top down,
// so the two must be changed together. Game lookups and control procs go through s_summaryCalls,
// which tests can replace.
constexpr uint32_t TEMPLATES_CHILD_STYLE = 0x300;
constexpr uint32_t TEMPLATES_TEXT_STYLE = 768;
constexpr uint32_t TEMPLATES_BUTTON_STYLE = 0x40300;
constexpr uint32_t TEMPLATES_PART_STYLE_TOOLTIP = 0x1000;
constexpr uint32_t TEMPLATES_NAME_TEXT_STYLE = 7;
constexpr uint32_t TEMPLATES_MISSION_FLAG_PVP = 0x40000;
constexpr uint32_t TEMPLATES_MISSION_TYPE_PVP = 4;
constexpr uint32_t TEMPLATES_TEXT_LITERAL = 8;
constexpr uint32_t TEMPLATES_TEXT_SEPARATOR = 9;
// Vertical space below the profession and attribute lines, and between the summary's name and its
// part.
constexpr float TEMPLATES_PART_GAP = 2;
constexpr float TEMPLATES_TOOLTIP_SQUARE = 32;
constexpr float TEMPLATES_EQUIP_IMAGE_WIDTH = 29.25f, TEMPLATES_EQUIP_IMAGE_HEIGHT = 36;
// Applied after the width has been limited to the space offered, so an equipment tooltip can come
// out wider than that space.
constexpr float TEMPLATES_EQUIP_TOOLTIP_MIN_WIDTH = 400;
constexpr uint32_t TEMPLATES_ITEM_KIND_PIECE = 1, TEMPLATES_ITEM_KIND_UPGRADE = 2;

// Shared by the summary and both parts, and read afresh in each method, so a replaced table takes
// effect at the next call. TemplatesGetCalls is a separate table that also serves this code, for
// usesSecondary and controlledAgent.
TemplatesSummaryCalls s_summaryCalls = TemplatesSummaryDefaultCalls();

// Turns plain characters into coded text, the form that TextConcat and the text controls here work
// with. Names typed by players and raw markup tags pass through it before they are joined or
// shown.
const wchar* TemplatesLiteral(const wchar* text) {
    return TextFormat(TEMPLATES_TEXT_LITERAL, TEXT_PARAM_STR1, text);
}

// The coded text between the warning colour's tags.
const wchar* TemplatesWarning(const wchar* coded) {
    // Null would leave nothing to put between the tags, so callers pass a name they have already
    // looked up.
    if (!coded) ASSERT_TEXT("codedText");
    const wchar* open = TemplatesLiteral(u"<c=@Warning>");
    const wchar* inner = TextConcat(open, coded);
    return TextConcat(inner, TemplatesLiteral(u"</c>"));
}

// Does no range check itself: callers test the profession against CHAR_PROFESSIONS first.
const wchar* TemplatesProfessionName(uint32_t profession) {
    return TextGet(ConstCharGetProfessionName(profession));
}

// Answers 0 for a missing or hidden frame, which is how an unused line drops out of both measuring
// and layout. The height limit of 10000 lets wrapped text grow as tall as the given width needs.
float TemplatesHeight(uint32_t frame, float width) {
    if (!frame || !FrameIsShown(frame)) return 0;
    MathVec2 size = {};
    FrameMeasure(&size, frame, {width, 10000});
    return size.y;
}

// Places the frame at the top of the space left (from top downward) and answers the space's new top.
float TemplatesPlaceTop(uint32_t frame, float x, float top, float width, float height) {
    // Rectangles are placed by their lower edge, with y growing upward: top 100 and height 36 put
    // the frame at y 64, and 64 becomes the next top. A missing frame still uses up the height
    // passed in.
    if (frame) FrameSetRect(frame, {x, top - height}, {width, height});
    return top - height;
}

void TemplatesSetMarkup(uint32_t frame, const wchar* coded) {
    FrameSendMsg(frame, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)coded, nullptr);
}

// ---- Skill part

class TemplatesSkillPart : public UiCtlHandler {
public:
    // Creates every child once; later messages only change their content. The attribute line
    // starts hidden because it has no text until RefreshAttributes finds a usable rank, while the
    // profession line is always visible since it has a "no profession" text to fall back on.
    void OnCreate(uintptr_t) override {
        const TemplatesSummaryCalls& calls = s_summaryCalls;
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot)
            FrameCreate(frameId, TEMPLATES_TEXT_STYLE, TEMPLATES_SKILL_CHILD_IMAGE_FIRST + slot, calls.skillImageProc, 0,
                        nullptr);
        const uint32_t attributes =
            FrameCreate(frameId, TEMPLATES_TEXT_STYLE, TEMPLATES_SKILL_CHILD_ATTRIBUTES, CtlTextMlProc, 0, nullptr);
        FrameShow(attributes, 0);
        FrameCreate(frameId, TEMPLATES_TEXT_STYLE, TEMPLATES_SKILL_CHILD_PROFESSIONS, CtlTextMlProc, 0, nullptr);
        FrameSubscribeMsg(frameId, CHAR_UI_PROFESSION_BITS);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // An agent change affects just the profession line, because the warning colours depend on
        // what that agent can apply. Pictures and ranks come from the template alone and are left
        // as they are.
        case TEMPLATES_PART_MSG_SET_AGENT:
            if ((uint32_t)msg != m_agent) {
                m_agent = (uint32_t)msg;
                RefreshProfessions();
            }
            return true;
        case TEMPLATES_PART_MSG_SET_DATA:
            // The pointer is read as skill data without any check of its type, so the sender must
            // match the data to the part. Null is accepted and leaves the current picture in
            // place.
            if (msg) SetData(*(const AccountTemplateDataSkill*)msg);
            return true;
        // Sent for any agent, hence the comparison: a change of the shown agent's professions can
        // turn a warning on or off.
        case CHAR_UI_PROFESSION_BITS:
            if (msg && ((const CharUiProfessionBits*)msg)->agent == m_agent) RefreshProfessions();
            return true;
        default: return false;
        }
    }

    // Adds up the same blocks that OnLayout places: profession line and gap, attribute line and
    // gap when that line is shown, then one row of squares. In a tooltip the eight squares of 32
    // make a width of 256; elsewhere they share the offered width, so 400 gives squares of 50.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        const float square = Square(m.width);
        float height = TemplatesHeight(Child(TEMPLATES_SKILL_CHILD_PROFESSIONS), m.width) + TEMPLATES_PART_GAP;
        if (const float line = TemplatesHeight(Child(TEMPLATES_SKILL_CHILD_ATTRIBUTES), m.width))
            height += line + TEMPLATES_PART_GAP;
        *m.result = {Tooltip() ? square * ACCOUNT_TEMPLATE_SKILLS : m.width, height + square};
    }

    // Works down from the full height and must subtract the same lines and gaps as OnMeasure, or
    // the skill row would overlap the text or leave the frame.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        float top = l.height;
        const uint32_t professions = Child(TEMPLATES_SKILL_CHILD_PROFESSIONS);
        top = TemplatesPlaceTop(professions, 0, top, l.width, TemplatesHeight(professions, l.width)) - TEMPLATES_PART_GAP;
        const uint32_t attributes = Child(TEMPLATES_SKILL_CHILD_ATTRIBUTES);
        if (const float line = TemplatesHeight(attributes, l.width))
            top = TemplatesPlaceTop(attributes, 0, top, l.width, line) - TEMPLATES_PART_GAP;
        const float square = Square(l.width);
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot)
            TemplatesPlaceTop(Child(TEMPLATES_SKILL_CHILD_IMAGE_FIRST + slot), square * slot, top, square, square);
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool Tooltip() const { return FrameTestStyles(frameId, TEMPLATES_PART_STYLE_TOOLTIP) != 0; }
    // Squares have a fixed size in a tooltip, whose width follows from them, and an equal share of
    // the width otherwise.
    float Square(float width) const {
        return Tooltip() ? TEMPLATES_TOOLTIP_SQUARE : width / ACCOUNT_TEMPLATE_SKILLS;
    }

    // Takes over a new template and rebuilds everything that depends on it. The copy and m_hasData
    // are set before RefreshProfessions runs, because that method reads both.
    void SetData(const AccountTemplateDataSkill& data) {
        // The flag is needed besides the comparison: m_data starts zeroed, so a first template of
        // all zeros would otherwise count as already shown and never be drawn.
        if (m_hasData && !memcmp(&data, &m_data, sizeof data)) return;
        const TemplatesSummaryCalls& calls = s_summaryCalls;
        const bool pvpView = calls.pvpView() != 0;
        m_data = data;
        m_hasData = true;
        RefreshProfessions();
        // Indexed by attribute id, so a skill's rank can be looked up directly. Attributes the
        // template does not list stay at 0, ids outside the table are dropped, and if an id
        // appears twice the later rank wins.
        uint32_t ranks[CONST_ATTRIBS] = {};
        // Limits the count to the size of the arrays; the loops here and in RefreshAttributes rely
        // on it.
        const unsigned count = std::min(m_data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
        for (unsigned n = 0; n < count; ++n)
            if (m_data.attrib[n] < CONST_ATTRIBS) ranks[m_data.attrib[n]] = m_data.attribValue[n];
        const bool sealed = calls.sealedDeck() != 0;
        for (uint32_t slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;) {
            uint32_t skill = m_data.skill[slot];
            // The PvP exchange comes first, so the sealed deck test below looks at the skill that
            // would really be shown. Both change the local id alone; m_data keeps the template's
            // own skills for the next comparison.
            if (pvpView && skill) skill = calls.pvpSkill(skill);
            if (sealed && skill == TEMPLATES_SKILL_411) skill = TEMPLATES_SKILL_3068;
            const uint32_t image = Child(TEMPLATES_SKILL_CHILD_IMAGE_FIRST + slot);
            // Sent for empty slots too, with skill 0, so that a picture from the previous template
            // does not remain.
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
            // A part that is itself inside a tooltip gives its pictures no tooltips of their own.
            if (Tooltip()) continue;
            // The frame is reused between templates, so an empty or unknown skill has to remove
            // the tooltip left by the one before.
            if (!skill || skill >= SKILLS) {
                FrameClearTooltip(image);
                continue;
            }
            const uint32_t attribute = calls.skillAttribute(skill);
            TipSkillMsgCreate tip = {};
            tip.skillId = skill;
            tip.powerType = TipSkillMsgCreate::POWER_GIVEN;
            // The tooltip describes the skill at the template's rank, not the agent's: with
            // attribute 5 listed at rank 12, a skill of attribute 5 gets 12. A skill without a
            // valid attribute, or with one the template does not list, gets 0.
            tip.powerLevel = attribute < CONST_ATTRIBS ? ranks[attribute] : 0;
            FrameSetTooltip(image, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
        }
        RefreshAttributes(count);
    }

    // Builds the one-line list of attributes and ranks. The count must already be limited to
    // ACCOUNT_TEMPLATE_ATTRIBS; with 0 or 1 the sort does nothing, since its bounds add to the
    // index instead of subtracting from the count.
    void RefreshAttributes(unsigned count) {
        const TemplatesSummaryCalls& calls = s_summaryCalls;
        uint32_t ids[ACCOUNT_TEMPLATE_ATTRIBS], ranks[ACCOUNT_TEMPLATE_ATTRIBS];
        // Sorting is done on copies because SetData compares the next template with m_data byte
        // for byte, and a reordered m_data would no longer match the template it came from.
        memcpy(ids, m_data.attrib, sizeof ids);
        memcpy(ranks, m_data.attribValue, sizeof ranks);
        // Largest rank first; neighbours swap only when the first is smaller, so equal ranks keep their order.
        for (unsigned pass = 0; pass + 1 < count; ++pass)
            for (unsigned n = 0; n + 1 < count - pass; ++n)
                if (ranks[n] < ranks[n + 1]) {
                    std::swap(ranks[n], ranks[n + 1]);
                    // The id moves along with its rank; the two arrays are paired by index alone.
                    std::swap(ids[n], ids[n + 1]);
                }
        const wchar* line = nullptr;
        // Runs from the end of the sorted arrays, so the text starts with the smallest rank:
        // sorted ranks 12, 9, 3 read as 3, 9, 12. Skipped ids leave no stray separator, because
        // one is added only when the line already has a piece.
        for (unsigned n = count; n-- > 0;) {
            if (ids[n] >= CONST_ATTRIBS) continue;
            const wchar* piece = TextFormat(TEMPLATES_TEXT_ATTRIBUTE_RANK, TEXT_PARAM_NUM1, ranks[n],
                                            TEXT_PARAM_SEGMENT1, TextGet(calls.attribNameText(ids[n])));
            line = line ? TextConcat(TextConcatId(line, TEMPLATES_TEXT_SEPARATOR), piece) : piece;
        }
        const uint32_t attributes = Child(TEMPLATES_SKILL_CHILD_ATTRIBUTES);
        TemplatesSetMarkup(attributes, line ? line : u"");
        // Hiding the line, and not just emptying it, makes TemplatesHeight answer 0, which also
        // removes the gap below it.
        FrameShow(attributes, line ? 1 : 0);
    }

    // Builds the profession line from the template and colours the names the agent cannot use. It
    // runs on a new agent, on new data and on a change of the agent's professions, and it copes
    // with any of these arriving first.
    void RefreshProfessions() {
        uint32_t flags = 0;
        // Without both an agent and data there is nothing to check, so flags stays 0 and the names
        // appear without a warning.
        if (m_agent && m_hasData) {
            const uint32_t canApply = TemplatesSkillsCanApply(m_agent, m_data, &flags);
            // A positive answer together with error flags would contradict itself, and the colours
            // below rely on those flags.
            if (canApply && flags) ASSERT_TEXT("!(canApply && canApplyErrorFlags)");
        }
        const wchar* primary = nullptr;
        if (m_data.profPrimary && m_data.profPrimary < CHAR_PROFESSIONS) {
            primary = TemplatesProfessionName(m_data.profPrimary);
            if (flags & TEMPLATES_ERROR_PROFESSION) primary = TemplatesWarning(primary);
        }
        const wchar* line = nullptr;
        // The second profession is named only if usesSecondary says the template uses it. If the
        // primary is missing, its place in the pair is filled with the "no profession" text.
        if (m_hasData && TemplatesGetCalls().usesSecondary(m_data) && m_data.profSecondary < CHAR_PROFESSIONS) {
            const wchar* secondary = TemplatesProfessionName(m_data.profSecondary);
            // Chapter errors are shown on the second profession too; the primary is coloured for
            // its own mismatch alone.
            if (flags & (TEMPLATES_ERROR_SECONDARY | TEMPLATES_ERROR_CHAPTER_PVM | TEMPLATES_ERROR_CHAPTER_PVP))
                secondary = TemplatesWarning(secondary);
            line = TextFormat(TEMPLATES_TEXT_TWO_PROFESSIONS, TEXT_PARAM_SEGMENT1,
                              primary ? primary : TextGet(TEMPLATES_TEXT_NO_PROFESSION), TEXT_PARAM_SEGMENT1 + 1,
                              secondary);
        } else {
            line = primary ? primary : TextGet(TEMPLATES_TEXT_NO_PROFESSION);
        }
        TemplatesSetMarkup(Child(TEMPLATES_SKILL_CHILD_PROFESSIONS), line);
    }

    AccountTemplateDataSkill m_data = {};
    bool m_hasData = false;
    uint32_t m_agent = 0;
};

// ---- Equipment part

class TemplatesEquipPart : public UiCtlHandler {
public:
    // Creates an image frame for every possible piece and upgrade up front, all hidden. SetData
    // then only fills, shows or hides them, and rows without a visible image take no space.
    void OnCreate(uintptr_t) override {
        const TemplatesSummaryCalls& calls = s_summaryCalls;
        const uint32_t profession =
            FrameCreate(frameId, TEMPLATES_TEXT_STYLE, TEMPLATES_EQUIP_CHILD_PROFESSION, CtlTextMlProc, 0, nullptr);
        FrameShow(profession, 0);
        for (uint32_t row = 0; row < TEMPLATES_EQUIP_ROWS; ++row) {
            for (uint32_t image = 0; image <= ACCOUNT_TEMPLATE_MODIFIERS; ++image) {
                // Image 0 is the piece and the higher ones are its upgrades, ten codes apart: row
                // 3, image 2 gets the first upgrade code plus 13. This keeps codes distinct as
                // long as there are no more than ten rows. Image() computes the same code and must
                // stay in step.
                const uint32_t code = image ? TEMPLATES_EQUIP_CHILD_UPGRADE_FIRST + row + 10 * (image - 1)
                                            : TEMPLATES_EQUIP_CHILD_PIECE_FIRST + row;
                const uint32_t frame = FrameCreate(frameId, 0, code, calls.itemImageProc, 0, nullptr);
                FrameShow(frame, 0);
            }
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Unlike the skill part, this one treats agent 0 as the controlled agent, which
        // RefreshProfession looks up.
        case TEMPLATES_PART_MSG_SET_AGENT:
            if ((uint32_t)msg != m_agent) {
                m_agent = (uint32_t)msg;
                RefreshProfession();
            }
            return true;
        case TEMPLATES_PART_MSG_SET_DATA:
            if (msg) SetData(*(const AccountTemplateDataEquip*)msg);
            return true;
        default: return false;
        }
    }

    // Height is the profession line, if shown, plus the gap and 36 for each row with a visible
    // image: three such rows and no profession line give 2 + 108 = 110.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        const uint32_t profession = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        MathVec2 line = {};
        if (FrameIsShown(profession)) FrameMeasure(&line, profession, {m.width, m.height});
        float width = line.x, height = line.y + TEMPLATES_PART_GAP;
        for (uint32_t row = 0; row < TEMPLATES_EQUIP_ROWS; ++row) {
            const unsigned images = RowImages(row);
            if (!images) continue;
            width = std::max(width, images * TEMPLATES_EQUIP_IMAGE_HEIGHT);
            height += TEMPLATES_EQUIP_IMAGE_HEIGHT;
        }
        *m.result = {width, height};
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        float top = l.height;
        const uint32_t profession = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        top = TemplatesPlaceTop(profession, 0, top, l.width, TemplatesHeight(profession, l.width)) - TEMPLATES_PART_GAP;
        for (uint32_t row = 0; row < TEMPLATES_EQUIP_ROWS; ++row) {
            // Skips the same empty rows as OnMeasure, so the rows below move up and close the gap.
            if (!RowImages(row)) continue;
            // Hidden images in a used row are placed as well, which is harmless and keeps fixed
            // columns: the piece at 0, the upgrades at 29.25, 58.5 and so on.
            for (uint32_t image = 0; image <= ACCOUNT_TEMPLATE_MODIFIERS; ++image)
                TemplatesPlaceTop(Image(row, image), TEMPLATES_EQUIP_IMAGE_WIDTH * image, top,
                                  TEMPLATES_EQUIP_IMAGE_WIDTH, TEMPLATES_EQUIP_IMAGE_HEIGHT);
            top -= TEMPLATES_EQUIP_IMAGE_HEIGHT;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Image(uint32_t row, uint32_t image) const {
        return Child(image ? TEMPLATES_EQUIP_CHILD_UPGRADE_FIRST + row + 10 * (image - 1)
                           : TEMPLATES_EQUIP_CHILD_PIECE_FIRST + row);
    }
    // Since SetData shows an upgrade only next to its piece, 0 here means that the row has no
    // piece.
    unsigned RowImages(uint32_t row) const {
        unsigned shown = 0;
        for (uint32_t image = 0; image <= ACCOUNT_TEMPLATE_MODIFIERS; ++image) shown += FrameIsShown(Image(row, image));
        return shown;
    }

    // Decides for each image frame whether it is shown, so nothing from the previous template
    // survives. The visible rows determine the measured size; the summary's Refresh invalidates
    // the layout after sending the data.
    void SetData(const AccountTemplateDataEquip& data) {
        if (m_hasData && !memcmp(&data, &m_data, sizeof data)) return;
        m_data = data;
        m_hasData = true;
        RefreshProfession();
        const unsigned count = std::min(m_data.count, ACCOUNT_TEMPLATE_ITEMS);
        for (uint32_t row = 0; row < TEMPLATES_EQUIP_ROWS; ++row) {
            // Rows past the template's last item have no item and are hidden by the code below.
            const AccountTemplateEquipItem* item = row < count ? &m_data.items[row] : nullptr;
            // The costume slots have no PvP pieces to show.
            if (item && (item->slot == 7 || item->slot == 8)) item = nullptr;
            // Item 0 means an empty row, and ids from ITEM_PVP_ITEM_COUNT upward are not PvP
            // items; either way the row stays hidden, upgrades included.
            const bool piece = item && item->item && item->item < ITEM_PVP_ITEM_COUNT;
            const GmCtlItemImageItem pieceItem = {piece ? item->color : 0, piece ? item->item : 0, TEMPLATES_ITEM_KIND_PIECE};
            if (piece) FrameSendMsg(Image(row, 0), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&pieceItem, nullptr);
            FrameShow(Image(row, 0), piece ? 1 : 0);
            for (uint32_t upgrade = 0; upgrade < ACCOUNT_TEMPLATE_MODIFIERS; ++upgrade) {
                // The loop limit keeps the index inside the modifiers array even if modifierCount
                // is larger. The test on piece comes first because item may be null here.
                const bool shown = piece && upgrade < item->modifierCount;
                if (shown) {
                    const GmCtlItemImageItem upgradeItem = {0, item->modifiers[upgrade], TEMPLATES_ITEM_KIND_UPGRADE};
                    FrameSendMsg(Image(row, upgrade + 1), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&upgradeItem,
                                 nullptr);
                }
                FrameShow(Image(row, upgrade + 1), shown ? 1 : 0);
            }
        }
    }

    // Shows which profession the equipment is for, as reported by TemplatesEquipmentCanApply,
    // since the equipment data is not asked for one directly. The line disappears when the result
    // is not a valid profession.
    void RefreshProfession() {
        const uint32_t line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        // Looked up at each refresh and not stored, so a later explicit agent still counts as a
        // change.
        const uint32_t agent = m_agent ? m_agent : TemplatesGetCalls().controlledAgent();
        uint32_t flags = 0, profession = TEMPLATES_PROFESSION_NONE;
        if (agent && m_hasData) {
            const uint32_t canApply = TemplatesEquipmentCanApply(agent, m_data, &flags, &profession);
            if (canApply && flags) ASSERT_TEXT("!(canApply && canApplyErrorFlags)");
        }
        if (profession >= CHAR_PROFESSIONS) {
            FrameShow(line, 0);
            return;
        }
        const wchar* name = TemplatesProfessionName(profession);
        TemplatesSetMarkup(line, flags & TEMPLATES_ERROR_PROFESSION ? TemplatesWarning(name) : name);
        FrameShow(line, 1);
    }

    AccountTemplateDataEquip m_data = {};
    bool m_hasData = false;
    uint32_t m_agent = 0;
};

// ---- Summary

class TemplatesSummary : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The two styles exclude each other.
        if (FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_TOOLTIP) &&
            FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON))
            ASSERT_TEXT("!FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)");
        FrameSubscribeMsg(frameId, UI_MSG_TEMPLATE_REPLACED);
        FrameSubscribeMsg(frameId, UI_MSG_TEMPLATE_REMOVED);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case TEMPLATES_SUMMARY_MSG_SET_TITLE: {
            // Copied into a string before comparing, so null and an empty title count as the same
            // and an unchanged title causes no refresh.
            const std::u16string title = msg ? (const wchar*)msg : u"";
            if (title != m_title) {
                m_title = title;
                Refresh();
            }
            return true;
        }
        // Only stores the name. It becomes visible at the next Refresh, so it should be sent
        // before the message that sets the template or data.
        case TEMPLATES_SUMMARY_MSG_SET_NAME: m_name = msg ? (const wchar*)msg : u""; return true;
        case TEMPLATES_SUMMARY_MSG_SET_AGENT:
            if ((uint32_t)msg != m_agent) {
                m_agent = (uint32_t)msg;
                Refresh();
            }
            return true;
        case TEMPLATES_SUMMARY_MSG_SET_EQUIP:
            if (!msg) return true;
            // Clearing the id stops Refresh from loading a stored template over the data just
            // given, and makes later store messages about the old id irrelevant. MakeActive then
            // creates the part that Refresh fills.
            m_templateId = 0;
            m_equip = *(const AccountTemplateDataEquip*)msg;
            MakeActive(ACCOUNT_TEMPLATE_TYPE_EQUIP);
            Refresh();
            return true;
        case TEMPLATES_SUMMARY_MSG_SET_TEMPLATE:
            // Why 0 always clears: the code window sends 0 for a code that no longer decodes, while no stored
            // template was shown before either; the old picture must not stay.
            if ((uint32_t)msg != m_templateId || (!msg && m_active != ACCOUNT_TEMPLATE_TYPES)) {
                m_templateId = (uint32_t)msg;
                // For a real id the old part stays until Refresh has loaded the new template, so
                // switching between two templates of one type reuses the part.
                if (!m_templateId) MakeActive(ACCOUNT_TEMPLATE_TYPES);
                Refresh();
            }
            return true;
        case TEMPLATES_SUMMARY_MSG_SET_SKILL:
            if (!msg) return true;
            m_templateId = 0;
            m_skill = *(const AccountTemplateDataSkill*)msg;
            MakeActive(ACCOUNT_TEMPLATE_TYPE_SKILL);
            Refresh();
            return true;
        case UI_MSG_TEMPLATE_REPLACED:
            // The id is unchanged but its content is not, so Refresh reads it from the store
            // again. This also retries a template that failed to load earlier, because a failure
            // keeps m_templateId.
            if (msg && m_templateId && *(const uint32_t*)msg == m_templateId) Refresh();
            return true;
        case UI_MSG_TEMPLATE_REMOVED:
            // Why: the store forgets the id; reading it again at the next refresh would be a stale id.
            if (msg && m_templateId && *(const uint32_t*)msg == m_templateId) {
                m_templateId = 0;
                MakeActive(ACCOUNT_TEMPLATE_TYPES);
                Refresh();
            }
            return true;
        default: return false;
        }
    }

    // Opens the code window for the template on display. The code is made from the data held here,
    // so it also works for data that was handed over without a stored template.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != TEMPLATES_SUMMARY_CHILD_CODE || n.notifyId != 7) return;
        if (m_active == ACCOUNT_TEMPLATE_TYPES) ASSERT_TEXT("ACCOUNT_TEMPLATE_TYPES != m_activeSummaryType");
        TArray<wchar> name;
        // Takes the name as it is displayed, whichever of title, given name or stored name won in
        // Refresh. Without a name line the array stays empty and the message carries null.
        if (const uint32_t line = Child(TEMPLATES_SUMMARY_CHILD_NAME)) CtlTextGetDecodedText(line, &name);
        wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
        if (m_active == ACCOUNT_TEMPLATE_TYPE_SKILL)
            AcctTemplateSkillToCode(m_skill, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        else
            AcctTemplateEquipToCode(m_equip, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        TArray<wchar> codeText;
        // The extra character is the terminating zero, so receivers can read the array as a
        // string.
        codeText.Add(code, (unsigned)std::char_traits<wchar>::length(code) + 1);
        // Points at the local arrays, so the pointers are valid only until this method returns.
        const TemplatesOpenCode open = {0, m_active, &codeText, name.Count() ? name.Ptr() : nullptr};
        FrameBroadcastMsg(UI_MSG_TEMPLATES_OPEN_CODE, (uintptr_t)&open, nullptr);
    }

    // Sums the name, the part, the error line and the code button in the order OnLayout places
    // them. Gaps before the last two are half a text line, so they follow the font size.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        const float gap = FrameGetTextHeight(frameId) / 2;
        float width = m.width, height = 0;
        if (const uint32_t name = Child(TEMPLATES_SUMMARY_CHILD_NAME)) height += TemplatesHeight(name, m.width);
        if (const uint32_t part = Part()) {
            MathVec2 size = {};
            FrameMeasure(&size, part, {m.width, m.height});
            height += TEMPLATES_PART_GAP + size.y;
            if (Tooltip()) {
                // A tooltip shrinks to its part: a skill part of 256 in an offered 500 gives 256.
                // For equipment the minimum then applies, so a part of 150 gives 400.
                width = std::min(size.x, m.width);
                if (m_active == ACCOUNT_TEMPLATE_TYPE_EQUIP) width = std::max(width, TEMPLATES_EQUIP_TOOLTIP_MIN_WIDTH);
            }
        }
        for (uint32_t code : {TEMPLATES_SUMMARY_CHILD_ERROR, TEMPLATES_SUMMARY_CHILD_CODE})
            if (const uint32_t child = Child(code)) height += gap + TemplatesHeight(child, m.width);
        *m.result = {width, height};
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        const float gap = FrameGetTextHeight(frameId) / 2;
        float top = l.height;
        if (const uint32_t name = Child(TEMPLATES_SUMMARY_CHILD_NAME))
            top = TemplatesPlaceTop(name, 0, top, l.width, TemplatesHeight(name, l.width));
        if (const uint32_t part = Part()) {
            MathVec2 size = {};
            FrameMeasure(&size, part, {l.width, l.height});
            top = TemplatesPlaceTop(part, 0, top - TEMPLATES_PART_GAP, l.width, size.y);
        }
        for (uint32_t code : {TEMPLATES_SUMMARY_CHILD_ERROR, TEMPLATES_SUMMARY_CHILD_CODE})
            if (const uint32_t child = Child(code))
                top = TemplatesPlaceTop(child, 0, top - gap, l.width, TemplatesHeight(child, l.width));
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Part() const {
        // Child codes of the parts are the template type plus one, matching the code used in
        // MakeActive. With no active part the answer is 0.
        return m_active < ACCOUNT_TEMPLATE_TYPES ? Child(m_active + 1) : 0;
    }
    bool Tooltip() const { return FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_TOOLTIP) != 0; }

    // Makes the part and the code button fit the given type, where ACCOUNT_TEMPLATE_TYPES stands
    // for no part. A new part has neither agent nor data, so a Refresh has to follow; the same
    // type again keeps the existing part.
    void MakeActive(uint32_t type) {
        if (type > ACCOUNT_TEMPLATE_TYPES) ASSERT_TEXT("templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type != m_active) {
            // Must run before m_active changes, because Part() finds the old part through it.
            if (const uint32_t part = Part()) FrameDestroy(part);
            if (type < ACCOUNT_TEMPLATE_TYPES)
                FrameCreate(frameId, Tooltip() ? TEMPLATES_PART_STYLE_TOOLTIP | TEMPLATES_CHILD_STYLE : TEMPLATES_CHILD_STYLE,
                            type + 1, type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesSkillPartProc : TemplatesEquipPartProc,
                            0, nullptr);
            m_active = type;
        }
        if (!FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)) return;
        const uint32_t button = Child(TEMPLATES_SUMMARY_CHILD_CODE);
        // Checked even when the type is unchanged; the button exists exactly while there is
        // something to make a code from.
        if (type < ACCOUNT_TEMPLATE_TYPES && !button) {
            const CtlBtnCreateParam caption = {TextGet(TEMPLATES_TEXT_SUMMARY_CODE)};
            FrameCreate(frameId, TEMPLATES_BUTTON_STYLE, TEMPLATES_SUMMARY_CHILD_CODE, s_summaryCalls.buttonProc,
                        (uintptr_t)&caption, nullptr);
        } else if (type == ACCOUNT_TEMPLATE_TYPES && button) {
            FrameDestroy(button);
        }
    }

    // Brings all children in line with the current state. With a template id the data is loaded
    // from the store first; without one, m_skill or m_equip is shown as received. Part() is read
    // after that, since loading may have created or destroyed the part.
    void Refresh() {
        const TemplatesSummaryCalls& calls = s_summaryCalls;
        const wchar* nameText = nullptr;
        const wchar* errorText = nullptr;
        if (m_templateId) {
            if (const wchar* name = calls.templateName(m_templateId)) nameText = TemplatesLiteral(name);
            const uint32_t type = calls.templateType(m_templateId);
            unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
            unsigned loaded = 0;
            if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                loaded = calls.loadSkill(m_templateId, &m_skill, &error);
                // Why: a file is outside input; a template the tables cannot take counts as not decodable.
                if (loaded && !TemplatesSkillsInRange(m_skill)) loaded = 0, error = ACCOUNT_TEMPLATE_ERROR_DECODE;
            } else if (type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
                loaded = calls.loadEquip(m_templateId, &m_equip, &error);
                if (loaded && !TemplatesEquipmentInRange(m_equip)) loaded = 0, error = ACCOUNT_TEMPLATE_ERROR_DECODE;
            } else {
                // A type that is neither skill nor equipment cannot be loaded and is reported like
                // a file error.
                error = ACCOUNT_TEMPLATE_ERROR_FILE;
            }
            if (loaded) {
                MakeActive(type);
            } else {
                errorText = TextGet(error == ACCOUNT_TEMPLATE_ERROR_DECODE  ? TEMPLATES_TEXT_LOAD_DECODE
                                    : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_LOAD_FILE
                                                                           : TEMPLATES_TEXT_LOAD_OTHER);
                // Removes the part, so data left over from a failed load is never shown. The name
                // stays next to the error line.
                MakeActive(ACCOUNT_TEMPLATE_TYPES);
            }
        }
        // Later assignments win: a given name replaces the stored one, and a title replaces both.
        // The title is passed on without TemplatesLiteral, so it must already be coded text.
        if (!m_name.empty()) nameText = TemplatesLiteral(m_name.c_str());
        if (const uint32_t part = Part()) {
            // The agent goes first, so that the check triggered by new data already uses the right
            // one. If the data is unchanged, the part ignores the second message.
            FrameSendMsg(part, TEMPLATES_PART_MSG_SET_AGENT, m_agent, nullptr);
            // The part casts this pointer to its own data type, so the choice must follow
            // m_active.
            FrameSendMsg(part, TEMPLATES_PART_MSG_SET_DATA,
                         m_active == ACCOUNT_TEMPLATE_TYPE_SKILL ? (uintptr_t)&m_skill : (uintptr_t)&m_equip, nullptr);
        }
        if (!m_title.empty()) nameText = m_title.c_str();
        SetLine(TEMPLATES_SUMMARY_CHILD_ERROR, errorText, CtlTextMlProc);
        SetLine(TEMPLATES_SUMMARY_CHILD_NAME, nameText, CtlTextProc);
        FrameInvalidateLayout(frameId);
    }

    // Creates, updates or, for null text, destroys one text line, so OnMeasure and OnLayout can
    // take a child's existence as the sign that it is used. Each code must be used with the same
    // proc every time, as the proc also decides how the text is set.
    void SetLine(uint32_t code, const wchar* text, FrameProc proc) {
        uint32_t line = Child(code);
        if (!text) {
            if (line) FrameDestroy(line);
            return;
        }
        if (!line) {
            line = FrameCreate(frameId, TEMPLATES_TEXT_STYLE, code, proc, 0, nullptr);
            if (proc == CtlTextProc) {
                CtlTextSetTextFlags(line, TEMPLATES_NAME_TEXT_STYLE);
                CtlTextSetColor(line, TEMPLATES_NAME_COLOR);
            }
        }
        if (proc == CtlTextProc)
            CtlTextSetText(line, text);
        else
            TemplatesSetMarkup(line, text);
    }

    uint32_t m_agent = 0;
    // ACCOUNT_TEMPLATE_TYPES means that no part exists. Changed in MakeActive alone, together with
    // the child frame.
    uint32_t m_active = ACCOUNT_TEMPLATE_TYPES;
    // Both kinds of data are kept, but only the one selected by m_active is shown and turned into
    // a code.
    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skill = {};
    // Is 0 when nothing is chosen or the data was handed over directly. It stays set after a
    // failed load.
    uint32_t m_templateId = 0;
    std::u16string m_name, m_title;
};

uint32_t TemplatesRealTemplateType(uint32_t templateId) {
    return AcctCliTemplateGetType(AccountCliGetTemplates(), templateId);
}

} // namespace

// Builds the table that connects the summary to the running game. The account's template store is
// fetched anew in each call, so no pointer to it is held here.
TemplatesSummaryCalls TemplatesSummaryDefaultCalls() {
    TemplatesSummaryCalls calls = {};
    calls.skillImageProc = Controls::SkillImage::Proc;
    calls.itemImageProc = GmCtlItemImageProc;
    calls.buttonProc = UiCtlBtnProc;
    calls.templateType = TemplatesRealTemplateType;
    calls.templateName = [](uint32_t id) { return AcctCliTemplateGetName(AccountCliGetTemplates(), id); };
    calls.loadSkill = [](uint32_t id, AccountTemplateDataSkill* data, unsigned* error) {
        return AcctCliTemplateLoadSkill(AccountCliGetTemplates(), id, data, error);
    };
    calls.loadEquip = [](uint32_t id, AccountTemplateDataEquip* data, unsigned* error) {
        return AcctCliTemplateLoadEquip(AccountCliGetTemplates(), id, data, error);
    };
    calls.pvpView = [] {
        // Why: outside any mission (none told yet) the mission's data does not exist; the module asserts.
        if (MissionCliGetMission() >= MISSIONS) return 0u;
        return (uint32_t)((MissionCliGetMissionFlags() & TEMPLATES_MISSION_FLAG_PVP) ||
                          MissionCliGetMissionType() == TEMPLATES_MISSION_TYPE_PVP);
    };
    calls.sealedDeck = [] { return (uint32_t)ConstMissionIsSealedDeck(MissionCliGetMission()); };
    calls.pvpSkill = [](uint32_t skill) {
        // Ids outside the skill table come back unchanged, which avoids a lookup beyond its end.
        if (skill >= SKILLS) return skill;
        const ConstSkillData* data = ConstSkillGetData(skill);
        // The related skill is used only if it is a valid id and SKILLFLAG_USE_RELATED is not set
        // on the original; in other cases the original skill stays.
        return data->relatedSkill < SKILLS && !(data->flags & SKILLFLAG_USE_RELATED) ? data->relatedSkill : skill;
    };
    calls.skillAttribute = [](uint32_t skill) {
        // CONST_ATTRIBS serves as "no attribute", which SetData turns into a power level of 0.
        return skill < SKILLS ? (uint32_t)ConstSkillGetData(skill)->attribute : (uint32_t)CONST_ATTRIBS;
    };
    calls.attribNameText = [](uint32_t attribute) { return (uint32_t)ConstAttribGetNameText(attribute); };
    return calls;
}

// Null restores the real calls. The image procs are read when a part is created, so a test must
// set its table before that; the other calls are picked up at the next refresh.
void TemplatesSummarySetCallsForTest(const TemplatesSummaryCalls* calls) {
    s_summaryCalls = calls ? *calls : TemplatesSummaryDefaultCalls();
}

int32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesSummary>::Proc(hdr, msg, result);
}

// MakeActive passes this proc, or the equipment one below, when it creates the child for the
// active type.
int32_t TemplatesSkillPartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesSkillPart>::Proc(hdr, msg, result);
}

int32_t TemplatesEquipPartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesEquipPart>::Proc(hdr, msg, result);
}
