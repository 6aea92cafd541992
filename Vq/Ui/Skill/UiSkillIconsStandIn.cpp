// UiSkillIconsStandIn.cpp: the skill-icon texture cache until the skill windows are built: each call reports
// to the stand-in log.
#include "Vq/Ui/Skill/UiSkillIcons.h"

#include "Base/Rtl/StandIn.h"

void UiSkillIconsAddReference() {
    StandInCall("UiSkillIconsAddReference", "%s", "");
}

void UiSkillIconsReleaseReference() {
    StandInCall("UiSkillIconsReleaseReference", "%s", "");
}

void UiSkillIconsTrim() {
    StandInCall("UiSkillIconsTrim", "%u", UI_SKILL_ICONS_TRIM_LIMIT);
}

void UiSkillIconsPreload(unsigned count, const uint32_t* fileIds) {
    // Why: the list comes with a UI message; a record without ids is shown, never read.
    const CStandInList list(fileIds ? count : 0, fileIds);
    StandInCall("UiSkillIconsPreload", "%u %s", count, fileIds ? list.Str() : "null");
}
