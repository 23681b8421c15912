#pragma once

// Module-wide resources of the mesh builder.

namespace KF2 {

// Frees the mesh builder's work arrays; the next build creates them again. Called when the last keyframe
// object goes, at the start of the mode switch and at level initialisation.
void freeWorkBuffers();

} // namespace KF2
