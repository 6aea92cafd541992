// FrameForm.cpp: forms: the form and control tables, forms registered from code, binding a form to a
// frame, and the default size, minimum size and position a form control gives a frame.
#include "Engine/Frame/FrameFormLocal.h"

#include "Base/Rtl/Log.h"

namespace {

// Both edge bits together make a control stretch with its parent; one bit alone pins it and leaves
// its size as designed.
constexpr uint32_t HORIZONTAL = FRAME_FORM_LEFT | FRAME_FORM_RIGHT;
constexpr uint32_t VERTICAL = FRAME_FORM_TOP | FRAME_FORM_BOTTOM;

// Entering a form shifts the records after it, so frames keep a form's hash and look it up again
// instead of holding a pointer.
TArray<FrameFormSpec> s_forms; // sorted by name hash
// The controls of one form lie side by side here, and a bound frame remembers its control by
// index.
TArray<FrameCtlSpec> s_controls;
FrameIntSize s_screenDesignSize = {0, 0};

// ---- Using forms ----

const FrameFormSpec* FindForm(uint32_t hash) {
    return s_forms.FindSorted(hash, nullptr);
}

// A negative index means that no form control is bound to the frame, and the getters below then
// give zeros.
const FrameCtlSpec* Control(const CFrame* frame) {
    const int32_t index = frame->form.m_ctlSpec;
    return index >= 0 ? &s_controls[(unsigned)index] : nullptr;
}

// An unknown form leaves the frame untouched. Children are matched as they exist now: a control
// whose child is missing is passed over, and this call does nothing for a child created later.
void Apply(CFrame* frame, uint32_t hash) {
    const FrameFormSpec* form = FindForm(hash);
    if (!form) return;
    frame->form.m_formHash = hash;
    frame->form.m_hasForm = true;
    const uint32_t frameId = frame->msg.m_frameId;
    for (unsigned i = form->firstControl; i < (unsigned)form->firstControl + form->controlCount; ++i) {
        const FrameCtlSpec& control = s_controls[i];
        CFrame* child = nullptr;
        if (control.flags & FRAME_FORM_FROM_CODE) {
            const uint32_t childId = FrameGetChild(frameId, control.key);
            child = childId ? FrameFromId(childId) : nullptr;
        } else {
            child = FrameFindNamed(frame, control.key);
        }
        if (!child) continue;
        child->form.m_ctlSpec = (int32_t)i;
        FrameRectQueue(child);
    }
}

// Whole units, saturated far beyond any screen so that the conversion stays defined.
int64_t Whole(float value) {
    // The negated test also catches NaN, which becomes 0. In range, the cast cuts toward zero, so
    // 2.9 gives 2 and -2.9 gives -2.
    if (!(value > -1e12f)) return value != value ? 0 : -1000000000000;
    if (!(value < 1e12f)) return 1000000000000;
    return (int64_t)value;
}
// Integer halves round down.
int64_t Half(int64_t value) {
    // The shift takes -3 to -2, where a division by 2 would give -1.
    return value >> 1;
}

// The parent size a control is placed in: the screen's for S.
void ControlSpace(const FrameCtlSpec& control, const MathVec2& parentSize, int64_t* pw, int64_t* ph) {
    if (control.flags & FRAME_FORM_SCREEN) {
        const MathVec2 root = FrameRootSize();
        *pw = Whole(MathRoundF(root.x));
        *ph = Whole(MathRoundF(root.y));
    } else {
        *pw = Whole(parentSize.x);
        *ph = Whole(parentSize.y);
    }
}

// The scale of a contain form in a parent of (pw, ph); false when it is not scaled there.
bool FormScale(const FrameFormSpec& form, int64_t pw, int64_t ph, float* scale) {
    if (form.scaleMode == FRAME_FORM_SCALE_NONE) return false;
    if (!(form.defSizeX > 0 && form.defSizeY > 0))
        ASSERT_TEXT("dlgSpec.defSizeX > 0 && dlgSpec.defSizeY > 0");
    // A parent that has no size yet would scale everything to nothing, so the control is laid out
    // unscaled.
    if (!pw && !ph) return false;
    // The smaller ratio lets the whole form fit: 800x600 in 1600x900 gives 2 and 1.5, so 1.5 is
    // used.
    const float sx = (float)pw / (float)form.defSizeX, sy = (float)ph / (float)form.defSizeY;
    *scale = sx < sy ? sx : sy;
    // At exactly 1 the caller takes the unscaled path, where the edge and centre flags count
    // again.
    return *scale != 1;
}

const FrameFormSpec& FormOf(const FrameCtlSpec& control) {
    const FrameFormSpec* form = FindForm(control.formHash);
    if (!form) ASSERT_TEXT("dlgSpec");
    return *form;
}

// One axis of an unscaled control: pinned to the near edge, to the far edge, centred, or where the design
// puts it relative to the form's centre.
int64_t UnscaledAxis(uint32_t flags, uint32_t nearPin, uint32_t farPin, uint32_t centre, int64_t at,
                     int64_t length, int64_t formLength, int64_t parent, int64_t size) {
    // The near pin is tested first, so a stretched control, which has both pins, starts at its
    // near edge.
    if (flags & nearPin) return at;
    // Keeps the designed gap to the far edge: at 700, length 80, form 800, parent 1000 and size 80
    // give 900, which leaves the same 20 units free.
    if (flags & farPin) return parent + (at + length - formLength) - size;
    if (flags & centre) return Half(parent) - Half(size) + at;
    // Here the control's centre keeps its distance from the form's centre: at 100, length 80, form
    // 800, parent 1000 and size 80 give 200.
    return Half(length) + Half(parent) - Half(formLength) - Half(size) + at;
}

} // namespace

// ---- The tables ----

const FrameFormSpec* FrameFormFind(uint32_t hash, unsigned* at) {
    return s_forms.FindSorted(hash, at);
}

// The place must come from a lookup of this form's hash with no insert in between, or the order
// that the searches rely on is lost.
void FrameFormInsert(const FrameFormSpec& form, unsigned at) {
    s_forms.Insert(form, at);
}

TArray<FrameCtlSpec>& FrameFormControls() {
    return s_controls;
}

void FrameFormSetScreenDesignSize(uint16_t width, uint16_t height) {
    s_screenDesignSize = {width, height};
}

// ---- Registering and applying ----

void FrameApplyForm(uint32_t frameId, const wchar* formName) {
    CFrame* frame = frameId ? FrameFromId(frameId) : FrameRoot();
    if (!formName) ASSERT_TEXT("formName");
    Apply(frame, StrHashI(formName));
}

// A name is registered once. Later calls with the same name ignore their size and controls and
// just bind the existing form to the frame.
void FrameRegisterForm(uint32_t frameId, const wchar* formName, const FrameIntSize& formSize,
                       unsigned formControlCount, const FrameFormControl* formControls) {
    CFrame* frame = frameId ? FrameFromId(frameId) : FrameRoot();
    if (!formName) ASSERT_TEXT("formName");
    if (!formControlCount) ASSERT_TEXT("formControlCount");
    if (!formControls) ASSERT_TEXT("formControls");
    const uint32_t hash = StrHashI(formName);
    unsigned at = 0;
    if (!s_forms.FindSorted(hash, &at)) {
        // The first control's index is taken before anything is appended; the count is filled in
        // after the loop.
        FrameFormSpec record = {
            hash, (uint16_t)formSize.x, (uint16_t)formSize.y, (uint16_t)s_controls.Count(),
            0,    FRAME_FORM_SCALE_NONE};
        for (unsigned i = 0; i < formControlCount; ++i) {
            if (s_controls.Count() >= FRAME_FORM_MAX_CONTROLS) {
                LogMsg(LOG_ERROR,
                       u"FrameRegisterForm: form '%s' goes past 65535 controls; the rest are left out.",
                       formName);
                break;
            }
            const FrameFormControl& c = formControls[i];
            // The casts narrow without a check: positions have to fit signed 16 bits and sizes
            // unsigned 16 bits.
            s_controls.Add({c.childCode, hash, c.flags | FRAME_FORM_FROM_CODE, (int16_t)c.x, (int16_t)c.y,
                            (uint16_t)c.width, (uint16_t)c.height, (uint16_t)c.minWidth,
                            (uint16_t)c.minHeight});
        }
        // Counting what was appended keeps the record right when the loop stopped early at the
        // table's limit.
        record.controlCount = (uint16_t)(s_controls.Count() - record.firstControl);
        s_forms.Insert(record, at);
    }
    Apply(frame, hash);
}

FrameIntSize* FrameGetScreenDesignSize(FrameIntSize* out) {
    if (!out) ASSERT_TEXT("out");
    *out = s_screenDesignSize;
    return out;
}

// Bound frames keep their control index, so none of them may be asked for a size or position until
// it is bound again.
void FrameFormTestReset() {
    s_forms.Clear();
    s_controls.Clear();
    s_screenDesignSize = {0, 0};
}

// ---- What a form control gives ----

MathVec2 FrameFormGetMinSize(const CFrame* frame) {
    // The minimum stays in design units, even for a form that is scaled.
    const FrameCtlSpec* control = Control(frame);
    if (!control) return {0, 0};
    return {(float)control->minWidth, (float)control->minHeight};
}

MathVec2 FrameFormGetDefaultSize(const CFrame* frame, const MathVec2& parentSize) {
    const FrameCtlSpec* control = Control(frame);
    if (!control) return {0, 0};
    const FrameFormSpec& form = FormOf(*control);
    int64_t pw, ph;
    ControlSpace(*control, parentSize, &pw, &ph);
    float scale;
    if (FormScale(form, pw, ph, &scale))
        return {(float)Whole(scale * control->width), (float)Whole(scale * control->height)};
    int64_t w = control->width, h = control->height;
    // Width 760 in a form of 800 becomes 960 in a parent of 1000. A parent of 30 would give -10,
    // so 1 is used. A designed width of 0 stays 0.
    if (w && (control->flags & HORIZONTAL) == HORIZONTAL)
        w = w + pw - form.defSizeX > 1 ? w + pw - form.defSizeX : 1;
    if (h && (control->flags & VERTICAL) == VERTICAL)
        h = h + ph - form.defSizeY > 1 ? h + ph - form.defSizeY : 1;
    return {(float)w, (float)h};
}

MathVec2 FrameFormGetPosition(const CFrame* frame, const MathVec2& parentPos, const MathVec2& parentSize,
                              const MathVec2& size) {
    const FrameCtlSpec* control = Control(frame);
    if (!control) return {0, 0};
    const FrameFormSpec& form = FormOf(*control);
    int64_t pw, ph;
    ControlSpace(*control, parentSize, &pw, &ph);
    int64_t x, y;
    float scale;
    if (FormScale(form, pw, ph, &scale)) {
        // The scaled form is centred in the space left over: 800 wide at scale 1.5 in a parent of
        // 1600 leaves 200 on each side, so x 100 lands at 350. The flags and the given size play
        // no part here.
        x = Half(Whole((float)pw - scale * form.defSizeX)) + Whole(scale * control->x);
        y = Whole(scale * control->y) + Half(Whole((float)ph - scale * form.defSizeY));
    } else {
        const uint32_t flags = control->flags;
        x = UnscaledAxis(flags, FRAME_FORM_LEFT, FRAME_FORM_RIGHT, FRAME_FORM_CENTER_X, control->x,
                         control->width, form.defSizeX, pw, Whole(size.x));
        y = UnscaledAxis(flags, FRAME_FORM_TOP, FRAME_FORM_BOTTOM, FRAME_FORM_CENTER_Y, control->y,
                         control->height, form.defSizeY, ph, Whole(size.y));
    }
    // A screen control was placed in screen coordinates; taking off the parent's position makes
    // the result relative to the parent, as for other controls.
    if (control->flags & FRAME_FORM_SCREEN) {
        x -= Whole(parentPos.x);
        y -= Whole(parentPos.y);
    }
    return {(float)x, (float)y};
}

MathVec2 FrameFormGetDesignSize(const CFrame* frame) {
    if (!frame->form.m_hasForm) return {0, 0};
    const FrameFormSpec* form = FindForm(frame->form.m_formHash);
    if (!form) ASSERT_TEXT("dlgSpec");
    return {(float)form->defSizeX, (float)form->defSizeY};
}
