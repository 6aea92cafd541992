// OsCredLocal.h: the stored logins' seam for tests: the store they use.
#pragma once

#include "Base/Os/Win32/OsCred.h"

// Test seam: the store the calls use (null: the system's).
void OsCredSetStore(CPlatCredStore* store);
