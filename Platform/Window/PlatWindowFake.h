// PlatWindowFake.h: the window system's fake for tests: a display's DPI in place of the system's.
#pragma once

// Test seam: from now on PlatWindowGetDpi answers dpi (0: the system's again).
void PlatWindowFakeDpi(unsigned dpi);
