#pragma once

// The "BulletTimeAid Toggle" option, on at start. Process-wide, because the menu switches it and the game mode
// reads it, and neither links the other. While it is on, scripts may switch bullet time and block the player's
// own requests. Main thread only.

bool gameModeGlobalFlag();
void setGameModeGlobalFlag(bool flag);
