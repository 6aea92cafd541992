// MainContentTest.cpp: the interface's start-up content as a local run has it: the fonts of the table image
// built into the program name glyph files the test servers' program hands out, and the client started
// against that program gets every start-up file with its update and registers its fonts and reads its form
// and tuning files without a missing file; the game view's art, the fixture skills' icons and the
// interface's sounds are handed out.
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndDecode.h"
#include "Net/Peers/PeerFile.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Main/Tests/MainProcessSupport.h"
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"
#include "Vq/Ui/Pregame/UiPregameLocal.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreHeader.h"
#include "Vq/Ui/UiCardSelect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::set<uint32_t> MainContentServedIds() {
    unsigned count = 0;
    const PeerContentFile* files = PeerStartupFiles(&count);
    std::set<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i) ids.insert(files[i].baseId);
    return ids;
}

} // namespace

TEST(MainContent, TheBuiltInFontsNameOnlyGlyphFilesTheTestServersHandOut) {
    ASSERT_TRUE(ConstLoadBuiltInTables());
    const std::set<uint32_t> served = MainContentServedIds();
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> slots;
    unsigned named = 0;
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        SCOPED_TRACE(i);
        const ConstFont& font = *ConstFontGetData(i);
        // What the interface's start-up registers: a height, and a slot no other row takes.
        EXPECT_NE(font.secondSize, 0u);
        EXPECT_TRUE(slots.insert({font.family, font.variant, font.style}).second);
        for (ConstFileIdStr file : font.files) {
            if (!file) continue;
            ++named;
            EXPECT_EQ(served.count(ExtractArchiveFileId(file, nullptr)), 1u);
        }
    }
    EXPECT_GT(named, 0u);
}

// What the game view looks up by file id comes with the start-up files: the compass rose's layers, the
// windows' frame art, the message boxes' icons, the skill lists' option menu art, the store's logo, top bar
// and overlay, and the icon each skill row of the built-in tables names for the local run's skills.
TEST(MainContent, TheGameViewsArtAndTheFixtureSkillsIconsAreHandedOut) {
    ASSERT_TRUE(ConstLoadBuiltInTables());
    const std::set<uint32_t> served = MainContentServedIds();
    for (uint32_t fileId : COMPASS_ROSE_ART) EXPECT_EQ(served.count(fileId), 1u) << "rose " << fileId;
    // The dialog class's body art for every flag set (UiCtlDlgBodyArt) and its title bar.
    for (uint32_t fileId : {134710u, 134711u, 134712u, 158484u, 293020u, 293021u, 134731u})
        EXPECT_EQ(served.count(fileId), 1u) << "window frame " << fileId;
    EXPECT_EQ(served.count(144535u), 1u) << "the message boxes' icons";
    for (uint32_t fileId : {GM_CTL_SKILL_LIST_MENU_ART_BACKGROUND, GM_CTL_SKILL_LIST_MENU_ART_ICONS,
                            GM_CTL_SKILL_LIST_MENU_ART_HIGHLIGHT})
        EXPECT_EQ(served.count(fileId), 1u) << "skill list option menu " << fileId;
    for (uint32_t fileId : {STORE_LOGO_ART, STORE_TOP_BAR_ART, STORE_OVERLAY_ART})
        EXPECT_EQ(served.count(fileId), 1u) << "store " << fileId;
    for (uint32_t skill = CONST_SKILL_FIXTURE_FIRST; skill <= CONST_SKILL_FIXTURE_LAST; ++skill) {
        const uint32_t icon = ConstSkillGetData(skill)->iconFileId;
        EXPECT_NE(icon, 0u) << "skill " << skill;
        EXPECT_EQ(served.count(icon), 1u) << "skill " << skill << " icon " << icon;
    }
}

// Every sound the interface plays by file id is handed out as a sound file (one the decoder's trim header
// opens), so that a local run is heard: the log-in screen's ambience and music, the character screens'
// click and the card select's chime.
TEST(MainContent, TheInterfacesSoundsAreHandedOutAsSoundFiles) {
    unsigned count = 0;
    const PeerContentFile* files = PeerStartupFiles(&count);
    for (const uint32_t fileId :
         {PREGAME_FILE_AMBIENCE, PREGAME_FILE_MUSIC, CR_SOUND_CLICK, (uint32_t)CARD_SELECT_SOUND_APPEAR}) {
        SCOPED_TRACE(fileId);
        const PeerContentFile* file = std::find_if(
            files, files + count, [fileId](const PeerContentFile& f) { return f.baseId == fileId; });
        ASSERT_NE(file, files + count);
        uint32_t leading = 0, trailing = 0;
        EXPECT_EQ(SndDecodeReadTrims(file->data, file->bytes, &leading, &trailing), SND_AMP_HEADER_BYTES);
        EXPECT_GT(file->bytes, SND_AMP_HEADER_BYTES + 256) << "frames after the header";
    }
}

TEST(MainContent, TheClientStartedAgainstTheTestServersFindsTheInterfacesStartupFiles) {
    CProgramFolder folder(EServer::Peers);
    CPeersProgram peers(folder, "content-password-2b9e");
    ASSERT_NE(peers.WaitReady(), 0u) << peers.Output();
    const pid_t pid = folder.Start({"-nopatchui", "-log"});
    // Why no early return: the program must be asked to quit however the start went.
    EXPECT_TRUE(folder.WaitForLog("DnSplashDestroy()")) << folder.Log();
    kill(pid, SIGINT);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    EXPECT_EQ(peers.Stop(), 0);
    const std::string log = folder.Log();
    EXPECT_NE(log.find("UiInitialize("), std::string::npos) << log;
    // Every font row registered; the form and tuning files read; no glyph file missing.
    for (const char* missing :
         {"font rows unusable", "Failed to load form file", "Failed to load font range"})
        EXPECT_EQ(log.find(missing), std::string::npos) << missing << "\n" << log;

    // The update stored every start-up file whole, found by the id the interface reads it by.
    ExeInitialize();
    const std::string native = folder.File("Vq.dat");
    const std::u16string path(native.begin(), native.end());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    unsigned count = 0;
    const PeerContentFile* files = PeerStartupFiles(&count);
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i) {
        SCOPED_TRACE(files[i].baseId);
        HFile file = FileOpenId(archive, files[i].baseId, 0, FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr);
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        EXPECT_EQ(bytes, files[i].bytes);
        EXPECT_TRUE(bytes == files[i].bytes && !memcmp(data, files[i].data, bytes));
        FileUnlock(file, data);
        HandleClose(file);
    }
    HandleClose(archive);
}
