// UiChSummaryFuzz.cpp: the character summary's reader over arbitrary bytes (every version, older ones
// through the converter): nothing may assert; a summary that reads is written, and the written form reads
// again to the same fields and writes the same bytes.
//
// Input: the summary's bytes as a character-list entry carries them (at most 64 are taken).
#include "Vq/Ui/Char/UiChSummary.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool UiChSummaryFuzzSame(const UiChSummary& a, const UiChSummary& b) {
    if (a.equipmentCount != b.equipmentCount) return false;
    for (unsigned i = 0; i < a.equipmentCount; ++i) {
        if (a.equipment[i].itemId != b.equipment[i].itemId ||
            a.equipment[i].colour != b.equipment[i].colour || a.equipment[i].extra != b.equipment[i].extra)
            return false;
    }
    return a.appearance == b.appearance && a.chapter == b.chapter &&
           memcmp(a.guildHall, b.guildHall, sizeof(a.guildHall)) == 0 && a.level == b.level &&
           a.map == b.map && a.district == b.district && a.pvp == b.pvp && a.secondary == b.secondary &&
           a.flagA == b.flagA && a.flagB == b.flagB && a.flagC == b.flagC && a.flagD == b.flagD;
}

} // namespace

int UiChSummaryFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > UI_CH_SUMMARY_MAX_BYTES) return 0;
    UiChSummary first;
    uint32_t outdated = 0;
    if (!first.Read((unsigned)size, size ? data : nullptr, &outdated)) return 0;
    TArray<uint8_t> written;
    first.Write(&written);
    UiChSummary second;
    uint32_t outdatedAgain = 1;
    if (!second.Read(written.Count(), written.Ptr(), &outdatedAgain) || outdatedAgain) abort();
    // The legacy and empty forms carry no equipment of their own: the read keeps the new summary's (none).
    if (!UiChSummaryFuzzSame(first, second)) abort();
    TArray<uint8_t> again;
    second.Write(&again);
    if (again.Count() != written.Count() || memcmp(again.Ptr(), written.Ptr(), written.Count()) != 0) abort();
    return 0;
}
