// DnSplashTest.cpp: the splash window stepped with scripted progress on the fake clock under the window
// system's dummy driver (its size on small screens, the status texts and their 200 ms pace, the failure
// box read back from the canvas, OK), and the update loop over a recording file client, also when the
// program is asked to quit while it runs.
#include "Vq/Download/DnSplash.h"
#include "Vq/Download/DnArt.h"
#include "Vq/Download/Download.h"
#include "Vq/Download/Tests/DnFakeClient.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EventLocal.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Window/PlatWindow.h"
#include "Platform/Window/PlatWindowFake.h"
#include "Vq/Const/Const.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// FakeScreen hands these to the splash through a plain function pointer, which can carry no state
// of its own. A test sets them before it makes the window, because the splash has chosen its size
// by the end of its constructor.
unsigned s_screenWidth, s_screenHeight;

void FakeScreen(unsigned* width, unsigned* height) {
    *width = s_screenWidth;
    *height = s_screenHeight;
}

// Gathers across calls, so SetUp and each case of the update loop test clear it before they count
// or look for errors.
std::vector<std::string> s_loggedErrors;

// Keeps one entry per error and passes over other severities. Each character is cut to one byte,
// which is enough to search for ASCII names such as "DnSplashWindow" but would mangle other text.
unsigned CaptureErrors(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    s_loggedErrors.push_back(line);
    return 0;
}

// An embedded text as the window shows it: UTF-8, formatted with its numbers into 64 characters.
std::string ShownText(unsigned index, ...) {
    // The size matches the window's limit, so a longer text is cut at the same place in both. 63
    // characters of at most 4 UTF-8 bytes and the terminator come to 253 bytes, which fit in out.
    // Callers pass unsigned literals (195u) because variadic arguments are not converted to what
    // the format expects.
    wchar text[64];
    va_list args;
    va_start(args, index);
    StrPrintfV(text, 64, ConstTxtEmbGetText(index), args);
    va_end(args);
    char out[256];
    StrToUtf8(out, text, sizeof(out));
    return out;
}

// Gives the first control with the id, or null. The dialog keeps ownership, so the pointer must
// not outlive it.
const DnControl* Find(const DnDialog& dialog, uint32_t id) {
    for (const DnControl* c : dialog.Controls())
        if (c->id == id) return c;
    return nullptr;
}

std::string ControlText(const DnDialog& dialog, uint32_t id) {
    const DnControl* c = Find(dialog, id);
    return c && !c->data.empty() ? std::string((const char*)c->data.data()) : std::string("<none>");
}

// The splash with what its last paint drew.
class CapturingSplash : public DnSplashWindow {
public:
    // Lets the real window draw first, then copies the result: 3 bytes a pixel in the order blue,
    // green, red, with no padding between rows.
    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override {
        DnSplashWindow::OnPaint(pixels, width, height);
        painted.assign(pixels, pixels + (size_t)width * height * 3);
        paintWidth = width;
    }
    // Needs a paint to have happened. The pointer goes into painted, so it lasts until the next
    // paint replaces the contents.
    const uint8_t* At(int x, int y) const { return &painted[((size_t)y * paintWidth + (size_t)x) * 3]; }
    std::vector<uint8_t> painted;
    unsigned paintWidth = 0;
};

class DnSplash : public ::testing::Test {
protected:
    // Why held for the suite: its cases make splash windows again and again, which share the art's decoded
    // pictures while someone holds them.
    static void SetUpTestSuite() {
        for (const DnArtBytes* art : {&DN_ART_SPLASH, &DN_ART_LOGO, &DN_ART_BAR})
            s_art.push_back(DnPictureShared(art->bytes, art->count));
    }
    static void TearDownTestSuite() { s_art.clear(); }
    static inline std::vector<std::shared_ptr<const DnPictureData>> s_art;
    void SetUp() override {
        // 0xFFFFF000 is 4,096 ms short of the wrap. In the status test two advances of 1,953 ms
        // stay below it (3,906) and the third crosses it (5,859), so times must be compared by
        // difference.
        PlatClockFakeStart(0xFFFFF000u, 0); // the tick wraps during the tests
        DnFakeClient::Install();
        DownloadSetEnabled(1);
        // Has to come before PlatWindowInit, since SDL reads the variable when it starts its video
        // part.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // If this fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(PlatWindowInit());
        PlatWindowFakeDpi(96);
        // Smaller than the 1280 x 800 which the full splash needs at 96 DPI, so a test that
        // changes nothing gets the half-sized one.
        s_screenWidth = 1000;
        s_screenHeight = 700;
        DnSplashTestSetScreenSize(FakeScreen);
        s_loggedErrors.clear();
        // Added last, so errors logged by the set-up itself are not counted against a test.
        LogAddHandler(CaptureErrors);
    }
    void TearDown() override {
        EvtTestReset(); // a quit request made by a test
        LogRemoveHandler(CaptureErrors);
        // The splash goes while the window system is still up; after PlatWindowShutdown there
        // would be nothing left to close its window with.
        DnSplashDestroy();
        DnSplashTestSetScreenSize(nullptr);
        PlatWindowFakeDpi(0);
        PlatWindowShutdown();
        DnFakeClient::Remove();
        PlatClockFakeStop();
    }
};

TEST_F(DnSplash, AScreenTooSmallForTheScaledWindowGetsTheHalfSizedSplash) {
    struct Case {
        unsigned screenWidth, screenHeight, dpi;
        uint32_t small;
        DnRect status; // control 3
    };
    // The full window is 1280 x 800 at 96 DPI and grows with the DPI: 144 / 96 = 1.5 gives 1920 x
    // 1200, too high for 1080 rows. An exact fit still counts as fitting, as the third case shows.
    // The small rectangle is the full one halved and rounded down: 645 becomes 322, 1225 becomes
    // 612.
    const Case cases[] = {
        {1000, 700, 96, 1, {30, 322, 612, 357}},
        {1920, 1080, 96, 0, {60, 645, 1225, 715}},
        {1280, 800, 96, 0, {60, 645, 1225, 715}},
        {1920, 1080, 144, 1, {30, 322, 612, 357}}, // 1920 x 1200 does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << "x" << c.screenHeight << " at " << c.dpi);
        // Screen and DPI are set before the constructor runs, as small is settled there and
        // checked straight after it.
        s_screenWidth = c.screenWidth;
        s_screenHeight = c.screenHeight;
        PlatWindowFakeDpi(c.dpi);
        DnSplashWindow splash;
        EXPECT_EQ(splash.small, c.small);
        FcProgress p{};
        EXPECT_EQ(splash.Step(FILECLI_STATE_CONNECTING, &p), 1u);
        const DnControl* status = Find(splash, DN_SPLASH_ID_STATUS);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->rect.left, c.status.left);
        EXPECT_EQ(status->rect.top, c.status.top);
        EXPECT_EQ(status->rect.right, c.status.right);
        EXPECT_EQ(status->rect.bottom, c.status.bottom);
        EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_STATUS), ShownText(14));
        // Drawing order: background, logo, the two texts, the bar.
        std::vector<uint32_t> ids;
        for (const DnControl* control : splash.Controls()) ids.push_back(control->id);
        EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 3, 4, 2}));
    }
}

TEST_F(DnSplash, TheStatusShowsBytesRateAndFilesAndChangesAtMostEvery200ms) {
    DnSplashWindow splash;
    FcProgress p{};
    p.totalFileCount = 3;
    ASSERT_EQ(splash.Step(FILECLI_STATE_CONNECTED, &p), 1u);
    // 100,000 bytes every 1,953 ms (51,203 bytes a second) until 1,500,000 bytes have come.
    p.currentSize = 2000000;
    // Runs 15 times. Each advance is well over 200 ms, so every step may change the texts.
    while (p.totalBytes < 1500000) {
        PlatClockFakeAdvance(1953);
        p.totalBytes += 100000;
        p.currentBytes = p.totalBytes;
        splash.Step(FILECLI_STATE_CONNECTED, &p);
        // 200,000 / 1,024 is 195 and 51,203 / 1,024 is just over 50, both cut to whole numbers.
        // Below one megabyte the text is number 18, with a single figure for the size.
        if (p.totalBytes == 200000) {
            EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_STATUS), ShownText(18, 195u, 50u));
        }
    }
    // From one megabyte on, text 17 takes the size as whole and tenth: 1,500,000 / 1,048,576 is
    // 1.43, hence 1 and 4.
    EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_STATUS), ShownText(17, 1u, 4u, 50u));
    EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_FILES), ShownText(23, 3u));

    // Within 200 ms of the last change nothing changes, unless the bar is full.
    PlatClockFakeAdvance(250);
    // With 250 ms gone the text may change again. 3 files less an index of 2 leave 1, which has
    // its own text (22) instead of the one for several (23).
    p.downloadIndex = 2;
    p.bloatIndex = 2;
    splash.Step(FILECLI_STATE_CONNECTED, &p);
    EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_FILES), ShownText(22, 1u));
    // 100 ms after the last change the new figures must not show yet, so the old status with its
    // size and rate has to stay.
    PlatClockFakeAdvance(100);
    p.currentBytes = p.currentSize = 0;
    p.downloadIndex = 3;
    splash.Step(FILECLI_STATE_CONNECTED, &p);
    EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_STATUS), ShownText(17, 1u, 4u, 50u))
        << "changed within 200 ms";
    // Both indexes now equal the total of 3 and the state is complete. The clock has not moved
    // since the step before, so the new status can come from the full bar alone and not from the
    // pace.
    p.bloatIndex = 3;
    splash.Step(FILECLI_STATE_COMPLETE, &p);
    EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_STATUS), ShownText(20)) << "100 % is shown at once";
    EXPECT_EQ(Find(splash, DN_SPLASH_ID_FILL)->Value(), 100u);
}

TEST_F(DnSplash, AConnectFailureBlendsTheBoxOverThePictureAndOkEndsTheWindow) {
    CapturingSplash splash;
    ASSERT_TRUE(splash.HasWindow());
    ASSERT_EQ(splash.small, 1u);
    FcProgress p{};
    ASSERT_EQ(splash.Step(FILECLI_STATE_CONNECTING, &p), 1u);
    // The redraw has to call OnPaint before it returns, since the pixels are read on the next
    // lines.
    OsWindowRedraw(&splash);
    ASSERT_EQ(splash.paintWidth, 640u);
    // A copy, because the paint of the failure box overwrites painted. It is the picture the
    // expected blends are worked out from.
    const std::vector<uint8_t> before = splash.painted;
    const auto beforeAt = [&](int x, int y) { return &before[((size_t)y * 640 + (size_t)x) * 3]; };

    // Takes the clock past the 200 ms pace, so the failure text may replace the connecting one.
    PlatClockFakeAdvance(250);
    EXPECT_EQ(splash.Step(FILECLI_STATE_CONNECT_FAILURE, &p), 1u);
    EXPECT_EQ(splash.view, (uint32_t)DN_SPLASH_VIEW_FAILED);
    EXPECT_EQ(ControlText(splash, DN_SPLASH_ID_STATUS), ShownText(21));
    ASSERT_EQ(s_loggedErrors.size(), 1u);
    EXPECT_NE(s_loggedErrors[0].find("DnSplashWindow"), std::string::npos);
    OsWindowRedraw(&splash);

    // Inside the box, away from its text: 0xC0C02040 over the picture.
    const uint8_t box[3] = {0x40, 0x20, 0xC0};
    // 0xC0C02040 is alpha, red, green, blue, so its colour bytes stand reversed in box and the
    // alpha 0xC0 goes to DnBlend. The two points lie far apart, so the box is checked at both its
    // sides.
    for (const auto& [x, y] : {std::pair{500, 290}, std::pair{40, 300}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(splash.At(x, y)[c], DnBlend(beforeAt(x, y)[c], box[c], 0xC0));
    }
    // The OK button's face (0xE0E0E0C0 over the box) inside its bevel above its text, and dark text pixels.
    const uint8_t face[3] = {0xC0, 0xE0, 0xE0};
    // Blending follows the drawing order: first the box over the picture, then the button face
    // over that result. Swapping the two would give other values, as neither layer is opaque.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(splash.At(550, 284)[c], DnBlend(DnBlend(beforeAt(550, 284)[c], box[c], 0xC0), face[c], 0xE0));
    unsigned dark = 0, light = 0;
    for (int y = 288; y < 296; ++y) // inside the outline and the dotted focus frame
        for (int x = 554; x < 596; ++x) dark += splash.At(x, y)[1] < 0x60 && splash.At(x, y)[2] < 0x60;
    // Over a white picture the box itself reaches about 0xD0 in red and 0x70 in blue, below both
    // limits, so a pixel counted here must come from the text.
    for (int y = 138; y < 200; ++y)
        for (int x = 38; x < 590; ++x) light += splash.At(x, y)[0] > 0xC0 && splash.At(x, y)[2] > 0xF0;
    EXPECT_GT(dark, 4u) << "the OK text";
    EXPECT_GT(light, 20u) << "the failure text";

    // Enter presses the default OK; the next step ends the window.
    splash.OnEvent(OS_MSG_KEY_DOWN, OS_KEY_ENTER, 0, 0, false);
    splash.OnEvent(OS_MSG_KEY_UP, OS_KEY_ENTER, 0, 0, false);
    // The view is what proves that Enter was taken: under the dummy driver a second failing step
    // returns 0 with or without OK.
    EXPECT_EQ(splash.view, (uint32_t)DN_SPLASH_VIEW_ACKNOWLEDGED);
    EXPECT_EQ(splash.Step(FILECLI_STATE_CONNECT_FAILURE, &p), 0u);
}

// The first failing step still returns 1 and the second returns 0 with no key sent between them.
// Otherwise a run without a visible window would wait for ever for an OK that nobody can press.
TEST_F(DnSplash, UnderADriverNobodySeesTheFailureEndsTheWindowWithoutOk) {
    ASSERT_FALSE(PlatWindowIsX11());
    DnSplashWindow splash;
    FcProgress p{};
    EXPECT_EQ(splash.Step(FILECLI_STATE_CONNECT_FAILURE, &p), 1u);
    EXPECT_EQ(splash.Step(FILECLI_STATE_CONNECT_FAILURE, &p), 0u);
}

TEST_F(DnSplash, TheLoopFetchesTheStartupFilesOnceAndAnswersWhetherTheClientStarts) {
    struct Case {
        const char* name;
        uint32_t programFileId;
        EFileCliState programState, manifestState;
        uint32_t image;
        uint32_t result;
        uint32_t requestFlags; // 0: no request
    };
    const uint32_t own = ConstProgramFileId();
    // A result of 1 needs the program's own file id, a completed manifest and no image run. An id
    // of 0 or one that differs from our own ends the run before any request is made.
    const Case cases[] = {
        {"current program", own, FILECLI_STATE_COMPLETE, FILECLI_STATE_COMPLETE, 0, 1, 0x2},
        {"image", own, FILECLI_STATE_COMPLETE, FILECLI_STATE_COMPLETE, 1, 0, 0x42},
        {"manifest fails", own, FILECLI_STATE_COMPLETE, FILECLI_STATE_CONNECT_FAILURE, 0, 0, 0x2},
        {"no file server", 0, FILECLI_STATE_CONNECT_FAILURE, FILECLI_STATE_COMPLETE, 0, 0, 0},
        {"new program", own + 1, FILECLI_STATE_COMPLETE, FILECLI_STATE_COMPLETE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so that requests and task numbers start again from the
        // beginning.
        DnFakeClient::Install();
        DnFakeClient& fake = DnFakeClient::Get();
        fake.programFileId = c.programFileId;
        fake.programState = c.programState;
        // The start-up files are the first request of a run and so get task 1.
        fake.taskStates[1] = c.manifestState;
        s_loggedErrors.clear();
        EXPECT_EQ(DnSplashUpdateLoop(0, c.image, 0, 0), c.result);
        ASSERT_EQ(fake.requests.size(), c.requestFlags ? 1u : 0u);
        if (c.requestFlags) {
            unsigned count = 0;
            const uint32_t* ids = ConstManifestGet(0, &count);
            // Compares the whole list, so a missing, extra or reordered id fails.
            EXPECT_EQ(fake.requests[0].ids, std::vector<uint32_t>(ids, ids + count));
            EXPECT_EQ(fake.requests[0].flags, c.requestFlags);
        }
        // Task numbers start at 1, so 2 means that one task was handed out and 1 means none.
        EXPECT_EQ(fake.nextTask, c.requestFlags ? 2u : 1u) << "the program file is never asked for";
        // A run that lets the client start keeps the window for the client start to close.
        EXPECT_EQ(DnSplashGet() != nullptr, c.result == 1);
        // The image run answers 0 without having failed and logs nothing. The other runs that
        // answer 0 must log an error.
        EXPECT_EQ(s_loggedErrors.empty(), c.result == 1 || c.image);
        // The first case leaves its window open; without this the next one would find it through
        // DnSplashGet.
        DnSplashDestroy();
    }
}

TEST_F(DnSplash, AQuitRequestWhileTheLoopRunsEndsItAndClosesTheWindow) {
    struct Case {
        const char* name;
        uint32_t programFileId;
        EFileCliState programState;
    };
    const Case cases[] = {
        {"connecting to a file server", 0, FILECLI_STATE_CONNECTING},
        {"fetching the start-up files", ConstProgramFileId(), FILECLI_STATE_COMPLETE}, // task 1 runs on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnFakeClient::Install();
        DnFakeClient& fake = DnFakeClient::Get();
        fake.programFileId = c.programFileId;
        fake.programState = c.programState;
        // Called from the loop's own polling of the client, so the quit arrives in the middle of a
        // run and not before it.
        fake.onPoll = [](DnFakeClient& f) {
            if (f.polls == 5) EventPostQuit(); // as the system's interrupt does, from the signal's thread
            // Why: a loop that misses the quit then ends (failing the test) instead of running for ever.
            if (f.polls == 1000) f.programState = f.state = f.taskStates[1] = FILECLI_STATE_CONNECT_FAILURE;
        };
        EXPECT_EQ(DnSplashUpdateLoop(0, 0, 0, 0), (uint32_t)DOWNLOAD_UPDATE_QUIT);
        // The quit is posted at poll 5. A bound of 10 leaves room for the pass under way, yet is
        // far from the 1,000 polls at which the fallback ends the loop.
        EXPECT_LT(fake.polls, 10u) << "the next pass saw the quit";
        EXPECT_EQ(DnSplashGet(), nullptr) << "the window closed on the thread that owns it";
        EXPECT_TRUE(s_loggedErrors.empty()) << "a quit is no failure";
        // The request would otherwise still stand when the next case starts and end its loop at
        // once.
        EvtTestReset();
    }
}

} // namespace

namespace {

// Looks for the byte pair anywhere in the data. In JPEG scan data 0xFF is followed by 0 or a
// restart marker, so the pair for a frame type does not turn up there by chance. Writing i + 1 <
// count keeps the read inside the array and also copes with a count of 0, where count - 1 would
// wrap.
bool HasMarker(const DnArtBytes& art, uint8_t marker) {
    for (unsigned i = 0; i + 1 < art.count; ++i)
        if (art.bytes[i] == 0xFF && art.bytes[i + 1] == marker) return true;
    return false;
}

TEST(DnArt, EveryPictureDecodesAtItsSize) {
    struct Picture {
        const char* name;
        const DnArtBytes* art;
        unsigned width, height;
    };
    const Picture pictures[] = {
        {"background", &DN_ART_SPLASH, 2000, 1322},
        {"logo", &DN_ART_LOGO, 1024, 512},
        {"bar", &DN_ART_BAR, 1165, 25},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        DnPictureData data;
        ASSERT_TRUE(DnPictureDecode(p.art->bytes, p.art->count, &data));
        EXPECT_EQ(data.width, p.width);
        EXPECT_EQ(data.height, p.height);
    }
    EXPECT_TRUE(HasMarker(DN_ART_SPLASH, 0xC2)) << "a progressive JPEG frame";

    for (const DnImageRecord* record : {&DN_ART_HEADER, &DN_ART_HEADER_CHT, &DN_ART_FOLDER, &DN_ART_MARK}) {
        SCOPED_TRACE(testing::Message() << record->width << "x" << record->height);
        // The pictures are stored as blocks of 4 x 4 pixels with 8 bytes each, and a partly filled
        // block counts as a whole one: 5 pixels need (5 + 3) / 4 = 2 blocks. 448 x 128 gives 112 *
        // 32 * 8 = 28,672 bytes.
        EXPECT_EQ(record->decompressedBytes, (record->width + 3) / 4 * ((record->height + 3) / 4) * 8);
        // The caller owns the image. The size check after it is an EXPECT, so a mismatch still
        // reaches the delete.
        DnImage* image = DnImageFromRecord(0, {0, 0, (int)record->width, (int)record->height}, *record);
        EXPECT_EQ(image->data.size(), record->decompressedBytes);
        delete image;
    }
}

TEST(DnArt, TheHeaderIsCentredAndADamagedRecordDrawsNothing) {
    DnDialog dialog(DN_TITLE, 512, 360, false);
    DnAddHeader(&dialog);
    ASSERT_EQ(dialog.Controls().size(), 1u);
    const DnRect rect = dialog.Controls()[0]->rect;
    EXPECT_EQ(rect.left, 34);
    EXPECT_EQ(rect.top, 54);
    EXPECT_EQ(rect.right, 482);
    EXPECT_EQ(rect.bottom, 182);
    // Starts black, so a red byte other than 0 inside the header's rectangle must have been drawn.
    // 1,000 of its 57,344 pixels are enough to tell a picture from nothing.
    std::vector<uint8_t> pixels(512 * 360 * 3, 0);
    dialog.Draw(pixels.data(), 512, 360);
    unsigned drawn = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) drawn += pixels[((size_t)y * 512 + x) * 3 + 2] != 0;
    EXPECT_GT(drawn, 1000u);

    // A copy, so the shared header record stays whole. Halving the compressed size cuts the stream
    // short, while the record still promises its full decompressed size.
    DnImageRecord truncated = DN_ART_HEADER;
    ASSERT_LT(truncated.compressedBytes, truncated.decompressedBytes);
    truncated.compressedBytes /= 2;
    DnImage* image = DnImageFromRecord(0, {0, 0, 448, 128}, truncated);
    // A damaged record still yields an image object, just without data, so callers need no null
    // check here but must delete it all the same.
    EXPECT_TRUE(image->data.empty());
    delete image;
}

} // namespace

namespace {

// Gives the text as stored, whereas ShownText formats it and cuts it to the window's 64
// characters.
std::string Utf8Text(unsigned index) {
    char out[512];
    StrToUtf8(out, ConstTxtEmbGetText(index), sizeof(out));
    return out;
}

TEST(DnInstallWindow, TheOptionsFollowTheOfferAndEachGivesItsAnswer) {
    struct Case {
        const char* name;
        uint32_t uninstallOnly, cafe;
        std::vector<std::string> options; // the option texts, in order
        std::string heading;              // the text above the options
        uint32_t headingColour;
    };
    const Case cases[] = {
        {"run, reinstall, uninstall", 0, 0, {Utf8Text(3), Utf8Text(4), Utf8Text(5)}, Utf8Text(1), 0xFF464646},
        {"café", 0, 1, {Utf8Text(6), Utf8Text(4), Utf8Text(5)}, Utf8Text(2), 0xFFCF0000},
        {"uninstall only", 1, 0, {Utf8Text(4), Utf8Text(5)}, Utf8Text(1), 0xFF464646},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnInstallWindow dialog(u"/opt/games/Vq", c.uninstallOnly, c.cafe);
        std::vector<std::string> options;
        std::vector<const DnControl*> optionControls;
        const DnText* heading = nullptr;
        const DnText* path = nullptr;
        for (const DnControl* control : dialog.Controls()) {
            // Options are recognised by their hoverable state, so their order in Controls() is the
            // order compared with the table.
            if (control->state & DN_STATE_HOVERABLE) {
                options.push_back((const char*)control->data.data());
                optionControls.push_back(control);
            }
            const DnText* text = static_cast<const DnText*>(control);
            // The heading and the path have no id of their own to search for, so they are found by
            // position. With two options instead of three the heading sits 24 lower.
            if (control->rect.top == (c.uninstallOnly ? 264 : 240) && control->rect.left == 54 && !control->id)
                heading = text;
            if (control->rect.left == 81) path = text;
        }
        EXPECT_EQ(options, c.options);
        ASSERT_TRUE(heading);
        EXPECT_EQ(std::string((const char*)heading->data.data()), c.heading);
        EXPECT_EQ(heading->colour, c.headingColour);
        ASSERT_TRUE(path);
        EXPECT_EQ(std::string((const char*)path->data.data()), "/opt/games/Vq");

        // The first option has the focus: Enter takes it; a click takes any other.
        dialog.OnEvent(OS_MSG_KEY_DOWN, OS_KEY_ENTER, 0, 0, false);
        dialog.OnEvent(OS_MSG_KEY_UP, OS_KEY_ENTER, 0, 0, false);
        // The answer belongs to the option, not to its place: text 4 gives 1 even when it comes
        // first in the uninstall-only window.
        EXPECT_EQ(dialog.result, c.uninstallOnly ? 1 : 0);
        const DnRect last = optionControls.back()->rect;
        // The point lies 5 pixels inside the last option. Its answer 2 differs from the 0 or 1
        // left by Enter, so the check after it shows that the click itself was taken.
        dialog.OnEvent(18, 0, last.left + 5, last.top + 5, false);
        dialog.OnEvent(21, 0, last.left + 5, last.top + 5, false);
        EXPECT_EQ(dialog.result, 2);
    }
}

} // namespace
