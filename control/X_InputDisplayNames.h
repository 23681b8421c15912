#pragma once

// The texts the control screens and the HUD's tips show for a bound input: a key by the name the system gives it
// (else its input.txt name, else its scan code), mouse buttons, the wheel and the mouse axes by the names of
// input.txt, joystick inputs by fixed texts. Main thread only.

#include "O_String.h"

// A button binding's input: type 1 key (value: scan code), 2 mouse button (index), 3 joystick button (index),
// 4 to 6 the double clicks of the three; the empty text for any other type.
std::os getInputDisplayName(int type, int value);
// A slider binding's input: 1 mouse left-right, 2 mouse up-down, 3 mouse wheel, 4 to 9 the joystick's axes; the
// empty text for any other type.
std::os getAxisDisplayName(int type);
