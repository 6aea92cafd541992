// MainLogin.h: the client start's filling of the login record for the user interface.
#pragma once

#include "Vq/Login/ClientLogin.h"

// Fills login from the options and the preferences (after PrInitialize). The game thread.
void MainCliFillLogin(ClientLogin* login);
