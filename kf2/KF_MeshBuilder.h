#pragma once

// Module-wide resources of the mesh builder.

namespace KF2 {

// Frees the mesh builder's work arrays; the next build creates them again. Called when the last keyframe
// object goes, at the start of the mode switch and at level initialisation.
void freeWorkBuffers();
// Whether the work arrays exist now (they are made by the first build after a free).
bool hasWorkBuffers();

} // namespace KF2
