#pragma once

// The levels of the sample content, which the build writes into the staged content's shared database.
//
// The docks: three rooms (the quay under the open sky, the warehouse turned a quarter about the vertical, the
// office) joined by two pairs of exits; surfaces of the concrete, metal, wood, glass and sky categories over a
// lightmap per room, curved floors and blocks drawn by render triangles; a door (a dynamic mesh with an open and a
// close animation and the state machine "Door" with the states "Closed" and "Open") and a switch in front of it (a
// trigger whose state machine sends the door its commands); the jump point "Entry" and waypoints.
//
// The tutorial: the training room alone, with its jump point "Entry" and a waypoint.

#include "tools/levelwriter/WorldDesc.h"

namespace levelwriter {

// The docks as described, before their looks and the door's animations are added: what the docks' movement
// network is made from.
WorldDesc docksWorld();
WrittenWorld makeDocksLevel();
WrittenWorld makeTutorialLevel();

} // namespace levelwriter
