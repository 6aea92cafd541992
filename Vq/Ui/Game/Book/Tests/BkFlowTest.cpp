// BkFlowTest.cpp: the book window in the game view against the game peer over loopback: the peer gives the
// bag of books and opens the 18-page book (311), the player leafs to page 3 by clicks on the page corner
// played through the toolkit, inserts the carried page with the page's insert button (102: the item leaves
// its bag, the book item's page mask changes and the spread refreshes) and takes it out again (103: a new
// page item in the book bag, the mask as before). The fixture's book rows are the tables in use. Drawn by the
// GL ES 3 back end without a window over the fixture's book art: a resting spread and a spread whose next
// sheet is held mid-curl show the page art (paper, picture, corner, fold strips) where the halves stand, as
// a picture the test composes from the same art at the frames' rectangles. A page of the tray dragged by the
// mouse onto a free slot of the book bag's pane in the inventory window is asked out into that slot (103)
// through the bag window, and the peer puts it there.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerBook.h"
#include "Net/Peers/PeerItemScript.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackBook.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Download/Download.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkArt.h"
#include "Vq/Ui/Game/Book/BkBook.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkPage.h"
#include "Vq/Ui/Game/Book/BkTray.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/Inventory/Inv.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The book table's rows: the fixture's (withFixture) or the placeholder's.
void BkFlowLoadBooks(bool withFixture) {
    const ConstTableList list = ConstItemTables();
    const ConstTable* books = nullptr;
    for (unsigned i = 0; i < list.count; ++i)
        if (!strcmp(list.tables[i].name, "books")) books = &list.tables[i];
    ASSERT_NE(books, nullptr);
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    if (withFixture)
        PackBookWriteRows(writer);
    else
        books->writePlaceholder(writer);
    ConstReader reader(bytes.Ptr(), bytes.Count());
    ASSERT_TRUE(books->read(reader));
    books->commit();
}

// Where the device draws root units: column = x * ax + bx, row (top first) = y * ay + by, in pixels whose
// edges lie at whole numbers.
struct BkFlowMap {
    float ax, bx, ay, by;
};

// The pixels of a drawing of the whole root as the test composes them: the colour the art must show there,
// or nothing where the test does not decide (text, buttons, the rasterised edges of a rectangle, anything
// outside the art it painted).
class BkFlowReference {
public:
    BkFlowReference(unsigned width, unsigned height, const BkFlowMap& map)
        : m_width(width), m_height(height), m_map(map), m_argb((size_t)width * height, 0),
          m_care((size_t)width * height, 1) {}

    // Paints the pixels whose centres lie in rect (root units, y up) with argb at opacity over what is there.
    void Paint(const MathRect& rect, uint32_t argb, float opacity = 1) {
        ForEach(rect, 0, [&](size_t i) {
            uint32_t out = 0xFF000000;
            for (unsigned shift = 0; shift < 24; shift += 8) {
                const float over = float(argb >> shift & 0xFF), under = float(m_argb[i] >> shift & 0xFF);
                out |= uint32_t(std::lround(over * opacity + under * (1 - opacity))) << shift;
            }
            m_argb[i] = out;
        });
        IgnoreEdges(rect);
    }
    // Leaves the pixels of rect widened by margin pixels undecided.
    void Ignore(const MathRect& rect, float margin = 1) {
        ForEach(rect, margin, [&](size_t i) { m_care[i] = 0; });
    }
    // The pixels within one and a half of rect's edges: where an edge at a half unit falls between pixels
    // depends on rasterisation.
    void IgnoreEdges(const MathRect& rect) {
        constexpr float margin = 1.5f;
        Ignore({rect.x0, rect.y0, rect.x0, rect.y1}, margin);
        Ignore({rect.x1, rect.y0, rect.x1, rect.y1}, margin);
        Ignore({rect.x0, rect.y0, rect.x1, rect.y0}, margin);
        Ignore({rect.x0, rect.y1, rect.x1, rect.y1}, margin);
    }
    // Decided pixels of picture that differ from the reference by more than tolerance in a channel; decided
    // counts the decided pixels.
    unsigned Differing(const GlPicture& picture, unsigned tolerance, unsigned* decided) const {
        unsigned wrong = 0;
        *decided = 0;
        for (unsigned y = 0; y < m_height && y < picture.height; ++y)
            for (unsigned x = 0; x < m_width && x < picture.width; ++x) {
                const size_t i = (size_t)y * m_width + x;
                if (!m_care[i] || !m_argb[i]) continue;
                ++*decided;
                const uint8_t* got = picture.At(x, y);
                for (unsigned c = 0; c < 3; ++c)
                    if (std::abs(int(got[c]) - int(m_argb[i] >> (16 - 8 * c) & 0xFF)) > (int)tolerance) {
                        ++wrong;
                        break;
                    }
            }
        return wrong;
    }
    // The reference as a picture for a person to look at: undecided pixels grey.
    GlPicture Picture() const {
        GlPicture picture;
        picture.width = m_width;
        picture.height = m_height;
        picture.rgba.resize((size_t)m_width * m_height * 4);
        for (size_t i = 0; i < m_argb.size(); ++i) {
            const uint32_t argb = m_care[i] && m_argb[i] ? m_argb[i] : 0xFF808080;
            uint8_t* out = &picture.rgba[i * 4];
            out[0] = argb >> 16 & 0xFF;
            out[1] = argb >> 8 & 0xFF;
            out[2] = argb & 0xFF;
            out[3] = 0xFF;
        }
        return picture;
    }

private:
    // Every pixel whose centre lies in rect (root units) widened by margin pixels.
    template <class F> void ForEach(const MathRect& rect, float margin, F f) {
        const float c0 = rect.x0 * m_map.ax + m_map.bx, c1 = rect.x1 * m_map.ax + m_map.bx;
        const float r0 = rect.y0 * m_map.ay + m_map.by, r1 = rect.y1 * m_map.ay + m_map.by;
        const int x0 = std::max(0, (int)std::ceil(std::min(c0, c1) - margin - 0.5f));
        const int x1 = std::min((int)m_width - 1, (int)std::floor(std::max(c0, c1) + margin - 0.5f));
        const int y0 = std::max(0, (int)std::ceil(std::min(r0, r1) - margin - 0.5f));
        const int y1 = std::min((int)m_height - 1, (int)std::floor(std::max(r0, r1) + margin - 0.5f));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) f((size_t)y * m_width + x);
    }

    unsigned m_width, m_height;
    BkFlowMap m_map;
    std::vector<uint32_t> m_argb;
    std::vector<uint8_t> m_care;
};

MathRect BkFlowIntersect(const MathRect& a, const MathRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
// What frame draws of itself over rect, clipped as the toolkit clips it.
MathRect BkFlowDrawn(uint32_t frame, const MathRect& rect) {
    MathRect clip = {};
    FrameGetClipRect(&clip, frame);
    return BkFlowIntersect(rect, clip);
}
uint32_t BkFlowArtColour(unsigned art) {
    return PackFlatArtColor(BkArtGetFileId(art), 0);
}

// A frame that draws the page corner's art over itself: the test's measure of where the device draws.
int32_t BkFlowProbeProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    if (hdr->msgId == FRAME_MSG_CONTENT && msg && (((const FrameMsgContent*)msg)->layerMask & 1) &&
        BkArtIsLoaded(BK_ART_CORNER)) {
        HGrMaterial material = BkArtGetMaterial(BK_ART_CORNER);
        FrameContentAddMaterial(hdr->frameId, ((const FrameMsgContent*)msg)->window, material, {0, 0}, {1, 1},
                                0, nullptr);
        HandleClose(material);
    }
    return 0;
}
constexpr float BK_FLOW_PROBE_SIDE = 40, BK_FLOW_PROBE_GAP = 10;
constexpr float BK_FLOW_PROBE_BOTTOM = 120; // above the HUD's bottom bar
constexpr int32_t BK_FLOW_PROBE_DEPTH = 100;

// The pixel box (columns c0..c1, rows r0..r1, top first) of the pixels of picture within the box given that
// show argb; false when none does.
bool BkFlowFind(const GlPicture& picture, uint32_t argb, unsigned c0, unsigned c1, unsigned r0, unsigned r1,
                GlBox* box) {
    *box = {};
    for (unsigned y = r0; y <= r1 && y < picture.height; ++y)
        for (unsigned x = c0; x <= c1 && x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            if (std::abs(p[0] - int(argb >> 16 & 0xFF)) > 2 || std::abs(p[1] - int(argb >> 8 & 0xFF)) > 2 ||
                std::abs(p[2] - int(argb & 0xFF)) > 2)
                continue;
            if (box->Empty()) *box = {(int)x, (int)y, (int)x, (int)y};
            box->x0 = std::min(box->x0, (int)x);
            box->x1 = std::max(box->x1, (int)x);
            box->y0 = std::min(box->y0, (int)y);
            box->y1 = std::max(box->y1, (int)y);
        }
    return !box->Empty();
}

// The spread of a sheet as its art must show: each half's paper, the left half's picture and corner, the
// right half's empty-page picture and corner (none on the last page), the fold strips over them at their
// opacity; every other child of a half (texts, dividers, buttons) undecided.
void BkFlowComposeSheet(BkFlowReference* reference, uint32_t sheet, int32_t page) {
    for (const uint32_t code : {BK_SHEET_CHILD_LEFT, BK_SHEET_CHILD_RIGHT}) {
        const uint32_t holder = FrameGetChild(sheet, code);
        const uint32_t half = holder ? FrameGetChild(holder, 0) : 0;
        if (!half || !FrameIsVisible(half)) continue;
        const bool left = code == BK_SHEET_CHILD_LEFT;
        const uint32_t picture = PackBookPicture(PACK_BOOK_PAGED, (uint32_t)page - 1);
        const MathRect window = GmFlowWindowRect(half);
        reference->Paint(BkFlowDrawn(half, window), BkFlowArtColour(!left     ? BK_ART_RIGHT
                                                                    : picture ? BK_ART_LEFT_FRAMED
                                                                              : BK_ART_LEFT_PLAIN));
        for (uint32_t child = FrameGetRelated(half, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(half, FRAME_REL_CHILD_NEXT, child)) {
            if (!FrameIsVisible(child)) continue;
            const uint32_t childCode = FrameGetChildCode(child);
            if (left && childCode == BK_LEFT_CHILD_PICTURE) {
                const uint32_t image = FrameGetChild(child, 0);
                reference->Paint(BkFlowDrawn(image, GmFlowWindowRect(image)), PackFlatArtColor(picture, 0));
            } else if (!left && childCode == BK_RIGHT_CHILD_EMPTY) {
                reference->Paint(BkFlowDrawn(child, GmFlowWindowRect(child)),
                                 BkFlowArtColour(BK_ART_EMPTY_PAGE));
            } else {
                reference->Ignore(BkFlowDrawn(child, GmFlowWindowRect(child)));
            }
        }
        if (!left && (uint32_t)page + 1 == BkContextGet()->bookDef.pageCount) continue;
        const MathRect corner = left ? MathRect{window.x0 - 4, window.y1 - 66, window.x0 + 60, window.y1 - 2}
                                     : MathRect{window.x1 - 64, window.y1 - 66, window.x1, window.y1 - 2};
        reference->Paint(BkFlowDrawn(half, corner), BkFlowArtColour(BK_ART_CORNER));
    }
    for (const uint32_t code : {BK_SHEET_CHILD_SHADE_A, BK_SHEET_CHILD_SHADE_B}) {
        const uint32_t strip = FrameGetChild(sheet, code);
        if (!strip || !FrameIsVisible(strip)) continue;
        reference->Paint(BkFlowDrawn(strip, GmFlowWindowRect(strip)),
                         BkFlowArtColour(code == BK_SHEET_CHILD_SHADE_A ? BK_ART_SHADE_A : BK_ART_SHADE_B),
                         FrameGetOpacity(strip));
    }
}

// Where the test puts the book window (root units; the origin at the bottom left), and the spread's bottom
// right corner in it.
constexpr float BK_FLOW_X = 100, BK_FLOW_Y = 100, BK_FLOW_W = 512, BK_FLOW_H = 450;
constexpr float BK_FLOW_CORNER_X = BK_FLOW_X + 480, BK_FLOW_CORNER_Y = BK_FLOW_Y + 30;
constexpr unsigned BK_FLOW_TOLERANCE = 3;        // per channel: blending rounds
constexpr unsigned BK_FLOW_DECIDED_MIN = 100000; // of the spread's 230,400 pixels
constexpr uint32_t BK_FLOW_BAG_KEY = 178;        // the key of bag slot 0; the others follow
constexpr uint32_t BK_FLOW_FREE_SLOT = 6;
constexpr float BK_FLOW_TRAY_SIDE =
    256; // the tray's own size         // the book bag's first free slot: four books, two pages before
constexpr float BK_FLOW_CURL_X = 52; // where the held page's edge is dragged: the strips half faded

class BkFlowTest : public GmFlowViewTest {
protected:
    void TearDown() override {
        GmFlowViewTest::TearDown();
        BkFlowLoadBooks(false);
        DownloadSetEnabled(1);
    }

    uint32_t Window() { return FrameGetChild(m_view, GM_HUD_BOOK); }
    uint32_t Content() { return Window() ? FrameGetChild(Window(), BK_CHILD_CONTENT) : 0; }
    // The half in the resting sheet's page holder of code (BK_SHEET_CHILD_LEFT or _RIGHT).
    uint32_t Half(uint32_t code) {
        const BkBookState state = BkBookGetState(Content());
        if (!state.slots) return 0;
        for (uint32_t s = 0; s < 2; ++s)
            if (state.slots[s].front)
                return FrameGetChild(FrameGetChild(FrameGetChild(Content(), BK_BOOK_CHILD_SHEET0 + s), code),
                                     0);
        return 0;
    }
    bool Settled() {
        const BkBookState state = BkBookGetState(Content());
        return state.turner && state.turner->position == state.turner->target &&
               state.turner->pageFront == state.turner->pageTarget;
    }
    uint32_t Front() { return BkBookGetState(Content()).turner->pageFront; }
    static void Mouse(unsigned id, uint32_t button, float x, float y, uint32_t buttons) {
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        EventMouseData data = {};
        data.button = button;
        data.x = x / root.x;
        data.y = y / root.y;
        data.buttons = buttons;
        const EventHdr hdr = {0, id, sizeof data, nullptr, nullptr};
        FrameMouseOnEvent(&hdr, &data);
    }
    // The book content's spreads as their art must show, the resting sheet first (the moving one is drawn
    // over it); the book buttons undecided (the game thread).
    BkFlowReference Compose(const BkFlowMap& map) {
        BkFlowReference reference(m_gl->Width(), m_gl->Height(), map);
        const BkBookState state = BkBookGetState(Content());
        for (const uint32_t front : {1u, 0u})
            for (uint32_t s = 0; s < 2; ++s)
                if (state.slots[s].front == front && state.slots[s].page > 0)
                    BkFlowComposeSheet(&reference, FrameGetChild(Content(), BK_BOOK_CHILD_SHEET0 + s),
                                       state.slots[s].page);
        for (const uint32_t button : {BK_BOOK_CHILD_CLOSE, BK_BOOK_CHILD_TOC})
            reference.Ignore(GmFlowWindowRect(FrameGetChild(Content(), button)));
        return reference;
    }
    // Draws until the drawing shows what Compose makes of the frames as they stand (the art arrives
    // asynchronously), for at most GM_FLOW_VIEW_LIMIT_MS; the differing pixels of the last drawing. The
    // pictures are saved under name when they differ.
    unsigned DrawnAsComposed(const char* name) {
        unsigned wrong = 0, decided = 0;
        MathVec2 root = {};
        OnGameThread([&] {
            // Two strips of the corner's art along the root's right and top edges, clear of the book and of
            // the HUD's bottom bar: where they show tells where the device draws root units (its drawing need
            // not fill the picture).
            FrameGetRootSize(&root);
            const float side = BK_FLOW_PROBE_SIDE, gap = BK_FLOW_PROBE_GAP;
            for (uint32_t& probe : m_probes)
                if (!probe) {
                    probe = FrameCreate(0, 0, 0, BkFlowProbeProc, 0, nullptr);
                    FrameSetDepthLayer(probe, BK_FLOW_PROBE_DEPTH); // over the whole view
                }
            FrameSetRect(m_probes[0], {root.x - gap - side, BK_FLOW_PROBE_BOTTOM},
                         {side, root.y - gap - BK_FLOW_PROBE_BOTTOM});
            FrameSetRect(m_probes[1], {gap, root.y - gap - side}, {root.x - 3 * gap - 2 * side, side});
        });
        for (uint32_t t = 0; t <= GM_FLOW_VIEW_LIMIT_MS; t += GM_FLOW_VIEW_MS) {
            const GlPicture picture = Render();
            const uint32_t probe = BkFlowArtColour(BK_ART_CORNER);
            GlBox right = {}, top = {};
            const unsigned w = picture.width, h = picture.height;
            const bool found = BkFlowFind(picture, probe, w * 19 / 20, w - 1, 0, h - 1, &right) &&
                               BkFlowFind(picture, probe, 0, w * 9 / 10, 0, h * 3 / 20, &top);
            OnGameThread([&] {
                if (!found) {
                    wrong = w * h;
                    if (t + GM_FLOW_VIEW_MS > GM_FLOW_VIEW_LIMIT_MS) picture.SavePng(name);
                    return;
                }
                const float side = BK_FLOW_PROBE_SIDE, gap = BK_FLOW_PROBE_GAP;
                BkFlowMap map = {};
                map.ax = float(top.x1 + 1 - top.x0) / (root.x - 3 * gap - 2 * side);
                map.bx = top.x0 - gap * map.ax;
                map.ay = -float(right.y1 + 1 - right.y0) / (root.y - gap - BK_FLOW_PROBE_BOTTOM);
                map.by = right.y0 - (root.y - gap) * map.ay;
                const BkFlowReference reference = Compose(map);
                wrong = reference.Differing(picture, BK_FLOW_TOLERANCE, &decided);
                if (wrong && t + GM_FLOW_VIEW_MS > GM_FLOW_VIEW_LIMIT_MS) {
                    picture.SavePng(name);
                    reference.Picture().SavePng((std::string(name) + "-reference").c_str());
                }
            });
            if (!wrong) break;
            Step();
        }
        // Why a floor: a reference that decides almost nothing would pass whatever is drawn.
        EXPECT_GT(decided, BK_FLOW_DECIDED_MIN) << name;
        return wrong;
    }
    uint32_t m_probes[2] = {};

    // The bag of books and the peer's answers, the fixture's rows and art, bookItem opened and placed. Why
    // downloads are off: the item module asks the downloader for a book's pictures when the book arrives,
    // and these runs start no file client; the art is in the archive already.
    void OpenBook(uint32_t bookItem) {
        ItemMsgRegister();
        ASSERT_NO_FATAL_FAILURE(Enter());
        ASSERT_NO_FATAL_FAILURE(MakeView());
        OnGameThread([&] {
            DownloadSetEnabled(0);
            BkFlowLoadBooks(true);
            std::string error;
            ASSERT_TRUE(PackWriteBooks(&error)) << error;
        });
        std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
        for (PeerGameStep& step : PeerBookScript()) played.push_back(std::move(step));
        ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(StepUntilAnswered([] {
            return ItemCliHasInventory() && ItemCliBagGetId(PEER_BOOK_BAG_SLOT) == PEER_BOOK_BAG &&
                   ItemCliValidate(PEER_BOOK_PAGE_ITEM);
        })) << "the bag of books";
        PeerBookAnswersInstall(m_game);
        ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerBookOpenStep(bookItem, PEER_BOOK_SOUND)},
                                        GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(StepUntilAnswered([&] { return Content() != 0; })) << "the book window";
        OnGameThread([&] { FrameSetRect(Window(), {BK_FLOW_X, BK_FLOW_Y}, {BK_FLOW_W, BK_FLOW_H}); });
        Step();
    }
    // A click on the spread's bottom right corner, then frames until the sheet rests.
    void TurnByCorner() {
        OnGameThread([] { Mouse(EVENT_MOUSE_DOWN, 0, BK_FLOW_CORNER_X, BK_FLOW_CORNER_Y, 1); });
        Step();
        OnGameThread([] { Mouse(EVENT_MOUSE_UP, 0, BK_FLOW_CORNER_X, BK_FLOW_CORNER_Y, 0); });
        Step();
        ASSERT_TRUE(StepUntil([&] { return Settled(); })) << "the turn";
    }
};

TEST_F(BkFlowTest, ThePeersBookIsLeafedAndAPageInsertedAndTakenOut) {
    ASSERT_NO_FATAL_FAILURE(OpenBook(PEER_BOOK_ITEM_PAGED));
    OnGameThread([&] {
        EXPECT_EQ(BkContextGet()->bookDef.pageCount, PACK_BOOK_PAGED_PAGES + 1);
        EXPECT_EQ(BkContextGet()->bookDef.pageMask, PEER_BOOK_MASK_PAGED);
    });
    for (uint32_t page = 1; page <= PEER_BOOK_PAGE_ITEM_PAGE + 1; ++page) {
        ASSERT_NO_FATAL_FAILURE(TurnByCorner());
        uint32_t front = 0;
        OnGameThread([&] { front = Front(); });
        ASSERT_EQ(front, page);
    }

    // Page 3 is missing and its page item carried: its insert button sends 102.
    uint32_t insert = 0;
    OnGameThread([&] {
        insert = FrameGetChild(Half(BK_SHEET_CHILD_RIGHT), BK_RIGHT_CHILD_INSERT);
        ASSERT_NE(insert, 0u);
        EXPECT_TRUE(FrameIsVisible(insert));
        CtlBtnClick(insert);
    });
    EXPECT_EQ(Heard(ITEM_CLI_BOOK_REQUEST_WITH_ITEM),
              (std::vector<uint32_t>{PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM, PEER_BOOK_PAGE_ITEM_PAGE}));
    const uint32_t inserted = PEER_BOOK_MASK_PAGED | 1u << PEER_BOOK_PAGE_ITEM_PAGE;
    ASSERT_TRUE(StepUntilAnswered([&] { return BkContextGet()->bookDef.pageMask == inserted; }))
        << "the new mask";
    Step();
    OnGameThread([&] {
        EXPECT_EQ(ItemCliGetProperty648(PEER_BOOK_ITEM_PAGED), inserted);
        EXPECT_FALSE(FrameIsVisible(FrameGetChild(Half(BK_SHEET_CHILD_RIGHT), BK_RIGHT_CHILD_INSERT)))
            << "the half refreshed: the page is in the book";
        EXPECT_EQ(BkCallsGet().findItemOfKind(PackBookPageKind(PACK_BOOK_PAGED, PEER_BOOK_PAGE_ITEM_PAGE), 0),
                  0u)
            << "the page item left its bag";
    });

    // The page can be taken out: the left half's take-out button sends 103, the item module choosing the
    // place.
    OnGameThread([&] {
        const uint32_t takeOut = FrameGetChild(Half(BK_SHEET_CHILD_LEFT), BK_LEFT_CHILD_TAKE_OUT);
        ASSERT_NE(takeOut, 0u);
        EXPECT_TRUE(FrameIsVisible(takeOut));
        CtlBtnClick(takeOut);
    });
    EXPECT_EQ(Heard(ITEM_CLI_BOOK_REQUEST_PAGE),
              (std::vector<uint32_t>{PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM_PAGE, 0, 0xFF}));
    ASSERT_TRUE(StepUntilAnswered([&] {
        return BkContextGet()->bookDef.pageMask == PEER_BOOK_MASK_PAGED &&
               ItemCliValidate(PEER_BOOK_NEW_ITEM_FIRST);
    })) << "the page back in the bag";
    Step();
    OnGameThread([&] {
        EXPECT_TRUE(FrameIsVisible(FrameGetChild(Half(BK_SHEET_CHILD_RIGHT), BK_RIGHT_CHILD_INSERT)))
            << "the page is missing and carried again";
    });
}

} // namespace

TEST_F(BkFlowTest, ARestingSpreadAndAHeldCurlShowThePageArtWhereTheHalvesStand) {
    ASSERT_NO_FATAL_FAILURE(OpenBook(PEER_BOOK_ITEM_PAGED));
    ASSERT_NO_FATAL_FAILURE(TurnByCorner());
    OnGameThread([&] {
        ASSERT_EQ(Front(), 1u);
        // Each colour the reference paints must tell its art from the others and from the background.
        std::vector<uint32_t> colours = {0xFF000000, PackFlatArtColor(PackBookPicture(PACK_BOOK_PAGED, 0), 0),
                                         PackFlatArtColor(PackBookPicture(PACK_BOOK_PAGED, 1), 0)};
        for (unsigned art : {BK_ART_LEFT_FRAMED, BK_ART_RIGHT, BK_ART_CORNER, BK_ART_SHADE_A, BK_ART_SHADE_B})
            colours.push_back(BkFlowArtColour(art));
        std::sort(colours.begin(), colours.end());
        EXPECT_EQ(std::adjacent_find(colours.begin(), colours.end()), colours.end());
    });
    EXPECT_EQ(DrawnAsComposed("BkFlowResting"), 0u);

    // The corner pressed and the page's edge held at BK_FLOW_CURL_X: the next sheet half turned over the
    // resting one, its strips at half their opacity.
    OnGameThread([] { Mouse(EVENT_MOUSE_DOWN, 0, BK_FLOW_CORNER_X, BK_FLOW_CORNER_Y, 1); });
    Step();
    OnGameThread([] { Mouse(EVENT_MOUSE_MOVE, 0, BK_FLOW_X + BK_FLOW_CURL_X, BK_FLOW_CORNER_Y, 1); });
    ASSERT_TRUE(StepUntil([&] {
        const BkTurner* turner = BkBookGetState(Content()).turner;
        return turner->position == BK_FLOW_CURL_X && turner->grabbed != BK_ELEMENT_NONE;
    })) << "the page held";
    OnGameThread([&] {
        const BkBookState state = BkBookGetState(Content());
        for (uint32_t s = 0; s < 2; ++s)
            EXPECT_EQ(state.slots[s].page, state.slots[s].front ? 1 : 2)
                << "the resting and the moving sheet";
        const uint32_t moving =
            FrameGetChild(Content(), BK_BOOK_CHILD_SHEET0 + (state.slots[0].front ? 1 : 0));
        EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(moving, BK_SHEET_CHILD_SHADE_B)), 0.5f);
    });
    EXPECT_EQ(DrawnAsComposed("BkFlowCurl"), 0u);
}

// A page of the tray dragged out by the mouse onto a free slot of the book bag's pane in the inventory
// window: the bag window asks for it there (103 with the bag's id and the slot), and the peer's answer puts a
// new page item in that slot and takes the page out of the tray.
TEST_F(BkFlowTest, ATraysPageDraggedOntoABagSlotIsTakenOutThere) {
    ASSERT_NO_FATAL_FAILURE(OpenBook(PEER_BOOK_ITEM_TRAY));
    uint32_t inventory = 0;
    OnGameThread([&] {
        const FrameMsgKey press = {BK_FLOW_BAG_KEY + PEER_BOOK_BAG_SLOT, 0, 0};
        GmViewKeyDown(m_view, &press);
        inventory = FrameGetChild(m_view, GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY);
    });
    ASSERT_NE(inventory, 0u);
    uint32_t place = 0;
    ASSERT_TRUE(StepUntilAnswered([&] {
        place = FrameGetChild(FrameGetChild(inventory, InvPaneCode(PEER_BOOK_BAG_SLOT)),
                              INV_BAG_CHILD_FIRST_SLOT + BK_FLOW_FREE_SLOT);
        return place != 0;
    })) << "the book bag's pane";
    // Where the view's form would put them (this run loads no form file): the tray at the left, the
    // inventory window at its own size beside it.
    OnGameThread([&] {
        FrameSetRect(Window(), {BK_FLOW_X, BK_FLOW_Y}, {BK_FLOW_TRAY_SIDE, BK_FLOW_TRAY_SIDE});
        MathVec2 size = {}, root = {};
        FrameGetPreferredSize(&size, inventory);
        FrameGetRootSize(&root);
        FrameSetRect(inventory, {BK_FLOW_X + BK_FLOW_TRAY_SIDE + BK_FLOW_X, root.y - size.y}, size);
    });
    Step();
    MathVec2 from = {}, to = {};
    OnGameThread([&] {
        ASSERT_EQ(BkContextGet()->bookDef.pageMask, PEER_BOOK_MASK_TRAY);
        const uint32_t grid = FrameGetChild(Content(), BK_TRAY_CHILD_GRID);
        const uint32_t slot = FrameGetChild(FrameGetChild(grid, 0), 1); // page index 1
        ASSERT_NE(slot, 0u);
        const MathRect a = GmFlowWindowRect(slot), b = GmFlowWindowRect(place);
        from = {(a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2};
        to = {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
    });
    // Pressed, moved past the drag's threshold, carried over the bag slot and released there.
    struct Event {
        unsigned id;
        MathVec2 at;
        uint32_t buttons;
    };
    const Event events[] = {{EVENT_MOUSE_MOVE, from, 0},
                            {EVENT_MOUSE_DOWN, from, 1},
                            {EVENT_MOUSE_MOVE, {from.x + 5, from.y}, 1},
                            {EVENT_MOUSE_MOVE, to, 1},
                            {EVENT_MOUSE_UP, to, 0}};
    for (const Event& e : events) {
        OnGameThread([&] { Mouse(e.id, 0, e.at.x, e.at.y, e.buttons); });
        Step();
    }
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(ITEM_CLI_BOOK_REQUEST_PAGE) > 0; })) << "the request";
    EXPECT_EQ(Heard(ITEM_CLI_BOOK_REQUEST_PAGE),
              (std::vector<uint32_t>{PEER_BOOK_ITEM_TRAY, 0, PEER_BOOK_BAG, BK_FLOW_FREE_SLOT}));
    ASSERT_TRUE(StepUntilAnswered([&] {
        return BkContextGet()->bookDef.pageMask == (PEER_BOOK_MASK_TRAY & ~1u) &&
               ItemCliValidate(PEER_BOOK_NEW_ITEM_FIRST);
    })) << "the page out of the tray and in the bag";
    OnGameThread([&] {
        EXPECT_EQ(ItemCliGetBagSlot(PEER_BOOK_NEW_ITEM_FIRST), PEER_BOOK_BAG_SLOT);
        EXPECT_EQ(ItemCliGetSlot(PEER_BOOK_NEW_ITEM_FIRST), BK_FLOW_FREE_SLOT);
    });
}
