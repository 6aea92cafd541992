// Ctl3dModelTest.cpp: the model view on the recording back end, through the toolkit's render pass: the order
// of its drawing, its haze kept to its own draw, its transforms restored, and its handles released.
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t MODEL_FILE = 0x4100;
constexpr uint32_t WORLD_HAZE = 0xFF808080;
const uint8_t RED[3] = {255, 0, 0};
const uint8_t BLUE[3] = {0, 0, 255};

class Ctl3dModelTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        char folder[] = "/tmp/Ctl3dModelTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string path = m_folder + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        // The device the control draws on is the current one, as the client's is.
        m_current = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        ASSERT_NE(m_current, nullptr);
        GrDeviceSetHaze(m_current, &WORLD_HAZE, 10, 100);
        GrDeviceSetHazeHeight(m_current, 1, 2);
    }
    void TearDown() override {
        if (m_frame) FrameDestroy(m_frame);
        InContext([] { ModelShutdown(); });
        HandleClose(m_current);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        FrameInputTest::TearDown();
    }
    static std::u16string Path(uint32_t fileId) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        return path;
    }
    static void Store(uint32_t fileId, const MdlDesc& desc) {
        const std::vector<uint8_t> bytes = MdlWriteFile(desc);
        HFile file = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    // A model view on screen with a red light and the stored model.
    void MakeView() {
        Store(MODEL_FILE, MdlDesc());
        m_frame = FrameCreate(0, FRAME_STYLE_3D, 0, Ctl3dModelProc, 0, nullptr);
        FrameSetRect(m_frame, {100, 100}, {200, 200});
        InContext([&] {
            Ctl3dModelSetLight(m_frame, {0, 1, 0}, RED, 1, BLUE, 0.5f);
            Ctl3dModelSetEye(m_frame, {0, -100, 0});
            Ctl3dModelSetTarget(m_frame, {0, 0, 0});
            Ctl3dModelSetModel(m_frame, Path(MODEL_FILE).c_str());
        });
    }
    // A pass of the toolkit, and the end of the current device's frame, which in the client is the same one.
    void Render() {
        Pass();
        InContext([&] { GrDeviceEndFrame(m_current); });
    }
    // The commands the devices sent during one pass, as text.
    std::string Drawn() {
        DdiRecordClearCalls();
        Render();
        std::string text;
        for (unsigned i = 0; i < DdiRecordCallCount(); ++i) {
            uint32_t bytes = 0;
            const uint8_t* buffer = DdiRecordGetCall(i, nullptr, &bytes);
            TArray<char> part;
            DdiRecordFormat(buffer, bytes, &part);
            text += part.Ptr();
        }
        return text;
    }

    std::string m_folder;
    HArchive m_archive = nullptr;
    HGrDevice m_current = nullptr;
    uint32_t m_frame = 0;
};

// The position of what in text at or after from; npos fails the test.
size_t Find(const std::string& text, const std::string& what, size_t from = 0) {
    const size_t at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << what << " after " << from << " in\n" << text;
    return at;
}

} // namespace

TEST_F(Ctl3dModelTest, ClearsTurnsTheHazeOffDrawsAndRestoresIt) {
    MakeView();
    const std::string text = Drawn();
    // Its clear, its haze off (at once, inside the frame), its one draw, then the world's haze back.
    size_t at = Find(text, "TOUCH_TEXTURES");
    at = Find(text, "CLEAR 0x00000002 0x00000000\nSET_HAZE 0x00000000 0 0 0x00000001\n"
                    "SET_HAZE_HEIGHT 0 0 0x00000001\nDRAW_BATCH", at);
    at = Find(text, "BATCH_DRAW_STATIC", at);
    at = Find(text, "SET_HAZE 0xff808080 10 100 0x00000001\nSET_HAZE_HEIGHT 1 2 0x00000001\n", at);
    EXPECT_EQ(text.find("DRAW_BATCH", at), std::string::npos) << text;
}

TEST_F(Ctl3dModelTest, DrawsEveryFrameWithTheTransformsRestored) {
    MakeView();
    GrMatrix projection{}, view{};
    InContext([&] {
        projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
        view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    });
    for (int frame = 0; frame < 2; ++frame) {
        const std::string text = Drawn();
        EXPECT_NE(text.find("SET_HAZE 0x00000000 0 0 0x00000001"), std::string::npos) << text;
    }
    InContext([&] {
        EXPECT_EQ(std::memcmp(GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), &projection, sizeof projection), 0);
        EXPECT_EQ(std::memcmp(GrTransformGetMatrix(GR_TRANSFORM_VIEW), &view, sizeof view), 0);
    });
}

TEST_F(Ctl3dModelTest, ReplacingAndDestroyingReleaseEveryHandle) {
    Store(MODEL_FILE, MdlDesc());
    // The first view loads the model file (which the file cache keeps a while) and makes the device's first
    // draw; count from after it.
    unsigned before = 0;
    for (int view = 0; view < 2; ++view) {
        InContext([&] { before = HandleGetLiveCount(); });
        m_frame = FrameCreate(0, FRAME_STYLE_3D, 0, Ctl3dModelProc, 0, nullptr);
        FrameSetRect(m_frame, {100, 100}, {200, 200});
        unsigned withOne = 0;
        InContext([&] {
            Ctl3dModelSetLight(m_frame, {0, 1, 0}, RED, 1, BLUE, 0.5f);
            Ctl3dModelSetModel(m_frame, Path(MODEL_FILE).c_str());
            withOne = HandleGetLiveCount();
            for (int i = 0; i < 3; ++i) {
                Ctl3dModelSetLight(m_frame, {1, 0, 0}, BLUE, 2, RED, 0);
                Ctl3dModelSetModel(m_frame, Path(MODEL_FILE).c_str());
                Ctl3dModelPlaySequence(m_frame, 1, 0);
            }
            EXPECT_EQ(HandleGetLiveCount(), withOne);
            // Both intensities 0: the light and its zone go, and none takes their place.
            Ctl3dModelSetLight(m_frame, {1, 0, 0}, BLUE, 0, RED, 0);
            EXPECT_EQ(HandleGetLiveCount(), withOne - 2);
            Ctl3dModelSetLight(m_frame, {1, 0, 0}, BLUE, 0, RED, 0.25f);
            EXPECT_EQ(HandleGetLiveCount(), withOne);
        });
        Render();
        FrameDestroy(m_frame);
        m_frame = 0;
        Render();
        Render();
    }
}
