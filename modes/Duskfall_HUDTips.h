#pragma once

// Whether the HUD prints the tips that obey the player's "tips" setting. Process-wide, because the menu sets it
// and the HUD reads it, and neither links the other. On at start. Main thread only.

void setTipsEnabled(bool enabled);
bool areTipsEnabled();
