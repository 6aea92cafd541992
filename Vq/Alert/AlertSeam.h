// AlertSeam.h: the seam that answers an alert in place of the player, apart from the dialog's header so
// that tests of the alert's callers need not take in the dialog kit.
#pragma once

#include <cstdint>

// Test seam: what answers AlertShow and AlertAsk in place of the blocking dialog (null: the dialog again).
// It receives the texts and the help page as given (question null for AlertShow); its result is AlertAsk's
// (1 "Yes", 0 "No") and is ignored for AlertShow.
typedef uint32_t (*FAlertAnswer)(const char* message, const char* question, uint32_t urlId);
void AlertSetAnswerProc(FAlertAnswer proc);
