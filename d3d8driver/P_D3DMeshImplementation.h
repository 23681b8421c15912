#pragma once

// What a mesh keeps for drawing on the device beside its buffers. Nothing yet: meshes draw nothing so far.

class P_D3DMeshImplementation
{
};
