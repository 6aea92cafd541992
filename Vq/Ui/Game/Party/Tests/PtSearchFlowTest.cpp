// PtSearchFlowTest.cpp: the party search end to end against the game peer over loopback: the client (B) and
// a second account's bare connection (A) each lead a party of their own in the outpost of the test world
// (parties of eight), B with the search window open. A lists his party as "Trio <b>x</b>"; B's party module
// holds the listing as the peer's 478 carried it and B's list shows its entry. B selects it and asks to join
// (170 naming A's listing, as the peer read it). B's list, drawn headless by GL ES 3, equals the reference
// the test composes: the same list with the description line replaced by a plain text of the selected colour
// holding A's text as a literal (so the markup shows as typed). A accepts by asking back; B's party joins
// A's, B's listing goes and A's counts two (481). The peer's hero and henchmen fill B's other two pages, one
// henchman announced without an agent in the map; the window opened again shows the page last chosen.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"
#include "Vq/Ui/Game/Tests/GmFlowGl.h"

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextLocal.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGame.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackUi.h"
#include "Tools/Pack/PackWorldMap.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/Party/PtSearch.h"
#include "Vq/Ui/Game/Party/PtSearchMembers.h"
#include "Vq/Ui/Game/Party/PtSearchParty.h"

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t PT_SEARCH_FLOW_B = 2, PT_SEARCH_FLOW_A = 8;
// The parties the peer gives them (ids from 1, in the order they begin to play) and A's listing, the board's
// first.
constexpr uint32_t PT_SEARCH_FLOW_A_PARTY = 2, PT_SEARCH_FLOW_A_LISTING = 1;
constexpr uint32_t PT_SEARCH_FLOW_CATEGORY = 1;
// The henchmen: the foe of the peer's map entry, and one announced before (or without) its agent.
constexpr uint32_t PT_SEARCH_FLOW_HERO = 3, PT_SEARCH_FLOW_NOT_HERE = 900;
// The toolkit's surface: small, the window over all of it.
constexpr unsigned PT_SEARCH_FLOW_WIDTH = 640, PT_SEARCH_FLOW_HEIGHT = 400;
constexpr uint32_t PT_SEARCH_FLOW_BACKGROUND = 0xFF000000;
constexpr uint32_t PT_SEARCH_FLOW_LITERAL_CODE = 900;           // a child code the entry does not use
constexpr uint32_t PT_SEARCH_FLOW_SELECTED_COLOUR = 0xFFFFEAB8; // another party's entry, selected
const char16_t PT_SEARCH_FLOW_TEXT[] = u"Trio <b>x</b>";

int s_ptSearchFlowOtherFd = -1;

// The client's string files: the fixture's English game texts, this many ids a file, written into the default
// archive when the text cache asks for one and held open so that it is resident at the cache's next look.
constexpr unsigned PT_SEARCH_FLOW_STRINGS_PER_FILE = 4096;
constexpr uint32_t PT_SEARCH_FLOW_STRING_FILE = 0x6500; // file i is this id + i
std::vector<HFile> s_ptSearchFlowHeld;

void PtSearchFlowDownload(uint32_t fileId) {
    PackWriteArchiveFile(nullptr, fileId,
                         PackStringFile(PackEnglishGameTextFile(fileId - PT_SEARCH_FLOW_STRING_FILE,
                                                                PT_SEARCH_FLOW_STRINGS_PER_FILE)));
    if (const HFile held = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr))
        s_ptSearchFlowHeld.push_back(held);
}

void PtSearchFlowRegisterStrings() {
    const unsigned files = PackEnglishGameTexts().rbegin()->first / PT_SEARCH_FLOW_STRINGS_PER_FILE + 1;
    std::vector<std::u16string> paths;
    for (unsigned i = 0; i < files; ++i) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(PT_SEARCH_FLOW_STRING_FILE + i, path);
        paths.emplace_back(path);
    }
    std::vector<const wchar*> pointers;
    for (const std::u16string& path : paths) pointers.push_back(path.c_str());
    TextSetDownloadFunc(PtSearchFlowDownload, PT_SEARCH_FLOW_STRINGS_PER_FILE);
    TextSetLanguageFiles(LANGUAGE_ENGLISH, files, pointers.data());
}

bool PtSearchFlowBridge(NtSocket* socket, const void* data, unsigned bytes) {
    if (socket != (NtSocket*)&s_ptSearchFlowOtherFd) return IoSocketSend(socket, data, bytes);
    return write(s_ptSearchFlowOtherFd, data, bytes) == (ssize_t)bytes;
}

// 170 {kind, text at its full room of 32 characters, target} as the channel packs it.
std::string PtSearchFlowPost(uint32_t kind, const std::u16string& text, uint32_t target) {
    std::string record;
    for (uint32_t word : {(uint32_t)PARTY_CLI_SEARCH_POST, kind}) record.append((const char*)&word, 4);
    std::u16string room = text;
    room.resize(32, u'\0');
    record.append((const char*)room.data(), 2 * room.size());
    return record.append((const char*)&target, 4);
}

class PtSearchFlowTest : public GmFlowTest {
protected:
    void SetUp() override {
        GmFlowTest::SetUp();
        if (HasFatalFailure()) return;
        m_gl = std::make_unique<GlHeadless>();
        ASSERT_TRUE(m_gl->Open(PT_SEARCH_FLOW_WIDTH, PT_SEARCH_FLOW_HEIGHT));
        ASSERT_TRUE(LoadTables(true));
    }
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        if (m_gameUi) OnGameThread([] { GmContextDestroy(); });
        if (m_context) OnGameThread([] { TextContextReset(); }); // the cache lets go of the string files
        for (HFile held : s_ptSearchFlowHeld) HandleClose(held);
        s_ptSearchFlowHeld.clear();
        if (m_other) MsgConnDestroy(m_other, false, 0);
        if (s_ptSearchFlowOtherFd >= 0) close(s_ptSearchFlowOtherFd);
        s_ptSearchFlowOtherFd = -1;
        MsgTestSetSocketSend(nullptr);
        GmFlowTest::TearDown();
        // Why after the client: its windows read the tables to the end.
        LoadTables(false);
        GmFlowCloseGl(m_gl);
    }
    // The content's table image with the test world's missions (an outpost where parties of eight form), or
    // the placeholder one back.
    static bool LoadTables(bool content) {
        TArray<uint8_t> image;
        if (content) {
            TArray<uint8_t> rows;
            PackUiConstImage(&rows);
            HRiff riff = RiffOpen(RIFF_CREATE_WRITE, rows.Count(), rows.Ptr());
            PackWorldMapRows(riff);
            RiffWrite(riff, &image);
            HandleClose(riff);
        } else {
            ConstImageWritePlaceholder(&image);
        }
        return ConstLoadTables(image.Count(), image.Ptr());
    }
    // A: the second account ("Bo Second") connected to the game peer and encrypted. It only sends: what it
    // is sent stays unread, since the channel's rows are the client's, whose handlers it must not run.
    void ConnectOther() {
        PeerAuthAccount other = {};
        memset(other.sessionKey, 0x42, 16);
        PeerAuthCharacter character = {u"Bo Second", {}, 0, {}};
        memset(character.id, 0xB1, 16);
        other.characters.push_back(character);
        PeerGameAddAccount(m_game, &other);
        MsgTestSetSocketSend(PtSearchFlowBridge);
        s_ptSearchFlowOtherFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        name.sin_port = htons((uint16_t)m_port);
        ASSERT_EQ(connect(s_ptSearchFlowOtherFd, (sockaddr*)&name, sizeof(name)), 0);
        uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
        memset(hello + 24, 0x42, 16);
        memset(hello + 40, 0xB1, 16);
        ASSERT_EQ(write(s_ptSearchFlowOtherFd, hello, sizeof(hello)), (ssize_t)sizeof(hello));
        unsigned blobBytes = 0;
        const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
        m_other = MsgConnCreate((NtSocket*)&s_ptSearchFlowOtherFd, MSG_CHANNEL_GAME, nullptr, blobBytes, blob,
                                0, nullptr);
        ASSERT_NE(m_other, nullptr);
        // Why one read at a time: the seed comes alone, and nothing else is sent before the party player.
        while (MsgConnGetMode(m_other) != MSGCONN_MODE_ENCRYPTED) {
            pollfd wait = {s_ptSearchFlowOtherFd, POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 20000), 1);
            char data[256];
            const ssize_t n = read(s_ptSearchFlowOtherFd, data, sizeof(data));
            ASSERT_GT(n, 0);
            ASSERT_TRUE(MsgConnRecv(m_other, data, (unsigned)n, nullptr));
        }
        ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) >= 2; }));
    }
    // B in the outpost with the toolkit over the GL ES 3 device; A connected; each leads a party of its own.
    // The peer knows one hero of B's account and two henchmen of the outpost before B plays, one of them an
    // agent of the map.
    void Meet() {
        ASSERT_NO_FATAL_FAILURE(Enter());
        OnGameThread([&] {
            unsigned count = 0;
            const PeerContentFile* files = PeerStartupFiles(&count);
            for (unsigned i = 0; i < count; ++i)
                PackWriteArchiveFile(nullptr, files[i].baseId,
                                     std::vector<uint8_t>(files[i].data, files[i].data + files[i].bytes));
            PtSearchFlowRegisterStrings();
            // The game UI context, which keeps the page last shown (the client's interface makes it).
            if (!GmContextExists()) {
                GmContextCreate();
                m_gameUi = true;
            }
            FrameSystemInit(m_gl->Device());
            FrameComputeRootSize(PT_SEARCH_FLOW_WIDTH, PT_SEARCH_FLOW_HEIGHT, 1.0f);
        });
        m_frames = true;
        const PeerGameStep mapInfo = PeerCharRecord(MISSION_SRV_MAP_INFO)
                                         .Word(PT_SEARCH_FLOW_B)
                                         .Word(PACK_WORLD_MAP_OUTPOST)
                                         .Word(MISSION_MAP_OUTPOST)
                                         .Word(1)
                                         .Word(0)
                                         .Word(0)
                                         .Step(0);
        ASSERT_TRUE(PeerGameScriptStart(m_game, {mapInfo}, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                uint32_t player = 0;
                OnGameThread([&] { player = MissionCliGetPlayerId(); });
                if (player != PT_SEARCH_FLOW_B) Frame();
                return player == PT_SEARCH_FLOW_B;
            },
            0));
        ASSERT_NO_FATAL_FAILURE(MeetFoe());
        ASSERT_NO_FATAL_FAILURE(ConnectOther());
        PeerGameAddSearchHero(m_game, u"Second Hero", PT_SEARCH_FLOW_HERO, 20, 4, 0, u"Tam");
        PeerGameAddSearchHenchman(m_game, PT_SEARCH_FLOW_NOT_HERE);
        PeerGameAddSearchHenchman(m_game, PEER_CHAR_FOE);
        ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Second Hero", PT_SEARCH_FLOW_B));
        ASSERT_TRUE(PumpUntil([&] {
            uint32_t own = 0;
            OnGameThread([&] { own = PartyCliGetOwnPartyId(); });
            return own == 1;
        }));
        ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Bo Second", PT_SEARCH_FLOW_A));
    }
    // Frames (the client's and the toolkit's, which decodes texts) until done holds (read on the game
    // thread).
    bool Until(const std::function<bool()>& done) {
        return PumpUntil(
            [&] {
                bool now = false;
                OnGameThread([&] { now = done(); });
                if (now) return true;
                Frame();
                OnGameThread([] { GmFlowToolkitFrame(GM_FLOW_FRAME_MS / 1000.0f); });
                return false;
            },
            0);
    }
    void OtherSends(const std::string& record) {
        MsgConnSendStruct(m_other, (unsigned)record.size(), record.data());
        MsgConnFlush(m_other);
    }
    static std::string Words(std::initializer_list<uint32_t> words) {
        std::string record;
        for (uint32_t word : words) record.append((const char*)&word, 4);
        return record;
    }
    GlPicture Render() {
        GlPicture picture;
        OnGameThread([&] {
            GmFlowToolkitFrame(GM_FLOW_FRAME_MS / 1000.0f);
            picture = GmFlowRender(*m_gl, PT_SEARCH_FLOW_BACKGROUND);
        });
        return picture;
    }
    // The ids a hero or henchman page lists, in order (the game thread).
    std::vector<uint32_t> MemberIds(uint32_t page) {
        std::vector<uint32_t> ids;
        const uint32_t list = PtSearchMembersGetList(CtlPageGetPageFrame(Child(PT_SEARCH_CHILD_PAGES), page));
        uint32_t item = 0, code = 0;
        for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
            ids.push_back(code);
        return ids;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    // The entry of a listing in B's list (0 when none; the game thread).
    uint32_t Entry(uint32_t searchId) const {
        const uint32_t list = CtlPageGetPageFrame(Child(PT_SEARCH_CHILD_PAGES), PT_SEARCH_LIST_PARTIES);
        return PtSearchPartyGetEntry(PtSearchPartyGetCategory(list, PT_SEARCH_FLOW_CATEGORY), searchId);
    }

    std::unique_ptr<GlHeadless> m_gl;
    bool m_frames = false, m_gameUi = false;
    MsgConn* m_other = nullptr;
    uint32_t m_window = 0;
};

TEST_F(PtSearchFlowTest, AListsHisPartyBFindsItAsksToJoinAndAAccepts) {
    ASSERT_NO_FATAL_FAILURE(Meet());
    // B's search window from its registry row, over the whole surface.
    unsigned dialog = GM_DIALOGS;
    for (unsigned d = 0; d < GM_DIALOGS; ++d)
        if (std::u16string(GmDialogGetRow(d).name) == u"PartySearch") dialog = d;
    ASSERT_LT(dialog, (unsigned)GM_DIALOGS);
    ASSERT_TRUE(Until([&] { return PartyCliIsLeader(); }));
    OnGameThread([&] {
        const GmDialogRow& row = GmDialogGetRow(dialog);
        m_window = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + dialog, row.frameProc, 0, row.name);
        FrameSetRect(m_window, {0, 0}, {PT_SEARCH_FLOW_WIDTH, PT_SEARCH_FLOW_HEIGHT});
    });
    ASSERT_NE(m_window, 0u);

    // The peer's hero (of B's account) and henchmen (of the outpost, in agent order) fill the other two
    // pages.
    ASSERT_TRUE(Until(
        [&] { return MemberIds(PT_SEARCH_LIST_HEROES) == std::vector<uint32_t>{PT_SEARCH_FLOW_HERO}; }));
    ASSERT_TRUE(Until([&] {
        return MemberIds(PT_SEARCH_LIST_HENCHMEN) ==
               std::vector<uint32_t>{PEER_CHAR_FOE, PT_SEARCH_FLOW_NOT_HERE};
    }));
    OnGameThread([&] {
        // The hero's entry names him by the name of his own the peer's 116 carried.
        const uint32_t heroes =
            PtSearchMembersGetList(CtlPageGetPageFrame(Child(PT_SEARCH_CHILD_PAGES), PT_SEARCH_LIST_HEROES));
        TArray<wchar> coded;
        CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(heroes, PT_SEARCH_FLOW_HERO),
                                          PT_SEARCH_MEMBER_CHILD_NAME),
                            &coded);
        const std::u16string line(coded.Ptr() ? coded.Ptr() : u"", coded.Count());
        EXPECT_NE(line.find(u"Tam"), std::u16string::npos);
        EXPECT_TRUE(CtlPageIsPageEnabled(Child(PT_SEARCH_CHILD_PAGES), PT_SEARCH_LIST_HEROES));
        EXPECT_TRUE(CtlPageIsPageEnabled(Child(PT_SEARCH_CHILD_PAGES), PT_SEARCH_LIST_HENCHMEN));
    });

    // A lists his party: B's party module holds the listing as the peer's 478 carried it (the description as
    // typed) and B's list shows its entry.
    OtherSends(PtSearchFlowPost(PT_SEARCH_FLOW_CATEGORY, PT_SEARCH_FLOW_TEXT, 0));
    ASSERT_TRUE(Until([&] { return Entry(PT_SEARCH_FLOW_A_LISTING) != 0; })) << "A's listing in B's list";
    OnGameThread([&] {
        const PartySearchEntry* entry = PartyCliGetSearchEntry(PT_SEARCH_FLOW_A_LISTING);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->category, PT_SEARCH_FLOW_CATEGORY);
        EXPECT_EQ(std::u16string(entry->description), PT_SEARCH_FLOW_TEXT);
        EXPECT_EQ(std::u16string(entry->leaderName), u"Bo Second");
        EXPECT_EQ(entry->size, 1u);
    });
    // B selects it (as a click on the entry) and asks to join: unlisted, B lists his party naming A's listing
    // (an empty description, the panel's category); the peer lists it and makes the request.
    OnGameThread([&] {
        const uint32_t list = CtlPageGetPageFrame(Child(PT_SEARCH_CHILD_PAGES), PT_SEARCH_LIST_PARTIES);
        const uint32_t section = PtSearchPartyGetCategory(list, PT_SEARCH_FLOW_CATEGORY);
        CtlFrameListSelectItem(FrameGetChild(section, PT_SEARCH_CATEGORY_CHILD_ENTRIES),
                               PT_SEARCH_FLOW_A_LISTING);
    });
    ASSERT_TRUE(Until([&] { return FrameIsShown(Child(5)) && FrameIsEnabled(Child(5)); })) << "button 5";
    OnGameThread([&] { CtlBtnClick(Child(5)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(PARTY_CLI_SEARCH_POST) == 2; }, GM_FLOW_FRAME_MS)) << "B's 170";
    EXPECT_EQ(PeerGameLast(m_game, PARTY_CLI_SEARCH_POST),
              PtSearchFlowPost(PT_SEARCH_FLOW_CATEGORY, u"", PT_SEARCH_FLOW_A_LISTING));
    ASSERT_TRUE(Until([&] { return PartyCliSearchTestSent(PT_SEARCH_FLOW_A_LISTING); })) << "B's request";
    uint32_t ownListing = 0;
    OnGameThread([&] { ownListing = PartyCliGetSearchId(); });
    ASSERT_NE(ownListing, 0u);

    // B's list drawn once the description line shows A's text, against the same list whose description line
    // holds that text as a literal.
    const auto shown = [&] {
        TArray<wchar> text;
        CtlTextMlGetDecodedText(
            FrameGetChild(Entry(PT_SEARCH_FLOW_A_LISTING), PT_SEARCH_PARTY_CHILD_DESCRIPTION), &text);
        const std::u16string all(text.Ptr() ? text.Ptr() : u"", text.Count());
        return all.substr(0, all.find(u'\0'));
    };
    EXPECT_TRUE(Until([&] { return !shown().empty(); })) << "the description decoded";
    const GlPicture drawn = Render();
    // The reference: the description line hidden and, at its place in the entry, a plain text in the colour
    // of a selected entry holding A's text as a literal.
    OnGameThread([&] {
        const uint32_t line =
            FrameGetChild(Entry(PT_SEARCH_FLOW_A_LISTING), PT_SEARCH_PARTY_CHILD_DESCRIPTION);
        MathVec2 at = {}, size = {};
        FrameGetGeometry(line, &at, &size, nullptr, nullptr);
        FrameShow(line, 0);
        const uint32_t literal =
            FrameCreate(FrameGetParent(line), 0x2300, PT_SEARCH_FLOW_LITERAL_CODE, CtlTextProc, 0, nullptr);
        FrameSetRect(literal, at, size);
        FrameShow(literal, 1);
        CtlTextSetColor(literal, PT_SEARCH_FLOW_SELECTED_COLOUR);
        CtlTextSetLiteral(literal, PT_SEARCH_FLOW_TEXT);
    });
    const GlPicture composed = Render();
    unsigned differing = 0;
    for (unsigned y = 0; y < drawn.height; ++y)
        for (unsigned x = 0; x < drawn.width; ++x)
            differing += memcmp(drawn.At(x, y), composed.At(x, y), 3) != 0;
    EXPECT_EQ(differing, 0u);
    if (HasFailure()) {
        drawn.SavePng("PtSearchFlow-drawn");
        composed.SavePng("PtSearchFlow-composed");
    }

    // A accepts by asking B's listing back: B's party joins A's, B's listing goes, A's counts two.
    OtherSends(Words({PARTY_CLI_SEARCH_REQUEST, ownListing}));
    ASSERT_TRUE(Until([&] {
        const PartySearchEntry* entry = PartyCliGetSearchEntry(PT_SEARCH_FLOW_A_LISTING);
        return PartyCliGetOwnPartyId() == PT_SEARCH_FLOW_A_PARTY && entry && entry->size == 2 &&
               !PartyCliGetSearchEntry(ownListing) && !PartyCliGetSearchId();
    })) << "B in A's party";
    OnGameThread([&] {
        EXPECT_FALSE(PartyCliIsLeader());
        EXPECT_FALSE(PartyCliSearchTestSent(PT_SEARCH_FLOW_A_LISTING));
        EXPECT_EQ(Entry(ownListing), 0u);
    });
    EXPECT_EQ(Count(PARTY_CLI_SEARCH_POST), 2u) << "A's and B's, once each";

    // The hero page chosen (as a click on its tab), the window closed and opened again: it shows that page.
    OnGameThread([&] {
        const uint32_t pages = Child(PT_SEARCH_CHILD_PAGES);
        CtlPageSelectPage(pages, PT_SEARCH_LIST_HEROES);
        FrameNotify(pages, CTL_PAGE_NOTIFY_SELECTED, PT_SEARCH_LIST_HEROES, 0);
        FrameDestroy(m_window);
        const GmDialogRow& row = GmDialogGetRow(dialog);
        m_window = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + dialog, row.frameProc, 0, row.name);
        EXPECT_EQ(CtlPageGetCurrentPage(Child(PT_SEARCH_CHILD_PAGES)), (int32_t)PT_SEARCH_LIST_HEROES);
    });
}

} // namespace
