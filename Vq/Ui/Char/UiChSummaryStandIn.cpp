// UiChSummaryStandIn.cpp: the character-summary builder until the character-select code is built: the
// mission module's codec behind the builder's calls, each call reported to the stand-in log.
#include "Vq/Ui/Char/UiChSummary.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/StandIn.h"
#include "Vq/Const/ConstMission.h"

CUiChSummary::CUiChSummary() {
    Reset();
}

void CUiChSummary::Reset() {
    MemZero(&m_summary, sizeof(m_summary));
    m_summary.missionId = MISSIONS;
}

bool CUiChSummary::Load(const void* appearance, const GcCharacterEntry* character) {
    StandInCall("UiChSummaryLoad", "appearance %s entry %s", appearance ? "given" : "null",
                character ? "given" : "null");
    Reset();
    if (!character) return false;
    // Why: the byte count comes from the account server; the record never reads past the entry.
    if (character->summaryBytes > sizeof(character->summary)) {
        LogMsg(LOG_ERROR, "CUiChSummary::Load: a summary of %u bytes is longer than its entry; not read",
               character->summaryBytes);
        return false;
    }
    uint32_t converted = 0;
    if (!MissionCliUnpackCharSummary(character->summaryBytes, character->summary, &m_summary, &converted)) {
        Reset();
        return false;
    }
    return true;
}

void CUiChSummary::Merge(const CharSummary& current, uint32_t updateLocation) {
    StandInCall("UiChSummaryMerge", "mission %u location %u", current.missionId, updateLocation);
    const CharSummary kept = m_summary;
    m_summary = current;
    if (updateLocation) return;
    m_summary.missionId = kept.missionId;
    m_summary.valueB = kept.valueB;
    for (unsigned i = 0; i < 4; ++i) m_summary.guildWords[i] = kept.guildWords[i];
}

void CUiChSummary::Write(TArray<uint8_t>* out) const {
    StandInCall("UiChSummaryWrite", "%u entries", m_summary.count);
    MissionCliPackCharSummary(m_summary, out);
}
