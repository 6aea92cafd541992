// ActFrLoginBench.cpp: one frame of the login screen (the login frame with its dialog, control, buttons, bottom
// bar and logo, placed by the start-up forms) on the recording back end: one scheduler pass, timed as
// game-thread CPU, beside the target of 2.5 ms. No peer: no standard component runs this frame tree.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Account/ActFrLogin.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/UiArt.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const ACT_BENCH_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel", "", "", "", "", "", "", ""};

// A scratch folder with flat art for everything the screen draws, the start-up forms and the installation's
// registry (no territory).
class CActLoginBenchFolder {
public:
    CActLoginBenchFolder() {
        const char* base = getenv("BENCH_DIR");
        m_folder = std::string(base ? base : "/tmp") + "/ActFrLoginBench.XXXXXX";
        if (!mkdtemp(m_folder.data())) abort();
        const std::string path = m_folder + "/Art.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        if (!m_archive) abort();
        ArchiveSetDefault(m_archive);
        std::string error;
        for (const PackFlatArtDesc& art : UI_CTL_CAPTURE_ART) PackWriteFlatArt(m_archive, art, &error);
        const PackFlatArtDesc own[] = {{382140, 512, 256, 0, 0}, {UI_ART_BANNER, 256, 64, 0, 0}};
        for (const PackFlatArtDesc& art : own) PackWriteFlatArt(m_archive, art, &error);
        const std::string forms = m_folder + "/Forms.ini";
        std::ofstream(forms, std::ios::binary) << PackUiFormText();
        m_forms.assign(forms.begin(), forms.end());
        for (const char* hive : {"/machine/", "/user/"}) std::filesystem::create_directories(m_folder + hive);
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder + "/machine/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder + "/user/").c_str());
        InResetForTests();
        InInit(ACT_BENCH_IN_TEXTS, Guid{});
    }
    ~CActLoginBenchFolder() {
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    CActLoginBenchFolder(const CActLoginBenchFolder&) = delete;
    CActLoginBenchFolder& operator=(const CActLoginBenchFolder&) = delete;
    const wchar* Forms() const { return m_forms.c_str(); }

private:
    std::string m_folder;
    std::u16string m_forms;
    HArchive m_archive = nullptr;
};

// The context a pass runs in, caught by a frame that hears the time step.
PropContext* s_actLoginBenchContext = nullptr;
int32_t ActLoginBenchProbeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_TIME_STEP) s_actLoginBenchContext = PropContextGet();
    return FrameCallBaseProc(hdr, msg, result);
}

double ActLoginBenchThreadCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void BM_ActFrLoginFrame(benchmark::State& state) {
    CActLoginBenchFolder folder;
    CBenchFrameSystem system;
    const uint32_t probe = FrameCreate(0, 0, 99, ActLoginBenchProbeProc, 0, nullptr);
    FrameSubscribeMsg(probe, FRAME_MSG_TIME_STEP);
    s_actLoginBenchContext = nullptr;
    for (unsigned pass = 0; pass < 100 && !s_actLoginBenchContext; ++pass) EventScheduler(ExeGetMs() + pass, 1);
    FrameDestroy(probe);
    if (!s_actLoginBenchContext) return state.SkipWithError("no context pass");
    PropContext* before = PropContextGet();
    PropContextSet(s_actLoginBenchContext);
    static const bool prefsReady = (PrInitialize(), true);
    benchmark::DoNotOptimize(prefsReady);
    const bool formsLoaded = FrameLoadFormFile(folder.Forms()) == 1;
    const uint32_t login = FrameCreate(0, 128, 0, ActFrLoginProc, 0, u"ActFrLogin");
    const bool ready = FrameGetChild(login, DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE) != 0;
    PropContextSet(before);
    if (!formsLoaded || !ready) return state.SkipWithError("the login screen was not built");
    for (unsigned pass = 0; pass < 4; ++pass) EventScheduler(ExeGetMs(), 1); // the first layout and content
    for (auto _ : state) {
        const double start = ActLoginBenchThreadCpuSeconds();
        EventScheduler(ExeGetMs(), 1);
        state.SetIterationTime(ActLoginBenchThreadCpuSeconds() - start);
    }
    state.counters["target_us"] = 2500;
    PropContextSet(s_actLoginBenchContext);
    FrameDestroy(login);
    PropContextSet(before);
}
BENCHMARK(BM_ActFrLoginFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
