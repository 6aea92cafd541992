// DownloadStandIn.cpp: what the downloader does not show yet: the installer's choice dialog.
#include "Vq/Download/Download.h"

#include "Base/Rtl/Log.h"

uint32_t DownloadInstallDialog(const wchar*, uint32_t offerUninstallOnly, uint32_t cafeSetup) {
    // Why 1 (install here): without the dialog the copy goes on as a copy that is not installed.
    LogMsg(LOG_DEBUG, "DownloadInstallDialog(%u, %u): no dialog; this copy runs uninstalled",
           offerUninstallOnly, cafeSetup);
    return 1;
}
