// CpsDataFuzz.cpp: any bytes as the composite data file (archive file 13290) through CpsDataLoad, then every
// record, every base list (with the races past the groups and the chapter fallback) and a component set from
// every usable record for both sexes: nothing may assert; a refused file leaves the tables it found and the
// archive without the file.
#include "Fuzz/FuzzArchive.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/CpsComponent.h"
#include "Vq/Composite/Data/CpsData.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t CPS_FUZZ_FILE = 13290;
constexpr unsigned CPS_FUZZ_COMPONENT_RECORDS = 64; // the component sets of the first records only

PropContext* s_cpsFuzzContext;

// Why: the archive may leave its default place only on a thread without a property context.
void CpsFuzzClose() {
    CpsCacheFlush();
    CpsDataClear();
    PropContextSet(nullptr);
    PropContextDestroy(s_cpsFuzzContext);
}

unsigned CpsFuzzQuiet(unsigned, const wchar*) {
    return 0;
}

void CpsFuzzWalk() {
    const unsigned count = CpsDataGetRecordCount();
    for (uint32_t id = 1; id < count; ++id) {
        const CompositeRecord& record = CpsDataGetRecord(id);
        // Why: only a DEV record may name a type or profession past the tables.
        if (!(record.type & COMPOSITE_TYPE_DEV) &&
            (CpsRecordType(record) >= COMPOSITE_TYPES || CpsRecordProfession(record) >= COMPOSITE_PROFESSIONS))
            abort();
        for (uint32_t file : record.file)
            if (file & FILE_ID_RESERVED_BIT) abort();
    }
    const unsigned groups = CpsDataGetRaceGroups();
    for (unsigned race = 0; race <= groups; ++race)
        for (unsigned profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession)
            for (unsigned type = 0; type < COMPOSITE_TYPES; ++type) {
                unsigned listCount = 0;
                const uint16_t* ids = CpsDataGetBaseList(type, race, profession, &listCount);
                for (unsigned i = 0; i < listCount; ++i)
                    if (!ids[i] || ids[i] >= count) abort();
            }
    for (uint32_t id = 1; id < count && id < CPS_FUZZ_COMPONENT_RECORDS; ++id) {
        if (CpsDataGetRecord(id).type & COMPOSITE_TYPE_DEV) continue;
        for (unsigned sex = 0; sex < 2; ++sex) {
            CompositeComponent component;
            uint32_t pending = 0, overlay = 0;
            component.Set(id, sex, sex ? CPS_CACHE_REDUCED : CPS_CACHE_INTERIM, &pending);
            component.Geometry(&overlay);
            component.Refresh(&pending);
        }
    }
    CpsCacheFlush();
}

} // namespace

int CpsDataFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const bool s_ready = [] {
        FuzzArchiveOpen("CpsDataFuzz", CpsFuzzClose);
        s_cpsFuzzContext = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(s_cpsFuzzContext);
        LogAddHandler(CpsFuzzQuiet);
        return true;
    }();
    (void)s_ready;
    HFile file = FileOpenId(nullptr, CPS_FUZZ_FILE, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, data, (unsigned)size);
    HandleClose(file);
    const unsigned before = CpsDataGetRecordCount();
    if (CpsDataLoad(CPS_FUZZ_FILE)) {
        CpsFuzzWalk();
    } else {
        if (CpsDataGetRecordCount() != before) abort();        // the tables it found stay
        if (FileExists(nullptr, CPS_FUZZ_FILE, 0)) abort(); // a refused file leaves the archive
    }
    return 0;
}
