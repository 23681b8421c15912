#pragma once

// The catalogue of test worlds. Each is built fresh on every call, so a test may add to it before loading.

#include "tests/support/TestWorld.h"

#include <string>
#include <utility>
#include <vector>

namespace testworld {

// Room A: the box 0..10, identity frame. Room B: the box x 10..20, z 0..10, its frame turned 90° about y with
// its origin at (10, 0, 0), joined to A by the 4×4 portal centred on (10, 2, 5) in A's wall x = 10 (exits
// "AToB", "BToA"). Room C: the box x 10..20, z 10..20, reached only through B by the 4×4 portal centred on
// (15, 2, 10) ("BToC", "CToB"), its frame tilted 20° about x at (10, 0, 10), so its up vector is not y.
// Room D: the box x 100..110, joined to nothing. Start points "Entry" (kind 2) and "Lookout" (kind 1) in A.
WorldDesc fourRooms();

// The four rooms with the block "Ledge" in room A, x 6..10, y 0..2, z 3..7: its top leads through the portal
// "AToB" into room B, whose floor lies 2 below it in B's turned frame.
WorldDesc ledgeIntoTurnedRoom();

// One room "Wide", the box 0..extent along x and 0..10 along y and z.
WorldDesc wideRoom(float extent);

// Room A's box, whose ceiling "Sky.ceiling" a test gives a sky material.
WorldDesc skyRoom();

// Room "Slopes", the box 0..20: a 30° ramp "Ramp30" rising along +x from x = 2 to 5 over z 1..4, beside it a
// 60° ramp "Ramp60" from x = 2 to 3 over z 6..9, a step "Step" 0.3 high over x 10..12, z 1..4, and stairs of 24
// steps "Stair0" to "Stair23", each 0.125 deep and 0.0625 high (a slope of atan 0.5, 26.57°), rising along +x from
// x = 2 to 5 over z 11..14.
WorldDesc slopes();

// Room A's box split by the wall "Wall" in the plane x = 5, facing -x, spanning the room (z 0..10, y 0..10),
// with a pillar "Pillar" (x 7..8, z 7..8) in the far half. The wall is the root of the room's tree.
WorldDesc classTwoWall();

// Room A's box with the dynamic box "Crate" (half size 1) centred on (5, 1, 5), the trigger "Switch" (radius
// 1, activation kind 0, states "Off" and "On") at (2, 1, 8) and the state machine "Door" (states "Closed",
// "Open") at (8, 0, 2).
WorldDesc dynamicBox();

// Rooms "R0", "R1", ... in a row along x, each the box 10 × 10 × 10 with its frame's origin at its own corner
// (10 i, 0, 0), joined in turn through square portals of the given side centred in their shared walls (exits
// "R0ToR1", "R1ToR0", ...). Wrapping, the last room's east wall leads on into the first room's west wall ("R<n-1>ToR0",
// "R0ToR<n-1>"): the row then goes on without end.
WorldDesc corridor(int rooms, float portalSize, bool wraps);

// Every world above under a name, for the tests that go over them all.
std::vector<std::pair<std::string, WorldDesc>> catalogue();

} // namespace testworld
