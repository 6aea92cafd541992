// AttribPanels.cpp: three panels of the attributes window: the experience bar with two statistics, the
// faction standings and the titles sorted by achievement. They read the character module and follow its
// broadcasts; ticking a title asks the server to display it.
#include "Vq/Ui/Game/Attributes/Attrib.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t AP_CHILD_STYLE = 0x300, AP_VIEW_STYLE = 0x20080, AP_BAR_MOUSE = 0x11;
constexpr uint32_t AP_SKIN_EXPERIENCE = 4, AP_SKIN_ROW = 6;
constexpr uint32_t AP_STAT_EXPERIENCE = 0, AP_STAT_CHARGE = 9, AP_STAT_PAIR = 13;
// Below this value of statistic 9 the experience tooltip uses its low text.
constexpr uint32_t AP_CHARGE_FULL = 20;
constexpr uint32_t AP_TEXT_EXPERIENCE = 776, AP_TIP_EXPERIENCE_LOW = 774, AP_TIP_EXPERIENCE = 775;
constexpr uint32_t AP_TEXT_FACTION = 31262, AP_TEXT_NUMBER = 4, AP_TEXT_TENTHS = 33145, AP_TEXT_OF_NEXT = 32924;
constexpr uint32_t AP_TEXT_UNRANKED = 30909, AP_TEXT_TOP_TIP = 27531, AP_TEXT_BREAK = 7, AP_TEXT_BELOW_SHOWN = 32619;
constexpr uint32_t AP_WORLD_FACTIONS = 2;
constexpr uint32_t AP_FACTION_ICONS[ATTRIB_FACTIONS] = {191406, 191408, 191412, 369945};
constexpr float AP_ICON_SIDE = 32, AP_ICON_GAP = 4, AP_BADGE_GAP = 2;
constexpr uint32_t AP_TITLE_TEXT_STYLE = 0x80300, AP_NAME_STYLE = 0x80300, AP_NAME_COLOUR = 0xFFFFEAB8;
constexpr uint32_t AP_CHECK_STYLE = 0x30300;
// The full scale of a title counted in tenths: PointsText splits 1000 into 100 and 0, so the bar
// is full at 100.0.
constexpr uint32_t AP_TENTHS_CAP = 1000;
constexpr uint32_t AP_PLAYER_FLAG_LIMITED = 2;
constexpr uint32_t AP_BADGE_TEXTS[3] = {79798, 79883, 79799}; // badges 0, 1 and 2

// Faction table: the current and total statistics and the tooltip text.
struct ApFaction {
    uint32_t current, total, tipText;
};
// Indexed by faction. The statistic numbers do not follow the index: faction 3 uses 5 and 6 while
// faction 2 uses 11 and 12, so the totals of factions 0, 1 and 3 are statistics 2, 4 and 6.
constexpr ApFaction AP_FACTIONS[ATTRIB_FACTIONS] = {{1, 2, 695}, {3, 4, 696}, {11, 12, 27708}, {5, 6, 95124}};
constexpr uint32_t AP_FACTION_ALWAYS = 2;

// Reads the first word of a payload. The title code uses it as well, to get the title id out of a
// title broadcast. A null payload gives ATTRIB_STAT_NONE.
uint32_t StatOf(uintptr_t msg) {
    return msg ? *(const uint32_t*)msg : ATTRIB_STAT_NONE;
}

// A text tooltip whose text is given again on each refresh (a copy is kept by the tooltip).
void SetTextTip(uint32_t frameId, const wchar* coded) {
    // The size handed over must include the terminator: a text of 5 characters is passed as 6 *
    // sizeof(wchar) bytes.
    unsigned chars = 0;
    while (coded[chars]) ++chars;
    FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)coded, (chars + 1) * sizeof(wchar));
}

// Marks the first and last shown items of a list.
void MarkRows(uint32_t rows) {
    // Finds the ends among the shown items, then walks all items, hidden ones too, and sends each
    // its flags. A single shown row gets both flags and so has neither gap nor divider. Call it
    // after anything that adds, moves, shows or hides a row.
    uint32_t item = 0, code = 0, first = 0, last = 0;
    CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &first, nullptr);
    CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_LAST, 0, &last, nullptr);
    CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
    while (item) {
        uint32_t flags = 0;
        // A hidden row gets 0, so no row keeps an outdated end mark.
        if (FrameIsShown(item)) flags = (item == first ? uint32_t{ATTRIB_ROW_FIRST} : 0u) | (item == last ? uint32_t{ATTRIB_ROW_LAST} : 0u);
        FrameSendMsg(item, ATTRIB_ROW_MSG_SET_FLAGS, flags, nullptr);
        // The code of the current item is what the list steps on from, and the call replaces it
        // together with item.
        CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
    }
}

// The row frame the faction and title rows share: 6 units above the content unless the row is the first
// shown, 6 units and a divider (half opaque) below it unless the row is the last.
constexpr float AP_ROW_GAP = 6, AP_DIVIDER_OPACITY = 0.5f;
constexpr uint32_t AP_TITLE_CHILD_DIVIDER = 1;

// The divider's existence is itself the state: RowHeight and RowPlaceDivider simply look it up.
// Repeated calls with the same flags are harmless, because a divider is made only when missing and
// destroyed only when present.
void RowSetFlags(uint32_t frameId, uint32_t dividerCode, uint32_t flags) {
    const uint32_t divider = FrameGetChild(frameId, dividerCode);
    if (flags & ATTRIB_ROW_LAST) {
        if (divider) FrameDestroy(divider);
    } else if (!divider) {
        if (const uint32_t made = FrameCreate(frameId, AP_CHILD_STYLE, dividerCode, UiCtlDividerProc, 0, nullptr))
            FrameSetOpacity(made, AP_DIVIDER_OPACITY);
    }
    // Needed even when the divider stays as it was, since the first flag changes the gap above the
    // content.
    FrameInvalidateLayout(frameId);
}

// The height a row of content height needs around it.
float RowHeight(uint32_t frameId, uint32_t dividerCode, uint32_t flags, float content, float width) {
    // Example: content 32 in a middle row with a divider 2 high gives 32 + 6 + 6 + 2 = 46, while a
    // row that is both first and last needs just 32. The layout methods must leave the same gaps.
    float height = content + ((flags & ATTRIB_ROW_FIRST) ? 0 : AP_ROW_GAP);
    if (const uint32_t divider = FrameGetChild(frameId, dividerCode)) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, divider, {width, 0});
        height += AP_ROW_GAP + size.y;
    }
    return height;
}

// Places the divider at the bottom of a row of width.
void RowPlaceDivider(uint32_t frameId, uint32_t dividerCode, float width) {
    const uint32_t divider = FrameGetChild(frameId, dividerCode);
    if (!divider) return;
    // Measured the same way as in RowHeight, so the divider takes exactly the height that was
    // reserved for it.
    MathVec2 size = {0, 0};
    FrameMeasure(&size, divider, {width, 0});
    FrameSetRect(divider, {0, 0}, {width, size.y});
}

// ---- Statistics panel

class ExperienceTip : public UiTipSource {
public:
    // The text is built anew on each call, from the statistics as they are at that moment.
    const wchar* GetText() override { return AttribStatsGetExperienceTip(); }
    uint32_t OnFrameMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*) override {
        return hdr->msgId == ATTRIB_UI_MSG_STAT && StatOf(msg) == AP_STAT_EXPERIENCE;
    }
    // Subscribes to the one broadcast that OnFrameMsg tests for.
    void GetSubscriptions(TArray<uint32_t>* ids) override { ids->Add(ATTRIB_UI_MSG_STAT); }
};

// Creates a new source on each call and keeps no pointer to it, so the object belongs to the
// caller.
UiTipSource* ExperienceTipFactory(const UiTipSourceCreateParam*) {
    return new ExperienceTip;
}

// An experience bar above two statistic controls. Only the bar is driven from here: Refresh reads
// the experience and its range whenever statistic 0 is broadcast.
class AttribStats : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t bar =
            FrameCreate(frameId, AP_CHILD_STYLE, ATTRIB_STATS_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        if (bar) {
            FrameSetMouseMask(bar, AP_BAR_MOUSE, 0);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, AP_SKIN_EXPERIENCE, nullptr);
            // The bar gets a source instead of a fixed text, so Refresh does not have to update
            // the tooltip.
            const UiTipSourceCreateParam tip = {ExperienceTipFactory};
            FrameSetTooltip(bar, 0, UiTipSourceProc, (uintptr_t)&tip, sizeof tip);
            FrameSetTooltipPlacement(bar, 8, 1, {0, 0});
        }
        FrameCreate(frameId, AP_CHILD_STYLE, ATTRIB_STATS_CHILD_STAT_9, GmCharStatProc, AP_STAT_CHARGE, nullptr);
        FrameCreate(frameId, AP_CHILD_STYLE, ATTRIB_STATS_CHILD_STAT_13, GmCharStatProc, AP_STAT_PAIR, nullptr);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_STAT);
        Refresh();
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // The bar consumes its height first. The two statistics then share the line below it, one
        // at each side, and neither consumes space.
        if (const uint32_t bar = FrameGetChild(frameId, ATTRIB_STATS_CHILD_BAR))
            FrameMarginsPlace(bar, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
        if (const uint32_t stat = FrameGetChild(frameId, ATTRIB_STATS_CHILD_STAT_9))
            FrameMarginsPlace(stat, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &margins, nullptr);
        if (const uint32_t stat = FrameGetChild(frameId, ATTRIB_STATS_CHILD_STAT_13))
            FrameMarginsPlace(stat, FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATTRIB_UI_MSG_STAT) return false;
        // Broadcasts of other statistics also count as answered, but they leave the bar alone.
        if (StatOf(msg) == AP_STAT_EXPERIENCE) Refresh();
        return true;
    }

private:
    // The bar shows progress within the current range, not the total: experience 2500 in the range
    // 2000 to 4000 gives a maximum of 2000 and a current value of 500.
    void Refresh() {
        const uint32_t bar = FrameGetChild(frameId, ATTRIB_STATS_CHILD_BAR);
        if (!bar) return;
        const AttribCalls& calls = AttribCallsGet();
        const uint32_t experience = calls.stat(AP_STAT_EXPERIENCE);
        uint32_t start = 0, end = 0;
        calls.experienceRange(experience, &start, &end);
        // These checks also protect the unsigned subtractions below, which would wrap for an
        // experience under start, and they keep the bar's maximum from being 0.
        if (experience < start || experience > end || start >= end) {
            // Why: the experience is the server's; a value outside the range fills the bar rather than
            // stopping the program.
            LogMsg(LOG_ERROR, "AttribStats: experience %u lies outside its range %u..%u; the bar is full", experience,
                   start, end);
            CtlProgressSetMax(bar, 1);
            CtlProgressSetCurrent(bar, 1);
        } else {
            CtlProgressSetMax(bar, end - start);
            CtlProgressSetCurrent(bar, experience - start);
        }
        // The label carries the real experience, also when the bar had to fall back to full.
        CtlProgressSetLabel(bar, TextFormat(AP_TEXT_EXPERIENCE, TEXT_PARAM_NUM1, experience));
    }
};

// ---- Faction page

class AttribFactionRow : public UiCtlHandler {
public:
    // The creation word holds the faction number itself, not a pointer. It is limited to the last
    // faction because it indexes AP_FACTIONS and AP_FACTION_ICONS.
    void OnCreate(uintptr_t record) override {
        m_faction = std::min<uint32_t>((uint32_t) * (const uintptr_t*)record, ATTRIB_FACTIONS - 1);
        if (const uint32_t name = FrameCreate(frameId, AP_NAME_STYLE, ATTRIB_FACTION_CHILD_NAME, CtlTextProc,
                                              (uintptr_t)TextGet(ConstCharGetFactionName(m_faction)), nullptr))
            CtlTextSetColor(name, AP_NAME_COLOUR);
        if (const uint32_t bar =
                FrameCreate(frameId, AP_CHILD_STYLE, ATTRIB_FACTION_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr)) {
            FrameSetMouseMask(bar, 0, 0xFFFFFFFF);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, AP_SKIN_ROW, nullptr);
        }
        if (const uint32_t icon = FrameCreate(frameId, AP_CHILD_STYLE, ATTRIB_FACTION_CHILD_ICON, CtlImgProc, 0, nullptr))
            if (const HGrTexture texture = GrTextureCreateFromFile(UiArtPath(AP_FACTION_ICONS[m_faction]).text, 0)) {
                // The row closes its own handle once the image is set. If the texture does not
                // load, the icon frame stays empty but keeps its place.
                CtlImgSetImage(icon, texture, {0, 0}, {1, 1}, {AP_ICON_SIDE, AP_ICON_SIDE});
                HandleClose(texture);
            }
        // The flags are still 0 here, so the row starts out as a middle row with a divider;
        // MarkRows corrects that once the page has its rows.
        RowSetFlags(frameId, ATTRIB_ROW_CHILD_DIVIDER, m_flags);
        FrameSetTooltipPlacement(frameId, 10, 3, {0, 0});
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_STAT);
        // Each faction has its own limit message, numbered from the base id: faction 2 listens to
        // base + 2. AnswerMsg must compare with the same sum.
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_FACTION_LIMIT + m_faction);
        Refresh();
        RefreshTip();
    }
    // The icon at the left, then the name over the bar; at least the icon's height.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (!(m_flags & ATTRIB_ROW_FIRST)) FrameMarginsShrink(AP_ROW_GAP, FRAME_MARGINS_TOP, &margins);
        if (const uint32_t icon = FrameGetChild(frameId, ATTRIB_FACTION_CHILD_ICON)) {
            // The icon is given a fixed 32 by 32 instead of being measured, so the name and bar
            // start at the same x even when no texture loaded.
            FrameMarginsParams fixed = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, AP_ICON_SIDE, AP_ICON_SIDE,
                                        {}, {}};
            FrameMarginsPlace(icon, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &margins, &fixed);
        }
        FrameMarginsShrink(AP_ICON_GAP, FRAME_MARGINS_LEFT, &margins);
        // Name first, then bar: each consumes its height, which stacks them in this order.
        for (uint32_t code : {ATTRIB_FACTION_CHILD_NAME, ATTRIB_FACTION_CHILD_BAR})
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                                  nullptr);
        // The divider is placed against the whole row, at its full width, regardless of the
        // margins already used up.
        RowPlaceDivider(frameId, ATTRIB_ROW_CHILD_DIVIDER, layout.width);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float content = 0;
        // The children are measured at the width left beside the icon: a row 200 wide gives them
        // 200 - 32 - 4 = 164. Their heights add up, but the content is never lower than the icon.
        for (uint32_t code : {ATTRIB_FACTION_CHILD_NAME, ATTRIB_FACTION_CHILD_BAR})
            if (const uint32_t child = FrameGetChild(frameId, code)) {
                MathVec2 size = {0, 0};
                FrameMeasure(&size, child, {measure.width - AP_ICON_SIDE - AP_ICON_GAP, 0});
                content += size.y;
            }
        *measure.result = {measure.width,
                           RowHeight(frameId, ATTRIB_ROW_CHILD_DIVIDER, m_flags, std::max(content, AP_ICON_SIDE),
                                     measure.width)};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == ATTRIB_ROW_MSG_SET_FLAGS) {
            m_flags = (uint32_t)msg;
            RowSetFlags(frameId, ATTRIB_ROW_CHILD_DIVIDER, m_flags);
            return true;
        }
        // The id depends on the row's faction, which is why this is a comparison and not a case of
        // a switch.
        if (hdr->msgId == ATTRIB_UI_MSG_FACTION_LIMIT + m_faction) {
            Refresh();
            return true;
        }
        if (hdr->msgId != ATTRIB_UI_MSG_STAT) return false;
        const uint32_t stat = StatOf(msg);
        // The current amount drives the bar and the total drives the tooltip. They are separate
        // statistics, so each broadcast updates only the part that shows it.
        if (stat == AP_FACTIONS[m_faction].current) Refresh();
        if (stat == AP_FACTIONS[m_faction].total) RefreshTip();
        return true;
    }

private:
    void Refresh() {
        const uint32_t bar = FrameGetChild(frameId, ATTRIB_FACTION_CHILD_BAR);
        if (!bar) return;
        const AttribCalls& calls = AttribCallsGet();
        const uint32_t limit = calls.factionLimit(m_faction), current = calls.stat(AP_FACTIONS[m_faction].current);
        // The maximum comes from the faction's limit, so a limit broadcast needs the same refresh
        // as a change of the amount.
        CtlProgressSetMax(bar, limit);
        CtlProgressSetCurrent(bar, current);
        CtlProgressSetLabel(bar, TextFormat(AP_TEXT_FACTION, TEXT_PARAM_NUM1, current, TEXT_PARAM_NUM1 + 1, limit));
    }
    void RefreshTip() {
        const ApFaction& row = AP_FACTIONS[m_faction];
        // The total goes into the faction's own text: for faction 0 that is statistic 2 in text
        // 695.
        SetTextTip(frameId, TextFormat(row.tipText, TEXT_PARAM_NUM1, AttribCallsGet().stat(row.total)));
    }

    // m_flags keeps the last flags sent by MarkRows, for use by layout and measuring.
    uint32_t m_faction = 0, m_flags = 0;
};

// Shared base of the faction and title pages: a view filling the page with a frame list in it. A
// derived OnCreate must call MakeList before Rows, which otherwise returns 0.
class AttribPage : public UiCtlHandler {
protected:
    void MakeList() {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(frameId, AP_VIEW_STYLE, ATTRIB_PAGE_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
    }
    uint32_t Rows() const { return AttribPageGetRows(frameId); }

public:
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (const uint32_t view = FrameGetChild(frameId, ATTRIB_PAGE_CHILD_VIEW))
            FrameMarginsPlace(view, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
};

// All four faction rows are created once and afterwards only shown, hidden and moved, so a row
// keeps following its statistics while it is hidden.
class AttribFactions : public AttribPage {
public:
    void OnCreate(uintptr_t) override {
        MakeList();
        // The faction number is both the item code, by which Pass finds the row, and the creation
        // value that the row reads.
        if (const uint32_t rows = Rows())
            for (uintptr_t faction = 0; faction < ATTRIB_FACTIONS; ++faction)
                CtlFrameListAddItem(rows, 0, (uint32_t)faction, FactionRowProc, faction);
        // Runs after the rows exist, because it shows, orders and marks them.
        Pass();
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_STAT);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATTRIB_UI_MSG_STAT) return false;
        const uint32_t stat = StatOf(msg);
        // These are the totals of factions 0, 1 and 3, the same three that Pass tests. Other
        // statistics cannot change which rows are shown.
        if (stat == 2 || stat == 4 || stat == 6) Pass();
        return true;
    }
    static int32_t FactionRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        return UiCtlInstance<AttribFactionRow>::Proc(hdr, msg, result);
    }

private:
    // Factions 0, 1 and 3 show in their world or once the character has points in any of them.
    void Pass() {
        const uint32_t rows = Rows();
        if (!rows) return;
        const AttribCalls& calls = AttribCallsGet();
        // One non-zero total is enough for all three rows: totals of 0, 0 and 150 show factions 0,
        // 1 and 3 together, even outside their world.
        const bool all = calls.missionWorld() == AP_WORLD_FACTIONS || calls.stat(2) || calls.stat(4) || calls.stat(6);
        for (uint32_t faction = 0; faction < ATTRIB_FACTIONS; ++faction)
            if (faction != AP_FACTION_ALWAYS) CtlFrameListShowItem(rows, faction, all);
        // Faction 2 is never hidden and goes to the front. The marks come last, since they depend
        // on both visibility and order.
        CtlFrameListMoveItem(rows, AP_FACTION_ALWAYS, CTL_FRAMELIST_REL_FIRST, 0);
        MarkRows(rows);
    }
};

// ---- Title page

uint32_t RankOf(uint32_t tier) {
    // The rank starts at 0, the value that AttribTitleSortsAfter and the title row treat as
    // unranked.
    uint32_t flags = 0, rank = 0;
    AttribCallsGet().tier(tier, &flags, &rank);
    return rank;
}

// Bit 0 of the tier's flags says that points are counted in tenths: 123 is then given to the text
// as 12 and 3, otherwise as 123.
const wchar* PointsText(uint32_t tierFlags, uint32_t points) {
    return (tierFlags & 1) ? TextFormat(AP_TEXT_TENTHS, TEXT_PARAM_NUM1, points / 10, TEXT_PARAM_NUM1 + 1, points % 10)
                           : TextFormat(AP_TEXT_NUMBER, TEXT_PARAM_NUM1, points);
}

// One title: a check button to display it, the tier name with badges, and a progress bar. Refresh
// rebuilds all of it from the module's record, and the row then asks its parent list to sort it
// again. The item code in that list must be the title id.
class AttribTitleRow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_title = (uint32_t) * (const uintptr_t*)record;
        FrameCreate(frameId, AP_CHECK_STYLE, ATTRIB_TITLE_CHILD_CHECK, UiCtlBtnProc, 0, nullptr);
        if (const uint32_t bar =
                FrameCreate(frameId, AP_CHILD_STYLE, ATTRIB_TITLE_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr))
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, AP_SKIN_ROW, nullptr);
        FrameCreate(frameId, AP_TITLE_TEXT_STYLE, ATTRIB_TITLE_CHILD_TIER, CtlTextProc, 0, nullptr);
        if (const uint32_t badges =
                FrameCreate(frameId, AP_CHILD_STYLE, ATTRIB_TITLE_CHILD_BADGES, GmCtlBadgeListProc, 0, nullptr)) {
            // The texts are fixed for the life of the row; Refresh later sends only the bits that
            // tell which badges apply.
            for (uint32_t badge = 0; badge < 3; ++badge) {
                const GmCtlBadgeText text = {badge, TextGet(AP_BADGE_TEXTS[badge])};
                FrameSendMsg(badges, GM_CTL_BADGE_LIST_MSG_SET_TEXT, (uintptr_t)&text, nullptr);
            }
            FrameSendMsg(badges, GM_CTL_BADGE_LIST_MSG_SET_VALUE, 1, nullptr);
        }
        RowSetFlags(frameId, AP_TITLE_CHILD_DIVIDER, m_flags);
        FrameSetTooltipPlacement(frameId, 10, 3, {32, 0});
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_TITLE_SHOWN);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_TITLE);
        Refresh();
    }
    // The check button at the left, the tier name with the badges after it over the bar.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (!(m_flags & ATTRIB_ROW_FIRST)) FrameMarginsShrink(AP_ROW_GAP, FRAME_MARGINS_TOP, &margins);
        if (const uint32_t check = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_CHECK))
            FrameMarginsPlace(check, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
        // Receives where the tier name ended up, because the badges are placed relative to it. If
        // there is no tier frame it stays zero.
        FrameMarginsParams tierAt = {};
        if (const uint32_t tier = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_TIER))
            FrameMarginsPlace(tier, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y, &margins, &tierAt);
        if (const uint32_t badges = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_BADGES)) {
            // Example: a name at x 20 that is 100 wide puts the badges at 20 + 100 + 2 = 122. They
            // start 1 unit beyond the name's line and are 2 units taller, which centres them on
            // it.
            const float x = tierAt.placedPosition.x + tierAt.placedSize.x + AP_BADGE_GAP;
            // The width is clamped at 0 for a name so long that no room remains beside it.
            FrameSetRect(badges, {x, tierAt.placedPosition.y - AP_BADGE_GAP / 2},
                         {std::max(margins.x1 - x, 0.f), tierAt.placedSize.y + AP_BADGE_GAP});
        }
        if (const uint32_t bar = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_BAR))
            FrameMarginsPlace(bar, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins, nullptr);
        RowPlaceDivider(frameId, AP_TITLE_CHILD_DIVIDER, layout.width);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        MathVec2 check = {0, 0};
        // The button's measured width is taken off the width for name and bar, and its height is
        // the least the content can have. The badges are not measured, since they share the name's
        // line.
        if (const uint32_t button = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_CHECK)) FrameMeasure(&check, button, {0, 0});
        float content = 0;
        for (uint32_t code : {ATTRIB_TITLE_CHILD_TIER, ATTRIB_TITLE_CHILD_BAR})
            if (const uint32_t child = FrameGetChild(frameId, code)) {
                MathVec2 size = {0, 0};
                FrameMeasure(&size, child, {measure.width - check.x, 0});
                content += size.y;
            }
        *measure.result = {measure.width, RowHeight(frameId, AP_TITLE_CHILD_DIVIDER, m_flags, std::max(content, check.y),
                                                    measure.width)};
    }
    // Makes the whole row act as the check button. The click goes through the button itself, so
    // the request is still sent from OnNotify.
    void OnMouseDown(uintptr_t) override {
        if (const uint32_t check = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_CHECK)) CtlBtnClick(check);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != ATTRIB_TITLE_CHILD_CHECK || notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        const AttribCalls& calls = AttribCallsGet();
        // Reads the button's state after the click: checked asks for this title to be displayed,
        // unchecked asks for none. The check is only provisional, as the next Refresh sets it from
        // the player's displayed tier.
        if (CtlBtnIsChecked(notify.childId))
            calls.titleDisplay(m_title);
        else
            calls.titleHide();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case ATTRIB_ROW_MSG_SET_FLAGS:
            m_flags = (uint32_t)msg;
            RowSetFlags(frameId, AP_TITLE_CHILD_DIVIDER, m_flags);
            return true;
        case ATTRIB_UI_MSG_TITLE_SHOWN:
        case ATTRIB_UI_MSG_TITLE:
            // A change of the displayed title concerns every row, because one loses its check and
            // another gains it. A title broadcast concerns only the row whose id it names.
            if (hdr->msgId == ATTRIB_UI_MSG_TITLE_SHOWN || StatOf(msg) == m_title) {
                Refresh();
                // The record changed: the row takes its place in the list again (the list is its parent).
                const uint32_t rows = FrameGetParent(frameId);
                // A changed rank or progress can move the row, and a move can change which rows
                // are first and last, hence the new marks afterwards.
                CtlFrameListResortItem(rows, m_title);
                MarkRows(rows);
            }
            return true;
        default:
            return false;
        }
    }

private:
    // Fills every child from one copy of the title's record. When the module does not know the
    // title, the row keeps what it showed before.
    void Refresh() {
        const AttribCalls& calls = AttribCallsGet();
        AttribTitleData title = {};
        if (!calls.title(m_title, &title)) return;
        uint32_t tierFlags = 0, rank = 0;
        calls.tier(title.tier, &tierFlags, &rank);
        // A next threshold of -1 means that the highest tier has been reached.
        const bool top = title.nextThreshold == -1;
        if (const uint32_t check = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_CHECK)) {
            // Compares tiers, not titles: the module reports the tier that the player displays.
            CtlBtnSetChecked(check, calls.playerTitleTier() == title.tier);
            // The bound is tested first because the id indexes the constant title table; an id
            // beyond it counts as having no flag.
            const bool constFlag = m_title < CONST_TITLES && ConstTitleGetData(m_title)->flag;
            // The button is usable from the lowest shown tier upwards. With the player's limited
            // flag set, the title must also carry the constant flag. An unusable button is both
            // disabled and hidden.
            const bool usable = title.tier >= title.lowestShownTier &&
                                !((calls.playerFlags() & AP_PLAYER_FLAG_LIMITED) && !constFlag);
            FrameEnable(check, usable);
            FrameShow(check, usable);
        }
        if (const uint32_t bar = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_BAR)) {
            // 1 of 1 is a full bar. It stands for the highest tier and for a next threshold that
            // does not lie above the current one.
            uint32_t max = 1, value = 1;
            if (title.flags & 1) {
                // Titles in tenths ignore the thresholds: 457 points give 457 of 1000.
                max = AP_TENTHS_CAP, value = std::min(title.points, AP_TENTHS_CAP);
            } else if (!top && (uint32_t)title.nextThreshold > title.tierThreshold) {
                // Example: threshold 1000, next 5000 and 2000 points give a maximum of 4000 and a
                // value of 1000. The inner minimum prevents an unsigned wrap when the points lie
                // below the threshold, and the outer one stops at a full bar.
                max = (uint32_t)title.nextThreshold - title.tierThreshold;
                value = std::min(title.points - std::min(title.points, title.tierThreshold), max);
            }
            CtlProgressSetMax(bar, max);
            CtlProgressSetCurrent(bar, value);
            const wchar* points =
                (title.flags & 3) == 2
                    ? TextFormat(AP_TEXT_OF_NEXT, TEXT_PARAM_NUM1, title.points, TEXT_PARAM_NUM1 + 1,
                                 top ? title.tierThreshold : (uint32_t)title.nextThreshold)
                    : PointsText(tierFlags, title.points);
            // Copied before it goes into another formatting call, so the label does not depend on
            // how long the first result stays valid.
            TArray<wchar> pointsCopy;
            TextAppendCoded(&pointsCopy, points);
            // The caption is used as a format only if it is valid coded text; otherwise the label
            // is just the points.
            CtlProgressSetLabel(bar, title.caption && TextValidateCoded(title.caption)
                                         ? TextFormatCoded(title.caption, TEXT_PARAM_SEGMENT1, (const wchar*)pointsCopy.Ptr())
                                         : (const wchar*)pointsCopy.Ptr());
        }
        // An id beyond the constant table takes text 3 instead of reading past the table's end.
        const wchar* titleName = TextGet(m_title < CONST_TITLES ? ConstTitleGetData(m_title)->nameText : 3);
        TArray<wchar> nameCopy;
        TextAppendCoded(&nameCopy, titleName);
        if (const uint32_t tier = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_TIER)) {
            // Rank 0, or a tier without a name, falls back to the unranked text with the title's
            // own name in it.
            const wchar* tierName = rank ? calls.tierName(title.tier, true) : nullptr;
            CtlTextSetText(tier, tierName ? tierName
                                          : TextFormat(AP_TEXT_UNRANKED, TEXT_PARAM_SEGMENT1, (const wchar*)nameCopy.Ptr()));
        }
        if (const uint32_t badges = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_BADGES)) {
            // Bit 0 stays while bits 1 and 2 change places, because the badge list numbers them
            // differently: 2 becomes 4, 4 becomes 2 and 3 becomes 5.
            const uint32_t bits = (title.badges & 1) | ((title.badges >> 1) & 2) | ((title.badges << 1) & 4);
            FrameSendMsg(badges, GM_CTL_BADGE_LIST_MSG_SET_BITS, bits, nullptr);
        }
        RefreshTip(title, top, tierFlags, nameCopy.Ptr());
    }
    // Chooses between the text for the highest tier, the title's own tooltip with the next tier
    // and its points, and no tooltip at all. The caller passes a copied name, since the formatting
    // calls here come after it was fetched.
    void RefreshTip(const AttribTitleData& title, bool top, uint32_t tierFlags, const wchar* titleName) {
        const AttribCalls& calls = AttribCallsGet();
        TArray<wchar> text;
        if (top) {
            const wchar* tierName = calls.tierName(title.tier, false);
            if (tierName)
                TextFormatInto(&text, AP_TEXT_TOP_TIP, TEXT_PARAM_SEGMENT1, tierName, TEXT_PARAM_SEGMENT1 + 1, titleName);
        } else if (title.tooltip && TextValidateCoded(title.tooltip)) {
            TArray<wchar> points;
            // The points shown are the next threshold, in tenths if the tier counts that way. They
            // remain the second segment even when the next tier's name is missing.
            TextAppendCoded(&points, PointsText(tierFlags, (uint32_t)title.nextThreshold));
            // Why optional: a next tier the server never named leaves its name out instead of stopping.
            const wchar* next = calls.tierName(title.nextTier, false);
            if (next)
                TextAppendCoded(&text, TextFormatCoded(title.tooltip, TEXT_PARAM_SEGMENT1, next, TEXT_PARAM_SEGMENT1 + 1,
                                                       (const wchar*)points.Ptr()));
            else
                TextAppendCoded(&text, TextFormatCoded(title.tooltip, TEXT_PARAM_SEGMENT1 + 1, (const wchar*)points.Ptr()));
            // Adds a second paragraph naming the lowest tier that can be displayed, for a title
            // with a non-zero threshold that has not reached it.
            if (title.tierThreshold && title.tier < title.lowestShownTier) {
                if (const wchar* lowest = calls.tierName(title.lowestShownTier, false)) {
                    TArray<wchar> lowestCopy;
                    TextAppendCoded(&lowestCopy, lowest);
                    TextAppend(&text, AP_TEXT_BREAK);
                    TextAppendFormat(&text, AP_TEXT_BELOW_SHOWN, TEXT_PARAM_SEGMENT1, (const wchar*)lowestCopy.Ptr());
                }
            }
        }
        // An empty text removes the tooltip, so one from an earlier state of the title does not
        // linger.
        if (text.Count())
            SetTextTip(frameId, text.Ptr());
        else
            FrameClearTooltip(frameId);
    }

    uint32_t m_title = 0, m_flags = 0;
};

// The list passes frames, and their child codes are the title ids. If either title is unknown, the
// answer is 0 and no order is imposed on the pair.
uint32_t TitleSortsAfter(uint32_t itemA, uint32_t itemB) {
    const AttribCalls& calls = AttribCallsGet();
    AttribTitleData a = {}, b = {};
    const uint32_t codeA = FrameGetChildCode(itemA), codeB = FrameGetChildCode(itemB);
    if (!calls.title(codeA, &a) || !calls.title(codeB, &b)) return 0;
    return AttribTitleSortsAfter(a, RankOf(a.tier), RankOf(b.tier), b);
}

// Keeps one row per known title. The page itself only adds rows; an existing row refreshes and
// sorts itself when its title is broadcast.
class AttribTitles : public AttribPage {
public:
    void OnCreate(uintptr_t) override {
        MakeList();
        const uint32_t rows = Rows();
        if (rows) {
            // Set before the first row is added, so the handler is in place for every item.
            CtlFrameListSetSortHandler(rows, TitleSortsAfter);
            unsigned iterator = 0;
            // The id 0xFFFFFFFF ends the enumeration. A title that already has a row is skipped,
            // which keeps the item codes unique.
            for (uint32_t title; (title = AttribCallsGet().enumTitles(&iterator)) != 0xFFFFFFFF;)
                if (!CtlFrameListGetItemFrameId(rows, title)) CtlFrameListAddItem(rows, 0, title, TitleRowProc, title);
            MarkRows(rows);
        }
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_TITLE);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATTRIB_UI_MSG_TITLE) return false;
        const uint32_t rows = Rows();
        AttribTitleData title = {};
        const uint32_t id = StatOf(msg);
        // Adds a row only for a title that has none yet and that the module can supply a record
        // for; both tests must hold before the item is created.
        if (rows && msg && !CtlFrameListGetItemFrameId(rows, id) && AttribCallsGet().title(id, &title)) {
            CtlFrameListAddItem(rows, 0, id, TitleRowProc, id);
            MarkRows(rows);
        }
        return true;
    }
    static int32_t TitleRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        return UiCtlInstance<AttribTitleRow>::Proc(hdr, msg, result);
    }
};

} // namespace

// Gives a share from 0 to 1 by the same rules as the row's bar: 250 tenths give 0.25, and so do
// 2000 points between the thresholds 1000 and 5000. AttribTitleSortsAfter uses it as its last
// criterion.
float AttribTitleProgress(const AttribTitleData& title) {
    if (title.flags & 1) return (float)std::min(title.points, AP_TENTHS_CAP) / (float)AP_TENTHS_CAP;
    if (title.nextThreshold == -1) return 1;
    // Why full: a next threshold at or below the tier's leaves no distance to divide by.
    if ((uint32_t)title.nextThreshold <= title.tierThreshold) return 1;
    const float span = (float)((uint32_t)title.nextThreshold - title.tierThreshold);
    // Points below the tier's threshold count as no progress, which also avoids an unsigned wrap.
    const float done = title.points > title.tierThreshold ? (float)(title.points - title.tierThreshold) : 0;
    return std::min(done / span, 1.0f);
}

// Returns non-zero when a belongs after b. The criteria apply in turn: highest tier reached,
// category, rank, progress; the first difference decides.
uint32_t AttribTitleSortsAfter(const AttribTitleData& a, uint32_t rankA, uint32_t rankB, const AttribTitleData& b) {
    const bool topA = a.nextThreshold == -1, topB = b.nextThreshold == -1;
    // The titles differ here, so b being at its highest tier means that a goes after it.
    if (topA != topB) return topB;
    // Ranked titles come first (0), then ranked ones counted in tenths (1), then unranked ones
    // (2). A title of rank 3 in tenths thus stands behind one of rank 1 that is not.
    const uint32_t categoryA = rankA ? (a.flags & 1) : 2, categoryB = rankB ? (b.flags & 1) : 2;
    if (categoryA != categoryB) return categoryA > categoryB;
    // Within a category the higher rank comes first.
    if (rankA != rankB) return rankA < rankB;
    // The title that is further along comes first, and a tie places a after b.
    return AttribTitleProgress(a) <= AttribTitleProgress(b);
}

const wchar* AttribStatsGetExperienceTip() {
    const AttribCalls& calls = AttribCallsGet();
    const uint32_t experience = calls.stat(AP_STAT_EXPERIENCE);
    uint32_t start = 0, end = 0;
    calls.experienceRange(experience, &start, &end);
    // What is missing to the end of the range: 4000 - 2500 = 1500. It is 0 when the experience has
    // reached or passed the end, where the unsigned difference would wrap.
    const uint32_t left = end > experience ? end - experience : 0;
    return TextFormat(calls.stat(AP_STAT_CHARGE) < AP_CHARGE_FULL ? AP_TIP_EXPERIENCE_LOW : AP_TIP_EXPERIENCE,
                      TEXT_PARAM_NUM1, left);
}

// Gives the frame list inside the page's view, or 0 when there is no view; it works for the
// faction and the title page alike because both build theirs with MakeList.
uint32_t AttribPageGetRows(uint32_t pageFrame) {
    const uint32_t view = FrameGetChild(pageFrame, ATTRIB_PAGE_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// These procs are the way into the panels from other files; the row procs stay static members of
// the pages that use them.
int32_t AttribStatsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribStats>::Proc(hdr, msg, result);
}

int32_t AttribFactionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribFactions>::Proc(hdr, msg, result);
}

int32_t AttribTitlesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribTitles>::Proc(hdr, msg, result);
}
