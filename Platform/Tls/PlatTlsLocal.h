// PlatTlsLocal.h: the TLS client's seam for tests: the authority it trusts.
#pragma once

// Test seam: from now on only the authority in pem (PEM text) is trusted, in place of the system's store;
// null trusts the system's store again. False (nothing changed) when pem holds no certificate. Call it
// while no session is starting.
bool PlatTlsSetTestAuthority(const char* pem);
