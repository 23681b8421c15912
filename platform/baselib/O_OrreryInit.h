#pragma once

// Built as a static object before main (or a plug-in's entry), before M_MathInit, and destroyed at exit.
// It starts the application's clock and seeds the random generator with its fixed start value. Instances are
// counted across the program and its plug-ins: the first one in initialises, the last one out tears down.

class O_OrreryInit
{
public:
    O_OrreryInit();
    ~O_OrreryInit();
    O_OrreryInit(const O_OrreryInit&) = delete;
    O_OrreryInit& operator=(const O_OrreryInit&) = delete;
};
