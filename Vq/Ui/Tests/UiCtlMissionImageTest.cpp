// UiCtlMissionImageTest.cpp: the mission picture over real frames on the recording back end: mission 0's
// picture, a mission's map picture, the magenta placeholder for a mission without
// one, nothing for 880 and above, the panel and caption children by style, and the square measure.
#include "Vq/Ui/Controls/UiCtlMissionImage.h"

#include "Vq/Ui/Controls/UiCtlFamily.h"

#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/Tests/ConstMissionTestTables.h"
#include "Vq/Download/Download.h"

#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"

#include "Base/Services/Riff.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t UI_MISSION_TEST_FILE = 300017; // the picture the test gives mission 7
constexpr unsigned UI_MISSION_TEST_MISSION = 7;
constexpr unsigned UI_MISSION_TEST_IMAGE_LAYER = 5; // where a CtlImg draws

// Loads the placeholder table image with mission's picture file set to fileId.
void UiMissionTestLoadTables(unsigned mission, uint32_t fileId) {
    ConstTestLoadMissionWords({{mission, offsetof(ConstMissionClientData, mapFileId), fileId}});
}

class UiCtlMissionImageTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        // Why: no file client here; the pictures come from the test's files.
        DownloadSetEnabled(0);
        for (uint32_t fileId : {UI_CTL_MISSION_IMAGE_FILE_MISSION_0, UI_MISSION_TEST_FILE})
            m_files.Put(CGrTestFiles::IdPath(fileId), CGrTestFiles::Image(8, 8, 0xff000000 | fileId));
        UiMissionTestLoadTables(UI_MISSION_TEST_MISSION, UI_MISSION_TEST_FILE);
    }
    void TearDown() override {
        FrameRenderTest::TearDown();
        TArray<uint8_t> placeholder;
        ConstImageWritePlaceholder(&placeholder);
        EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
        DownloadSetEnabled(1);
    }
    uint32_t Image(uint32_t style, uint32_t mission) {
        uint32_t frameId = 0;
        InContext([&] { frameId = FrameCreate(0, style, 0, UiCtlMissionImageProc, mission, nullptr); });
        FrameSetRect(frameId, {10, 10}, {256, 256});
        Settle();
        return frameId;
    }
    void SetMission(uint32_t frameId, uint32_t mission) {
        InContext([&] { FrameSendMsg(frameId, UI_CTL_MISSION_IMAGE_MSG_SET_MISSION, mission, nullptr); });
        Settle();
    }
    // Enough passes for a picture file to load.
    void Settle() {
        for (unsigned pass = 0; pass < 24; ++pass) Pass();
    }
    // The first texel the picture child draws; 0 when it draws nothing.
    static uint32_t Shown(uint32_t frameId) {
        HGrModel model =
            LayerModel(FrameGetChild(frameId, UI_CTL_MISSION_IMAGE_CHILD_IMAGE), UI_MISSION_TEST_IMAGE_LAYER);
        return model ? GrNullModelTexel(model, 0, 0, 0) : 0;
    }
};

} // namespace

TEST_F(UiCtlMissionImageTest, CreatedWithoutAMissionShowsNothingUntilTheMissionArrives) {
    const uint32_t frameId = Image(0, MISSIONS);
    EXPECT_EQ(Shown(frameId), 0u);

    SetMission(frameId, 0);
    EXPECT_EQ(Shown(frameId), 0xff000000 | UI_CTL_MISSION_IMAGE_FILE_MISSION_0);
    SetMission(frameId, UI_MISSION_TEST_MISSION);
    EXPECT_EQ(Shown(frameId), 0xff000000 | UI_MISSION_TEST_FILE);
    GrNullMaterialInfo info;
    GrNullModelGetMaterial(LayerModel(FrameGetChild(frameId, UI_CTL_MISSION_IMAGE_CHILD_IMAGE), 5), 0, &info);
    EXPECT_EQ(info.layers, 1u);
    EXPECT_EQ(info.operations[0], 7u);
    EXPECT_EQ(info.flags, 0x20003e0u);

    // 880 and anything past the table clear the picture.
    for (uint32_t none : {(uint32_t)MISSIONS, 5000u, 0xFFFFFFFFu}) {
        SetMission(frameId, UI_MISSION_TEST_MISSION);
        SetMission(frameId, none);
        EXPECT_EQ(Shown(frameId), 0u) << none;
    }
}

TEST_F(UiCtlMissionImageTest, AMissionWithoutPictureShowsTheMagentaPlaceholder) {
    const uint32_t frameId = Image(0, UI_MISSION_TEST_MISSION + 1);
    EXPECT_EQ(Shown(frameId), GrNullColorTexel(0xFFFF00FF));
    HGrMaterial far = UiMaterialFromFileId(FILE_ID_MAX + 1);
    HGrMaterial none = UiMaterialFromFileId(0);
    GrNullMaterialInfo farInfo, noneInfo;
    GrNullMaterialGetInfo(far, &farInfo);
    GrNullMaterialGetInfo(none, &noneInfo);
    // The flat placeholder, not a file.
    EXPECT_EQ(GrNullTextureIdTexel(farInfo.textureIds[0], 0, 0), GrNullColorTexel(0xFFFF00FF));
    EXPECT_EQ(GrNullTextureIdTexel(noneInfo.textureIds[0], 0, 0), GrNullColorTexel(0xFFFF00FF));
    HandleClose(far);
    HandleClose(none);
}

TEST_F(UiCtlMissionImageTest, PanelAndCaptionUnlessItsStylesSayNo) {
    struct Case {
        uint32_t style;
        bool panel, caption;
    };
    static const Case cases[] = {{0, true, true},
                                 {UI_CTL_MISSION_IMAGE_STYLE_NO_PANEL, false, true},
                                 {UI_CTL_MISSION_IMAGE_STYLE_NO_CAPTION, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const uint32_t frameId = Image(c.style, MISSIONS);
        const uint32_t image = FrameGetChild(frameId, UI_CTL_MISSION_IMAGE_CHILD_IMAGE);
        EXPECT_TRUE(FrameHasClass(image, CtlImgProc));
        EXPECT_EQ(FrameHasClass(image, UiCtlPanelProc) != 0, c.panel);
        const uint32_t caption = FrameGetChild(frameId, UI_CTL_MISSION_IMAGE_CHILD_CAPTION);
        EXPECT_EQ(caption != 0, c.caption);
        if (caption) {
            EXPECT_TRUE(FrameHasClass(caption, CtlTextProc));
            EXPECT_EQ(CtlTextGetColor(caption), 0xFFE6E6E6u);
        }
        InContext([&] { FrameDestroy(frameId); });
    }
}

TEST_F(UiCtlMissionImageTest, MeasuresTheLargestSquareOffered) {
    const uint32_t frameId = Image(UI_CTL_MISSION_IMAGE_STYLE_NO_PANEL, MISSIONS);
    struct Case {
        float w, h, side;
    };
    for (const Case& c : {Case{300, 200, 200}, Case{100, 300, 100}, Case{64, 64, 64}}) {
        MathVec2 size;
        InContext([&] { FrameMeasure(&size, frameId, {c.w, c.h}); });
        EXPECT_FLOAT_EQ(size.x, c.side) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(size.y, c.side);
    }
}
