// OptDlgTestPages.h: what the options pages' tests share: the dialog's page table for a test of one page
// (while it lives every other page is a plain empty frame, as their content asks for a device, languages or
// sound that such a test does not script; the table is put back as it was found), and quiet preference
// seams for the headless captures.
#pragma once

#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Dialog/OptDlg.h"

#include "Engine/Controls/CtlDef.h"

class COptDlgTestPages {
public:
    COptDlgTestPages(unsigned page, FrameProc proc) {
        for (unsigned i = 0; i < OPT_PAGES; ++i) {
            m_saved[i] = OptDlgTestGetPageProc(i);
            OptDlgTestSetPageProc(i, i == page ? proc : CtlDefProc);
        }
    }
    ~COptDlgTestPages() {
        for (unsigned i = 0; i < OPT_PAGES; ++i) OptDlgTestSetPageProc(i, m_saved[i]);
    }
    COptDlgTestPages(const COptDlgTestPages&) = delete;
    COptDlgTestPages& operator=(const COptDlgTestPages&) = delete;

private:
    FrameProc m_saved[OPT_PAGES];
};

// The preference store's quiet seams while it lives (a change outside an event context then marks its
// location dirty without asking the context about playback), the real ones after.
class COptDlgTestQuietPrefs {
public:
    COptDlgTestQuietPrefs() : m_seams(PrefQuietSeams()) { PrefSetSeams(&m_seams); }
    ~COptDlgTestQuietPrefs() { PrefSetSeams(nullptr); }
    COptDlgTestQuietPrefs(const COptDlgTestQuietPrefs&) = delete;
    COptDlgTestQuietPrefs& operator=(const COptDlgTestQuietPrefs&) = delete;

private:
    PrefSeams m_seams;
};
