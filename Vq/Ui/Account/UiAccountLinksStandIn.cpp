// UiAccountLinksStandIn.cpp: the account screens' link texts until those screens exist: recorded, no answer.
#include "Vq/Ui/Account/UiAccountLinks.h"

#include "Base/Rtl/StandIn.h"

void UiAccountGetLinkTexts(uint32_t linkId, const wchar**, uint32_t*) {
    StandInCall("UiAccountGetLinkTexts", "%u", linkId);
}
