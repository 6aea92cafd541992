// GmContextParts.h: the per-feature contexts of the game UI's windows (tournaments, guild, help guide,
// observer, person notifications) and the skill lists' state, which the game-UI context creates, resets and
// destroys. The game thread.
#pragma once

void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();
void GuildContextCreate();
void GuildContextDestroy();
void GuildContextReset();
void GmHelpGuideContextCreate();
void GmHelpGuideContextDestroy();
void GmHelpGuideContextReset();
void ObContextCreate();
void ObContextDestroy();
void ObContextReset();
void GmPersonContextCreate();
void GmPersonContextDestroy();
void GmPersonContextReset();
