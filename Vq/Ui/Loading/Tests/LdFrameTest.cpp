// LdFrameTest.cpp: the loading screen over real frames on the recording device and the harness's fake
// clock, with the downloader and the mission module scripted: its background picture, its progress texts
// (decoded from fixture strings), their throttle, the server address, the layout on wide and narrow
// screens, the frame-rate cap and tracking it holds while it lives, and its end.
#include "Vq/Ui/Loading/LdFrame.h"
#include "Vq/Ui/Loading/LdFrameLocal.h"

#include "Vq/Ui/Loading/Tests/LdTestTables.h"
#include "Vq/Ui/Tests/UiArtTest.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The pictures the tests look for: each a small image of one colour named by its file id.
constexpr uint32_t LD_TEST_DEFAULT_PICTURE = 134761, LD_TEST_REGION12_PICTURE = 205497,
                   LD_TEST_REGION26_PICTURE = 369352;
// The fixture hands this list to UiArtTest, each entry a file id, width and height. A picture
// outside it is reported as 0 by Background() unless a test puts the file in first.
inline constexpr UiArtTestFile LD_TEST_ARTS[] = {
    {LD_TEST_DEFAULT_PICTURE, 16, 8},
    {LD_TEST_REGION12_PICTURE, 16, 8},
    {LD_TEST_REGION26_PICTURE, 16, 8},
    {LD_TOP_BAND_PICTURE, 8, 32},
};
constexpr unsigned LD_TEST_IMAGE_LAYER = 5; // the image control's content layer
// The layout test works its expected positions out from this size, for example a band 700 *
// 0.13020833 = 91.1 units high. The click at (500, 400) must also stay inside it.
constexpr float LD_TEST_WIDTH = 1000, LD_TEST_HEIGHT = 700;

// What the scripted downloader and mission module were asked, and what they answer.
struct LdTestWorld {
    // Seam calls in the order they came. Tests compare the whole list after creation and only the
    // last entry later, so a new entry pushed by a seam changes both kinds of check.
    std::vector<std::string> calls;
    DownloadTrackState track = {};
    // While these bytes are all zero the screen treats the address as unknown: it keeps the line
    // hidden and asks again on the next pass.
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES] = {};
    unsigned addressAsked = 0;
};
// The seams are plain function pointers, so their lambdas cannot capture the fixture and reach its
// world through this pointer. It must be set whenever a screen lives, because even destroying one
// calls trackEnd.
LdTestWorld* s_ldWorld = nullptr;

// The entries follow the member order of LdFrameSeams. The first two have the same type, as do
// other void() members, so swapping them would still compile and record the wrong names.
const LdFrameSeams LD_TEST_SEAMS = {
    [] { s_ldWorld->calls.push_back("cancel"); },
    [] { s_ldWorld->calls.push_back("requeue"); },
    [](uint32_t hold, uint32_t screen) {
        // Records holdAtZero first, then loadingScreen: "begin 1 1" is a start that holds at zero,
        // "begin 0 1" the later call that lets go.
        s_ldWorld->calls.push_back("begin " + std::to_string(hold) + " " + std::to_string(screen));
    },
    [] { s_ldWorld->calls.push_back("end"); },
    [](DownloadTrackState* state) {
        *state = s_ldWorld->track;
        return (int32_t)0;
    },
    [](uint8_t address[MISSION_SERVER_ADDRESS_BYTES]) {
        ++s_ldWorld->addressAsked;
        memcpy(address, s_ldWorld->address, MISSION_SERVER_ADDRESS_BYTES);
    },
};

class LdFrameTest : public UiArtTest {
public:
    LdFrameTest() : UiArtTest(LD_TEST_ARTS) {}

    // The world and the seams are in place before any test can create a screen, since creation
    // already calls into the downloader. The parent box comes last and is what Screen() fills.
    void SetUp() override {
        UiArtTest::SetUp();
        s_ldWorld = &m_world;
        LdFrameTestSetSeams(&LD_TEST_SEAMS);
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, 3, 144); // the player's cap
        m_pack = std::make_unique<CTextTestPack>(1024, 0);
        // Indexed directly by text id, so each LD_TEXT_ id used below must be under 700. A larger
        // id would write past the end of the vector.
        std::vector<PackString> strings(700);
        strings[LD_TEXT_SERVER_ADDRESS] = {u"Server %str1%"};
        strings[LD_TEXT_IDLE] = {u"Waiting"};
        // The numbers are filled in from the state arguments in order: this text takes two, the
        // megabyte text three (whole, tenth, rate). The arguments {123, 4, 1} read "123.4 MB at 1
        // KB/s".
        strings[LD_TEXT_KILOBYTES] = {u"%num1% KB at %num2% KB/s"};
        strings[LD_TEXT_MEGABYTES] = {u"%num1%.%num2% MB at %num3% KB/s"};
        strings[LD_TEXT_EXPANDING] = {u"Expanding"};
        strings[LD_TEXT_LOADING] = {u"Loading"};
        strings[LD_TEXT_FAILED] = {u"Failed"};
        strings[LD_TEXT_FILES_LEFT] = {u"%num1% files still to fetch"};
        m_pack->AddFile(LANGUAGE_ENGLISH, strings);
        InContext([this] { m_pack->Register(); });
        m_parent = Box(0, 0, 0, LD_TEST_WIDTH, LD_TEST_HEIGHT);
    }
    void TearDown() override {
        // A screen left over from a test goes first, while its strings, seams and world still
        // exist, because its end records a call through s_ldWorld. The seams are then put back
        // before that pointer is cleared.
        if (LdFrameTestGetFrame()) FrameDestroy(LdFrameTestGetFrame());
        m_pack.reset();
        LdFrameTestSetSeams(nullptr);
        s_ldWorld = nullptr;
        UiArtTest::TearDown();
    }
    // The tables are the process's: loaded once for the suite, and the placeholder rows again after it.
    static void SetUpTestSuite() { LdTestLoadRegions(); }
    static void TearDownTestSuite() { LdTestLoadPlaceholderTables(); }

    // The parameters live on this function's stack and are passed by address, so the frame
    // procedure may read them only during creation. A nonzero announce makes the screen cancel and
    // requeue downloads before it begins tracking.
    uint32_t Screen(uint32_t mission, uint32_t sameMap = 0, uint32_t announce = 0) {
        const LdFrameCreateParam param = {mission, sameMap, announce};
        uint32_t frameId = 0;
        InContext([&] {
            frameId =
                FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, (uintptr_t)&param, nullptr);
        });
        return frameId;
    }
    // Looks under the screen the module reports as live, not under a frame id given by the test,
    // so the helpers built on it need a screen to exist.
    uint32_t Child(uint32_t code) const { return FrameGetChild(LdFrameTestGetFrame(), code); }
    // The shown text of a child, after the string files were read.
    std::u16string Shown(uint32_t code) {
        m_pack->PumpAll();
        // A pass of 0 ms lets the frames take up the strings without moving the clock, so reading
        // a text does not use up any of the 100 ms throttle.
        Pass(0);
        TArray<wchar> text;
        CtlTextGetDecodedText(Child(code), &text);
        // The decoded array may end in a terminating zero. It is dropped so that the result
        // compares equal to a literal, and an empty array gives an empty string.
        return std::u16string(text.Ptr(),
                              text.Count() && !text[text.Count() - 1] ? text.Count() - 1 : text.Count());
    }
    uint32_t Percent() { return CtlProgressGetCurrent(Child(LD_CHILD_PROGRESS)); }
    // The picture the background draws (0 for none of the test's pictures).
    uint32_t Background() {
        for (unsigned pass = 0; pass < 24; ++pass) Pass(); // enough passes for a picture file to load
        const std::vector<uint32_t> arts = LayerArts(Child(LD_CHILD_BACKGROUND), LD_TEST_IMAGE_LAYER);
        // Zero also comes back when the layer draws several pictures, so a background drawn over
        // another one fails the comparison too.
        return arts.size() == 1 ? arts[0] : 0;
    }
    // Turns position and size into edges. Heights grow upwards: y0 is the lower edge and y1 the
    // upper, so a frame at the top of the screen has y1 near the root height.
    MathRect Rect(uint32_t code) {
        MathVec2 position, size;
        FrameGetGeometry(Child(code), &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

    uint32_t m_parent = 0; // the state frame the screen fills
    // Each test gets a new fixture object and so a fresh world, with no calls recorded and a
    // zeroed tracker record.
    LdTestWorld m_world;
    std::unique_ptr<CTextTestPack> m_pack;
};

} // namespace

TEST(LdFrameTexts, FollowTheTrackerRecord) {
    struct Case {
        const char* what;
        DownloadTrackState track;
        uint32_t stateText;
        std::vector<uint32_t> args;
        uint32_t filesText, files, percent;
    };
    // A record holds signature, percent, phase, bytes, bytes per second and files left, negative
    // when unknown. Kilobytes round down; from 1000 KB they become megabytes in steps of 1000, so
    // 123456 KB gives 123 and 4. Rates round to nearest: 512 gives 1. For 0xFFFFFFFF, adding 512
    // in 32 bits would wrap to 511 and give 0 instead of 4194304.
    const Case cases[] = {
        {"connecting", {1, 0, DOWNLOAD_PHASE_CONNECTING, 0, 0, -1}, LD_TEXT_IDLE, {}, LD_TEXT_EMPTY, 0, 0},
        {"999 KB",
         {1, 40, DOWNLOAD_PHASE_DOWNLOADING, 999 * 1024 + 1023, 0, 12},
         LD_TEXT_KILOBYTES,
         {999, 0},
         LD_TEXT_FILES_LEFT,
         12,
         40},
        {"1000 KB is 1.0 MB",
         {1, 41, DOWNLOAD_PHASE_DOWNLOADING, 1000 * 1024, 0, 0},
         LD_TEXT_MEGABYTES,
         {1, 0, 0},
         LD_TEXT_FILES_LEFT,
         0,
         41},
        {"123,456 KB",
         {1, 50, DOWNLOAD_PHASE_DOWNLOADING, 123456u * 1024, 0, -1},
         LD_TEXT_MEGABYTES,
         {123, 4, 0},
         LD_TEXT_EMPTY,
         0,
         50},
        {"511 B/s rounds down",
         {1, 1, DOWNLOAD_PHASE_DOWNLOADING, 0, 511, -1},
         LD_TEXT_KILOBYTES,
         {0, 0},
         LD_TEXT_EMPTY,
         0,
         1},
        {"512 B/s rounds up",
         {1, 1, DOWNLOAD_PHASE_DOWNLOADING, 0, 512, -1},
         LD_TEXT_KILOBYTES,
         {0, 1},
         LD_TEXT_EMPTY,
         0,
         1},
        {"a rate near 2^32 does not wrap",
         {1, 1, DOWNLOAD_PHASE_DOWNLOADING, 0, 0xFFFFFFFF, -1},
         LD_TEXT_KILOBYTES,
         {0, 4194304},
         LD_TEXT_EMPTY,
         0,
         1},
        {"expanding",
         {1, 99, DOWNLOAD_PHASE_DECOMPRESSING, 5, 5, 3},
         LD_TEXT_EXPANDING,
         {},
         LD_TEXT_FILES_LEFT,
         3,
         99},
        {"loading", {1, 100, DOWNLOAD_PHASE_LOADING, 0, 0, -1}, LD_TEXT_LOADING, {}, LD_TEXT_EMPTY, 0, 100},
        {"failed", {1, 7, DOWNLOAD_PHASE_FAILED, 0, 0, -1}, LD_TEXT_FAILED, {}, LD_TEXT_EMPTY, 0, 7},
        {"another negative count is not known either",
         {1, 7, DOWNLOAD_PHASE_LOADING, 0, 0, -5},
         LD_TEXT_LOADING,
         {},
         LD_TEXT_EMPTY,
         0,
         7},
        {"a percent past 100 fills the bar",
         {1, 250, DOWNLOAD_PHASE_LOADING, 0, 0, -1},
         LD_TEXT_LOADING,
         {},
         LD_TEXT_EMPTY,
         0,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LdFrameTexts texts;
        // Stops at a refused record, because LdFrameMakeTexts leaves its output untouched then and
        // the checks below would read fields that were not filled in.
        ASSERT_TRUE(LdFrameMakeTexts(c.track, &texts));
        EXPECT_EQ(texts.stateText, c.stateText);
        // Building the vector from the reported count checks the number of arguments as well as
        // their values.
        EXPECT_EQ(std::vector<uint32_t>(texts.stateArgs, texts.stateArgs + texts.stateArgCount), c.args);
        EXPECT_EQ(texts.filesText, c.filesText);
        EXPECT_EQ(texts.files, c.files);
        EXPECT_EQ(texts.percent, c.percent);
    }
    // Phases the tracker never reports leave the texts alone.
    for (const uint32_t phase : {1u, 6u, 0xFFFFFFFFu}) {
        LdFrameTexts texts = {};
        // An arbitrary mark: finding it unchanged afterwards shows that the refused call did not
        // write the state text.
        texts.stateText = 77;
        EXPECT_FALSE(LdFrameMakeTexts({1, 0, phase, 0, 0, -1}, &texts)) << phase;
        EXPECT_EQ(texts.stateText, 77u);
    }
}

// Each side is rounded up to a power of two, then limited to 1024: 640 x 480 gives 1024 x 512, and
// 1280 comes down to 1024. Small sides rise to 4, so 1 x 3 gives 4 x 4, while 0 stays 0.
TEST(LdFrameCapture, TextureSidesArePowersOfTwoUpTo1024) {
    const struct {
        uint32_t w, h, tw, th;
    } cases[] = {
        {1280, 720, 1024, 1024}, {800, 600, 1024, 1024}, {640, 480, 1024, 512}, {1024, 768, 1024, 1024},
        {512, 256, 512, 256},    {1, 3, 4, 4},           {0, 480, 0, 512},      {3000, 2000, 1024, 1024},
    };
    for (const auto& c : cases) {
        const GrImageDims dims = LdFrameGetCaptureDims(c.w, c.h);
        EXPECT_EQ(dims.width, c.tw) << c.w << " x " << c.h;
        EXPECT_EQ(dims.height, c.th) << c.w << " x " << c.h;
    }
}

TEST_F(LdFrameTest, TheBackgroundIsTheRegionPictureWithoutAStillToTake) {
    const struct {
        const char* what;
        uint32_t mission, sameMap, picture;
    } cases[] = {
        {"another map", LD_TEST_MISSION_REGION12, 0, LD_TEST_REGION12_PICTURE},
        {"another map, last region", LD_TEST_MISSION_REGION26, 0, LD_TEST_REGION26_PICTURE},
        {"a region past the pictures", LD_TEST_MISSION_REGION27, 0, LD_TEST_DEFAULT_PICTURE},
        // No map is loaded here: asking for a still would assert, so none is asked for.
        {"the map that never shows a still", LD_NO_CAPTURE_MISSION, 1,
         LdFrameGetRegionPicture(ConstMissionGetClientData(LD_NO_CAPTURE_MISSION).region)},
        {"a mission past the table", MISSIONS + 5, 0, LD_TEST_DEFAULT_PICTURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The picture of the mission that never shows a still depends on the tables and may not be
        // among the fixture's files. It is added here with its id as the colour, under full alpha,
        // so that Background() can name it.
        if (c.picture != LD_TEST_DEFAULT_PICTURE && c.picture != LD_TEST_REGION12_PICTURE &&
            c.picture != LD_TEST_REGION26_PICTURE)
            m_files.Put(CGrTestFiles::IdPath(c.picture), CGrTestFiles::Image(16, 8, 0xff000000 | c.picture));
        const uint32_t frameId = Screen(c.mission, c.sameMap);
        ASSERT_EQ(LdFrameTestGetFrame(), frameId);
        EXPECT_EQ(Background(), c.picture);
        EXPECT_EQ(LayerArts(Child(LD_CHILD_TOP_BAND), LD_TEST_IMAGE_LAYER),
                  std::vector<uint32_t>{LD_TOP_BAND_PICTURE});
        FrameDestroy(frameId);
        EXPECT_EQ(LdFrameTestGetFrame(), 0u);
    }
    // Region 26 is the last with a picture of its own. The first index past it and the largest
    // possible one both fall back to the default picture.
    EXPECT_EQ(LdFrameGetRegionPicture(27), LD_TEST_DEFAULT_PICTURE);
    EXPECT_EQ(LdFrameGetRegionPicture(0xFFFFFFFF), LD_TEST_DEFAULT_PICTURE);
}

TEST_F(LdFrameTest, TheSameMapShowsThePictureWhenTheDeviceCannotTakeAStill) {
    unsigned created = 0;
    InContext([&created] {
        // The result is carried out of the lambda and asserted outside, since an ASSERT inside
        // would leave only the lambda and let the test run on without a map.
        created = MapLoad(u"(null)", 0, nullptr, nullptr) && MapIsCreated();
    }); // the default map
    ASSERT_TRUE(created);
    // The metrics below are set for windowed mode, so the device has to be in that mode for the
    // screen to see them.
    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    const uint32_t capture = 0x100000;
    const struct {
        const char* what;
        uint32_t caps, width, height;
    } cases[] = {
        {"no capture capability", ~capture, 640, 480},
        {"no back-buffer width", capture, 0, 480},
        {"no back-buffer height", capture, 640, 0},
    };
    // Each case takes away one of the three conditions for a still and keeps the other two;
    // ~capture leaves every other capability bit set. All three metrics are written each time, so
    // no case inherits a value from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, 19, c.caps);
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, 10, c.width);
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, 11, c.height);
        const uint32_t frameId = Screen(LD_TEST_MISSION_REGION12, 1);
        EXPECT_EQ(Background(), LD_TEST_REGION12_PICTURE);
        FrameDestroy(frameId);
    }
    InContext([] { MapUnload(); });
}

TEST_F(LdFrameTest, HoldsTheFrameRateCapAndTheTrackingWhileItLives) {
    const uint32_t frameId = Screen(LD_TEST_MISSION_REGION12, 0, 1);
    // The whole list is compared, so the order counts: old downloads are cancelled and the
    // manifest requeued before tracking begins.
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"cancel", "requeue", "begin 1 1"}));
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, 3), LD_LOADING_FRAME_RATE);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, 3), LD_LOADING_FRAME_RATE);
    // The screen takes no mouse hits: a click in its middle finds nothing of it.
    uint32_t hit = 0;
    EXPECT_FALSE(FrameIsAncestor(frameId, FrameHitTestMouse({500, 400}, 0, &hit)));
    FrameDestroy(frameId);
    EXPECT_EQ(m_world.calls.back(), "end");
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, 3), 144u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, 3), 144u);
}

TEST_F(LdFrameTest, TextsChangeAtMostEvery100MsAndOnlyWhenTheSignatureDoes) {
    Screen(LD_TEST_MISSION_REGION12);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"Waiting");
    EXPECT_EQ(Shown(LD_CHILD_FILES_TEXT), u"Waiting");

    // The first step after creation updates at once.
    m_world.track = {5, 30, DOWNLOAD_PHASE_DOWNLOADING, 999 * 1024, 2048, 17};
    Pass(16);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"999 KB at 2 KB/s");
    EXPECT_EQ(Shown(LD_CHILD_FILES_TEXT), u"17 files still to fetch");
    EXPECT_EQ(Percent(), 30u);

    // A new signature within 100 ms waits; the step at 100 ms shows it.
    m_world.track = {6, 60, DOWNLOAD_PHASE_DOWNLOADING, 123456u * 1024, 512, -1};
    Pass(50);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"999 KB at 2 KB/s");
    // Brings the time since the last update to exactly 100 ms, which is enough: the limit is
    // inclusive.
    Pass(50);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"123.4 MB at 1 KB/s");
    EXPECT_EQ(Shown(LD_CHILD_FILES_TEXT), u"");
    EXPECT_EQ(Percent(), 60u);

    // An unchanged signature changes nothing, however long it stays.
    m_world.track.phase = DOWNLOAD_PHASE_LOADING;
    // Only the phase changed and the signature is still 6. With 500 ms gone the throttle no longer
    // holds the update back, so the signature alone decides.
    Pass(500);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"123.4 MB at 1 KB/s");
    // A phase the tracker never reports is logged and shown as nothing.
    m_world.track = {7, 70, 1, 0, 0, -1};
    Pass(200);
    // The record has a new signature and the throttle has run out, yet the old text stays because
    // its phase yields no texts. The next record, with signature 8, is shown normally.
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"123.4 MB at 1 KB/s");
    m_world.track = {8, 100, DOWNLOAD_PHASE_LOADING, 0, 0, -1};
    Pass(200);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"Loading");
}

// The last update's tick is kept from screen to screen: a screen made more than 2^31 ms after the last
// update must not wait for the tick to come round again before its first one.
TEST_F(LdFrameTest, TheFirstUpdateIsNotHeldBackByAnOldScreensTick) {
    uint32_t frameId = Screen(LD_TEST_MISSION_REGION12);
    m_world.track = {5, 30, DOWNLOAD_PHASE_LOADING, 0, 0, -1};
    Pass(16);
    ASSERT_EQ(Shown(LD_CHILD_STATE_TEXT), u"Loading");
    FrameDestroy(frameId);
    Pass(0x7FFFFFFF);
    // Together the two passes move the clock 2^31 + 999 ms past the last update. Read as a signed
    // 32-bit difference that is negative, as if the update lay in the future, and a plain
    // comparison with 100 would hold the new screen back.
    Pass(1000);
    frameId = Screen(LD_TEST_MISSION_REGION12);
    m_world.track = {6, 50, DOWNLOAD_PHASE_FAILED, 0, 0, -1};
    Pass(16);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"Failed");
    EXPECT_EQ(Percent(), 50u);
}

TEST_F(LdFrameTest, AfterFinishingTheTextsStayAndTheScreenFadesAway) {
    const uint32_t frameId = Screen(LD_TEST_MISSION_REGION12);
    m_world.track = {5, 30, DOWNLOAD_PHASE_DECOMPRESSING, 0, 0, 4};
    Pass(16);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"Expanding");
    // From this message on the screen ignores the tracker: the record set below has a new
    // signature and 100 percent, but the text and the bar keep their values.
    InContext([&] { FrameSendMsg(frameId, LD_FRAME_MSG_FINISHED, 0, nullptr); });
    EXPECT_TRUE(LdFrameTestGetFlags() & LD_FLAG_DONE);
    m_world.track = {9, 100, DOWNLOAD_PHASE_LOADING, 0, 0, -1};
    Pass(200);
    EXPECT_EQ(Shown(LD_CHILD_STATE_TEXT), u"Expanding");
    EXPECT_EQ(Percent(), 30u);
    EXPECT_LT(FrameGetOpacity(frameId), 1.0f);
    // Finishing begins tracking again with the hold at zero released, while the loading screen
    // still counts as up. "end" follows only when the frame is destroyed.
    EXPECT_EQ(m_world.calls.back(), "begin 0 1");
    // The fade ends the screen after 1.5 s, which ends the tracking.
    for (unsigned i = 0; i < 20 && FrameIsValid(frameId); ++i) Pass(100);
    EXPECT_FALSE(FrameIsValid(frameId));
    EXPECT_EQ(LdFrameTestGetFrame(), 0u);
    EXPECT_EQ(m_world.calls.back(), "end");
}

TEST_F(LdFrameTest, TheServerAddressShowsOnceKnownWithoutItsPort) {
    Screen(LD_TEST_MISSION_REGION12);
    Pass(16);
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_SERVER_ADDRESS)));
    EXPECT_EQ(m_world.addressAsked, 1u);
    Pass(16);
    EXPECT_EQ(m_world.addressAsked, 2u); // asked again while unknown

    NetAddr address;
    ASSERT_TRUE(NetAddrFromString(&address, u"10.1.2.3:6112", 0));
    // Copies the whole NetAddr, so it must not be larger than MISSION_SERVER_ADDRESS_BYTES.
    memcpy(m_world.address, &address, sizeof address);
    Pass(16);
    EXPECT_TRUE(FrameIsShown(Child(LD_CHILD_SERVER_ADDRESS)));
    EXPECT_EQ(Shown(LD_CHILD_SERVER_ADDRESS), u"Server 10.1.2.3");
    // Read after Shown(), which runs a pass of its own, so the comparison covers only the pass
    // that follows.
    const unsigned asked = m_world.addressAsked;
    Pass(16);
    EXPECT_EQ(m_world.addressAsked, asked);
}

TEST_F(LdFrameTest, TheFilesTextSitsRightOfTheBarUnlessItWouldOverlapTheStateText) {
    Screen(LD_TEST_MISSION_REGION12);
    m_world.track = {5, 30, DOWNLOAD_PHASE_DOWNLOADING, 123456u * 1024, 4096, 1234};
    Pass(16);
    ASSERT_EQ(Shown(LD_CHILD_FILES_TEXT), u"1,234 files still to fetch");
    Pass(16);
    const MathVec2 root = {LD_TEST_WIDTH, LD_TEST_HEIGHT};
    const MathRect bar = Rect(LD_CHILD_PROGRESS), state = Rect(LD_CHILD_STATE_TEXT),
                   files = Rect(LD_CHILD_FILES_TEXT);
    // Counted from the top: the bar near the top, centred, the texts 4 units under it, the band on top.
    EXPECT_NEAR(bar.y1, root.y - root.y * 0.020833334f, 0.01f);
    // The two edges add up to the root width exactly when the bar is centred, whatever its own
    // width is.
    EXPECT_NEAR(bar.x0 + bar.x1, root.x, 0.01f);
    EXPECT_NEAR(state.y1, bar.y0 - 4, 0.01f);
    EXPECT_NEAR(state.x0, bar.x0, 0.01f);
    EXPECT_TRUE(FrameIsShown(Child(LD_CHILD_FILES_TEXT)));
    EXPECT_NEAR(files.x1, bar.x1, 0.01f);
    EXPECT_NEAR(files.y1, bar.y0 - 4, 0.01f);
    const MathRect band = Rect(LD_CHILD_TOP_BAND);
    EXPECT_NEAR(band.y1, root.y, 0.01f);
    EXPECT_NEAR(band.y1 - band.y0, root.y * 0.13020833f, 0.01f);
    EXPECT_NEAR(band.x1 - band.x0, root.x, 0.01f);

    // On a narrow screen the two texts would overlap: the files text goes.
    FrameSetRect(m_parent, {0, 0}, {300, LD_TEST_HEIGHT});
    Pass(16);
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_FILES_TEXT)));
    FrameSetRect(m_parent, {0, 0}, {LD_TEST_WIDTH, LD_TEST_HEIGHT});
    Pass(16);
    // Widening the parent brings the text back, so hiding it is decided anew at layout and is not
    // a lasting state.
    EXPECT_TRUE(FrameIsShown(Child(LD_CHILD_FILES_TEXT)));
}
