// GmLinksStandIn.cpp: the game windows' link texts until those windows exist: recorded, no answer.
#include "Vq/Ui/Game/GmLinks.h"

#include "Base/Rtl/StandIn.h"

void GmGetLinkTexts(uint32_t linkId, const wchar**, uint32_t*) {
    StandInCall("GmGetLinkTexts", "%u", linkId);
}
