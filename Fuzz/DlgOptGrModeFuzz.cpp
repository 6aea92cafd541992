// DlgOptGrModeFuzz.cpp: the graphics page's display-mode list over arbitrary enumerations (any sizes, depths
// and rates, duplicates, zero rates), checked against a plain reference: the three windowed variants first,
// then one entry per kept size in ascending order, each with at least one rate, its rates ascending from the
// default rate 0 and holding every kept mode's rate, every run inside the rate array and no two overlapping.
#include "Vq/Ui/Dialog/DlgOptGr.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr size_t GR_MODE_FUZZ_MAX = 4096;

void GrModeFuzzCheck(bool ok) {
    if (!ok) abort();
}

} // namespace

int DlgOptGrModeFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    // Why two forms: raw records reach every value, while the packed form, a small range per field, makes
    // kept sizes, duplicates and the limits of 800 x 600 and 24 bits common.
    const bool packed = data[0] & 1;
    ++data;
    --size;
    const size_t recordBytes = packed ? 4 : 16;
    std::vector<DlgOptGrMode> modes;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> reference;
    for (size_t i = 0; i < GR_MODE_FUZZ_MAX && (i + 1) * recordBytes <= size; ++i) {
        const uint8_t* at = data + i * recordBytes;
        DlgOptGrMode m;
        if (packed) {
            m = {760u + (at[0] & 0x3F) * 16u, 560u + (at[1] & 0x3F) * 16u, 16u + (at[2] & 3) * 8u,
                 at[3] & 0x0Fu};
        } else {
            memcpy(&m, at, sizeof(m));
        }
        modes.push_back(m);
        if (m.colorBits >= 24 && m.width >= 800 && m.height >= 600)
            reference[{m.width, m.height}].push_back(m.refreshRate);
    }

    TArray<DlgOptGrRes> resolutions;
    TArray<uint32_t> rates;
    DlgOptGrBuildModeList(modes.data(), (unsigned)modes.size(), &resolutions, &rates);
    GrModeFuzzCheck(resolutions.Count() == DLG_OPT_GR_WINDOWED_ENTRIES + reference.size());
    std::vector<bool> used(rates.Count(), false);
    for (unsigned i = 0; i < resolutions.Count(); ++i) {
        const DlgOptGrRes& res = resolutions[i];
        GrModeFuzzCheck(res.refreshCount >= 1);
        GrModeFuzzCheck(res.refreshFirst < rates.Count() &&
                        res.refreshCount <= rates.Count() - res.refreshFirst);
        GrModeFuzzCheck(rates[res.refreshFirst] == 0);
        if (i < DLG_OPT_GR_WINDOWED_ENTRIES) {
            GrModeFuzzCheck(res.mode == 2 && res.windowStyle == i && res.refreshCount == 1);
            continue;
        }
        for (uint32_t r = res.refreshFirst; r < res.refreshFirst + res.refreshCount; ++r) {
            GrModeFuzzCheck(!used[r]);
            used[r] = true;
            if (r > res.refreshFirst) GrModeFuzzCheck(rates[r - 1] <= rates[r]);
        }
        if (i > DLG_OPT_GR_WINDOWED_ENTRIES) {
            const DlgOptGrRes& before = resolutions[i - 1];
            GrModeFuzzCheck(before.width < res.width ||
                            (before.width == res.width && before.height < res.height));
        }
        const auto found = reference.find({res.width, res.height});
        GrModeFuzzCheck(res.mode == 0 && found != reference.end());
        std::vector<uint32_t> expected = found->second;
        expected.push_back(0);
        std::sort(expected.begin(), expected.end());
        GrModeFuzzCheck(std::vector<uint32_t>(rates.Ptr() + res.refreshFirst,
                                              rates.Ptr() + res.refreshFirst + res.refreshCount) == expected);
    }
    return 0;
}
