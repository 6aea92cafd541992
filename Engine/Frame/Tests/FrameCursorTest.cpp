// FrameCursorTest.cpp: the cursor of the frame under the mouse on the device's hardware cursor and as the
// software cursor model, frames' copies of system cursors, the show count, the drag frame that follows the
// pointer, and that the cursor layer gives back every texture and model it made.
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Gr/DdiRecord.h"

#include <cmath>

using FrameCursor = FrameInputTest;

namespace {

// What a 32 x 32 image shows, as one number (0: no image, or a texture id of none).
uint32_t ImageOf(uint32_t textureId) {
    if (textureId == DDI_INVALID_ID) return 0;
    uint32_t hash = 2166136261u;
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x) hash = (hash ^ GrNullTextureIdTexel(textureId, x, y)) * 16777619u;
    return hash;
}

// The image a texture loaded from fileName shows.
uint32_t FileImage(const wchar* fileName) {
    HGrTexture texture = GrTextureCreateFromFile(fileName, 0x44);
    const uint32_t image = ImageOf(GrTextureGetDdiId(texture));
    HandleClose(texture);
    return image;
}

struct Shown {
    uint32_t image;
    GrPixel hot;
};

// Counts how often the device log names call since the last look.
unsigned Count(const std::string& log, const char* call) {
    unsigned count = 0;
    for (size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1)) ++count;
    return count;
}

// The world translation the last drawn model copied when it was placed.
MathVec2 LastWorldTranslation(HGrDevice device) {
    std::vector<HGrModel> models(GrNullDeviceGetDrawnModels(device, nullptr, 0));
    if (models.empty()) return {NAN, NAN};
    GrNullDeviceGetDrawnModels(device, models.data(), (unsigned)models.size());
    GrNullModelInfo info;
    GrNullModelGetInfo(models.back(), &info);
    return {info.world.m[0][3], info.world.m[1][3]};
}

} // namespace

TEST_F(FrameCursor, TheHardwareCursorShowsTheFrameUnderTheMouse) {
    m_files.Put(u"Hand.tex", CGrTestFiles::Image(32, 32, 0xFFFF0000));
    m_files.Put(u"Sword.tex", CGrTestFiles::Image(32, 32, 0xFF0000FF));
    const auto shown = [this] {
        Shown s = {};
        uint32_t id = DDI_INVALID_ID;
        EXPECT_TRUE(GrNullDeviceGetCursor(m_device, &id, &s.hot));
        s.image = ImageOf(id);
        return s;
    };
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "SetCursor"), 1u);
    const uint32_t arrow = shown().image;
    EXPECT_NE(arrow, 0u);
    EXPECT_EQ(shown().hot.x, 0);

    const uint32_t frame = Box(0, 100, 100, 200, 200);
    const uint32_t plain = Box(0, 400, 100, 200, 200);
    FrameSetSystemCursorArt(3, u"Hand.tex", {5, 6});
    FrameSetCursor(frame, 3);
    // A later change of system cursor 3 leaves the frame's copy as it was.
    FrameSetSystemCursorArt(3, u"Other.tex", {1, 1});
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "SetCursor"), 0u); // nothing changed for the pointer
    Move(150, 150);
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "SetCursor"), 1u);
    EXPECT_EQ(shown().image, FileImage(u"Hand.tex"));
    EXPECT_EQ(shown().hot.x, 5);
    EXPECT_EQ(shown().hot.y, 6);
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "SetCursor"), 0u); // set once, not every frame

    Move(450, 150); // a frame without a cursor of its own shows system cursor 0
    Pass();
    EXPECT_EQ(shown().image, arrow);
    FrameSetCursorArt(plain, u"Sword.tex", {2, 3});
    Pass();
    EXPECT_EQ(shown().image, FileImage(u"Sword.tex"));
    FrameClearCursor(plain);
    Pass();
    EXPECT_EQ(shown().image, arrow);
    FrameSetCursorImage(plain, u"Hand.tex"); // a copy of system cursor 0 with the file's image
    Pass();
    EXPECT_EQ(shown().image, FileImage(u"Hand.tex"));
    EXPECT_EQ(shown().hot.x, 0);
    FrameDestroy(plain); // the shown part goes: the current system cursor shows
    Pass();
    EXPECT_EQ(shown().image, arrow);
    EXPECT_DEATH(FrameSetCursor(frame, FRAME_CURSORS), "cursor < arrsize");
}

TEST_F(FrameCursor, TheShowCountHidesAndShowsTheHardwareCursor) {
    const uint32_t watcher = Create();
    FrameSubscribeMsg(watcher, FRAME_MSG_CURSOR_SHOW);
    Pass();
    DeviceLog();
    LogClear();
    EXPECT_EQ(FrameShowCursor(0), 1u); // shown before
    EXPECT_EQ(FrameShowCursor(0), 0u);
    EXPECT_EQ(FrameShowCursor(1), 0u);
    EXPECT_FALSE(FrameIsCursorShown());
    EXPECT_EQ(Events(), "2 CURSOR_SHOW 0"); // once, at the first hide
    EXPECT_EQ(DeviceLog(), "SetCursor");
    uint32_t image = 1;
    GrNullDeviceGetCursor(m_device, &image, nullptr);
    EXPECT_EQ(image, DDI_INVALID_ID);
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "SetCursor"), 0u);
    EXPECT_EQ(FrameShowCursor(1), 0u);
    EXPECT_EQ(Events(), "2 CURSOR_SHOW 1");
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "SetCursor"), 1u); // the art is set again

    // Relative mouse capture hides the cursor while it lasts.
    const uint32_t began = 0, ended = 1;
    Inject(EVENT_MOUSE_RELATIVE, &began, sizeof(began));
    Pass();
    EXPECT_FALSE(FrameIsCursorShown());
    Inject(EVENT_MOUSE_RELATIVE, &ended, sizeof(ended));
    Pass();
    EXPECT_TRUE(FrameIsCursorShown());
}

TEST_F(FrameCursor, TheDragFrameFollowsThePointerAndGoesWithTheDrag) {
    const uint32_t source = Box(0, 100, 100, 100, 100);
    Move(150, 150);
    Pass();
    const uint32_t drag = FrameCreateDragFrame(0, FrameTestProc(0), 0, {40, 20}, {10, 5});
    EXPECT_EQ(FrameGetParent(drag), 1u);
    EXPECT_TRUE(FrameTestStyles(drag, FRAME_STYLE_POPUP));
    Move(300, 200);
    Pass();
    MathVec2 position, size;
    FrameGetGeometry(drag, &position, &size, nullptr, nullptr);
    EXPECT_EQ(position.x, 290);
    EXPECT_EQ(position.y, 195);
    EXPECT_EQ(size.x, 40);
    uint32_t element;
    EXPECT_NE(FrameHitTestMouse({300, 200}, FRAME_MOUSE_MOVE, &element), drag); // no hit test finds it
    EXPECT_DEATH(FrameCreateDragFrame(0, FrameTestProc(0), 0, {1, 1}, {0, 0}), "!s_dragFrame");

    FrameDragBegin(source, 0, 0, 0, nullptr, 0);
    FrameDragCancel();
    EXPECT_FALSE(FrameIsValid(drag));
    // A drag frame that goes another way is forgotten too: a new one can come.
    const uint32_t again = FrameCreateDragFrame(0, FrameTestProc(0), 0, {1, 1}, {0, 0});
    FrameDestroy(again);
    FrameDestroyDragFrame(); // nothing left to close
    FrameDestroy(FrameCreateDragFrame(0, FrameTestProc(0), 0, {1, 1}, {0, 0}));
}

TEST_F(FrameCursor, TheCursorGivesBackWhatItMade) {
    const uint32_t frame = Box(0, 100, 100, 100, 100);
    FrameSetCursorArt(frame, u"Hand.tex", {1, 1});
    FrameSetSystemCursorArt(2, u"Beam.tex", {1, 1});
    Move(150, 150);
    Pass();
    FrameSystemShutdown();
    // The device keeps the texture of the cursor it shows until it is told to show another.
    EXPECT_EQ(GrNullLiveCount(GR_NULL_TEXTURES), 1u);
    GrDeviceSetCursor(m_device, nullptr, nullptr);
    for (unsigned kind = 0; kind < GR_NULL_OBJECT_KINDS; ++kind) EXPECT_EQ(GrNullLiveCount(kind), 0u) << kind;
}

// ---- The software cursor ----

class FrameSoftwareCursor : public FrameInputTest {
public:
    // The toolkit's device runs on the recording back end, whose adapter shows no hardware cursor here.
    void SetUp() override {
        if (!DdiRecordIsInstalled()) DdiRecordInstall(); // so that making the device keeps the flags
        DdiRecordSetAdapterFlags(0);
        FrameInputTest::SetUp();
    }
    void TearDown() override {
        FrameInputTest::TearDown();
        DdiRecordSetAdapterFlags(GR_ADAPTER_HW_CURSOR);
    }
};

TEST_F(FrameSoftwareCursor, AModelIsDrawnWithItsHotSpotOnThePointer) {
    Pass();
    std::string log = DeviceLog();
    EXPECT_EQ(Count(log, "DrawModels"), 1u);
    EXPECT_EQ(Count(log, "SetCursor"), 0u);
    Move(300, 200);
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "DrawModels"), 1u);
    // The centre of the top-left pixel (the arrow's hot spot) on the pointer: half a pixel right of the
    // square's left edge and half a pixel below its top, the square 32 units high.
    MathVec2 at = LastWorldTranslation(m_device);
    EXPECT_FLOAT_EQ(at.x, 300 - 0.5f);
    EXPECT_FLOAT_EQ(at.y, 200 - 31.5f);

    const uint32_t frame = Box(0, 250, 150, 100, 100);
    FrameSetCursorArt(frame, u"Cross.tex", {16, 16});
    Pass();
    Move(301, 200);
    Pass();
    at = LastWorldTranslation(m_device);
    EXPECT_FLOAT_EQ(at.x, 301 - 16.5f);
    EXPECT_FLOAT_EQ(at.y, 200 - 15.5f);

    // Hidden, nothing is drawn; the show count broadcasts nothing for the model.
    FrameSubscribeMsg(frame, FRAME_MSG_CURSOR_SHOW);
    LogClear();
    DeviceLog();
    FrameShowCursor(0);
    Pass();
    log = DeviceLog();
    EXPECT_EQ(Count(log, "DrawModels"), 0u);
    EXPECT_EQ(Count(log, "SetCursor"), 0u);
    EXPECT_EQ(Events().find("CURSOR_SHOW"), std::string::npos);
    FrameShowCursor(1);
    // A new window size rebuilds the model, which keeps the art it showed.
    InjectSize(800, 600);
    Pass();
    EXPECT_EQ(Count(DeviceLog(), "DrawModels"), 1u);
}
