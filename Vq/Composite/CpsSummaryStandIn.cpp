// CpsSummaryStandIn.cpp: the appearance summary until the composite module is built: the scripted summary,
// each call reported to the stand-in log.
#include "Vq/Composite/CpsSummary.h"

#include "Base/Rtl/StandIn.h"

namespace {

CpsSummary s_cpsScriptedSummary;
bool s_cpsHasSummary = false;
uint32_t s_cpsFirstItemId = 1;

} // namespace

void CpsSetControlled(HCompositePlayer composite) {
    StandInCall("CpsSetControlled", "%s", composite ? "a composite" : "none");
}

uint32_t CpsGetSummary(CpsSummary* summary) {
    StandInCall("CpsGetSummary", "%s", s_cpsHasSummary ? "scripted" : "none");
    if (!s_cpsHasSummary) return 0;
    *summary = s_cpsScriptedSummary;
    return 1;
}

uint32_t CpsIsItem(uint32_t compositeId) {
    StandInCall("CpsIsItem", "%u", compositeId);
    return compositeId >= s_cpsFirstItemId ? 1 : 0;
}

void CpsSummaryStandInScript(const CpsSummary* summary, uint32_t firstItemId) {
    s_cpsHasSummary = summary != nullptr;
    if (summary) s_cpsScriptedSummary = *summary;
    s_cpsFirstItemId = firstItemId;
}
