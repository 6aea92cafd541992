// AlertLocal.h: the alert's dialog, built apart from its loop so that tests drive it with events, the seam
// that minimises the device's window and the seam that answers an alert in place of the player.
#pragma once

#include "Vq/Alert/Alert.h"
#include "Vq/Alert/AlertSeam.h"
#include "Vq/Download/DnDialog.h"

// Control ids.
enum : uint32_t {
    ALERT_ID_LINK = 1,
    ALERT_ID_YES = 2, // "OK" in the show form
    ALERT_ID_NO = 3,
};

class CAlertDialog : public DnDialog {
public:
    explicit CAlertDialog(uint32_t urlId);
    // The link minimises the device's window and opens the help page, leaving the dialog open; "OK",
    // "Yes" and "No" close the window and end it.
    void OnCommand(uint32_t id) override;

    uint32_t urlId;
    uint32_t done = 0;
    uint32_t answer = 0;
};

// The controls of the show form (message, "OK", link) and of the ask form (message, question, "Yes",
// "No", link), in drawing order.
void AlertBuildShow(CAlertDialog* dialog, const char* message);
void AlertBuildAsk(CAlertDialog* dialog, const char* message, const char* question);

// Test seam: what minimises the device's window (null: the kit's OsWindowMinimize).
typedef bool (*FAlertMinimize)(HPlatWindow window);
void AlertSetMinimizeProc(FAlertMinimize proc);
