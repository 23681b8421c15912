#pragma once

// The failures of the keyframe subsystem. Each is thrown as a pointer to its one static instance
// (O_Exception::raise); the text always starts with "KF2: " and names the file and the object concerned.

#include "O_Exception.h"

namespace KF2 {

class KF_Exception : public O_Exception
{
};
// "KF2: Invalid parameter in %s: %s"
class KF_Exception_InvalidScriptParameter final : public KF_Exception
{
};
// "KF2: File \"%s\" didn't contain any materials"
class KF_Exception_MaterialNotFound final : public KF_Exception
{
};
// "KF2: Bone \"%s\" not found from object \"%s\""
class KF_Exception_BoneNotFound final : public KF_Exception
{
};
// "KF2: Texture \"%s\" not found"
class KF_Exception_TextureNotFound final : public KF_Exception
{
};
// "KF2: Animation target not found and callback not set %s: %s"
class KF_Exception_AnimationTargetNotFound final : public KF_Exception
{
};
// "KF2: Invalid Geometry: %s": a mesh that reads but cannot be built or drawn (the text names file and mesh).
class KF_Exception_InvalidGeometry final : public KF_Exception
{
};
// "KF2: Invalid Material: %s": a material whose maps or codes cannot be turned into an engine material.
class KF_Exception_InvalidMaterial final : public KF_Exception
{
};

// "KF2: Invalid Animation: %s": a keyframe track that cannot be evaluated (the text names file and node).
class KF_Exception_InvalidAnimation final : public KF_Exception
{
};

} // namespace KF2
