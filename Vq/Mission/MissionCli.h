// MissionCli.h: the game modules' message tables on the game channel (channel 0).
#pragma once

// Registers the send descriptions of the client's system report (game messages 10 and 11), which the
// game connection fills and sends on the first game connection of the process. Before the game channel's
// first connection; the channel's unregistration drops them with the rest.
void GcRegisterSystemReport();
