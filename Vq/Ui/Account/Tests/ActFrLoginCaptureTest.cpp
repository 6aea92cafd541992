// ActFrLoginCaptureTest.cpp: the login screen drawn by the GL ES 3 back end headless over flat art: the logo
// the languages choose holds its colour inside its rectangle at the top, and the bottom bar's colour runs
// across the bottom 64 units; the account creation pages laid out by the start-up forms.
#include "Vq/Ui/Account/ActCreate.h"
#include "Vq/Ui/Account/ActFrLogin.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrameLocal.h"
#include "Platform/Locale/PlatLocaleFake.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/UiArt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr unsigned LOGIN_CAPTURE_TOLERANCE = 2;
const char* const LOGIN_CAPTURE_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel",
                                                      "",         "", "", "", "", "", ""};

class ActFrLoginCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        // The installation's registry (no territory) in a folder of the test's own.
        for (const char* hive : {"machine", "user"}) std::filesystem::create_directories(m_folder.Native(hive));
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder.Native("machine") + "/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder.Native("user") + "/").c_str());
        InResetForTests();
        InInit(LOGIN_CAPTURE_IN_TEXTS, Guid{});
        UiCaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        const PackFlatArtDesc art[] = {{382140, 512, 256, 0, 0}, {199311, 512, 256, 0, 0},
                                       {164309, 512, 256, 0, 0}, {UI_ART_BANNER, 256, 64, 0, 0}};
        for (const PackFlatArtDesc& desc : art) ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), desc, &error)) << error;
        // The start-up form file places the dialog and the buttons as a run does.
        const std::string path = m_folder.Native("Forms.ini");
        std::ofstream(path, std::ios::binary) << PackUiFormText();
        const std::u16string wide(path.begin(), path.end());
        ASSERT_EQ(FrameLoadFormFile(wide.c_str()), 1u);
    }
    void TearDown() override {
        UiCaptureFixture::TearDown();
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        PlatLocaleSetFake(nullptr);
    }
    void ExpectAt(const GlPicture& picture, const MathVec2& point, uint32_t fileId) {
        SCOPED_TRACE(std::to_string((int)point.x) + ", " + std::to_string((int)point.y));
        UiCaptureExpectPixel(picture, point, PackFlatArtColor(fileId, 0), LOGIN_CAPTURE_TOLERANCE, fileId, 0);
    }

    COsTestFolder m_folder;
};

} // namespace

TEST_F(ActFrLoginCapture, TheLogoTopsTheScreenAndTheBarRunsAlongTheBottom) {
    struct LogoCase {
        const char* locale;
        uint32_t art;
        float offset;
    };
    // English text with the OS language deciding: ordinary, Chinese simplified (26 up), traditional (none).
    const LogoCase cases[] = {{"en_US.UTF-8", 382140, 33}, {"zh_CN.UTF-8", 199311, 26}, {"zh_TW.UTF-8", 164309, 0}};
    for (const LogoCase& c : cases) {
        SCOPED_TRACE(c.locale);
        PlatLocaleSetFake(c.locale);
        const uint32_t login = FrameCreate(0, 128, 0, ActFrLoginProc, 0, u"ActFrLogin");
        const GlPicture picture = Draw();
        EXPECT_FALSE(picture.SavePng((std::string("ActFrLoginCapture-") + std::to_string(c.art)).c_str()).empty());
        MathVec2 root;
        FrameGetRootSize(&root);
        // The logo: 512 x 256 centred at the top, its lower edge at H - 256 + offset (clipped at the top).
        const float bottom = root.y - 256 + c.offset;
        ExpectAt(picture, {root.x * 0.5f - 240, bottom + 4}, c.art);
        ExpectAt(picture, {root.x * 0.5f + 240, root.y - 4}, c.art);
        UiCaptureExpectPixel(picture, {4, bottom - 3}, BACKGROUND, LOGIN_CAPTURE_TOLERANCE, 0, 0); // none below
        // The bar: 64 units high across the width (its ends hold the hide-UI toggle and Options).
        for (float x : {root.x * 0.3f, root.x * 0.5f, root.x * 0.7f})
            for (float y : {2.0f, 61.0f}) ExpectAt(picture, {x, y}, UI_ART_BANNER);
        UiCaptureExpectPixel(picture, {root.x * 0.2f, 67}, BACKGROUND, LOGIN_CAPTURE_TOLERANCE, 0, 0);
        FrameDestroy(login);
    }
}

// The account creation pages take their places from the start-up forms: each page in the middle, its way
// back at the bar's left end and its way forward at the right end, the e-mail page's fields a row each.
TEST_F(ActFrLoginCapture, TheAccountCreationPagesTakeTheirPlaces) {
    const int32_t territory = -1;
    const uint32_t wizard = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, ActCreateProc, (uintptr_t)&territory, nullptr);
    ASSERT_NE(wizard, 0u);
    MathVec2 root;
    FrameGetRootSize(&root);
    struct Place {
        MathVec2 position, size;
    };
    const auto place = [](uint32_t frame) {
        Place p = {};
        FrameGetGeometry(frame, &p.position, &p.size, nullptr, nullptr);
        return p;
    };
    const auto expectPage = [&](uint32_t page, uint32_t back, uint32_t forward) {
        Draw();
        const Place p = place(FrameGetChild(wizard, page)), b = place(FrameGetChild(wizard, back)),
                    f = place(FrameGetChild(wizard, forward));
        EXPECT_GT(p.size.x, root.x * 0.3f);
        EXPECT_GT(p.size.y, root.y * 0.3f);
        EXPECT_NEAR(p.position.x + p.size.x * 0.5f, root.x * 0.5f, 1.0f) << "in the middle";
        EXPECT_GT(p.position.y, 64.0f) << "over the bar";
        EXPECT_LT(b.position.x + b.size.x, root.x * 0.25f);
        EXPECT_GT(f.position.x, root.x * 0.75f);
        for (const Place& button : {b, f}) {
            EXPECT_GT(button.size.x, 0.0f);
            EXPECT_LT(button.position.y + button.size.y, 64.0f) << "on the bar";
        }
    };
    expectPage(ACT_CREATE_CHILD_LOGIN, ACT_CREATE_CHILD_CANCEL, ACT_CREATE_CHILD_NEXT);
    FrameNotify(FrameGetChild(wizard, ACT_CREATE_CHILD_LOGIN), ACT_CREATE_NOTIFY_NEW_ACCOUNT, 1, 0);
    FrameNotify(FrameGetChild(wizard, ACT_CREATE_CHILD_NEXT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    expectPage(ACT_CREATE_CHILD_EMAIL, ACT_CREATE_CHILD_PREV, ACT_CREATE_CHILD_CREATE);
    const uint32_t page = FrameGetChild(wizard, ACT_CREATE_CHILD_EMAIL);
    float above = place(page).size.y;
    for (uint32_t edit = ACT_CR_EMAIL_EDIT; edit <= ACT_CR_PASSWORD_VERIFY_EDIT; edit += 2) {
        SCOPED_TRACE(edit);
        const Place e = place(FrameGetChild(page, edit));
        EXPECT_GT(e.size.x, 100.0f);
        EXPECT_LT(e.position.y + e.size.y, above) << "under the field before";
        above = e.position.y;
    }
    FrameDestroy(wizard);
}
