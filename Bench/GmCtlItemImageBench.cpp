// GmCtlItemImageBench.cpp: the item image's steady content rebuild (an item with its stack count, only the
// icon model and its material made again) for one control and for a window's 40 (no peer: no standard
// component builds a frame's content; targets 10 us for one, 0.5 ms for 40).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

HGrTexture s_itemImageBenchIcon;

GmCtlItemImageCalls ItemImageBenchCalls() {
    GmCtlItemImageCalls calls = GmCtlItemImageDefaultCalls();
    calls.iconRecord = [](uint32_t, uint32_t, uint32_t* fileId, uint32_t* flags, bool* composite) {
        *fileId = 700;
        *flags = 0x20000;
        *composite = false;
        return true;
    };
    calls.quantity = [](uint32_t) { return 125u; };
    // As the icon caches answer: a new reference to a texture they keep.
    calls.iconTexture = [](uint32_t, uint32_t, uint32_t) {
        return HandleCast<HGrTexture>(HandleDuplicate(s_itemImageBenchIcon));
    };
    calls.tintPreference = [] { return 1u; };
    calls.fileExists = [](uint32_t) { return 1u; };
    return calls;
}

void BM_GmCtlItemImageRebuild(benchmark::State& state) {
    const unsigned count = (unsigned)state.range(0);
    CBenchFrameSystem system;
    CBenchArtArchive art("GmCtlItemImageBench");
    const uint32_t white = 0xFFFFFFFF;
    s_itemImageBenchIcon = GrTextureCreateColor(&white);
    const GmCtlItemImageCalls calls = ItemImageBenchCalls();
    GmCtlItemImageSetCallsForTest(&calls);
    std::vector<uint32_t> frames;
    for (unsigned i = 0; i < count; ++i) {
        const GmCtlItemImageCreate create = {GM_CTL_ITEM_FLAG_COUNT | GM_CTL_ITEM_FLAG_MARK_A, 0, 100 + i,
                                             GM_CTL_ITEM_TYPE_ITEM};
        const uint32_t frame = FrameCreate(0, 0, i, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
        FrameSetRect(frame, {(float)(i % 10) * 52, (float)(i / 10) * 64}, {52, 64});
        frames.push_back(frame);
    }
    FrameRectLayoutPass();
    FrameContentUpdate(0.016f);
    for (auto _ : state) {
        for (const uint32_t frame : frames) FrameContentInvalidate(frame);
        FrameContentUpdate(0.016f);
    }
    // Each control shows its icon and the three digits of 125.
    for (const uint32_t frame : frames) {
        const CFrameContent& content = FrameFromId(frame)->content;
        if (content.m_layers.Count() <= GM_CTL_ITEM_LAYER_DIGITS ||
            content.m_layers[GM_CTL_ITEM_LAYER_ICON].Count() != 1 ||
            content.m_layers[GM_CTL_ITEM_LAYER_DIGITS].Count() != 3) {
            state.SkipWithError("an item image lacks its icon or digits");
            break;
        }
    }
    for (const uint32_t frame : frames) FrameDestroy(frame);
    GmCtlItemImageSetCallsForTest(nullptr);
    HandleClose(s_itemImageBenchIcon);
    s_itemImageBenchIcon = nullptr;
    state.counters["target_us"] = count == 1 ? 10 : 500;
}
BENCHMARK(BM_GmCtlItemImageRebuild)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
