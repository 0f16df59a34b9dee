/*
 * Gives the shared globals their storage; the speed factor starts at 1.
 */
#include "core/GameGlobals.h"

std::string g_strAppFolder;
float g_fSpeedFactor = 1.0f;
