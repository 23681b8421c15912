#pragma once

// The keyboard as those who ask for a key's state right now see it (the developers' views of the level). Keys are
// named by their DirectInput key codes: the key's set-1 scan code, with 0x80 added for an extended key. The state is
// that of the keys pressed in the game window, as the platform's keyboard took them. Main thread only.

class X_InputDeviceKeyboard
{
public:
    // Held now; false for a code no key has and while the program has no focus.
    bool isKeyDown(int keyCode) const;
};
