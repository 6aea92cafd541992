// VqIni.h: the deployment's settings, "Vq.ini" beside the program: a text profile read once at start-up
// and never written. Sections: "Network" (the DNS base names "DnsBase0" and "DnsBase1", the web portal's
// host "WebGate" and a spawned portal's port "WebGatePort", the account and game servers' key material
// "ServerKey" (the 136-byte key blob as 272 hex digits) and "ServerKeyMix" (the ten mixing words, 8 hex
// digits each, separated by commas); later services add their keys), "Hosts"
// (name = a.b.c.d[:port], answered before the system's resolver for the file servers' names only: the
// file-server pool is the one caller of VqIniLookupHost), "Diag" (the network diagnostic's keys),
// "Update" ("RunDownloadedProgram"), "Graphics" ("PostProcess", the preference set at start-up), "Web" (the sites of UrlSetSite, "https://host" each: "WebSite",
// "AccountSite", "NewsSite", "HelpSite", "WikiSite", "StoreSite", "RelatedSite", and the whole addresses
// "PasswordHelp", "PasswordHelpFrench", "PasswordHelpGerman", "PasswordHelpItalian", "PasswordHelpSpanish",
// "PasswordHelpJapanese").
// Nothing is built in: a missing key reads as its caller's default.
#pragma once

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Types.h"

// Reads the file (replacing what was read or set before) and applies the Network section's base names and
// key material (VqIniApplyKeys) and the Web section's sites (a site without a key keeps its address).
// False when the file cannot be read (logged at Debug: a deployment may have none). Main thread, at start-up.
bool VqIniLoad(const wchar* path);
// The text of a key, or defaultValue when absent; valid until the key is set or the file loaded again.
const wchar* VqIniGetString(const wchar* section, const wchar* key, const wchar* defaultValue);
// Sets a key in memory only (the file is never written): for tests and their peers.
void VqIniSetString(const wchar* section, const wchar* key, const wchar* value);
// The Hosts section's address for name: true with *addr (defaultPort when the entry has none); false when
// name has no entry, or its entry is malformed (logged at Error).
bool VqIniLookupHost(const wchar* name, NetAddr* addr, unsigned defaultPort);
// The Network section's web gate: its host as UTF-8 (empty when absent) and a spawned portal's port
// (6601 when absent; also when malformed, logged at Error).
void VqIniGetWebGate(char* host, unsigned hostBytes, unsigned* spawnedPort);
// Hands the Network section's key material to the message layer. A missing or malformed value (logged at
// Error) clears both, so the servers' connections fail closed; true when both were installed.
bool VqIniApplyKeys();
// The Update section's "RunDownloadedProgram": 1 only for the text "1"; absent or "0" is 0, and anything
// else is 0 with an Error line.
uint32_t VqIniGetRunDownloadedProgram();
// The Graphics section's "PostProcess": 1 or 0 for the texts "1" and "0", -1 when absent; anything else is
// -1 with an Error line (the preference stays as it was).
int32_t VqIniGetPostProcess();
// Forgets everything read or set.
void VqIniReset();
