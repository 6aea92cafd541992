// CpsSummaryStandIn.cpp: the appearance summary's calls until the composite module is built: no controlled
// composite, each call reported to the stand-in log.
#include "Vq/Composite/CpsSummary.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/StandIn.h"

void CpsSetControlled(HComposite composite) {
    StandInCall("CpsSetControlled", "%s", composite ? "a composite" : "none");
}

uint32_t CpsGetSummary(HComposite, CpsSummary* summary) {
    StandInCall("CpsGetSummary", "%s", "none");
    MemZero(summary, sizeof(*summary));
    return 0;
}

uint32_t CpsIsItem(uint32_t compositeId) {
    StandInCall("CpsIsItem", "%u", compositeId);
    return compositeId ? 1 : 0;
}
