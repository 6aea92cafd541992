// DlgOptPage.cpp: the options pages' shared layout steps: the mobile look's extra column and the answers to
// the toolkit's measure and layout messages.
#include "Vq/Ui/Dialog/DlgOptPage.h"

#include "Vq/Mission/Cli/MissionCli.h"

namespace {

constexpr float DLG_OPT_PAGE_WRAP_CONTENT = 0.5f;
constexpr float DLG_OPT_PAGE_WRAP_REST = 0.475f;
constexpr float DLG_OPT_PAGE_WRAP_SPACING = 20;
constexpr unsigned DLG_OPT_PAGE_PLACE_START = 0; // left, or top
constexpr unsigned DLG_OPT_PAGE_DIMS_RELATIVE = 3;

} // namespace

// The mobile look keeps a page's content in the left half of a row whose second column (the rest of the
// width after the spacing) stays empty, so that the content reads at the larger interface scale.
bool DlgOptPageBeginWrap(Ui::CLayout* layout) {
    if (!ClientFeatureIsEnabled(CLIENT_FEATURE_MOBILE_HUD)) return false;
    layout->BeginRow(DLG_OPT_PAGE_PLACE_START, DLG_OPT_PAGE_PLACE_START, 1);
    layout->BeginColumn(DLG_OPT_PAGE_PLACE_START, DLG_OPT_PAGE_PLACE_START, 1)
        ->SetDims({DLG_OPT_PAGE_WRAP_CONTENT, 0}, DLG_OPT_PAGE_DIMS_RELATIVE);
    return true;
}

void DlgOptPageEndWrap(Ui::CLayout* layout, bool wrapped) {
    if (!wrapped) return;
    layout->End();
    layout->AddSpace(DLG_OPT_PAGE_WRAP_SPACING, DLG_OPT_PAGE_PLACE_START, DLG_OPT_PAGE_PLACE_START);
    layout->BeginColumn(DLG_OPT_PAGE_PLACE_START, DLG_OPT_PAGE_PLACE_START, 1)
        ->SetDims({DLG_OPT_PAGE_WRAP_REST, 0}, DLG_OPT_PAGE_DIMS_RELATIVE);
    layout->End();
    layout->End();
}

void DlgOptPageMeasure(const DlgOptPage& page, uintptr_t msg) {
    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
    MathVec2 need = {0, 0};
    page.m_layout.Measure(&need, {measure->width, measure->height});
    if (need.x != 0 || need.y != 0) *measure->result = need;
}

void DlgOptPageArrange(const DlgOptPage& page, uintptr_t msg) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
    page.m_layout.Arrange({0, 0, layout->width, layout->height});
}

float DlgOptPageHalfLine(uint32_t frameId) {
    return FrameGetTextHeight(frameId) / 2;
}
