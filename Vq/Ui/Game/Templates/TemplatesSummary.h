// TemplatesSummary.h: the control that pictures one template: for a skill template the professions, the
// attribute ranks and the eight skills; for an equipment template the PvP pieces with their upgrades and the
// profession they bind to. Fed with template data or a stored template's id; may carry a name line, an
// error line and a code button. Professions the compared character cannot use show in the warning colour.
// The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Account/AcctTemplate.h"

#include <cstdint>

// Style bits of the summary frame.
constexpr uint32_t TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000; // show the code button
constexpr uint32_t TEMPLATES_SUMMARY_STYLE_TOOLTIP = 0x2000;     // no mouse input; excludes the code button

// The summary's messages.
enum : unsigned {
    TEMPLATES_SUMMARY_MSG_SET_TITLE = 85,      // msg: coded title or null; refreshes when it changed
    TEMPLATES_SUMMARY_MSG_SET_NAME = 86,       // msg: plain wide name or null (no refresh of its own)
    TEMPLATES_SUMMARY_MSG_SET_AGENT = 87,      // msg: the character compared with
    TEMPLATES_SUMMARY_MSG_SET_EQUIP = 88,      // msg: const AccountTemplateDataEquip*
    TEMPLATES_SUMMARY_MSG_SET_TEMPLATE = 89,   // msg: a stored template's id; 0 none
    TEMPLATES_SUMMARY_MSG_SET_SKILL = 90,      // msg: const AccountTemplateDataSkill*
};
// Messages of the skill and equipment parts.
enum : unsigned {
    TEMPLATES_PART_MSG_SET_AGENT = 85,
    TEMPLATES_PART_MSG_SET_DATA = 86,
};

// Children of the summary, of the skill part and of the equipment part.
enum : uint32_t {
    TEMPLATES_SUMMARY_CHILD_CODE = 0,
    TEMPLATES_SUMMARY_CHILD_SKILL = 1,
    TEMPLATES_SUMMARY_CHILD_EQUIP = 2,
    TEMPLATES_SUMMARY_CHILD_ERROR = 4,
    TEMPLATES_SUMMARY_CHILD_NAME = 5,
    TEMPLATES_SKILL_CHILD_IMAGE_FIRST = 0, // 0-7: bar slots 0-7
    TEMPLATES_SKILL_CHILD_ATTRIBUTES = 9,
    TEMPLATES_SKILL_CHILD_PROFESSIONS = 10,
    TEMPLATES_EQUIP_CHILD_PROFESSION = 0,
    TEMPLATES_EQUIP_CHILD_PIECE_FIRST = 1,    // + row
    TEMPLATES_EQUIP_CHILD_UPGRADE_FIRST = 11, // + row + 10 * upgrade
};
constexpr unsigned TEMPLATES_EQUIP_ROWS = 9;

// Texts.
enum : uint32_t {
    TEMPLATES_TEXT_SUMMARY_CODE = 59953,
    TEMPLATES_TEXT_ATTRIBUTE_RANK = 47348,
    TEMPLATES_TEXT_LOAD_DECODE = 47349,
    TEMPLATES_TEXT_LOAD_OTHER = 47350,
    TEMPLATES_TEXT_LOAD_FILE = 47351,
    TEMPLATES_TEXT_TWO_PROFESSIONS = 767,
    TEMPLATES_TEXT_NO_PROFESSION = 3,
};
constexpr uint32_t TEMPLATES_NAME_COLOR = 0xFFFFEAB8;

int32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t TemplatesSkillPartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t TemplatesEquipPartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the summary asks of the modules around it, one table tests replace.
struct TemplatesSummaryCalls {
    FrameProc skillImageProc; // Controls::SkillImage::Proc
    FrameProc itemImageProc;  // GmCtlItemImageProc
    FrameProc buttonProc;     // UiCtlBtnProc
    // The account-template store: a stored template's type (ACCOUNT_TEMPLATE_TYPES when unknown), name and data.
    uint32_t (*templateType)(uint32_t templateId);
    const wchar* (*templateName)(uint32_t templateId);
    unsigned (*loadSkill)(uint32_t templateId, AccountTemplateDataSkill* data, unsigned* error);
    unsigned (*loadEquip)(uint32_t templateId, AccountTemplateDataEquip* data, unsigned* error);
    uint32_t (*pvpView)();      // the current mission's flags have 0x40000 or its type is 4
    uint32_t (*sealedDeck)();   // ConstMissionIsSealedDeck of the current mission
    uint32_t (*pvpSkill)(uint32_t skill); // the PvP view's skill: its related skill unless it uses that itself
    uint32_t (*skillAttribute)(uint32_t skill); // ConstSkillGetData's attribute (CONST_ATTRIBS none)
    uint32_t (*attribNameText)(uint32_t attribute); // ConstAttribGetNameText
};
TemplatesSummaryCalls TemplatesSummaryDefaultCalls();
// Replaces the table; null restores the real calls.
void TemplatesSummarySetCallsForTest(const TemplatesSummaryCalls* calls);
