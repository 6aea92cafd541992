// GmSkillTextStandIn.cpp: the least body of the skill description builder: the skill table's description
// text in either wording, each call reported to the stand-in log.
#include "Vq/Ui/Skill/GmSkillText.h"

#include "Vq/Const/ConstSkill.h"

#include "Engine/Text/Text.h"

#include "Base/Rtl/StandIn.h"

const wchar* GmSkillDescriptionText(uint32_t skill, uint32_t concise) {
    StandInCall("GmSkillDescriptionText", "%u %u", skill, concise);
    return TextGet(ConstSkillGetData(skill)->descText);
}
