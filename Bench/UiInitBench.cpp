// UiInitBench.cpp: the interface's start-up (UiInitialize with the real device, context, language and toolkit
// calls) up to its first presented frame, on the GL ES 3 device headless under SDL's dummy driver. No peer
// starts this interface; the figure stands beside its target of 300 ms.
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Login/ClientLogin.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiInitLocal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const bool s_uiInitBenchHeadless = setenv("SDL_VIDEODRIVER", "dummy", 0) == 0;
constexpr uint32_t UI_INIT_BENCH_FLAG_GLES = 11; // asks for the GL ES 3 interface
EventContext* s_uiInitBenchContext = nullptr;

// The archive the preferences and the content are read from: empty, as a first start without content.
class UiInitBenchArchive {
public:
    UiInitBenchArchive() {
        const char* dir = getenv("BENCH_DIR");
        const std::string path = std::string(dir ? dir : ".") + "/UiInitBench.dat";
        remove(path.c_str());
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (m_archive) ArchiveSetDefault(m_archive);
    }
    ~UiInitBenchArchive() {
        ArchiveSetDefault(nullptr);
        if (m_archive) HandleClose(m_archive);
    }
    bool Ok() const { return m_archive != nullptr; }

private:
    HArchive m_archive = nullptr;
};

ClientLogin s_uiInitBenchLogin;
uint32_t s_uiInitBenchStarted;

// The start-up as the client start runs it, inside the new context's first pass, then the first frame drawn
// and presented.
void UiInitBenchStart(const EventHdr*, const void*) {
    s_uiInitBenchContext = EventContextGetActive();
    // The shut-down as the client's: inside the context, when it quits.
    EventRegisterHandler(
        EVENT_QUIT, [](const EventHdr*, const void*) { UiShutdown(); }, 0);
    s_uiInitBenchStarted = UiInitialize(nullptr, &s_uiInitBenchLogin);
    if (!s_uiInitBenchStarted) return;
    FrameRectLayoutPass();
    FrameContentUpdate(0);
    FrameCacheDraw(0.016f);
    GrDeviceEndFrame(nullptr);
}

void UiInitBenchEndContext() {
    EventPostQuit();
    for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) EventScheduler(ExeGetMs() + 1, 1);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    PropContextSet(nullptr);
    s_uiInitBenchContext = nullptr;
}

void BM_UiInitializeToFirstFrame(benchmark::State& state) {
    if (!s_uiInitBenchHeadless) return state.SkipWithError("no window system");
    UiInitBenchArchive archive;
    if (!archive.Ok()) return state.SkipWithError("no archive");
    ParamSetFlag(UI_INIT_BENCH_FLAG_GLES, 1);
    // The installation's names, as the start-up gives them; the registry under the bench's own folder.
    static bool s_installed;
    if (!s_installed) {
        const char* dir = getenv("BENCH_DIR");
        setenv("XDG_CONFIG_HOME", (std::string(dir ? dir : ".") + "/UiInitBenchConfig").c_str(), 1);
        const char* texts[IN_TEXTS];
        for (const char*& text : texts) text = "Tarnholm";
        InInit(texts, Guid{});
        s_installed = true;
    }
    // Why: the alert blocks until answered; a bench without a device reports it instead.
    static bool s_alerted;
    s_alerted = false;
    UiInitSeams seams = {};
    seams.alertShow = [](const char*, uint32_t) { s_alerted = true; };
    UiInitSetSeamsForTest(&seams);
    s_uiInitBenchLogin = {};
    s_uiInitBenchLogin.volMaster = s_uiInitBenchLogin.volMusic = 100;
    bool prefs = false;
    for (auto _ : state) {
        state.PauseTiming();
        EvtTestReset();
        EvtTestSetHooks(EvtTestWindowlessHooks());
        if (!prefs) {
            PrInitialize(); // once per process, as at start
            prefs = true;
        }
        state.ResumeTiming();
        EventContextCreate(UiInitBenchStart, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
        state.PauseTiming();
        UiInitBenchEndContext();
        state.ResumeTiming();
        if (!s_uiInitBenchStarted) {
            state.SkipWithError(s_alerted ? "no graphics device" : "the start-up failed");
            break;
        }
    }
    UiInitSetSeamsForTest(nullptr);
    state.SetLabel("no peer; target 300 ms");
    state.counters["target_ms"] = 300;
}

} // namespace

BENCHMARK(BM_UiInitializeToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCH_MAIN_WITHOUT_PEERS()
