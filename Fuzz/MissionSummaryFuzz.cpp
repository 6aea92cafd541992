// MissionSummaryFuzz.cpp: any bytes as a character summary record of any version through the upgrade steps
// and the reader. A record that fails leaves a zero summary; one that unpacks has at most five entries and
// none beyond its count, and packs into a version-8 record of its length that unpacks to the same words.
//
// Input: the bytes of a record (its first two bytes the version).
#include "Base/Rtl/Assert.h"
#include "Vq/Mission/Cli/MissionCliSummary.h"

#include <cstdint>
#include <cstring>

int MissionSummaryFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;
    CharSummary summary;
    uint32_t converted;
    static const CharSummary s_zero = {};
    if (!MissionCliUnpackCharSummary((unsigned)size, data, &summary, &converted)) {
        ASSERT(!memcmp(&summary, &s_zero, sizeof(summary)));
        return 0;
    }
    ASSERT(!converted || (data[0] == 3 && data[1] == 0));
    ASSERT(summary.count <= CHAR_SUMMARY_MAX_ENTRIES);
    for (unsigned i = summary.count; i < CHAR_SUMMARY_MAX_ENTRIES; ++i)
        ASSERT(!summary.compositeIds[i] && !summary.colours[i] && !summary.thirdValues[i]);

    TArray<uint8_t> packed;
    MissionCliPackCharSummary(summary, &packed);
    ASSERT(packed.Count() == CHAR_SUMMARY_HEADER_BYTES + CHAR_SUMMARY_ENTRY_BYTES * summary.count);
    CharSummary again;
    ASSERT(MissionCliUnpackCharSummary(packed.Count(), packed.Ptr(), &again, &converted));
    ASSERT(!converted);
    ASSERT(!memcmp(&summary, &again, sizeof(summary)));
    return 0;
}
