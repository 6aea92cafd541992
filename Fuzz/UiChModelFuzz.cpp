// UiChModelFuzz.cpp: a pregame character model set up from a fuzzed summary (appearance word, chapter, flag
// A, equipment ids, dyes and extras) over the composite fixture's data and models on the recording back end,
// as the pregame scene dresses a slot: placed, dressed from the summary or its starter outfit, updated for a
// few frames, dressed again once its files count as present, its heights asked, then released. Nothing may
// assert; every update's render list holds what the model drew, and the handles it held are given back.
//
// Input: appearance u32, chapter byte, flag A byte, frames byte (1-8), equipment count byte (at most 5),
// then per entry the composite id u16, dye u16 and extra byte.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/Tests/CpsFixtureColours.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/Pregame/UiPregameSlots.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string s_folder;
HArchive s_archive;
PropContext* s_context;
HGrDevice s_device;

void UiChModelFuzzTeardown() {
    CpsShutdown();
    HandleClose(s_device);
    PropContextSet(nullptr);
    PropContextDestroy(s_context);
    ArchiveSetDefault(nullptr);
    HandleClose(s_archive);
    std::error_code error;
    std::filesystem::remove_all(s_folder, error);
}

unsigned UiChModelFuzzQuiet(unsigned, const wchar*) {
    return 0;
}

void UiChModelFuzzSetup() {
    s_folder = "/tmp/UiChModelFuzz.XXXXXX";
    if (!mkdtemp(s_folder.data())) abort();
    const std::string path = s_folder + "/Test.dat";
    s_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            nullptr, nullptr);
    if (!s_archive) abort();
    ArchiveSetDefault(s_archive);
    s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s_context);
    TimeSetRealTime(0x01D9000000000000ull, 0xFFFFF000u); // a fixed clock: the model cache reads it
    DdiRecordInstall();
    s_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    std::string error;
    if (!CpsFixtureColours() || !PackCpsFixture(nullptr, &error) || !PackCpsModels(nullptr, &error)) abort();
    PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
    if (!CpsStartup()) abort();
    LogAddHandler(UiChModelFuzzQuiet);
    atexit(UiChModelFuzzTeardown);
}

void UiChModelFuzzQueue(uint32_t, const uint32_t*, uint32_t) {}

bool UiChModelFuzzPresent(uint32_t fileId) {
    return FileExists(nullptr, fileId, 0);
}

uint32_t UiChModelFuzzU32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

} // namespace

int UiChModelFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (UiChModelFuzzSetup(), true);
    (void)ready;
    if (size < 8) return 0;
    UiChSummary summary;
    summary.appearance = UiChModelFuzzU32(data);
    summary.chapter = data[4] & 0xF;
    summary.flagA = data[5] & 1;
    const unsigned frames = 1 + data[6] % 8;
    const unsigned count = data[7];
    if (count > UI_CH_SUMMARY_MAX_EQUIPMENT || size < 8 + 5 * (size_t)count) return 0;
    summary.equipmentCount = count;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* at = data + 8 + 5 * i;
        summary.equipment[i] = {(uint32_t)(at[0] | at[1] << 8), (uint32_t)(at[2] | at[3] << 8), at[4]};
    }

    const unsigned handles = HandleGetLiveCount();
    const UiPregameSlotFiles files = {UiChModelFuzzQueue, UiChModelFuzzPresent};
    UiChModel* model = new UiChModel();
    model->IncRef();
    UiPregameSlotPlace(model, nullptr);
    const bool dressed = UiPregameSlotSetUp(model, summary, files);
    TArray<HGrModel> list;
    for (unsigned frame = 0; frame < frames; ++frame) {
        UiPregameSlotsUpdate(0.1f, 1, &model, nullptr, &list);
        model->Update(0.05f, &list);
        if (list.Count() != model->RenderCount()) abort();
        list.Trim(0);
        if (!dressed && frame == 0) UiPregameSlotDressLater(model, summary, files);
    }
    float range[2] = {}, height = 0;
    model->GetHeightRange(range, &height);
    if (!std::isfinite(range[0]) || !std::isfinite(range[1]) || !std::isfinite(height)) abort();
    model->DecRef();
    CpsUpdatePending();
    if (HandleGetLiveCount() > handles + 64) abort(); // the module's caches may keep a few; a leak grows
    return 0;
}
