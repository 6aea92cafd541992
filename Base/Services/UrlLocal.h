// UrlLocal.h: the URL table's seam for tests: the browser that opens addresses.
#pragma once

#include "Base/Services/Url.h"

// Test seam: the browser that opens addresses; null restores the system's.
void UrlSetBrowser(CPlatBrowser* browser);

// Test seam: back to the start, before any language was set.
void UrlClearLanguage();

// Test seam: every site back to its placeholder, none set.
void UrlResetSites();
