// MissionCli.h: the game modules' message tables on the game channel (channel 0).
#pragma once

// Registers the send descriptions of the client's system report (game messages 10 and 11), which the
// game connection fills and sends on the first game connection of the process. Before the game channel's
// first connection; the channel's unregistration drops them with the rest.
void GcRegisterSystemReport();

// Registers the game modules' messages, no owner: the mission messages' 15 send descriptions (136 to 150)
// and 68 receive rows (366 to 433) with their handlers (Vq/Mission/Cli/MissionCliMsg.h), the chat line (100
// out, 262 in, Vq/Comm), the trade messages (0 to 7 out, 0 to 9 in, Vq/Trade/Cli), the party messages (152
// to 178 out, 434 to 486 less 474 in, Vq/Party/Cli), the gadget messages (263 to 277 in, Vq/Gadget/Cli), the
// account messages (15 to 29 in, Vq/Account/Cli) and the guild messages (179 to 191 out, 278 to 308 in,
// Vq/Guild/Cli).
// At the client start, before the game channel's first connection; the channel's unregistration drops them
// with the other rows, and a second registration while they are there is fatal (the message layer's
// duplicate-id check). Every handler answers 1, so no game module's message ends the connection. Also fills
// the travel's links to the account, communication, party, guild and trade modules
// (g_missionCliTravelLinks, Vq/Mission/Cli/MissionCliTravel.h).
void MissionCliRegisterMessages();
