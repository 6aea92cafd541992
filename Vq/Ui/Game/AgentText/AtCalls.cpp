// AtCalls.cpp: the agent texts' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Chat/ChatFilter.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmView.h"

namespace {

// GmCamGetView fills three outputs at once; the table's entry needs the eye, so the other two are
// received and dropped.
MathVec3 AtCamEye() {
    MathVec3 eye = {}, target = {};
    float fov = 0;
    GmCamGetView(&eye, &target, &fov);
    return eye;
}

// View flag 1 of a character view is its overhead marker: a text above the head rises over it.
bool AtViewFlag1(uint32_t agent) {
    return AvHasOverheadMarker(agent) != 0;
}

HFrameImageList AtIconCreateList() {
    return UiIconCreateImage(1, UI_ICON_IMAGE_OPAQUE);
}

void AtIconSetImage(HFrameImageList list, unsigned index, uint32_t icon) {
    UiIconSetSkillImage(list, index, icon, 0);
}

// Borrowed, not copied: a test's table must stay alive until null takes it off again.
const AtCalls* s_atTestCalls;

} // namespace

// All entries start null, so a member added to AtCalls without a line here stays null in the real
// table.
AtCalls AtDefaultCalls() {
    AtCalls calls = {};
    calls.avValidate = AvValidate;
    calls.avGetPosition = AvGetPosition;
    calls.avGetHeight = AvGetHeight;
    calls.avViewFlag1 = AtViewFlag1;
    calls.avGetAllegiance = AvGetAllegiance;
    calls.camEye = AtCamEye;
    calls.viewSize = GmViewGetSize;
    // A lambda without captures converts to the plain function pointer the table holds; it binds
    // the preference's id.
    calls.floaterScalePref = [] { return PrGetValue(PREF_VALUE_FLOATER_SCALE); };
    calls.chatLanguageMode = PrGetChatLanguageMode;
    calls.chatFilter = ChatFilterApply;
    calls.iconCreateList = AtIconCreateList;
    calls.iconSetImage = AtIconSetImage;
    calls.avGetCharFlags = AvGetCharFlags;
    calls.avGetPlayerId = AvGetPlayerId;
    calls.playerFlags = CharCliPlayerGetFlags;
    calls.playerAgent = CharCliPlayerGetAgent;
    calls.playerRawName = CharCliPlayerGetNameAlt;
    calls.prefFlag = PrGetFlag;
    return calls;
}

void AtSetCallsForTest(const AtCalls* calls) {
    s_atTestCalls = calls;
}

// The real table is built once, on the first call. The test pointer is read at each call, so a
// switch shows at the next call, while a reference fetched earlier still names the former table.
const AtCalls& AtCallsGet() {
    static const AtCalls s_real = AtDefaultCalls();
    return s_atTestCalls ? *s_atTestCalls : s_real;
}
