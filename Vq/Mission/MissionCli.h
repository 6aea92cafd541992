// MissionCli.h: the game modules' message tables on the game channel (channel 0).
#pragma once

// Registers the send descriptions of the client's system report (game messages 10 and 11), which the
// game connection fills and sends on the first game connection of the process. Before the game channel's
// first connection; the channel's unregistration drops them with the rest.
void GcRegisterSystemReport();

// Registers the mission messages: the 15 send descriptions (136 to 150) and the 68 receive rows (366 to 433)
// with their handlers (Vq/Mission/Cli/MissionCliMsg.h), no owner. At the client start, before the game
// channel's first connection; the channel's unregistration drops them with the other rows, and a second
// registration while they are there is fatal (the message layer's duplicate-id check). Every handler answers
// 1, so no mission message ends the connection.
void MissionCliRegisterMessages();
