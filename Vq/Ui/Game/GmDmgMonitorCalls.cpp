// GmDmgMonitorCalls.cpp: what the damage monitor asks of the help guide, the tables, the character, mission and
// agent modules, and how a row's icon is made (the skill's picture popping in, with the skill tooltip).
#include "Vq/Ui/Game/GmDmgMonitor.h"

#include "Base/Rtl/Handle.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/Ui/Game/GmTipSkill.h"

namespace {

// The bit of the health status that holds the rows.
constexpr uint32_t GM_DMG_DEAD = 0x10;
constexpr unsigned GM_DMG_ICON_IMAGES = 10;
constexpr uint32_t GM_DMG_ICON_STYLE = 0x100;
constexpr uint32_t GM_DMG_ICON_MOUSE = 0x10;
constexpr unsigned GM_DMG_POP_KEYS = 10;

void GmDmgCallRecordSkill(uint32_t skill) {
    GmHelpGuideAddSkill(skill);
}

// A skill outside the table gives text id 0 instead of reading past its end.
uint32_t GmDmgCallSkillNameText(uint32_t skill) {
    return skill < SKILLS ? ConstSkillGetData(skill)->nameText : 0;
}

// The observer test comes first, so an observer's rows keep fading whatever the character's state.
// With no controlled agent, or one the view does not know, nothing is held.
bool GmDmgCallHoldRows() {
    if (MissionCliIsObserver()) return false;
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent || !AvValidate(agent)) return false;
    AvStatRecord health = {};
    AvGetHealth(agent, &health);
    return (health.status & GM_DMG_DEAD) != 0;
}

HFrameImageList GmDmgCallOpenIcons() {
    return UiIconCreateImage(GM_DMG_ICON_IMAGES, 0);
}

void GmDmgCallCloseIcons(HFrameImageList icons) {
    HandleCloseIfValid(icons);
}

// Puts the skill's picture into the row's own slot of the list and builds the floating icon from
// it. The result is 0 without a list, skill or material; the row then goes without an icon, as its
// other code looks the child up before use.
uint32_t GmDmgCallMakeIcon(uint32_t row, HFrameImageList icons, unsigned index, uint32_t skill) {
    if (!icons || !skill) return 0;
    UiIconSetSkillImage(icons, index, skill, 0);
    const HGrMaterial material = FrameImageListGetImage(icons, index, nullptr, nullptr);
    if (!material) return 0;
    const HGrModel model = Controls::SkillImage::BuildSolidQuadModel({0, 0, 1, 1}, material, {0, 0}, {1, 1});
    // The icon pops from 8 to 48 units and settles at 32, centred in its place.
    static const GmEffectScalarKey s_opacity[] = {{0.0f, 0, 1.0f}};
    static const GmEffectScalarKey s_scale[] = {{0.0f, 0, 8.0f}, {0.05f, 2, 48.0f}, {0.1f, 2, 32.0f}};
    GmEffectPointKey centre[GM_DMG_POP_KEYS];
    // Ten keys from 0 to 0.45 seconds, all at (16, 16), the middle of the 32-unit icon, so the
    // picture grows around its centre.
    for (unsigned i = 0; i < GM_DMG_POP_KEYS; ++i) centre[i] = {0.05f * (float)i, 2, 16.0f, 16.0f};
    GmEffectFloaterCreate create = {};
    create.model = model;
    // The model is a unit square, so a scale key reads directly as a size: the last key, 32,
    // matches GM_DMG_ICON_SIDE used by the row's layout.
    create.x0 = 0, create.y0 = 0, create.x1 = 1, create.y1 = 1;
    create.fx = 1, create.fy = 1;
    create.opacity = s_opacity, create.opacityCount = 1;
    create.centre = centre, create.centreCount = GM_DMG_POP_KEYS;
    create.scale = s_scale, create.scaleCount = 3;
    const uint32_t icon =
        FrameCreate(row, GM_DMG_ICON_STYLE, GM_DMG_ROW_CHILD_ICON, GmEffectFloaterProc, (uintptr_t)&create, nullptr);
    // This function's handle to the model is closed whether or not the frame was made, so the
    // failure path below leaks nothing.
    HandleCloseIfValid(model);
    if (!icon) return 0;
    const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    FrameSetTooltip(icon, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof(tip));
    // The row and its texts have an empty mouse mask; the icon gets a bit because the row compares
    // the mouse focus with it to pause the fade.
    FrameSetMouseMask(icon, GM_DMG_ICON_MOUSE, ~GM_DMG_ICON_MOUSE);
    return icon;
}

} // namespace

// The monitor calls these pointers without a null check, so an entry added to the table must be
// filled here as well.
GmDmgMonitorCalls GmDmgMonitorDefaultCalls() {
    GmDmgMonitorCalls calls = {};
    calls.recordSkill = GmDmgCallRecordSkill;
    calls.skillNameText = GmDmgCallSkillNameText;
    calls.holdRows = GmDmgCallHoldRows;
    calls.openIcons = GmDmgCallOpenIcons;
    calls.closeIcons = GmDmgCallCloseIcons;
    calls.makeIcon = GmDmgCallMakeIcon;
    return calls;
}
