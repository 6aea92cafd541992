// StoreSkillList.cpp: the store's skill list dialog: its fill by store entry (groups of a chapter and
// profession, core-inclusive groups), the decoded names that complete and sort a group, the group headers and
// the rows of two skills with their icons.
#include "Vq/Ui/Store/StoreSkillList.h"

#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFile.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include <algorithm>

namespace {

constexpr uint32_t STORE_SKILL_TITLE_TEXT = 353;
constexpr int32_t STORE_SKILL_TITLE_STYLE = 8;
constexpr uint32_t STORE_SKILL_TITLE_COLOUR = 0xFFFFEAB8;
constexpr uint32_t STORE_SKILL_TEXT_FLAGS = 16;
constexpr uint32_t STORE_SKILL_ROW_STYLE = 0x300;
constexpr uint32_t STORE_SKILL_HEADER_ICON = 200559;
constexpr float STORE_SKILL_HEADER_ICON_SIDE = 16;
constexpr uint32_t STORE_SKILL_PROFESSION_TITLES[STORE_SKILL_PROFESSIONS] = {57818, 2041, 2042, 2043, 2044, 2045,
                                                                             2046,  2047, 2048, 31548, 31549};
constexpr uint32_t STORE_SKILL_LEFT_OUT = SKILLFLAG_LIMITED | SKILLFLAG_MISSION_BARRED;
constexpr uint8_t STORE_SKILL_PLAYER_CLASS = 1; // the skills a player can own
constexpr float STORE_SKILL_ICON_SIDE = 32;
constexpr uint32_t STORE_SKILL_ICON_TEXTURE = 0x30;
constexpr uint32_t STORE_SKILL_OVERLAY_ART = 104946;
constexpr unsigned STORE_SKILL_OVERLAYS = 5;
constexpr unsigned STORE_SKILL_OVERLAY_FRAME = 0;
constexpr unsigned STORE_SKILL_OVERLAY_ELITE = 2;
constexpr uint32_t STORE_SKILL_OVERLAY_LAYER = 2; // flags bit 1: the images' second layer
constexpr unsigned STORE_SKILL_CELL_LAYER = 1;

// The pair rows' overlay frames, made when the class registers and released when it goes.
HFrameImageList s_overlaysSkills;

// The groups a store entry builds: {entry, chapter, last profession, core-inclusive}.
struct StoreSkillFill {
    // The last profession is inclusive: entry 27 builds professions 0 to 6, seven groups.
    // BuildGroup indexes its arrays with these values unchecked, so a chapter must stay below
    // STORE_SKILL_CHAPTERS and a last profession below STORE_SKILL_PROFESSIONS.
    uint32_t entry, chapter, lastProfession;
    bool core;
};
// An entry that is not in this table leaves the list empty and both counts 0.
constexpr StoreSkillFill s_storeSkillFills[] = {
    {27, 1, 6, true},   {28, 2, 8, true},   {29, 3, 10, true},  {49, 0, 6, false},
    {50, 1, 6, false},  {51, 2, 8, false},  {52, 3, 10, false}, {53, 4, 10, false},
};

// A prefix sorts before the longer name, as its terminator 0 is below any other unit: "Ab" comes
// before "Abc". Capitals precede small letters, so "Z" (0x5A) comes before "a" (0x61).
bool StoreSkillNameBefore(const StoreSkillEntry& a, const StoreSkillEntry& b) {
    // wchar is char16_t: unsigned 16-bit code units, compared as they are.
    for (unsigned i = 0; i < STORE_SKILL_NAME_CHARS; ++i) {
        if (a.name[i] != b.name[i]) return a.name[i] < b.name[i];
        // Both names end here, so the units behind the terminator must not decide the order.
        if (!a.name[i]) break;
    }
    // std::sort keeps no order among equals; the id makes the order of skills with the same name
    // repeatable.
    return a.skill < b.skill;
}

// The list works in two stages. A fill message adds the header and pair rows at once, still
// without skills, and asks for the names. Each name then comes back through OnTextDecoded, and the
// one that completes its group has the group sorted and sent to its pair rows.
class CStoreSkillList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t title = FrameCreate(frameId, 0x300, STORE_SKILL_LIST_CHILD_TITLE, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(title, STORE_SKILL_TITLE_STYLE);
        CtlTextSetText(title, TextGet(STORE_SKILL_TITLE_TEXT));
        CtlTextSetColor(title, STORE_SKILL_TITLE_COLOUR);
        CtlTextSetTextFlags(title, STORE_SKILL_TEXT_FLAGS);
        const CtlViewPageDesc page = {0x300, CtlFrameListProc, 0};
        m_view = FrameCreate(frameId, 0x20300, STORE_SKILL_LIST_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId) / 2;
        const uint32_t title = FrameGetChild(frameId, STORE_SKILL_LIST_CHILD_TITLE);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, title, {layout.width, layout.height});
        FrameSetRect(title, {(layout.width - size.x) / 2, layout.height - size.y}, size);
        // The title takes the high-y end and the view starts at y 0, with half a text height
        // between them. At height 400, title 20 and text height 16 the view gets 400 - 20 - 8 =
        // 372; a dialog too low for both gives it 0 instead of a negative height.
        const float rest = layout.height - size.y - h;
        FrameSetRect(m_view, {0, 0}, {layout.width, rest > 0 ? rest : 0});
    }
    void OnTextDecoded(uintptr_t record) override {
        if (record) NameDecoded(*(const FrameMsgTextDecoded*)record);
    }
    // The answer stays 0 for handled messages too; what they produce goes through result. A fill
    // with a null result still rebuilds the list and only drops the counts.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case STORE_SKILL_LIST_MSG_FILL: {
            const StoreSkillCounts counts = Fill((uint32_t)msg);
            if (result) *(StoreSkillCounts*)result = counts;
            return true;
        }
        case STORE_SKILL_LIST_MSG_GET_PAGE:
            if (result) *(uint32_t*)result = Page();
            return true;
        default: return false;
        }
    }

private:
    uint32_t Page() const { return CtlViewGetPage(m_view); }
    StoreSkillCounts Fill(uint32_t entry);
    uint32_t BuildGroup(uint32_t chapter, uint32_t profession, bool core, uint32_t* coreCount);
    void Collect(TArray<StoreSkillEntry>& group, uint32_t fromChapter, uint32_t chapter, uint32_t profession);
    void NameDecoded(const FrameMsgTextDecoded& decoded);
    void FillRows(uint32_t chapter, uint32_t profession);

    uint32_t m_view = 0;
    // The next free item id, shared by headers and pair rows, so ids run on from group to group
    // within a fill.
    uint32_t m_rows = 0;
    // True for the groups the current fill has built. Fill does not reset m_headerRow, so a header
    // id means something only while this flag is set.
    bool m_started[STORE_SKILL_CHAPTERS][STORE_SKILL_PROFESSIONS] = {};
    uint32_t m_headerRow[STORE_SKILL_CHAPTERS][STORE_SKILL_PROFESSIONS] = {};
    TArray<StoreSkillEntry> m_groups[STORE_SKILL_CHAPTERS][STORE_SKILL_PROFESSIONS];
};

// Rebuilds the list from nothing. The old items must go first because the ids start again at 0,
// and the old entries must go because BuildGroup takes what it finds in a group as its own.
StoreSkillCounts CStoreSkillList::Fill(uint32_t entry) {
    StoreSkillCounts counts = {0, 0};
    CtlFrameListClear(Page());
    for (unsigned c = 0; c < STORE_SKILL_CHAPTERS; ++c)
        for (unsigned p = 0; p < STORE_SKILL_PROFESSIONS; ++p) {
            m_groups[c][p].Clear();
            m_started[c][p] = false;
        }
    m_rows = 0;
    for (const StoreSkillFill& fill : s_storeSkillFills) {
        if (fill.entry != entry) continue;
        // The two counts fill by different ways: total sums the return values, core grows through
        // the pointer.
        for (uint32_t p = 0; p <= fill.lastProfession; ++p) counts.total += BuildGroup(fill.chapter, p, fill.core, &counts.core);
    }
    return counts;
}

// Appends the usable skills of one chapter and profession to a group. The chapter searched and the
// chapter recorded differ for core skills: those come from chapter 0 but belong to the group of
// the product's chapter, whose index their name code must carry.
void CStoreSkillList::Collect(TArray<StoreSkillEntry>& group, uint32_t fromChapter, uint32_t chapter,
                              uint32_t profession) {
    uint32_t iterator = 0, skill = 0;
    while (CharCliSkillFindNext(fromChapter, profession, &iterator, &skill)) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        if (data->skillClass != STORE_SKILL_PLAYER_CLASS || (data->flags & STORE_SKILL_LEFT_OUT)) continue;
        StoreSkillEntry& listed = *group.New();
        // An entry must start undecoded and with an empty name, or NameDecoded could count the
        // group as complete too early.
        listed = {};
        listed.chapter = chapter;
        listed.profession = profession;
        listed.skill = skill;
    }
}

// Adds one group's rows, collects its skills and requests their names. For a core-inclusive group
// with 5 skills from chapter 0 and 8 of its own, it adds 5 to coreCount, makes 7 pair rows and
// returns 8. With the header at id 0 the pairs take 1 to 7, and the next group's header gets 8.
uint32_t CStoreSkillList::BuildGroup(uint32_t chapter, uint32_t profession, bool core, uint32_t* coreCount) {
    const uint32_t page = Page();
    // The header takes its id before the pair rows take theirs; FillRows finds the pairs by
    // counting on from it.
    const uint32_t header = m_rows++;
    CtlFrameListAddItem(page, STORE_SKILL_ROW_STYLE, header, StoreSkillHeaderProc, profession);
    m_started[chapter][profession] = true;
    m_headerRow[chapter][profession] = header;
    TArray<StoreSkillEntry>& group = m_groups[chapter][profession];
    if (core) {
        // Chapter 0 goes in first, into a group Fill has just emptied, so the group's size
        // afterwards is the number of core skills.
        Collect(group, 0, chapter, profession);
        *coreCount += group.Count();
    }
    const unsigned before = group.Count();
    Collect(group, chapter, chapter, profession);
    // Rounds up, so 5 skills get 3 rows.
    for (unsigned row = 0; row < (group.Count() + 1) / 2; ++row)
        CtlFrameListAddItem(page, STORE_SKILL_ROW_STYLE, m_rows++, StoreSkillPairProc, 0);
    // Names are requested only once the entries and rows are all there: NameDecoded judges
    // completeness over the whole group, and FillRows looks the rows up by id.
    for (unsigned i = 0; i < group.Count(); ++i) {
        const ConstSkillData* data = ConstSkillGetData(group[i].skill);
        // The code is the only link from a decoded name back to its entry: chapter 1, profession
        // 3, skill 500 (0x1F4) gives 0x010301F4.
        FrameDecodeText(frameId, StoreSkillNameCode(chapter, profession, group[i].skill), TextGet(data->nameText));
    }
    // A group without skills hides its header but keeps the id it took.
    if (!group.Count()) CtlFrameListShowItem(page, header, 0);
    // Core skills are left out of the return value because coreCount already holds them.
    return core ? group.Count() - before : group.Count();
}

// Stores one decoded name and, when it was the last one its group waited for, sorts the group and
// fills its rows. Until then the pair rows stay empty, so names do not change places as they
// arrive.
void CStoreSkillList::NameDecoded(const FrameMsgTextDecoded& decoded) {
    const uint32_t chapter = decoded.code >> 24, profession = (decoded.code >> 16) & 0xFF,
                   skill = decoded.code & 0xFFFF;
    // Why: the code comes back from the text service; one out of the groups' range must not index them.
    if (chapter >= STORE_SKILL_CHAPTERS || profession >= STORE_SKILL_PROFESSIONS || skill >= SKILLS) {
        LogMsg(LOG_ERROR, "StoreSkillListNameDecoded: code 0x%08X out of range; the name is dropped", decoded.code);
        return;
    }
    if (!m_started[chapter][profession]) return; // a name of an earlier fill
    TArray<StoreSkillEntry>& group = m_groups[chapter][profession];
    bool complete = true, found = false;
    for (unsigned i = 0; i < group.Count(); ++i) {
        StoreSkillEntry& listed = group[i];
        // Entries 27 and 50 both build chapter 1, so a late name from one fill can match an entry
        // of the next. It is taken, and the second delivery finds the entry decoded and changes
        // nothing.
        if (listed.skill == skill && !listed.decoded) {
            // A null text is stored as an empty name and still counts as decoded; otherwise one
            // missing name would keep the whole group from being shown.
            StrCopy(listed.name, decoded.text ? decoded.text : u"", STORE_SKILL_NAME_CHARS);
            listed.decoded = found = true;
        }
        // The loop runs on after a match, since the remaining entries also decide whether the
        // group is complete.
        complete = complete && listed.decoded;
    }
    // Without the test of found, a repeated name would sort and send a finished group again.
    if (!found || !complete) return;
    StoreSkillSortGroup(group.Ptr(), group.Count());
    FillRows(chapter, profession);
}

// The group's pair rows follow its header row: two entries each, the last right cell empty for an odd count.
void CStoreSkillList::FillRows(uint32_t chapter, uint32_t profession) {
    const TArray<StoreSkillEntry>& group = m_groups[chapter][profession];
    const uint32_t page = Page();
    for (unsigned i = 0; i < group.Count(); i += 2) {
        // With the header at id 10, entries 4 and 5 belong to item 10 + 1 + 2 = 13.
        const uint32_t row = CtlFrameListGetItemFrameId(page, m_headerRow[chapter][profession] + 1 + i / 2);
        // The pair is a local and points into the group's array, so the row has to copy what it
        // keeps while the message is handled.
        const StoreSkillPair pair = {&group[i], i + 1 < group.Count() ? &group[i + 1] : nullptr};
        if (row) FrameSendMsg(row, STORE_SKILL_PAIR_MSG_SET, (uintptr_t)&pair, nullptr);
    }
}

class CStoreSkillHeader : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter; without one the header falls back to
        // profession 0.
        const uintptr_t profession = record ? *(const uintptr_t*)record : 0;
        const uint32_t text = FrameCreate(frameId, 0x300, 0, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, STORE_SKILL_TITLE_STYLE);
        // A profession past the table leaves the header without text instead of reading beyond the
        // titles.
        if (profession < STORE_SKILL_PROFESSIONS) CtlTextSetText(text, TextGet(STORE_SKILL_PROFESSION_TITLES[profession]));
        const CtlImgDesc icon = {StoreCreatePictureMaterial(STORE_SKILL_HEADER_ICON, false), {1, 1}, {0, 0},
                                 {STORE_SKILL_HEADER_ICON_SIDE, STORE_SKILL_HEADER_ICON_SIDE}};
        FrameCreate(frameId, 0x300, 1, CtlImgProc, (uintptr_t)&icon, nullptr);
        // The image is created from the material first; only then is this handle to it given up.
        HandleCloseIfValid(icon.material);
    }
    // Text and icon both end 2h below the row's high-y edge, h being half a text height. With h =
    // 8 and text 16 high, OnMeasure gives 48 and the text lies at 16 to 32, centred with 16 on
    // either side.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId) / 2;
        const uint32_t text = FrameGetChild(frameId, 0), icon = FrameGetChild(frameId, 1);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, text, {layout.width - 2 * h, layout.height});
        FrameSetRect(text, {h, layout.height - 2 * h - size.y}, size);
        FrameSetRect(icon, {layout.width - h - STORE_SKILL_HEADER_ICON_SIDE, layout.height - 2 * h - STORE_SKILL_HEADER_ICON_SIDE},
                     {STORE_SKILL_HEADER_ICON_SIDE, STORE_SKILL_HEADER_ICON_SIDE});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const float h = FrameGetTextHeight(frameId) / 2;
        MathVec2 size = {0, 0};
        // The text is measured at the width OnLayout will use, so a title that wraps gets the
        // height it needs.
        FrameMeasure(&size, FrameGetChild(frameId, 0), {measure.width - 2 * h, 0});
        *measure.result = {measure.width, size.y + 4 * h};
    }
};

// One cell of a pair row: its skill, icon image and whether the icon file is resident.
struct StoreSkillCell {
    // 0 marks an empty cell: it gets no icon, its text is hidden and it does not count towards the
    // row's height.
    uint32_t skill = 0;
    bool elite = false;
    // While this is 0 and the cell has a skill, the row asks for the icon again at each time step.
    uint32_t resident = 0;
    uint32_t text = 0;
    // Owned by the row: made by CheckIcon, kept when the cell gets another skill, closed in
    // OnDestroy.
    HFrameImageList image = nullptr;
};

// A row starts with two empty cells and gets its skills later by message. Names are child text
// frames, while icons are drawn as the row's own content once their files are resident, which the
// row finds out by polling.
class CStoreSkillPair : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        for (unsigned i = 0; i < 2; ++i) m_cells[i].text = FrameCreate(frameId, 0x300, i, CtlTextProc, 0, nullptr);
        // OnTimeStep depends on this subscription to pick up icons that were not resident when the
        // cell was set.
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }
    void OnDestroy() override {
        for (StoreSkillCell& cell : m_cells) {
            HandleCloseIfValid(cell.image);
            cell.image = nullptr;
        }
    }
    void OnTimeStep(uintptr_t) override {
        for (unsigned i = 0; i < 2; ++i)
            if (m_cells[i].skill && !m_cells[i].resident) CheckIcon(i);
    }
    void OnContent(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case STORE_SKILL_PAIR_MSG_SET:
            // A null pair is answered but leaves the cells as they are; to empty a cell, its entry
            // within the pair must be null.
            if (msg) {
                const StoreSkillPair& pair = *(const StoreSkillPair*)msg;
                SetCell(0, pair.left);
                SetCell(1, pair.right);
                // The new names can change the text heights, and OnLayout is where the texts are
                // shown or hidden.
                FrameInvalidateLayout(frameId);
            }
            return true;
        case STORE_SKILL_PAIR_MSG_GET:
            if (result) {
                StoreSkillPairView& view = *(StoreSkillPairView*)result;
                for (unsigned i = 0; i < 2; ++i) {
                    view.skills[i] = m_cells[i].skill;
                    // This points into the row's own buffer, so the text changes with the next set
                    // and is gone with the row.
                    view.names[i] = m_names[i];
                    view.colours[i] = m_cells[i].elite ? STORE_SKILL_ELITE_COLOUR : STORE_SKILL_NAME_COLOUR;
                    view.resident[i] = m_cells[i].resident;
                }
            }
            return true;
        default: return false;
        }
    }

private:
    void SetCell(unsigned i, const StoreSkillEntry* entry);
    void CheckIcon(unsigned i);

    StoreSkillCell m_cells[2];
    // Copies of the names, because the list clears its groups on the next fill and sorting moves
    // the entries.
    wchar m_names[2][STORE_SKILL_NAME_CHARS] = {};
};

// Puts an entry into a cell, or empties the cell for a null entry. The name, colour and icon state
// are all replaced, so nothing of the previous skill stays on show.
void CStoreSkillPair::SetCell(unsigned i, const StoreSkillEntry* entry) {
    StoreSkillCell& cell = m_cells[i];
    // Why: the entry's id was read from the skill table by this list, but the row may be sent a record from
    // elsewhere; an id past the table leaves the cell empty.
    cell.skill = entry && entry->skill < SKILLS ? entry->skill : 0;
    // The kept image may still hold the previous skill's icon; with this at 0, OnContent does not
    // draw it until CheckIcon has run for the new one.
    cell.resident = 0;
    StrCopy(m_names[i], cell.skill ? entry->name : u"", STORE_SKILL_NAME_CHARS);
    // The test of the skill comes first so that an empty cell does not look up skill 0.
    cell.elite = cell.skill && (ConstSkillGetData(cell.skill)->flags & SKILLFLAG_ELITE);
    CtlTextSetLiteral(cell.text, m_names[i]);
    CtlTextSetColor(cell.text, cell.elite ? STORE_SKILL_ELITE_COLOUR : STORE_SKILL_NAME_COLOUR);
    // Checking at once lets an icon that is already resident appear without waiting for a time
    // step.
    if (cell.skill) CheckIcon(i);
    FrameContentInvalidate(frameId);
}

// Builds the cell's image once the icon file is resident. Until then it returns with resident
// still 0, and OnTimeStep calls it again.
void CStoreSkillPair::CheckIcon(unsigned i) {
    StoreSkillCell& cell = m_cells[i];
    const uint32_t file = UiGetSkillIconFile(cell.skill, 0);
    if (!file || !StoreFileRequest(file, 0)) return;
    // Set before the image is built, so a texture or image that cannot be made is not tried again
    // at each time step. OnContent therefore tests the image separately.
    cell.resident = 1;
    // Why: a list of many rows waits for most icons; a cell's image slot is made once its icon is there.
    if (!cell.image) cell.image = UiIconCreateImage(1, UI_ICON_IMAGE_OPAQUE);
    if (cell.image && file <= FILE_ID_MAX) {
        HGrTexture texture = GrTextureCreateFromFile(UiArtPath(file).text, STORE_SKILL_ICON_TEXTURE);
        if (texture) {
            // The icon goes into image 0 before the overlays are copied over it. An elite skill
            // gets both overlay frames, the common one and then its own.
            FrameImageListSetImage(cell.image, 0, texture, {0, 0}, 0, 0);
            HandleClose(texture);
        }
        if (s_overlaysSkills) {
            FrameImageListCopyImage(cell.image, 0, s_overlaysSkills, STORE_SKILL_OVERLAY_FRAME, STORE_SKILL_OVERLAY_LAYER);
            if (cell.elite)
                FrameImageListCopyImage(cell.image, 0, s_overlaysSkills, STORE_SKILL_OVERLAY_ELITE, STORE_SKILL_OVERLAY_LAYER);
        }
    }
    FrameContentInvalidate(frameId);
}

// Draws the icons that are ready, each at the left of its half. For a client area 400 wide and 48
// high with h = 8, the right cell's icon covers x 200 to 232 and y 8 to 40.
void CStoreSkillPair::OnContent(uintptr_t record) {
    const FrameMsgContent& content = *(const FrameMsgContent*)record;
    const float h = FrameGetTextHeight(frameId) / 2;
    const float half = (content.client.x1 - content.client.x0) / 2;
    for (unsigned i = 0; i < 2; ++i) {
        if (!m_cells[i].skill || !m_cells[i].resident || !m_cells[i].image) continue;
        const float x = content.client.x0 + i * half, top = content.client.y1 - h;
        const MathRect rect = {x, top - STORE_SKILL_ICON_SIDE, x + STORE_SKILL_ICON_SIDE, top};
        FrameContentAddImage(frameId, rect, m_cells[i].image, 0, STORE_SKILL_CELL_LAYER, nullptr);
    }
}

// Places each name beside its icon with a gap of h. At width 400 and h = 8 the texts start at 40
// and 240 and are 160 wide; their upper edge, height - h, is level with that of the icons.
void CStoreSkillPair::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    const float h = FrameGetTextHeight(frameId) / 2, half = layout.width / 2;
    for (unsigned i = 0; i < 2; ++i) {
        const float left = i * half + h + STORE_SKILL_ICON_SIDE;
        const float width = half - h - STORE_SKILL_ICON_SIDE;
        FrameSetRect(m_cells[i].text, {left, 0}, {width > 0 ? width : 0, layout.height - h > 0 ? layout.height - h : 0});
        FrameShow(m_cells[i].text, m_cells[i].skill != 0);
    }
}

// The row is as high as its tallest name, but at least as high as an icon, plus h above and below.
// With h = 8, names of one 16-high line give 32 + 16 = 48, and a name wrapped to 48 gives 64.
void CStoreSkillPair::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    const float h = FrameGetTextHeight(frameId) / 2, half = measure.width / 2;
    float tallest = STORE_SKILL_ICON_SIDE;
    for (unsigned i = 0; i < 2; ++i) {
        if (!m_cells[i].skill) continue;
        MathVec2 size = {0, 0};
        // This is the width OnLayout gives the text; if the two differ, a wrapped name no longer
        // fits the measured height.
        FrameMeasure(&size, m_cells[i].text, {half - h - STORE_SKILL_ICON_SIDE, 0});
        if (size.y > tallest) tallest = size.y;
    }
    *measure.result = {measure.width, tallest + 2 * h};
}

} // namespace

// Entries move as a whole, so name and decoded flag stay with their skill, but a pointer into the
// group may refer to another skill afterwards. NameDecoded therefore sorts before it fills the
// rows.
void StoreSkillSortGroup(StoreSkillEntry* entries, unsigned count) {
    std::sort(entries, entries + count, StoreSkillNameBefore);
}

int32_t StoreSkillListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreSkillList>::Proc(hdr, msg, result);
}

int32_t StoreSkillHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreSkillHeader>::Proc(hdr, msg, result);
}

// The overlay frames are shared by all pair rows, so they follow the class and not a single row.
// The two class messages are dealt with here and do not reach an instance.
int32_t StoreSkillPairProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER) {
        const GrImageDims image = {UI_ICON_SIDE, UI_ICON_SIDE}, art = {256, 128};
        s_overlaysSkills = FrameImageListCreate(0, 7, 18, image, art, UiArtPath(STORE_SKILL_OVERLAY_ART).text,
                                                STORE_SKILL_OVERLAYS);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        HandleCloseIfValid(s_overlaysSkills);
        // CheckIcon tests this pointer before copying overlays, so it must not keep the closed
        // handle.
        s_overlaysSkills = nullptr;
        return 0;
    }
    return UiCtlInstance<CStoreSkillPair>::Proc(hdr, msg, result);
}
