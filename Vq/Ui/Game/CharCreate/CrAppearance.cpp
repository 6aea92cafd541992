// CrAppearance.cpp: the appearance pane "Appearance": four pickers (hair style, hair colour, face, skin), each
// a titled grid of up to 16 doll cells that show the character with one value of the picker's property; one
// picker is open at a time, and a cell's click or the arrow keys set the value in the context.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Char/CharData.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"

#include <cmath>

namespace {

// Builds the appearance pane as three nested levels: a group frame creates the pickers, and each
// picker creates its cells, which are doll frames. The group opens the picker that holds the mouse
// focus and closes the others. A click or arrow key writes the new value to the shared CrContext
// and changes nothing else. The cells are marked again when the context's change messages reach
// the pickers. Doll words go out one cell per timer tick after another property changed, and all
// at once after a change of sex or profession. A closed picker just notes that it is stale and
// catches up when opened.
constexpr uint32_t CR_PICK_CHILD_BACKGROUND = 0, CR_PICK_CHILD_LABEL = 1, CR_PICK_CHILD_SELECTION = 2;
constexpr uint32_t CR_PICK_CHILD_CELL = 3;
// CrPickArrow has the four columns written into its arithmetic as a plain 4, so a different column
// count has to be changed there too.
constexpr unsigned CR_PICK_CELLS = 16, CR_PICK_COLUMNS = 4;
constexpr unsigned CR_PICK_MSG_OPEN = 85;
constexpr unsigned CR_PICK_TIMER = 1;
// The first cell is filled at once and the others one per tick, so 16 cells take 15 ticks, about
// 0.47 seconds, just inside the half-second fade.
constexpr float CR_PICK_FILL_SECONDS = 1.0f / 32, CR_PICK_FADE_SECONDS = 0.5f;
// The pitch is the 68-unit cell plus a gap of 5. The last column starts at 8 + 3 * 73 = 227 and
// ends at 295, within the width of 308.
constexpr float CR_PICK_WIDTH = 308, CR_PICK_PITCH = 73, CR_PICK_CELL = 68, CR_PICK_TOP = 27, CR_PICK_LEFT = 8;
constexpr float CR_PICK_CELL_TOP = 23, CR_PICK_SELECTION_SIDE = 85.1f;
constexpr float CR_PICK_SELECTION_LEFT = 8.1f, CR_PICK_SELECTION_BELOW = 7.1f;
constexpr float CR_PICK_BACKGROUND_DIM = 0.1f;
constexpr uint32_t CR_PICK_LABEL_COLOUR = 0xffffeab8;
constexpr int32_t CR_PICK_LABEL_TEXT_STYLE = 8;
constexpr uint32_t CR_PICK_KEY_FLAGS = 4;
// The creation state in which pickers react visibly. In other states Open just records what was
// asked.
constexpr unsigned CR_PICK_STEP = 3;
constexpr uint32_t CR_GROUP_STYLE = 256;
constexpr float CR_GROUP_SIDE = 20, CR_GROUP_FIRST = 36, CR_GROUP_GAP = 40;
constexpr const wchar* CR_GROUP_FORM = u"CharCreate-AppearanceGroup";
constexpr const wchar* CR_PICK_FORM = u"CharCreate-AppearancePick";

// Lives on the group's stack while a picker is created, so the picker copies what it needs in
// OnCreate and must not keep the pointer.
struct CrPickParam {
    CrContext* context;
    unsigned property;
    uint32_t cameraPreset;
};

struct CrPickRow {
    const wchar* name;
    unsigned property;
    uint32_t preset;
    uint32_t title;
};
// The order matters: the index becomes the picker's child code, the group lays out codes 0 and 1
// on the left and 2 and 3 on the right, and code 0 is the picker opened at creation.
const CrPickRow s_crPicks[] = {
    {u"HairStyle", CR_PROPERTY_HAIR_STYLE, 5, 415},
    {u"HairColor", CR_PROPERTY_HAIR_COLOR, 5, 416},
    {u"FaceType", CR_PROPERTY_FACE, 4, 419},
    {u"SkinColor", CR_PROPERTY_SKIN_COLOR, 3, 417},
};
constexpr uint32_t CR_PICKS = sizeof(s_crPicks) / sizeof(s_crPicks[0]);

// The cell's word: the current word with the picker's property at the cell's value, the height all ones.
uint32_t CrCellWord(const CrContext& context, unsigned property, unsigned index) {
    const uint32_t word = context.GetWord();
    const unsigned k = CharDataAppearanceUnpack(CR_PROPERTY_RACE, word);
    // A cell's index is not the stored value: the value at an index depends on race, sex and
    // profession, so it is looked up afresh each time a word is built.
    const uint32_t value = CrValueOf(property, index, k, context.GetSex(), context.GetProfession());
    // Packing all ones yields the mask of a property's field. Its complement clears the old value,
    // which would otherwise mix with the new one in the OR below.
    const uint32_t cleared = word & ~CharDataAppearancePack(property, 0xFFFFFFFFu) &
                             ~CharDataAppearancePack(CR_PROPERTY_HEIGHT, 0xFFFFFFFFu);
    return cleared | CharDataAppearancePack(property, value) | CharDataAppearancePack(CR_PROPERTY_HEIGHT, 15);
}

struct CrCellParam {
    CrContext* context;
    unsigned property;
    unsigned index;
};

// Each doll cell's frame: the art of file 164435 stretched over the cell grown by 2.5 units on every side,
// alpha-blended over what lies behind; one material shared by every cell.
constexpr uint32_t CR_CELL_FRAME_ART = 164435;
// Two neighbouring frames each reach 2.5 units out, which together fill the 5-unit gap between
// cells (73 - 68), so the frames meet without overlapping while the cells are at rest.
constexpr float CR_CELL_FRAME_OUTSIDE = 2.5f;
constexpr uint32_t CR_CELL_FRAME_OP_ALPHA_BLEND = 7;
HGrMaterial s_crCellFrame = nullptr;
// Counts living cells, whether or not the material could be made, so that increments in OnCreate
// and decrements in OnDestroy stay balanced.
unsigned s_crCellFrameUsers = 0;

// A hovered or selected cell comes forward and grows about its slot's centre, easing there by springs.
constexpr float CR_CELL_GROWN = 78.2f, CR_CELL_GROWN_OFFSET = 5.1f, CR_CELL_SMOOTH_SECONDS = 0.075f;
// The forward layer lifts a grown cell over its neighbours, which it overlaps. The picker's
// background is at layer 0 and its selection highlight at 4, so both cell layers stay between
// them.
constexpr int32_t CR_CELL_LAYER = 1, CR_CELL_LAYER_FORWARD = 2;

// Turns a missing record or a NaN, infinite or negative step into 0, so the springs never advance
// by a bad time.
float CrCellSeconds(uintptr_t record) {
    const float seconds = record ? ((const FrameMsgTimeStep*)record)->smoothed : 0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// The click, hover and growth half of a cell. The picker adds GmDollProc to the same frame for the
// character, so one frame takes both CR_CELL_MSG_* and DOLL_MSG_* messages. The cell gets its slot
// from the picker's layout and its mark from the picker's Refresh; it decides neither itself.
class CrAppearanceCell : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uintptr_t* param = (const uintptr_t*)record;
        // The create record's first word points to the parameter on the picker's stack, so it is
        // copied by value. Without it the context stays null and clicks do nothing.
        if (param && *param) m_param = *(const CrCellParam*)*param;
        // The first cell makes the shared material. If the texture cannot be made, the material
        // stays null, the cells draw without a frame, and there is no new attempt until the count
        // has gone back to 0.
        if (s_crCellFrameUsers++ == 0)
            if (HGrTexture texture = GrTextureCreateFromFile(UiArtPath(CR_CELL_FRAME_ART).text, 0)) {
                const uint32_t operation = CR_CELL_FRAME_OP_ALPHA_BLEND;
                s_crCellFrame = GrMaterialCreate(1, &texture, &operation, nullptr, nullptr, nullptr, 0, 0);
                HandleClose(texture);
            }
    }
    void OnDestroy() override {
        if (--s_crCellFrameUsers == 0 && s_crCellFrame) {
            HandleClose(s_crCellFrame);
            // Cleared so that the next first cell starts from null and OnContent cannot use a
            // closed handle.
            s_crCellFrame = nullptr;
        }
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // The frame art belongs to content layer 0, so a rebuild of other layers must not add it
        // again.
        if (!(content.layerMask & 1u) || !s_crCellFrame) return;
        const float d = CR_CELL_FRAME_OUTSIDE;
        FrameContentAddMaterial(frameId, {-d, -d, content.width + d, content.height + d}, s_crCellFrame, {0, 0},
                                {1, 1}, 0, nullptr);
    }
    void OnMouseDown(uintptr_t) override {
        if (!m_param.context) return;
        // Passes the cell's index, as the arrow keys do. The cell does not mark itself; the picker
        // does that on CR_MSG_PROPERTY_CHANGED, which also clears the old mark.
        m_param.context->SetProperty(m_param.property, m_param.index);
        CharCreateCallsGet().playSound(CR_SOUND_CLICK);
    }
    void OnMouseHover(uintptr_t hover) override {
        m_hover = hover != 0;
        Aim();
    }
    void OnTimeStep(uintptr_t record) override {
        // Size and offset use the same smoothing time and step, so they move in proportion and the
        // cell stays centred on its slot while it grows.
        m_size.Update(CrCellSeconds(record));
        m_offset.Update(CrCellSeconds(record));
        // Why: once both springs rest the steps stop, and the cell stands exactly at its target.
        if (std::fabs(m_size.value - m_size.target) < 0.01f && std::fabs(m_offset.value - m_offset.target) < 0.01f) {
            m_size.value = m_size.target;
            m_offset.value = m_offset.target;
            m_size.velocity = m_offset.velocity = 0;
            FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        }
        // Runs after the snap as well, so the last step puts the frame at the exact target before
        // the steps cease.
        Place();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CR_CELL_MSG_SELECTED:
            m_selected = msg != 0;
            Aim();
            return true;
        case CR_CELL_MSG_SLOT:
            // A null message withdraws the slot: Place then leaves the frame where it is until a
            // new slot arrives.
            if (msg) m_slot = *(const MathVec2*)msg;
            m_hasSlot = msg != 0;
            Place();
            return true;
        case CR_CELL_MSG_GET_GROWTH:
            if (result) *(CrCellGrowth*)result = {m_size.value, m_offset.value, m_hover, m_selected};
            *answer = 1;
            return true;
        default:
            return false;
        }
    }

private:
    // Hovered or selected: forward, towards the grown size; otherwise back, towards the slot's.
    void Aim() {
        // Either reason is enough, so a selected cell stays grown after the pointer leaves it.
        const bool forward = m_hover || m_selected;
        FrameSetDepthLayer(frameId, forward ? CR_CELL_LAYER_FORWARD : CR_CELL_LAYER);
        m_size.target = forward ? CR_CELL_GROWN : CR_PICK_CELL;
        m_offset.target = forward ? CR_CELL_GROWN_OFFSET : 0;
        // OnTimeStep unsubscribes once the springs rest, so each new target has to start the steps
        // again or the cell would never reach it. A cell already at its target takes one step and
        // stops.
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }
    // Over its slot (given by the picker's layout), grown about the slot's centre.
    void Place() {
        if (!m_hasSlot) return;
        const float out = m_offset.value;
        // Fully grown on slot (8, 100), the cell is placed at (2.9, 94.9) with side 78.2. Its
        // centre stays at (42, 134), the same as for the 68-unit cell, because the offset 5.1 is
        // half of 78.2 - 68.
        FrameSetRect(frameId, {m_slot.x - out, m_slot.y - out}, {m_size.value, m_size.value});
    }

    CrCellParam m_param = {};
    bool m_hover = false, m_selected = false, m_hasSlot = false;
    MathVec2 m_slot = {0, 0}; // the slot's lower left corner in the picker
    // Value and target start equal with no velocity, so a new cell stands at rest at its plain
    // size.
    MathSpring m_size = {CR_CELL_SMOOTH_SECONDS, CR_PICK_CELL, CR_PICK_CELL, 0};
    MathSpring m_offset = {CR_CELL_SMOOTH_SECONDS, 0, 0, 0};
};

// The picker's "Selection": the shell's selected highlight over the frame.
int32_t CrPickSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & 1u)
            UiArtDrawHighlight(hdr->frameId, {0, 0, content.width, content.height}, 1, 0, 0, nullptr);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t CrAppearanceCellProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrAppearanceCell>::Proc(hdr, msg, result);
}

// One picker. Two flags record what is out of date: m_needsRefill when another property changed,
// repaired cell by cell on the timer, and m_needsRefresh when sex or profession changed, repaired
// in one pass. Both are acted on while the picker is open and otherwise wait for Open(true).
class CrAppearancePick : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);
    void OnCreate(uintptr_t record) override;
    void OnTimer(uintptr_t) override { FillNext(); }
    void OnKeyDown(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        // Rounds up to whole rows: 9 values give (9 + 3) / 4 = 3 rows and a height of 3 * 73 + 27
        // = 246. With no values just the 27-unit title strip is left.
        const unsigned count = Count();
        *measure->result = {CR_PICK_WIDTH, CR_PICK_PITCH * (float)((count + CR_PICK_COLUMNS - 1) / CR_PICK_COLUMNS) +
                                               CR_PICK_TOP};
    }

private:
    // Values the current figure can choose from, limited to the cells that exist. It can change
    // with race, sex or profession, so callers ask again instead of storing it.
    unsigned Count() const {
        if (!m_context) return 0;
        const unsigned k = CharDataAppearanceUnpack(CR_PROPERTY_RACE, m_context->GetWord());
        const unsigned count = CrValueCount(k, m_context->GetSex(), m_context->GetProfession(), m_property);
        return count < CR_PICK_CELLS ? count : CR_PICK_CELLS;
    }
    // Needs a context, which the callers check first. The index may lie outside Count(), so
    // OnLayout compares the two before it places the highlight.
    unsigned Selected() const {
        const unsigned k = CharDataAppearanceUnpack(CR_PROPERTY_RACE, m_context->GetWord());
        return CrIndexOf(m_property, m_context->GetProperty(m_property), k, m_context->GetSex(),
                         m_context->GetProfession());
    }
    uint32_t Cell(unsigned i) const { return FrameGetChild(frameId, CR_PICK_CHILD_CELL + i); }
    void Open(bool open);
    void RestartFill() {
        // A tick still pending from an earlier fill would otherwise run alongside the new one.
        FrameKillTimer(frameId, CR_PICK_TIMER);
        m_filled = 0;
        FillNext();
    }
    void FillNext();
    void Refresh(bool words);

    CrContext* m_context = nullptr;
    unsigned m_property = 0;
    // Starts true because the cells are created without an appearance word; the first opening
    // fills them.
    bool m_needsRefill = true;
    bool m_open = false;
    bool m_needsRefresh = false;
    // Index of the next cell to get its word. Cells below it are up to date for the current fill.
    unsigned m_filled = 0;
    unsigned m_step = CR_PICK_STEP;
};

void CrAppearancePick::OnCreate(uintptr_t record) {
    const uintptr_t* param = (const uintptr_t*)record;
    const CrPickParam* p = param ? (const CrPickParam*)*param : nullptr;
    // m_context stays null here, which the other handlers test before they use it.
    if (!p || !p->context) {
        LogMsg(LOG_ERROR, "CrAppearancePick::OnCreate: no creation context; the picker stays empty");
        return;
    }
    m_context = p->context;
    m_property = p->property;
    const uint32_t background = FrameCreate(frameId, 0, CR_PICK_CHILD_BACKGROUND, UiBoxProc, 0, u"Background");
    FrameSetDepthLayer(background, 0);
    FrameSetOpacity(background, CR_PICK_BACKGROUND_DIM);
    uint32_t title = 0;
    // The title is found by property, since the parameter does not carry it; a property outside
    // the table leaves text id 0.
    for (const CrPickRow& row : s_crPicks)
        if (row.property == m_property) title = row.title;
    const uint32_t label = FrameCreate(frameId, 0, CR_PICK_CHILD_LABEL, CtlTextProc, (uintptr_t)TextGet(title), u"Label");
    FrameSetTextStyle(label, CR_PICK_LABEL_TEXT_STYLE);
    CtlTextSetColor(label, CR_PICK_LABEL_COLOUR);
    const uint32_t selection = FrameCreate(frameId, 0, CR_PICK_CHILD_SELECTION, CrPickSelectionProc, 0, u"Selection");
    FrameSetDepthLayer(selection, 4);
    FrameSetOpacity(selection, 0);
    for (unsigned i = 0; i < CR_PICK_CELLS; ++i) {
        // The rest of the array is zero, so the digits written behind \"Face\" stay terminated.
        // Cell 0 becomes Face1 and cell 9 becomes Face10; two digits are enough for 16 cells.
        wchar name[16] = u"Face";
        const unsigned number = i + 1;
        if (number >= 10) {
            name[4] = (wchar)(u'0' + number / 10);
            name[5] = (wchar)(u'0' + number % 10);
        } else {
            name[4] = (wchar)(u'0' + number);
        }
        const CrCellParam cellParam = {m_context, m_property, i};
        const uint32_t cell = FrameCreate(frameId, 0, CR_PICK_CHILD_CELL + i, CrAppearanceCellProc, (uintptr_t)&cellParam, name);
        // The doll class has to be on the frame before the view message below is sent to it.
        FrameAddClass(cell, GmDollProc, 0);
        const GmDollView view = {p->cameraPreset, 1};
        FrameSendMsg(cell, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
        FrameSetDepthLayer(cell, 1);
        // Cells stay hidden until Open shows as many as the figure has values.
        FrameShow(cell, 0);
    }
    // Why the first: the creation marks cell 0; the value's own cell is marked when the cells are refreshed.
    FrameSendMsg(Cell(0), CR_CELL_MSG_SELECTED, 1, nullptr);
    for (unsigned id : {CR_MSG_SEX_CHANGED, CR_MSG_PROPERTY_CHANGED, CR_MSG_CHAPTER_CHANGED, CR_MSG_PROFESSION_CHANGED,
                        CR_MSG_STATE_CHANGED})
        FrameSubscribeMsg(frameId, id);
    FrameApplyForm(frameId, CR_PICK_FORM);
    // The same four key codes that CrPickArrow understands; a change to one needs the other.
    for (uint32_t key = 28; key <= 31; ++key) FrameRegisterKey(frameId, key, CR_PICK_KEY_FLAGS);
}

bool CrAppearancePick::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    if (!m_context) return false;
    *answer = 0;
    switch (hdr->msgId) {
    case CR_PICK_MSG_OPEN: Open(msg != 0); return true;
    case CR_MSG_PROPERTY_CHANGED:
        // A cell's word replaces the picker's own property, so a new value leaves the dolls as
        // they are and just the mark moves.
        if (msg == m_property) Refresh(false);
        // Other properties show on these dolls, so a new hair colour makes the hair style cells
        // stale. Height is overwritten in every cell's word, and profession has its own message
        // below.
        if (msg != CR_PROPERTY_HEIGHT && msg != CR_PROPERTY_PROFESSION && msg != m_property) {
            m_needsRefill = true;
            if (m_open) RestartFill();
        }
        return true;
    case CR_MSG_SEX_CHANGED:
    case CR_MSG_PROFESSION_CHANGED:
        m_needsRefresh = true;
        // The number of values may differ for the new figure, and with it the number of rows and
        // the picker's height.
        FrameInvalidateLayout(frameId);
        if (m_open) Refresh(true);
        return true;
    case CR_MSG_STATE_CHANGED:
        m_step = m_context->GetState();
        if (m_step == CR_PICK_STEP) {
            // Open returns early in other states, so the last request is carried out now that the
            // step has been reached.
            Open(m_open);
            Refresh(false);
        }
        return true;
    default: return false;
    }
}

void CrAppearancePick::Open(bool open) {
    // Recorded before the state test, so a request made during another step is kept for
    // CR_MSG_STATE_CHANGED.
    m_open = open;
    if (m_step != CR_PICK_STEP) return;
    const unsigned count = Count();
    const float from = open ? 0.0f : 1.0f, to = open ? 1.0f : 0.0f;
    for (unsigned i = 0; i < CR_PICK_CELLS; ++i) {
        const uint32_t cell = Cell(i);
        if (!cell) continue;
        if (i >= count) {
            FrameShow(cell, 0);
            continue;
        }
        // Closing fades the cells to 0 but does not hide them; only cells beyond the count are
        // hidden.
        FrameFadeOpacity(cell, from, to, CR_PICK_FADE_SECONDS, 0);
        if (open) {
            FrameShow(cell, 1);
            // Drawn separately for each cell at each opening, so the dolls do not share one phase.
            const float phase = RandomFloatRange(0, 2);
            FrameSendMsg(cell, DOLL_MSG_FREEZE, (uintptr_t)&phase, nullptr);
        }
    }
    if (open) {
        if (m_needsRefresh) Refresh(true);
        if (m_needsRefill) RestartFill();
    }
    // A closed picker's background is dimmed to 0.1 and not removed, the same opacity it was
    // created with.
    FrameFadeOpacity(FrameGetChild(frameId, CR_PICK_CHILD_BACKGROUND), open ? CR_PICK_BACKGROUND_DIM : 1.0f,
                     open ? 1.0f : CR_PICK_BACKGROUND_DIM, CR_PICK_FADE_SECONDS, 0);
    FrameFadeOpacity(FrameGetChild(frameId, CR_PICK_CHILD_SELECTION), from, to, CR_PICK_FADE_SECONDS, 0);
    // Arrow keys go to the open picker, and OnKeyDown ignores them in a closed one.
    if (open) FrameSetKeyFocus(frameId);
}

// Sends one word per call, spreading the doll updates over several ticks. With 5 values, calls one
// to five fill cells 0 to 4, and the sixth finds nothing left and clears m_needsRefill. With no
// values the first call clears it and sets no timer.
void CrAppearancePick::FillNext() {
    const unsigned count = Count();
    if (m_filled >= count) {
        m_needsRefill = false;
        return;
    }
    FrameSetTimer(frameId, CR_PICK_TIMER, CR_PICK_FILL_SECONDS);
    const uint32_t word = CrCellWord(*m_context, m_property, m_filled);
    FrameSendMsg(Cell(m_filled), DOLL_MSG_APPEARANCE, (uintptr_t)&word, nullptr);
    ++m_filled;
}

// Renews the marks and hides cells beyond the count; with words set it also sends every valid cell
// its appearance at once. It needs a context for Selected().
void CrAppearancePick::Refresh(bool words) {
    if (words) m_needsRefresh = false;
    const unsigned count = Count();
    const unsigned selected = Selected();
    for (unsigned i = 0; i < CR_PICK_CELLS; ++i) {
        const uint32_t cell = Cell(i);
        if (!cell) continue;
        if (i >= count) {
            FrameShow(cell, 0);
            continue;
        }
        if (words) {
            const uint32_t word = CrCellWord(*m_context, m_property, i);
            FrameSendMsg(cell, DOLL_MSG_APPEARANCE, (uintptr_t)&word, nullptr);
        }
        // Every valid cell is told, not just the new one, since that is how the old mark goes
        // away.
        FrameSendMsg(cell, CR_CELL_MSG_SELECTED, i == selected ? 1 : 0, nullptr);
    }
    // The highlight is placed in OnLayout, so a new selection needs a layout pass to move it.
    FrameInvalidateLayout(frameId);
}

void CrAppearancePick::OnKeyDown(uintptr_t record) {
    const FrameMsgKey* key = (const FrameMsgKey*)record;
    if (!m_context || !key || !m_open) return;
    const unsigned count = Count();
    if (!count) return;
    const int32_t next = CrPickArrow(key->key, (int32_t)Selected(), (int32_t)count);
    // CrPickArrow answers -1 for other keys. The value takes the same path as a click, but without
    // the click sound.
    if (next >= 0) m_context->SetProperty(m_property, (unsigned)next);
}

void CrAppearancePick::OnLayout(uintptr_t record) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
    if (const uint32_t background = FrameGetChild(frameId, CR_PICK_CHILD_BACKGROUND))
        FrameSetRect(background, {0, 0}, {layout->width, layout->height});
    for (unsigned i = 0; i < CR_PICK_CELLS; ++i)
        if (const uint32_t cell = Cell(i)) {
            const float x = CR_PICK_LEFT + CR_PICK_PITCH * (float)(i % CR_PICK_COLUMNS);
            // Origins are at the lower left, so rows count down from the top. At height 246, cell
            // 5 gets x = 8 + 73 = 81 and y = 246 - 23 - 146 = 77.
            const float y = layout->height - CR_PICK_CELL_TOP - CR_PICK_PITCH * (float)(i / CR_PICK_COLUMNS + 1);
            const MathVec2 slot = {x, y};
            FrameSendMsg(cell, CR_CELL_MSG_SLOT, (uintptr_t)&slot, nullptr);
        }
    if (!m_context) return;
    const unsigned selected = Selected();
    const uint32_t selection = FrameGetChild(frameId, CR_PICK_CHILD_SELECTION);
    if (!selection) return;
    // Why: with no values for the figure there is no cell to highlight, and the highlight would hang over the
    // picker below.
    const bool highlighted = selected < Count();
    FrameShow(selection, highlighted ? 1 : 0);
    if (!highlighted) return;
    // The same slot formula as for the cells above; the two must change together or the highlight
    // leaves its cell.
    const float x = CR_PICK_LEFT + CR_PICK_PITCH * (float)(selected % CR_PICK_COLUMNS);
    const float y = layout->height - CR_PICK_CELL_TOP - CR_PICK_PITCH * (float)(selected / CR_PICK_COLUMNS + 1);
    // Sized for the grown cell, which reaches 5.1 units out of its slot: the highlight passes it
    // by 3 units on the left and 2 below.
    FrameSetRect(selection, {x - CR_PICK_SELECTION_LEFT, y - CR_PICK_SELECTION_BELOW},
                 {CR_PICK_SELECTION_SIDE, CR_PICK_SELECTION_SIDE});
}

int32_t CrAppearancePickProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrAppearancePick>::Proc(hdr, msg, result);
}

// Creates and places the pickers and keeps one of them open. Values pass between the pickers and
// the context directly, without going through the group.
class CrAppearanceGroup : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != CR_MSG_SEX_CHANGED && hdr->msgId != CR_MSG_PROFESSION_CHANGED) return false;
        // The pickers' preferred heights follow the number of values, so the columns have to be
        // stacked again.
        FrameInvalidateLayout(frameId);
        *answer = 0;
        return true;
    }
    void OnCreate(uintptr_t record) override {
        const uintptr_t* param = (const uintptr_t*)record;
        CrContext* context = param ? (CrContext*)*param : nullptr;
        if (!context) {
            LogMsg(LOG_ERROR, "CrAppearanceGroup::OnCreate: no creation context; the pane stays empty");
            return;
        }
        for (uint32_t code = 0; code < CR_PICKS; ++code) {
            // Valid during the FrameCreate call alone; the picker reads it in its OnCreate.
            const CrPickParam pick = {context, s_crPicks[code].property, s_crPicks[code].preset};
            FrameCreate(frameId, CR_GROUP_STYLE, code, CrAppearancePickProc, (uintptr_t)&pick, s_crPicks[code].name);
        }
        FrameApplyForm(frameId, CR_GROUP_FORM);
        FrameSubscribeMsg(frameId, CR_MSG_SEX_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(frameId, FRAME_MSG_MOUSE_FOCUS);
        FrameSendMsg(FrameGetChild(frameId, 0), CR_PICK_MSG_OPEN, 1, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        // Columns: hair style then hair colour on the left, face then skin on the right.
        for (uint32_t column = 0; column < 2; ++column) {
            // At height 700 the first picker's top is at 664. If it is 246 tall its lower edge is
            // at 418, and the picker below starts at 418 - 40 = 378.
            float top = layout->height - CR_GROUP_FIRST;
            for (uint32_t row = 0; row < 2; ++row) {
                const uint32_t pick = FrameGetChild(frameId, column * 2 + row);
                if (!pick) continue;
                MathVec2 size = {};
                FrameGetPreferredSize(&size, pick);
                const float x = column == 0 ? CR_GROUP_SIDE : layout->width - CR_GROUP_SIDE - size.x;
                FrameSetRect(pick, {x, top - size.y}, size);
                top -= size.y + CR_GROUP_GAP;
            }
        }
    }
    // Focus moved: the picker holding the new focus opens, the other three close.
    void OpenHolding(uint32_t focus) {
        // CR_PICKS, one past the last code, stands for no holder. Focus outside the pickers then
        // leaves the open one as it is.
        uint32_t holder = CR_PICKS;
        for (uint32_t code = 0; code < CR_PICKS; ++code)
            if (FrameIsAncestor(FrameGetChild(frameId, code), focus)) holder = code;
        if (holder == CR_PICKS) return;
        for (uint32_t code = 0; code < CR_PICKS; ++code)
            FrameSendMsg(FrameGetChild(frameId, code), CR_PICK_MSG_OPEN, code == holder ? 1 : 0, nullptr);
    }
};

int32_t CrAppearanceGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Focus messages are caught ahead of the handler. The param test keeps Get from being used
    // before the frame has its instance.
    if (hdr->msgId == FRAME_MSG_MOUSE_FOCUS && msg && hdr->param && *hdr->param) {
        UiCtlInstance<CrAppearanceGroup>::Get(hdr)->OpenHolding(((const FrameMsgMouseFocus*)msg)->focus);
    }
    return UiCtlInstance<CrAppearanceGroup>::Proc(hdr, msg, result);
}

} // namespace

// Index after an arrow key in a grid four wide, or -1 for no move: an empty grid, another key or a
// result out of range. 28 and 31 move by a row and stay in the column; 29 and 30 move by one cell
// and wrap over the whole list.
int32_t CrPickArrow(uint32_t key, int32_t selected, int32_t count) {
    if (count <= 0) return -1;
    int32_t next = selected;
    switch (key) {
    case 28:
        next = selected + 4;
        // Past the end it returns to the top of the column: with 10 values, 7 goes to 11, which is
        // too far, and so to 7 % 4 = 3.
        if (next >= count) next = selected % 4;
        break;
    case 29:
        next = selected - 1;
        if (next < 0) next = count - 1;
        break;
    case 30:
        next = selected + 1;
        if (next >= count) next = 0;
        break;
    case 31:
        next = selected - 4;
        if (next < 0) {
            // Wraps to the bottom of the column by adding the full rows. With 10 values, 1 gives
            // -3 + 12 = 9. From 3 it gives 11, an empty place in the last row, so one row is taken
            // off again and the result is 7.
            next += (count + 3) / 4 * 4;
            if (next >= count) next -= 4;
        }
        break;
    default: return -1;
    }
    // Catches a starting index outside the list, from which a step may land out of range.
    return next >= 0 && next < count ? next : -1;
}

int32_t CrAppearanceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return CrAppearanceGroupProc(hdr, msg, result);
}
