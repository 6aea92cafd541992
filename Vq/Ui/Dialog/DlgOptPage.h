// DlgOptPage.h: what the sound and gamepad pages of the options dialog share: the page object bound to the
// page's frame (its frame id and the layout of its children, described once by its one virtual operation),
// the extra column the mobile look wraps a page's content in, and the page's answers to the toolkit's
// measure and layout messages. The game thread.
#pragma once

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlLayout.h"

#include <cstdint>

class DlgOptPage : public CtlInstance {
public:
    explicit DlgOptPage(uint32_t frameId) : m_frameId(frameId) { m_layout.SetFrame(frameId); }

    uint32_t m_frameId;
    Ui::CLayout m_layout;
};

// Opens the extra column around a page's content while client feature MobileHUD is on (content width
// fractions 0.5 and 0.475, spacing 20); DlgOptPageEndWrap closes what it opened. Returns whether it did.
bool DlgOptPageBeginWrap(Ui::CLayout* layout);
void DlgOptPageEndWrap(Ui::CLayout* layout, bool wrapped);
// FRAME_MSG_MEASURE and FRAME_MSG_LAYOUT of a page: the layout's need (when it has one) replaces the base's
// answer, and the children are placed in the page's client rectangle.
void DlgOptPageMeasure(const DlgOptPage& page, uintptr_t msg);
void DlgOptPageArrange(const DlgOptPage& page, uintptr_t msg);
// Half a text line of the page's text style: the gap between a page's groups.
float DlgOptPageHalfLine(uint32_t frameId);
