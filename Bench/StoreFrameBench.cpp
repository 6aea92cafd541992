// StoreFrameBench.cpp: a store frame's game-thread time per rendered frame (one scheduler pass with its input
// poll, in a 1024 x 768 window) on the recording back end, on the product page of category 0 with its list
// filled from a catalog: the time step of the backdrop's springs,
// the content-file requests of the shown category's products (tracked after the first pass), the list's
// slide, the backdrop's clear and its five models (stand-in shapes: the bench archive lacks their files),
// timed as game-thread CPU (target 1 ms). No peer: no standard component builds this frame.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/UiBenchFolder.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreLocal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

PropContext* s_storeBenchContext = nullptr;

template <class F> void StoreBenchInContext(F f) {
    PropContext* before = PropContextGet();
    PropContextSet(s_storeBenchContext);
    f();
    PropContextSet(before);
}

void StoreBenchNoShop() {}
void StoreBenchNoCheckout(unsigned, const uint32_t*, const uint32_t*, uint32_t) {}
// The backdrop's models from the bench archive, which holds none of their files: each is drawn as the model
// engine's stand-in shape, as while the real ones download.
HModel StoreBenchModel(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const MathVec3 origin = {0, 0, 0};
    return ModelCreate(path, &origin, 130, nullptr);
}
const StoreFrameCalls s_storeBenchShop = {StoreBenchNoShop, StoreBenchNoShop, StoreBenchNoCheckout,
                                          StoreBenchNoShop, StoreBenchModel};
// Files open at once and stay not resident: every pass asks for each of them again, as while they download.
const StoreCalls s_storeBenchWorld = {
    [] { return (uint64_t)0; },
    [] { return (uint64_t)0; },
    [](uint32_t) { return 0u; },
    [] { return 1u; },
    [] { return 0u; },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t) {},
    [](uint32_t fileId) { return reinterpret_cast<HFile>((uintptr_t)fileId << 4); },
    [](HFile) { return false; },
    [](HFile) {},
};

void StoreBenchPostCatalog() {
    StoreCatalogRecord catalog = {};
    catalog.currency = 1;
    for (uint32_t code = 1; code <= 40; ++code) {
        catalog.codes[catalog.itemCount] = code;
        for (unsigned slot = 0; slot < STORE_CURRENCIES; ++slot) catalog.prices[slot][catalog.itemCount] = 4.99f;
        ++catalog.itemCount;
    }
    std::vector<uint8_t> event(sizeof(EventPostHead) + sizeof(catalog));
    const EventPostHead head = {STORE_REC_CATALOG, 0, (uint32_t)sizeof(catalog)};
    MemCopy(event.data(), &head, sizeof(head));
    MemCopy(event.data() + sizeof(head), &catalog, sizeof(catalog));
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
    FrameOnPosted(&hdr, event.data());
}

void BM_StoreFramePass(benchmark::State& state) {
    CUiBenchFolder folder("StoreFrameBench", {}, false);
    CBenchFrameSystem system(GrNullDeviceCreate());
    system.OpenWindow();
    s_storeBenchContext = UiBenchPassContext();
    if (!s_storeBenchContext) return state.SkipWithError("no pass reached a frame");
    StoreFrameTestSetCalls(&s_storeBenchShop);
    StoreTestSetCalls(&s_storeBenchWorld);
    // The product details panel's dialogs keep their places in the preferences.
    PrefResetForTest();
    PrefSeams prefSeams = PrefQuietSeams();
    prefSeams.localCopyPath = u"StoreFrameBenchMissing.dat";
    PrefSetSeams(&prefSeams);
    uint32_t store = 0;
    StoreBenchInContext([&] {
        PrInitialize();
        store = FrameCreate(0, 0x40, 4, StoreFrameProc, 0, nullptr);
        FrameSetRect(store, {0, 0}, {1024, 768});
        StoreBenchPostCatalog();
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, nullptr);
    });
    StoreFrameView view = {};
    StoreBenchInContext([&] { StoreFrameGetView(store, &view); });
    if (view.state != STORE_STATE_STORE_START) return state.SkipWithError("the product page did not open");
    for (int i = 0; i < 30; ++i) UiBenchPass(); // the list slides in, the files are tracked
    UiBenchTimePasses(state);
    state.SetLabel("tracked files " + std::to_string(StoreFileCount()) + ", five stand-in models");
    state.counters["target_ms"] = 1;
    StoreBenchInContext([&] {
        FrameDestroy(store);
        StoreFileReleaseAll();
    });
    StoreTestSetCalls(nullptr);
    StoreFrameTestSetCalls(nullptr);
    PrefResetForTest();
    PrefSetSeams(nullptr);
}
BENCHMARK(BM_StoreFramePass)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
