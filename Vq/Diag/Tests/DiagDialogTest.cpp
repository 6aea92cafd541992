// DiagDialogTest.cpp: the diagnostic's dialog driven with the test thread's posts and synthetic keys: the
// status texts, the button's three states and what the dialog ends with.
#include "Vq/Diag/DiagDialogLocal.h"

#include "Net/DiagLib/Diag.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr unsigned KEY_DOWN = 14, KEY_UP = 15, ENTER = 20;

// Returns a pointer into the control's own data, not a copy, so the tests look the text up again
// after each Drain. An unknown id gives null, which EXPECT_STREQ reports as a mismatch.
const char* Text(const CDiagDialog& dialog, uint32_t id) {
    for (DnControl* control : dialog.Controls())
        if (control->id == id) return (const char*)control->data.data();
    return nullptr;
}

void Enter(CDiagDialog& dialog) {
    dialog.OnEvent(KEY_DOWN, ENTER, 0, 0, false);
    dialog.OnEvent(KEY_UP, ENTER, 0, 0, false);
}

TEST(DiagDialog, ShowsEachTestWithItsStatus) {
    CDiagDialog dialog;
    for (unsigned test = 0; test < DIAG_TESTS; ++test) {
        // The dialog takes its captions from embedded texts 61 + test, so that list must match
        // DiagGetTestLabel in order and wording.
        EXPECT_STREQ(Text(dialog, DIAG_ID_LABEL + test), DiagGetTestLabel(test));
        EXPECT_STREQ(Text(dialog, DIAG_ID_STATUS + test), "");
    }
    EXPECT_STREQ(Text(dialog, DIAG_ID_LABEL), "Gathering adapter settings");
    // The first number is the test's index, the second is zero for started and nonzero for
    // complete.
    CDiagDialog::Post(&dialog, DIAG_MSG_TEST, 0, 0);
    CDiagDialog::Post(&dialog, DIAG_MSG_TEST, 1, 0);
    EXPECT_STREQ(Text(dialog, DIAG_ID_STATUS), ""); // nothing before the dialog's thread drains
    dialog.Drain();
    EXPECT_STREQ(Text(dialog, DIAG_ID_STATUS), "Testing");
    CDiagDialog::Post(&dialog, DIAG_MSG_TEST, 0, 1);
    dialog.Drain();
    EXPECT_STREQ(Text(dialog, DIAG_ID_STATUS), "Complete");
    EXPECT_STREQ(Text(dialog, DIAG_ID_STATUS + 1), "Testing");
}

TEST(DiagDialog, CancelThenCancelingThenClosedWithoutResults) {
    CDiagDialog dialog;
    EXPECT_STREQ(dialog.ButtonText(), "Cancel");
    // Cancelling calls DiagTestsCancel although no DiagTestsStart came before it, so that call has
    // to cope without a run.
    Enter(dialog);
    EXPECT_EQ(dialog.state, (unsigned)DIAG_STATE_CANCELING);
    EXPECT_STREQ(dialog.ButtonText(), "Canceling");
    Enter(dialog); // a disabled button does nothing
    // Calling directly bypasses the button's clickable flag, so this checks the state test inside
    // OnCommand itself.
    dialog.OnCommand(DIAG_ID_BUTTON);
    EXPECT_EQ(dialog.state, (unsigned)DIAG_STATE_CANCELING);
    EXPECT_EQ(dialog.result, -1);
    CDiagDialog::Post(&dialog, DIAG_MSG_CANCELED, 0, 0);
    dialog.Drain();
    EXPECT_EQ(dialog.result, 0);
}

TEST(DiagDialog, ViewResultsEndsWithOne) {
    CDiagDialog dialog;
    CDiagDialog::Post(&dialog, DIAG_MSG_STATE, DIAG_STATE_FINISHED, 0);
    dialog.Drain();
    EXPECT_STREQ(dialog.ButtonText(), "View results");
    // Finishing leaves the result negative, which keeps DiagRun's loop waiting for the player's
    // choice.
    EXPECT_EQ(dialog.result, -1);
    Enter(dialog);
    EXPECT_EQ(dialog.result, 1);
}

} // namespace
