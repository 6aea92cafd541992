// PtRosterFlowTest.cpp: the own party's roster against the game peer's parties over loopback: the client and
// a second account's bare connection each lead a party of their own. As the inviting side, the client sets
// its party's mode, invites the other player by target (declined) and by typed name, the roster lists the
// sent invitation; the other player accepts and the roster lists both players and no invitation; the client
// removes him and the roster lists the client alone; after each step the roster, drawn headless by GL ES 3,
// equals the picture composed of its entries' art at their rows. As the invited side, the client's join
// panel lists the other player's invitation; the client declines it, joins the next one, its roster lists
// both players, it marks itself ready, and it is removed again. A non-player target comes in as a henchman.
// As the leader in the outpost, the client's start (clicked by the game view's 0x100001aa) goes out as 165;
// the peer locks the party, the chosen mission follows as 166 and the peer answers it with the mission's game
// map, where the party window made again shows the roster; the formation's roster before and the window's
// after are drawn and compared with the composed pictures. In the whole game view, the leader's start is
// answered with two offered missions: the view's selection dialog opens, the second mission chosen there goes
// out as 166, the peer locks the party (441) and takes it to that mission's game map, where the view's party
// window made again shows the roster (both drawn and compared as above).
// Each request the client sends is checked byte for byte as the peer read it.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGame.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Ui/Controls/DnStat.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmSelectMission.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtEntry.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Party/PtUtil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t PT_FLOW_PLAYER = 2, PT_FLOW_OTHER = 8;
// The parties the peer gives them (ids from 1, in the order they begin to play).
constexpr uint32_t PT_FLOW_OWN_PARTY = 1, PT_FLOW_OTHER_PARTY = 2;
// The picture A's roster is drawn into, and where the roster lies in it.
constexpr unsigned PT_FLOW_WIDTH = 800, PT_FLOW_HEIGHT = 600;
constexpr uint32_t PT_FLOW_BACKGROUND = 0xFF000000;
constexpr float PT_FLOW_ROSTER_X = 200, PT_FLOW_ROSTER_Y = 150, PT_FLOW_ROSTER_W = 300,
                PT_FLOW_ROSTER_H = 300;
// The child codes of the game view's HUD and dialogs lie below this.
constexpr uint32_t PT_FLOW_VIEW_CODES = 256;
// The art a player entry shows at its row: its status bar's border (one colour over the bar) and, on the
// client's own entry, the ready button's body and face (one file of one colour).
constexpr uint32_t PT_FLOW_STATUS_ART = 205438, PT_FLOW_READY_ART = 301099;

// A rectangle of pixels, rows top first, the ends past the last pixel.
struct PtFlowBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
int s_ptFlowOtherFd = -1;

bool PtFlowBridge(NtSocket* socket, const void* data, unsigned bytes) {
    if (socket != (NtSocket*)&s_ptFlowOtherFd) return IoSocketSend(socket, data, bytes);
    return write(s_ptFlowOtherFd, data, bytes) == (ssize_t)bytes;
}

class PtRosterFlowTest : public GmFlowViewTest {
protected:
    PtRosterFlowTest() {
        m_width = PT_FLOW_WIDTH;
        m_height = PT_FLOW_HEIGHT;
        m_background = PT_FLOW_BACKGROUND;
    }
    void TearDown() override {
        if (m_frames) OnGameThread([] { DnStatSetEnabled(1); }); // a test that made the game view turned it off
        GmFlowViewTest::TearDown();
    }
    void FramesGone() override {
        if (m_other) MsgConnDestroy(m_other, false, 0);
        if (s_ptFlowOtherFd >= 0) close(s_ptFlowOtherFd);
        s_ptFlowOtherFd = -1;
        MsgTestSetSocketSend(nullptr);
    }
    // The second account ("Bo Second") connected to the game peer and encrypted. It only sends: what it is
    // sent stays unread, since the channel's rows are the client's, whose handlers it must not run.
    void ConnectOther() {
        PeerAuthAccount other = {};
        memset(other.sessionKey, 0x42, 16);
        PeerAuthCharacter character = {u"Bo Second", {}, 0, {}};
        memset(character.id, 0xB1, 16);
        other.characters.push_back(character);
        PeerGameAddAccount(m_game, &other);
        MsgTestSetSocketSend(PtFlowBridge);
        s_ptFlowOtherFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        name.sin_port = htons((uint16_t)m_port);
        ASSERT_EQ(connect(s_ptFlowOtherFd, (sockaddr*)&name, sizeof(name)), 0);
        uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
        memset(hello + 24, 0x42, 16);
        memset(hello + 40, 0xB1, 16);
        ASSERT_EQ(write(s_ptFlowOtherFd, hello, sizeof(hello)), (ssize_t)sizeof(hello));
        unsigned blobBytes = 0;
        const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
        m_other = MsgConnCreate((NtSocket*)&s_ptFlowOtherFd, MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0,
                                nullptr);
        ASSERT_NE(m_other, nullptr);
        // Why one read at a time: the seed comes alone, and nothing else is sent before the party player.
        while (MsgConnGetMode(m_other) != MSGCONN_MODE_ENCRYPTED) {
            pollfd wait = {s_ptFlowOtherFd, POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 20000), 1);
            char data[256];
            const ssize_t n = read(s_ptFlowOtherFd, data, sizeof(data));
            ASSERT_GT(n, 0);
            ASSERT_TRUE(MsgConnRecv(m_other, data, (unsigned)n, nullptr));
        }
        ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) >= 2; }));
    }
    // The client's player (in an outpost) and the other player each leading a party of their own; with
    // agents, the peer's map entry first (the player's agent and a non-player character, the foe).
    void Meet(bool agents = false) {
        ASSERT_NO_FATAL_FAILURE(Enter());
        // The toolkit over the GL ES 3 device, with the start-up content a log-in brings (the art among it).
        StartFrames();
        // The client's player in an outpost, where the roster lists invitations (played before the other
        // connection comes, as a script goes to the newest).
        ASSERT_NO_FATAL_FAILURE(TellMap(PT_FLOW_PLAYER, 148, MISSION_MAP_OUTPOST));
        if (agents) ASSERT_NO_FATAL_FAILURE(MeetFoe());
        ASSERT_NO_FATAL_FAILURE(ConnectOther());
        ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Second Hero", PT_FLOW_PLAYER));
        ASSERT_TRUE(PumpUntil([&] {
            uint32_t own = 0;
            OnGameThread([&] { own = PartyCliGetOwnPartyId(); });
            return own == PT_FLOW_OWN_PARTY;
        }));
        ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Bo Second", PT_FLOW_OTHER));
    }
    // Frames until roster (the test's own roster when 0) counts the members of each type so (the types not
    // named: none).
    bool RosterShows(std::initializer_list<std::pair<uint32_t, uint32_t>> typeCounts, uint32_t roster = 0) {
        return PumpUntil(
            [&] {
                PtRosterCounts counts = {};
                OnGameThread([&] { PtRosterGetCounts(roster ? roster : m_roster, &counts); });
                uint32_t wanted[PT_MEMBER_TYPES] = {};
                for (const auto& [type, count] : typeCounts) wanted[type] = count;
                if (std::equal(std::begin(wanted), std::end(wanted), std::begin(counts.count))) return true;
                Frame();
                return false;
            },
            0);
    }
    bool RosterShows(uint32_t players, uint32_t invitesOut) {
        return RosterShows({{PT_MEMBER_PLAYER, players}, {PT_MEMBER_INVITE_OUT, invitesOut}});
    }
    // Frames until the client's own party is party, then the roster made again for it. Why again: a roster
    // of the own party keeps the party it was made for; the window that holds it makes it anew when the own
    // party changes.
    bool OwnPartyBecomes(uint32_t party) {
        const bool became = PumpUntil(
            [&] {
                uint32_t own = 0;
                OnGameThread([&] { own = PartyCliGetOwnPartyId(); });
                if (own != party) Frame();
                return own == party;
            },
            0);
        OnGameThread([&] {
            FrameDestroy(m_roster);
            m_roster = FrameCreate(0, 0, 1, PtRosterProc, 0, nullptr);
            FrameSetRect(m_roster, {PT_FLOW_ROSTER_X, PT_FLOW_ROSTER_Y},
                         {PT_FLOW_ROSTER_W, PT_FLOW_ROSTER_H});
        });
        return became && m_roster;
    }
    // The other player's request of words, as its client would send it.
    void OtherSends(std::initializer_list<uint32_t> words) {
        const std::vector<uint32_t> record(words);
        MsgConnSendStruct(m_other, (unsigned)(4 * record.size()), record.data());
        MsgConnFlush(m_other);
    }
    // An invite panel made for one request (each panel allows one a second), with its target or typed name,
    // and its button clicked (the game thread).
    static void InviteFromPanel(uint32_t code, uint32_t kind, uint32_t id, const wchar* name) {
        const uint32_t invite = FrameCreate(0, 0, code, PtInviteProc, 0, nullptr);
        if (kind) PtInviteSetTarget(invite, kind, id);
        if (name) {
            const uint32_t edit = FrameGetChild(invite, PT_INVITE_CHILD_EDIT);
            CtlEditSetText(edit, name);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        }
        CtlBtnClick(FrameGetChild(invite, PT_INVITE_CHILD_BUTTON));
    }

    // The peer's record of message id once it came (empty when it never did).
    std::string Record(uint32_t id) {
        EXPECT_TRUE(PumpUntil([&] { return Count(id) > 0; }, GM_FLOW_FRAME_MS)) << "message " << id;
        return PeerGameLast(m_game, id);
    }
    static std::string Words(std::initializer_list<uint32_t> words) {
        std::string record;
        for (uint32_t word : words) record.append((const char*)&word, 4);
        return record;
    }

    // A toolkit frame, then the picture.
    GlPicture Render() override {
        OnGameThread([] { GmFlowToolkitFrame(GM_FLOW_FRAME_MS / 1000.0f); });
        return GmFlowViewTest::Render();
    }

    // Where frame lies in the picture, from its place in its parent's client area, that area's origin on the
    // root (frame units, y up; a dialog's border and title inset it) and the root's size (the game thread).
    static PtFlowBox PixelBox(uint32_t frame) {
        MathVec2 at = {}, size = {}, root = {};
        FrameGetGeometry(frame, &at, &size, nullptr, nullptr);
        if (const uint32_t parent = FrameGetParent(frame)) {
            MathVec2 origin = {};
            FrameMapPoint(&origin, parent, {0, 0}, 0);
            at.x += origin.x, at.y += origin.y;
        }
        FrameGetRootSize(&root);
        const float sx = PT_FLOW_WIDTH / root.x, sy = PT_FLOW_HEIGHT / root.y;
        return {(int)lroundf(at.x * sx), (int)lroundf(PT_FLOW_HEIGHT - (at.y + size.y) * sy),
                (int)lroundf((at.x + size.x) * sx), (int)lroundf(PT_FLOW_HEIGHT - at.y * sy)};
    }
    // A's roster drawn, against the picture composed of what lies behind it (the background, or the body of
    // the window that holds it) and, at each player entry's row, its status bar and ready button in their
    // art's colours: equal over the roster's whole rectangle but for a pixel on each side of a composed edge
    // (where the toolkit's rounding of fractional units to pixels may fall either way).
    void ExpectRosterPicture(const char* step, uint32_t behind = PT_FLOW_BACKGROUND) {
        SCOPED_TRACE(step);
        const GlPicture drawn = Render();
        GlPicture composed;
        composed.width = drawn.width, composed.height = drawn.height;
        composed.rgba.assign(drawn.rgba.size(), 0);
        std::vector<bool> edge(composed.width * composed.height, false);
        auto fill = [&](const PtFlowBox& box, uint32_t argb) {
            for (int y = box.y0 - 1; y <= box.y1; ++y)
                for (int x = box.x0 - 1; x <= box.x1; ++x)
                    if (y >= 0 && x >= 0 && y < (int)composed.height && x < (int)composed.width &&
                        (y <= box.y0 || y >= box.y1 - 1 || x <= box.x0 || x >= box.x1 - 1))
                        edge[(size_t)y * composed.width + x] = true;
            for (int y = std::max(box.y0, 0); y < std::min(box.y1, (int)composed.height); ++y)
                for (int x = std::max(box.x0, 0); x < std::min(box.x1, (int)composed.width); ++x) {
                    uint8_t* pixel = &composed.rgba[((size_t)y * composed.width + x) * 4];
                    pixel[0] = (uint8_t)(argb >> 16), pixel[1] = (uint8_t)(argb >> 8),
                    pixel[2] = (uint8_t)argb, pixel[3] = 0xFF;
                }
        };
        PtFlowBox roster;
        unsigned rows = 0;
        OnGameThread([&] {
            roster = PixelBox(m_roster);
            fill(roster, behind);
            std::fill(edge.begin(), edge.end(), false);
            const uint32_t players = FrameGetChild(m_roster, PT_ROSTER_CHILD_PLAYERS);
            uint32_t item = 0, code = 0;
            for (CtlFrameListGetRelatedItem(players, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
                 CtlFrameListGetRelatedItem(players, CTL_FRAMELIST_REL_NEXT, code, &item, &code)) {
                const uint32_t status = FrameGetChild(item, PT_PLAYER_CHILD_STATUS);
                if (!status || !FrameIsShown(status)) continue;
                fill(PixelBox(status), PackFlatArtColor(PT_FLOW_STATUS_ART, 0));
                ++rows;
                const uint32_t ready = FrameGetChild(item, PT_PLAYER_CHILD_READY);
                if (const uint32_t button = ready ? FrameGetChild(ready, CTL_MENU_BUTTON) : 0)
                    fill(PixelBox(button), PackFlatArtColor(PT_FLOW_READY_ART, 0));
            }
        });
        PtRosterCounts counts = {};
        OnGameThread([&] { PtRosterGetCounts(m_roster, &counts); });
        EXPECT_EQ(rows, counts.count[PT_MEMBER_PLAYER]) << "a row for each player";
        ASSERT_LT(roster.x0, roster.x1);
        unsigned differing = 0;
        for (int y = std::max(roster.y0, 0); y < std::min(roster.y1, (int)drawn.height); ++y)
            for (int x = std::max(roster.x0, 0); x < std::min(roster.x1, (int)drawn.width); ++x)
                differing +=
                    !edge[(size_t)y * drawn.width + x] && memcmp(drawn.At(x, y), composed.At(x, y), 3) != 0;
        EXPECT_EQ(differing, 0u);
        if (differing) {
            drawn.SavePng((std::string("PtRosterFlow-") + step + "-drawn").c_str());
            composed.SavePng((std::string("PtRosterFlow-") + step + "-composed").c_str());
        }
    }

    // The frame drawn over its whole rectangle (but for a pixel at each edge) in the colour of one-colour
    // art.
    void ExpectArtOver(uint32_t frame, uint32_t art) {
        const GlPicture drawn = Render();
        PtFlowBox box;
        OnGameThread([&] { box = PixelBox(frame); });
        ASSERT_LT(box.x0 + 2, box.x1);
        ASSERT_LT(box.y0 + 2, box.y1);
        const uint32_t argb = PackFlatArtColor(art, 0);
        const uint8_t rgb[3] = {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb};
        unsigned differing = 0;
        for (int y = std::max(box.y0 + 1, 0); y < std::min(box.y1 - 1, (int)drawn.height); ++y)
            for (int x = std::max(box.x0 + 1, 0); x < std::min(box.x1 - 1, (int)drawn.width); ++x)
                differing += memcmp(drawn.At(x, y), rgb, 3) != 0;
        EXPECT_EQ(differing, 0u) << "art " << art;
        if (differing) drawn.SavePng("PtRosterFlow-art");
    }

    MsgConn* m_other = nullptr;
    uint32_t m_roster = 0;
};

TEST_F(PtRosterFlowTest, TheOtherPlayerInvitedJoinsAndIsRemovedAgain) {
    ASSERT_NO_FATAL_FAILURE(Meet());
    OnGameThread([&] { m_roster = FrameCreate(0, 0, 1, PtRosterProc, 0, nullptr); });
    ASSERT_NE(m_roster, 0u);
    OnGameThread([&] {
        FrameSetRect(m_roster, {PT_FLOW_ROSTER_X, PT_FLOW_ROSTER_Y}, {PT_FLOW_ROSTER_W, PT_FLOW_ROSTER_H});
    });
    ASSERT_TRUE(RosterShows(1, 0));
    ExpectRosterPicture("alone");

    // The party's mode switched on with the mode panel's first button.
    OnGameThread([&] {
        const uint32_t mode = FrameCreate(0, 0, 4, PtModePanelProc, 0, nullptr);
        FrameMsgMouse mouse = {};
        mouse.button = 0, mouse.over = 1, mouse.buttonState = 1;
        FrameMsgSend(FrameArg(FrameGetChild(mode, PT_MODE_CHILD_ON)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse,
                     nullptr);
    });
    EXPECT_EQ(Record(PARTY_CLI_SET_MODE), Words({PARTY_CLI_SET_MODE, 1}));

    // The other player invited as the panel's target; he declines.
    OnGameThread([&] { InviteFromPanel(5, 2, PT_FLOW_OTHER, nullptr); });
    EXPECT_EQ(Record(PARTY_CLI_INVITE_PLAYER), Words({PARTY_CLI_INVITE_PLAYER, PT_FLOW_OTHER}));
    ASSERT_TRUE(RosterShows(1, 1));
    OtherSends({PARTY_CLI_DECLINE_INVITE, PT_FLOW_OWN_PARTY});
    ASSERT_TRUE(RosterShows(1, 0));

    // The name typed into the invite panel and the invite button clicked.
    OnGameThread([&] { InviteFromPanel(2, 0, 0, u"Bo Second"); });
    std::u16string name = u"Bo Second";
    name.resize(PARTY_NAME_CHARS, u'\0');
    EXPECT_EQ(Record(PARTY_CLI_INVITE_NAME),
              Words({PARTY_CLI_INVITE_NAME}) + std::string((const char*)name.data(), 2 * name.size()));
    ASSERT_TRUE(RosterShows(1, 1));
    ExpectRosterPicture("invited");
    OtherSends({PARTY_CLI_ACCEPT_INVITE, PT_FLOW_OWN_PARTY});
    ASSERT_TRUE(RosterShows(2, 0));
    PtRosterCounts counts = {};
    OnGameThread([&] { PtRosterGetCounts(m_roster, &counts); });
    EXPECT_EQ(counts.total, 2u);
    ExpectRosterPicture("joined");

    // The other player selected and the remove button clicked.
    OnGameThread([&] {
        const uint32_t remove = FrameCreate(0, 0, 3, PtButtonsProc, PARTY_BUTTON_REMOVE, nullptr);
        const PartySelection other = {PT_MEMBER_PLAYER, 1, PT_FLOW_OTHER};
        FrameSendMsg(remove, PT_BUTTONS_MSG_SET_SELECTION, (uintptr_t)&other, nullptr);
        CtlBtnClick(remove);
    });
    EXPECT_EQ(Record(PARTY_CLI_KICK_PLAYER), Words({PARTY_CLI_KICK_PLAYER, PT_FLOW_OTHER}));
    ASSERT_TRUE(RosterShows(1, 0));
    ExpectRosterPicture("removed");
}

TEST_F(PtRosterFlowTest, InvitedTheClientDeclinesJoinsMarksItselfReadyAndIsRemoved) {
    ASSERT_NO_FATAL_FAILURE(Meet(true));
    uint32_t join = 0;
    OnGameThread([&] {
        m_roster = FrameCreate(0, 0, 1, PtRosterProc, 0, nullptr);
        join = FrameCreate(0, 0, 2, PtJoinProc, 0, nullptr);
    });
    ASSERT_NE(m_roster, 0u);
    ASSERT_NE(join, 0u);
    uint32_t invites = 0;
    OnGameThread([&] { invites = CtlViewGetPage(FrameGetChild(join, PT_JOIN_CHILD_VIEW)); });
    ASSERT_NE(invites, 0u);
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}}));
    // Each join or decline click, once the panel lists the other party's invitation (selected, as the first).
    auto answerInvitation = [&](uint32_t button) {
        OtherSends({PARTY_CLI_INVITE_PLAYER, PT_FLOW_PLAYER});
        ASSERT_TRUE(RosterShows({{PT_MEMBER_INVITE_IN, 1}}, invites));
        OnGameThread([&] {
            EXPECT_TRUE(FrameIsShown(FrameGetChild(join, button)));
            EXPECT_TRUE(FrameIsEnabled(FrameGetChild(join, button)));
            CtlBtnClick(FrameGetChild(join, button));
        });
    };

    ASSERT_NO_FATAL_FAILURE(answerInvitation(PT_JOIN_CHILD_DECLINE));
    EXPECT_EQ(Record(PARTY_CLI_DECLINE_INVITE), Words({PARTY_CLI_DECLINE_INVITE, PT_FLOW_OTHER_PARTY}));
    ASSERT_TRUE(RosterShows({}, invites));
    ASSERT_NO_FATAL_FAILURE(answerInvitation(PT_JOIN_CHILD_JOIN));
    EXPECT_EQ(Record(PARTY_CLI_ACCEPT_INVITE), Words({PARTY_CLI_ACCEPT_INVITE, PT_FLOW_OTHER_PARTY}));
    ASSERT_TRUE(RosterShows({}, invites));
    ASSERT_TRUE(OwnPartyBecomes(PT_FLOW_OTHER_PARTY));
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 2}}));

    // Ready, picked from the menu of the client's own entry (the other player's entry has none); the button
    // is drawn in its art.
    uint32_t ready = 0;
    OnGameThread([&] {
        const uint32_t players = FrameGetChild(m_roster, PT_ROSTER_CHILD_PLAYERS);
        const uint32_t other = CtlFrameListGetItemFrameId(players, PT_FLOW_OTHER);
        EXPECT_TRUE(other && !FrameGetChild(other, PT_PLAYER_CHILD_READY));
        const uint32_t entry = CtlFrameListGetItemFrameId(players, PT_FLOW_PLAYER);
        ready = entry ? FrameGetChild(entry, PT_PLAYER_CHILD_READY) : 0;
    });
    ASSERT_NE(ready, 0u);
    ExpectArtOver(FrameGetChild(ready, CTL_MENU_BUTTON), PT_FLOW_READY_ART);
    OnGameThread([&] { FrameNotify(ready, UI_CTL_DROP_MENU_NOTIFY_PICKED, 1, 0); });
    EXPECT_EQ(Record(PARTY_CLI_PLAYER_OPTION), Words({PARTY_CLI_PLAYER_OPTION, 1}));

    // The other player, now the leader, removes the client.
    OtherSends({PARTY_CLI_KICK_PLAYER, PT_FLOW_PLAYER});
    ASSERT_TRUE(OwnPartyBecomes(PT_FLOW_OTHER_PARTY + 1));
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}}));
}

TEST_F(PtRosterFlowTest, ANonPlayerTargetIsInvitedAsAHenchman) {
    ASSERT_NO_FATAL_FAILURE(Meet(true));
    OnGameThread([&] { m_roster = FrameCreate(0, 0, 1, PtRosterProc, 0, nullptr); });
    ASSERT_NE(m_roster, 0u);
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}}));
    PeerGameSetPartyHenchman(m_game, PEER_CHAR_FOE, u"Hired Blade");
    OnGameThread([&] { InviteFromPanel(2, 1, PEER_CHAR_FOE, nullptr); });
    EXPECT_EQ(Record(PARTY_CLI_INVITE_AGENT), Words({PARTY_CLI_INVITE_AGENT, PEER_CHAR_FOE}));
    EXPECT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}, {PT_MEMBER_HENCHMAN, 1}}));
}

TEST_F(PtRosterFlowTest, TheLeadersStartTakesThePartyIntoTheMissionsGameMap) {
    ASSERT_NO_FATAL_FAILURE(Meet());
    // The peer takes the request (483, which the formation shows no box for) and the party into the mission
    // at once: the membership lock (441).
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_ENTER_MISSION,
                                  {PeerCharRecord(PARTY_SRV_REQUEST_CODE).Word(PARTY_RESULT_OK).Step(0),
                                   PeerCharRecord(PARTY_SRV_ENTERED).Step(0)}));
    // The chosen mission (166) answered with the mission's game map.
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_ENTER_MISSION_CHOICE,
                                  {PeerCharRecord(MISSION_SRV_MAP_INFO)
                                       .Word(PT_FLOW_PLAYER)
                                       .Word(148)
                                       .Word(MISSION_MAP_GAME)
                                       .Word(1)
                                       .Word(0)
                                       .Word(0)
                                       .Step(0)}));
    uint32_t formation = 0, start = 0, search = 0;
    OnGameThread([&] {
        formation = FrameCreate(0, 0, 6, PtFormationProc, 0, nullptr);
        FrameSetRect(formation, {PT_FLOW_ROSTER_X, PT_FLOW_ROSTER_Y}, {PT_FLOW_ROSTER_W, PT_FLOW_ROSTER_H});
        start = FrameGetChild(formation, PT_FORM_CHILD_START);
        search = FrameGetChild(formation, PT_FORM_CHILD_SEARCH);
    });
    ASSERT_NE(start, 0u);
    auto usable = [&](uint32_t button) {
        bool shown = false;
        OnGameThread([&] { shown = FrameIsShown(button) && FrameIsEnabled(button); });
        return shown;
    };
    EXPECT_TRUE(usable(start)) << "the idle leader's start button";
    EXPECT_TRUE(usable(search));
    OnGameThread([&] { m_roster = CtlViewGetPage(FrameGetChild(FrameGetChild(formation, PT_FORM_CHILD_HOLDER), PT_HOLDER_CHILD_VIEW)); });
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}}));
    ExpectRosterPicture("outpost");

    // The game view's 0x100001aa {mission} with flag 0x40 clear clicks start: the outpost's mission (its
    // flags ask no list, the outpost is no special one) goes out as 165; on the peer's lock the chosen
    // mission follows as 166.
    const uint32_t mission = 0x123;
    OnGameThread([&] { FrameBroadcastMsg(UI_MSG_GAME_1AA, (uintptr_t)&mission, nullptr); });
    EXPECT_EQ(Record(PARTY_CLI_ENTER_MISSION), Words({PARTY_CLI_ENTER_MISSION, 1}));
    EXPECT_EQ(Record(PARTY_CLI_ENTER_MISSION_CHOICE), Words({PARTY_CLI_ENTER_MISSION_CHOICE, mission, 0, 0}));
    // The locked party is busy: neither start nor search shows.
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool busy = false;
            OnGameThread([&] { busy = PartyCliIsBusy(); });
            if (!busy) Frame();
            return busy;
        },
        0));
    EXPECT_FALSE(usable(start));
    EXPECT_FALSE(usable(search));
    EXPECT_EQ(Count(PARTY_CLI_ENTER_MISSION), 1u) << "one start";

    // The peer takes the party into the chosen mission's game map; the game view makes the party window again.
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint32_t map = 0;
            OnGameThread([&] { map = MissionCliGetMap(); });
            if (map != MISSION_MAP_GAME) Frame();
            return map == MISSION_MAP_GAME;
        },
        0));
    uint32_t window = 0;
    OnGameThread([&] {
        FrameDestroy(formation);
        window = FrameCreate(0, 0x20, 100, PtFrameProc, 0, nullptr);
        FrameSetRect(window, {PT_FLOW_ROSTER_X, PT_FLOW_ROSTER_Y}, {PT_FLOW_ROSTER_W, PT_FLOW_ROSTER_H});
        const uint32_t view = FrameGetChild(window, PT_FRAME_CHILD_ROSTER_VIEW);
        m_roster = view ? CtlViewGetPage(view) : 0;
    });
    ASSERT_NE(m_roster, 0u) << "the game map's roster view";
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}}));
    ExpectRosterPicture("game map", GmFlowWindowBody(PT_FLOW_BACKGROUND));
}

TEST_F(PtRosterFlowTest, TheLeaderChoosesOneOfTwoOfferedMissionsAndTheViewsPartyWindowShowsTheMapsRoster) {
    ASSERT_NO_FATAL_FAILURE(Meet());
    // The peer takes the start (165: 483) and offers two missions with one foe option (471); it answers the
    // choice (166) by locking the party (441) and taking it to the chosen mission's game map.
    constexpr uint32_t first = 0x120, second = 148, foe = 5;
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_ENTER_MISSION,
                                  {PeerCharRecord(PARTY_SRV_REQUEST_CODE).Word(PARTY_RESULT_OK).Step(0),
                                   PeerCharRecord(PARTY_SRV_MISSION_CHOICES)
                                       .Halves({first, second})
                                       .Repeat(1)
                                       .Word(foe)
                                       .Word(838)
                                       .Word(839)
                                       .Step(0)}));
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_ENTER_MISSION_CHOICE,
                                  {PeerCharRecord(PARTY_SRV_ENTERED).Step(0),
                                   PeerCharRecord(MISSION_SRV_MAP_INFO)
                                       .Word(PT_FLOW_PLAYER)
                                       .Word(second)
                                       .Word(MISSION_MAP_GAME)
                                       .Word(1)
                                       .Word(0)
                                       .Word(0)
                                       .Step(0)}));
    // The game view with its party window (the formation, as in the outpost), drawn without the world. Its
    // download status stays off: this run has no download archive to track.
    uint32_t view = 0, window = 0, start = 0;
    OnGameThread([&] {
        DnStatSetEnabled(0);
        view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
        FrameEnableRender3D(view, 0);
        GmViewPartyWindowShow(view, true);
        window = FrameGetChild(view, GM_HUD_PARTY);
        if (!window) return;
        FrameSetRect(window, {PT_FLOW_ROSTER_X, PT_FLOW_ROSTER_Y}, {PT_FLOW_ROSTER_W, PT_FLOW_ROSTER_H});
        const uint32_t formation = FrameGetChild(window, PT_FRAME_CHILD_FORMATION);
        start = formation ? FrameGetChild(formation, PT_FORM_CHILD_START) : 0;
    });
    ASSERT_NE(window, 0u);
    ASSERT_NE(start, 0u) << "the idle leader's start button";
    OnGameThread([&] {
        const uint32_t formation = FrameGetChild(window, PT_FRAME_CHILD_FORMATION);
        m_roster = CtlViewGetPage(FrameGetChild(FrameGetChild(formation, PT_FORM_CHILD_HOLDER), PT_HOLDER_CHILD_VIEW));
    });
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}}));
    // The view's other children hidden for the pictures: the window is drawn over the background alone.
    auto windowAlone = [&] {
        OnGameThread([&] {
            for (uint32_t code = 0; code < PT_FLOW_VIEW_CODES; ++code)
                if (const uint32_t child = code == GM_HUD_PARTY ? 0 : FrameGetChild(view, code)) FrameShow(child, 0);
        });
    };
    windowAlone();
    ExpectRosterPicture("view outpost", GmFlowWindowBody(PT_FLOW_BACKGROUND));
    const uint32_t dialogCode = GM_DIALOG_CHILD_FIRST + GM_DIALOG_SELECT_MISSION;

    // The leader presses start: 165 goes out; the offered missions open the selection dialog, while which
    // start stays disabled.
    OnGameThread([&] { CtlBtnClick(start); });
    EXPECT_EQ(Record(PARTY_CLI_ENTER_MISSION), Words({PARTY_CLI_ENTER_MISSION, 1}));
    uint32_t dialog = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            OnGameThread([&] { dialog = FrameGetChild(view, dialogCode); });
            if (!dialog) Frame();
            return dialog != 0;
        },
        0))
        << "the selection dialog";
    OnGameThread([&] { EXPECT_FALSE(FrameIsEnabled(start)); });

    // The second mission chosen and accepted goes out as 166 with the foe option.
    OnGameThread([&] {
        CtlFrameListSelectItem(CtlViewGetPage(FrameGetChild(dialog, SELECT_MISSION_CHILD_LIST)), second);
        CtlBtnClick(FrameGetChild(dialog, SELECT_MISSION_CHILD_ACCEPT));
    });
    EXPECT_EQ(Record(PARTY_CLI_ENTER_MISSION_CHOICE), Words({PARTY_CLI_ENTER_MISSION_CHOICE, second, foe, 0}));
    OnGameThread([&] { EXPECT_EQ(FrameGetChild(view, dialogCode), 0u) << "the dialog closed"; });

    // Locked and taken to the game map: the party window made again there shows the roster.
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint32_t map = 0, mission = 0;
            OnGameThread([&] { map = MissionCliGetMap(), mission = MissionCliGetMission(); });
            if (map != MISSION_MAP_GAME || mission != second) Frame();
            return map == MISSION_MAP_GAME && mission == second;
        },
        0));
    OnGameThread([&] { EXPECT_TRUE(PartyCliIsBusy()) << "the membership lock"; });
    EXPECT_EQ(Count(PARTY_CLI_ENTER_MISSION_CHOICE), 1u) << "one choice sent";
    OnGameThread([&] {
        GmViewPartyWindowShow(view, false);
        GmViewPartyWindowShow(view, true);
        window = FrameGetChild(view, GM_HUD_PARTY);
        if (!window) return;
        FrameSetRect(window, {PT_FLOW_ROSTER_X, PT_FLOW_ROSTER_Y}, {PT_FLOW_ROSTER_W, PT_FLOW_ROSTER_H});
        const uint32_t rosterView = FrameGetChild(window, PT_FRAME_CHILD_ROSTER_VIEW);
        m_roster = rosterView ? CtlViewGetPage(rosterView) : 0;
    });
    ASSERT_NE(m_roster, 0u) << "the game map's roster view";
    ASSERT_TRUE(RosterShows({{PT_MEMBER_PLAYER, 1}}));
    windowAlone();
    ExpectRosterPicture("view game map", GmFlowWindowBody(PT_FLOW_BACKGROUND));
    OnGameThread([&] { FrameDestroy(view); });
    m_roster = 0;
}

} // namespace
