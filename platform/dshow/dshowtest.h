#pragma once

// For tests: how many DirectShow objects are alive, to check that a player released every interface it took.

class DShow_Test
{
public:
    static int liveObjects();
};
