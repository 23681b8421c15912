// kfcontentgen <SharedDB folder> [<keyframe seed folder> <skin-data seed folder>]: writes the keyframe files,
// skin data and textures that the sample shared database's skeleton, skins, skin item, weapons, level items,
// projectiles and world spheres name, into the data directories beside their scripts. With the seed folders, copies
// of a few of them for the fuzzers.
//
// The skeleton's nodes carry the bone names the skeleton script uses; every skin's nodes and vertices match its
// skin data, whose bones are the skeleton's nodes in order.

#include "tools/kfwriter/KFWriter.h"
#include "tools/skdwriter/SKDWriter.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace kw = kfwriter;
namespace sw = skdwriter;
using kw::M43;
using kw::V3;

struct Bone
{
    const char* name;
    const char* parent;
    V3 offset; // from the parent
};

// Pelvis at hip height; the arms hang from the shoulders, the legs from the pelvis.
const std::vector<Bone>& humanBones()
{
    static const std::vector<Bone> bones = {
        {"Pelvis", "", V3(0.0f, 1.0f, 0.0f)},
        {"Spine", "Pelvis", V3(0.0f, 0.15f, 0.0f)},
        {"Chest", "Spine", V3(0.0f, 0.25f, 0.0f)},
        {"Neck", "Chest", V3(0.0f, 0.25f, 0.0f)},
        {"Head", "Neck", V3(0.0f, 0.1f, 0.0f)},
        {"RightShoulder", "Chest", V3(-0.2f, 0.2f, 0.0f)},
        {"RightArm", "RightShoulder", V3(-0.1f, 0.0f, 0.0f)},
        {"RightHand", "RightArm", V3(0.0f, -0.55f, 0.0f)},
        {"LeftShoulder", "Chest", V3(0.2f, 0.2f, 0.0f)},
        {"LeftArm", "LeftShoulder", V3(0.1f, 0.0f, 0.0f)},
        {"LeftHand", "LeftArm", V3(0.0f, -0.55f, 0.0f)},
        {"RightThigh", "Pelvis", V3(-0.12f, -0.05f, 0.0f)},
        {"RightFoot", "RightThigh", V3(0.0f, -0.9f, 0.0f)},
        {"LeftThigh", "Pelvis", V3(0.12f, -0.05f, 0.0f)},
        {"LeftFoot", "LeftThigh", V3(0.0f, -0.9f, 0.0f)},
    };
    return bones;
}

void save(const fs::path& path, const std::function<void(O_MemoryFile&)>& write)
{
    fs::create_directories(path.parent_path());
    O_MemoryFile f;
    write(f);
    if (!f.save(path.string().c_str())) {
        O_Exception::raise<O_Exception>("kfcontentgen: cannot write %s", path.string().c_str());
    }
}

// A 16 x 16 picture of two shades in stripes, so that texture sets tell apart on screen.
void picture(const fs::path& path, unsigned char r, unsigned char g, unsigned char b)
{
    fs::create_directories(path.parent_path());
    G_Image image(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            unsigned char* p = image.getPixels() + 4 * (y * 16 + x);
            const int shade = (y / 4) % 2 == 0 ? 0 : 40;
            p[0] = static_cast<unsigned char>(std::max(0, b - shade));
            p[1] = static_cast<unsigned char>(std::max(0, g - shade));
            p[2] = static_cast<unsigned char>(std::max(0, r - shade));
            p[3] = 255;
        }
    }
    image.save(path.string().c_str());
}

kw::MaterialListDesc materialList(const char* material, const char* texture)
{
    kw::MaterialDesc m;
    m.name = material;
    m.colourKind = 0;
    m.maps[0] = kw::MapDesc{.name = texture, .frameNames = {texture}};
    return {.searchPaths = ".", .materials = {m}};
}

// A render-layout mesh: positions with flat normals, one material, one coordinate per vertex.
kw::MeshDesc mesh(const char* name, const char* parent, const M43& transform, const std::vector<V3>& positions,
                  const std::vector<std::uint16_t>& indices, const char* material)
{
    kw::MeshDesc m;
    m.version = 2;
    m.header =
        kw::NodeHeaderDesc{.name = name, .parentName = parent, .transform = transform, .hasParent = parent[0] != '\0'};
    std::vector<V3> normals(positions.size(), V3(0.0f, 0.0f, 1.0f));
    std::vector<V3> coordinates;
    for (const V3& p : positions) {
        coordinates.emplace_back(p.x + 0.5f, p.y * 0.5f, 0.0f);
    }
    const unsigned count = static_cast<unsigned>(positions.size());
    m.vertices = kw::VerticesDesc{.version = 1, .positions = positions, .normals = normals, .materialCounts = {count}};
    m.faces = kw::FacesDesc{
        .version = 1, .indices = indices, .materialTriangleCounts = {static_cast<unsigned>(indices.size() / 3)}};
    if (material[0]) {
        m.materials = kw::MeshMaterialsDesc{.version = 1, .names = {material}};
    }
    m.texCoordSets.push_back({.version = 1, .coordinates = coordinates, .materialCounts = {count}});
    return m;
}

M43 at(const V3& t)
{
    M43 m;
    m.t = t;
    return m;
}

M43 turned(const V3& t, float angle)
{
    // About x: the limbs swing forward and back.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return M43(1, 0, 0, 0, c, s, 0, -s, c, t.x, t.y, t.z);
}

// Each bone swings about its joint: amplitude by bone, phase by side, so that walking looks like walking. The gun
// arm is turned by gunPitch besides (negative raises the gun forward and up), for the aiming poses. A clip that
// plays once (a jump, a landing, a death) holds its last frame.
void skeletonAnimation(const fs::path& path, int frames, float amplitude, float pelvisDrop, float gunPitch = 0.0f,
                       bool looping = true)
{
    save(path, [&](O_MemoryFile& f) {
        for (std::size_t b = 0; b < humanBones().size(); ++b) {
            const Bone& bone = humanBones()[b];
            kw::KeyframeDesc track;
            track.header = {.name = bone.name, .framesPerSecond = 30, .looping = looping};
            track.frameCount = static_cast<unsigned>(frames);
            const std::string name = bone.name;
            const float side = name.rfind("Left", 0) == 0 ? -1.0f : 1.0f;
            const bool limb = name.find("Arm") != std::string::npos || name.find("Thigh") != std::string::npos;
            for (int k = 0; k <= 4; ++k) {
                const unsigned frame = static_cast<unsigned>((frames - 1) * k / 4);
                const float phase = static_cast<float>(k) * 1.5707964f;
                const float swing = limb ? side * amplitude * std::sin(phase) : 0.0f;
                const float angle = name == "RightArm" ? swing + gunPitch : swing;
                V3 t = bone.offset;
                if (b == 0) {
                    t.y -= pelvisDrop * static_cast<float>(k % 2);
                }
                track.keys.push_back({frame, turned(t, angle)});
            }
            kw::writeKeyframe(f, track);
        }
    });
}

// What a shot hits of a bone: a box from its joint to its children's joints (a leaf reaches on a little), as thick
// as the bone is wide across and overlapping its neighbours only a little along it, so that the bones together
// fill out the body the skin draws and a shot at a bone meets that bone first. The torso's bones lie along the
// spine even where their shoulders and hips reach further out.
void boneHitBox(const Bone& bone, std::vector<V3>& positions, std::vector<std::uint16_t>& indices)
{
    const std::string name = bone.name;
    const bool torso = name == "Pelvis" || name == "Spine" || name == "Chest";
    const bool leg = name.find("Thigh") != std::string::npos || name.find("Foot") != std::string::npos;
    const float half = torso ? 0.15f : (name == "Head" || leg ? 0.11f : 0.07f);
    constexpr float kOverlap = 0.02f;
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    const auto include = [&low, &high](const V3& p) {
        const float c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], c[a]);
            high[a] = std::max(high[a], c[a]);
        }
    };
    bool leaf = true;
    for (const Bone& child : humanBones()) {
        if (name == child.parent) {
            include(child.offset);
            leaf = false;
        }
    }
    if (leaf) {
        // The head reaches up to its crown; hands and feet are as long as they are wide.
        include(name == "Head" ? V3(0, 0.2f, 0) : V3(0, -0.05f, 0));
    }
    int along = 1;
    for (int a = 0; a < 3 && !torso; ++a) {
        if (high[a] - low[a] > high[along] - low[along]) {
            along = a;
        }
    }
    for (int a = 0; a < 3; ++a) {
        const float grow = a == along ? kOverlap : half;
        low[a] -= grow;
        high[a] += grow;
    }
    for (int c = 0; c < 8; ++c) {
        positions.emplace_back(c & 1 ? high[0] : low[0], c & 2 ? high[1] : low[1], c & 4 ? high[2] : low[2]);
    }
    // Two triangles a side, wound outwards.
    indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
}

void skeleton(const fs::path& dir)
{
    save(dir / "human.kf", [](O_MemoryFile& f) {
        for (const Bone& bone : humanBones()) {
            std::vector<V3> positions;
            std::vector<std::uint16_t> indices;
            boneHitBox(bone, positions, indices);
            kw::MeshDesc node = mesh(bone.name, bone.parent, at(bone.offset), positions, indices, "");
            kw::writeMesh(f, node);
        }
    });
    skeletonAnimation(dir / "stand.kf", 30, 0.02f, 0.0f);
    skeletonAnimation(dir / "walk.kf", 30, 0.5f, 0.03f);
    skeletonAnimation(dir / "run.kf", 20, 0.9f, 0.06f);
    skeletonAnimation(dir / "shoot_pistol.kf", 10, 0.1f, 0.0f);
    skeletonAnimation(dir / "shoot_shotgun.kf", 15, 0.2f, 0.0f);
    // The shots aimed low and high, between which the aim set-up blends the plain shot.
    skeletonAnimation(dir / "shoot_pistol_low.kf", 10, 0.1f, 0.0f, 0.6f);
    skeletonAnimation(dir / "shoot_pistol_high.kf", 10, 0.1f, 0.0f, -0.6f);
    skeletonAnimation(dir / "shoot_shotgun_low.kf", 15, 0.2f, 0.0f, 0.5f);
    skeletonAnimation(dir / "shoot_shotgun_high.kf", 15, 0.2f, 0.0f, -0.5f);
    // The player's own run, read from the skin's "Modifiers" into the skeleton.
    skeletonAnimation(dir / "player_run.kf", 18, 1.0f, 0.07f);
    // Leaving the ground, the fall and the landing; the deaths of a plain hit and of a blast.
    skeletonAnimation(dir / "jump.kf", 12, 0.7f, 0.0f, 0.0f, false);
    skeletonAnimation(dir / "fall.kf", 16, 0.3f, 0.0f);
    skeletonAnimation(dir / "land.kf", 8, 0.4f, 0.2f, 0.0f, false);
    skeletonAnimation(dir / "die_hit.kf", 30, 1.0f, 0.6f, 0.0f, false);
    skeletonAnimation(dir / "die_blast.kf", 24, 1.4f, 0.7f, 0.0f, false);
    // The shoot-dodge's dive, longer than the frame the player's skin lets it end at, and the getting up after it.
    skeletonAnimation(dir / "shootdodge.kf", 24, 0.8f, 0.6f, 0.0f, false);
    skeletonAnimation(dir / "shootdodge_end.kf", 12, 0.4f, 0.3f, 0.0f, false);
    // Reloading: the pistol's clip at once, the shotgun's shells one by one.
    skeletonAnimation(dir / "reload_pistol.kf", 24, 0.3f, 0.0f, 0.5f, false);
    skeletonAnimation(dir / "reload_shotgun.kf", 16, 0.3f, 0.0f, 0.4f, false);
    // Reaching out to a switch or a handle.
    skeletonAnimation(dir / "use.kf", 16, 0.5f, 0.0f, -0.4f, false);
}

int boneIndex(const char* name)
{
    for (std::size_t i = 0; i < humanBones().size(); ++i) {
        if (std::string(humanBones()[i].name) == name) {
            return static_cast<int>(i);
        }
    }
    O_Exception::raise<O_Exception>("kfcontentgen: no bone %s", name);
}

// The body as a column of rings, each ring following the bone at its height; a ring between two bones
// follows both. Detail is the number of vertices per ring.
struct Body
{
    std::vector<V3> positions;
    std::vector<std::uint16_t> indices;
    std::vector<sw::Influences> influences;
};

Body body(int detail)
{
    struct Ring
    {
        float height;
        float radius;
        sw::Influences bones;
    };
    const std::vector<Ring> rings = {
        {0.1f, 0.12f, {{boneIndex("RightFoot"), 0.5f}, {boneIndex("LeftFoot"), 0.5f}}},
        {0.55f, 0.16f, {{boneIndex("RightThigh"), 0.5f}, {boneIndex("LeftThigh"), 0.5f}}},
        {1.0f, 0.2f, {{boneIndex("Pelvis"), 1.0f}}},
        {1.25f, 0.22f, {{boneIndex("Spine"), 0.6f}, {boneIndex("Pelvis"), 0.4f}}},
        {1.5f, 0.25f, {{boneIndex("Chest"), 0.5f}, {boneIndex("RightArm"), 0.25f}, {boneIndex("LeftArm"), 0.25f}}},
        {1.7f, 0.1f, {{boneIndex("Neck"), 1.0f}}},
        {1.85f, 0.12f, {{boneIndex("Head"), 1.0f}}},
    };
    Body b;
    for (const Ring& ring : rings) {
        for (int k = 0; k < detail; ++k) {
            const float a = 6.2831855f * static_cast<float>(k) / static_cast<float>(detail);
            b.positions.emplace_back(ring.radius * std::cos(a), ring.height, ring.radius * std::sin(a));
            b.influences.push_back(ring.bones);
        }
    }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
        for (int k = 0; k < detail; ++k) {
            const auto v = [&](std::size_t ring, int j) {
                return static_cast<std::uint16_t>(ring * static_cast<std::size_t>(detail) +
                                                  static_cast<std::size_t>((j + detail) % detail));
            };
            b.indices.insert(b.indices.end(), {v(r, k), v(r + 1, k), v(r, k + 1)});
            b.indices.insert(b.indices.end(), {v(r, k + 1), v(r + 1, k), v(r + 1, k + 1)});
        }
    }
    return b;
}

sw::Texts boneNames()
{
    sw::Texts names;
    for (const Bone& bone : humanBones()) {
        names.push_back(bone.name);
    }
    return names;
}

// A skin of two levels: the detailed one with multi-object skin data, the coarse one with the single-object
// layout. Texture sets are material lists of the same material name.
void skin(const fs::path& dir, const std::string& name, const char* node, const char* material,
          const std::vector<std::pair<std::string, std::array<unsigned char, 3>>>& textureSets,
          std::array<unsigned char, 3> colour)
{
    const std::string texture = name + ".tga";
    picture(dir / texture, colour[0], colour[1], colour[2]);
    const std::pair<std::string, int> levels[] = {{name, 8}, {name + "_low", 4}};
    for (const auto& level : levels) {
        // Named copies: lambdas cannot capture structured bindings before C++20's rules reached every compiler.
        const std::string& file = level.first;
        const int detail = level.second;
        const Body b = body(detail);
        save(dir / (file + ".kf"), [&](O_MemoryFile& f) {
            kw::writeMaterialList(f, materialList(material, texture.c_str()));
            kw::writeMesh(f, mesh(node, "", M43(), b.positions, b.indices, material));
        });
        save(dir / (file + ".skin"), [&](O_MemoryFile& f) {
            if (detail == 8) {
                sw::writeSkinData(f, sw::makeSkinData({b.influences}, {node}, boneNames()));
                return;
            }
            sw::SingleObjectSkinDataDesc d;
            for (std::size_t v = 0; v < b.influences.size(); ++v) {
                // The first bone of each vertex in group 1, the others in group 2.
                for (std::size_t k = 0; k < b.influences[v].size(); ++k) {
                    d.groups[k == 0 ? 0 : 1].push_back(
                        {static_cast<int>(v), b.influences[v][k].first, b.influences[v][k].second});
                }
            }
            d.objectNames = {node};
            d.boneNames = boneNames();
            sw::writeSkinData(f, d);
        });
    }
    for (const auto& [set, rgb] : textureSets) {
        const std::string setTexture = set + ".tga";
        picture(dir / setTexture, rgb[0], rgb[1], rgb[2]);
        save(dir / (set + ".kf"),
             [&](O_MemoryFile& f) { kw::writeMaterialList(f, materialList(material, setTexture.c_str())); });
    }
}

// A prop: one or two boxes, the second hanging under the first (a gun's moving part).
kw::MeshDesc box(const char* name, const char* parent, const V3& at_, const V3& size, const char* material)
{
    std::vector<V3> p;
    for (int i = 0; i < 8; ++i) {
        p.emplace_back((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                       (i & 4 ? 0.5f : -0.5f) * size.z);
    }
    const std::vector<std::uint16_t> faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return mesh(name, parent, at(at_), p, faces, material);
}

void weapon(const fs::path& dir, const std::string& name, const char* body, const char* part, const V3& size,
            std::array<unsigned char, 3> colour)
{
    const std::string texture = name + ".tga";
    picture(dir / texture, colour[0], colour[1], colour[2]);
    save(dir / (name + ".kf"), [&](O_MemoryFile& f) {
        kw::writeMaterialList(f, materialList("Gunmetal", texture.c_str()));
        kw::writeMesh(f, box(body, "", V3(0, 0, 0), size, "Gunmetal"));
        kw::writeMesh(f,
                      box(part, body, V3(0, size.y * 0.6f, 0), V3(size.x, size.y * 0.3f, size.z * 0.8f), "Gunmetal"));
    });
    save(dir / (name + "_idle.kf"), [&](O_MemoryFile& f) {
        kw::KeyframeDesc track;
        track.header = {.name = body, .framesPerSecond = 30, .looping = true};
        track.frameCount = 30;
        track.keys = {{0, M43()}, {29, M43()}};
        kw::writeKeyframe(f, track);
    });
    save(dir / (name + "_shoot.kf"), [&](O_MemoryFile& f) {
        kw::KeyframeDesc track;
        track.header = {.name = part, .framesPerSecond = 30};
        track.frameCount = 6;
        const V3 rest(0, size.y * 0.6f, 0);
        track.keys = {{0, at(rest)}, {2, at(rest + V3(0, 0, -size.z * 0.3f))}, {5, at(rest)}};
        kw::writeKeyframe(f, track);
    });
    const std::string crosshair = "crosshair_" + name;
    picture(dir / (crosshair + ".tga"), 255, 255, 255);
    save(dir / (crosshair + ".kf"), [&](O_MemoryFile& f) {
        kw::writeMaterialList(f, materialList("Crosshair", (crosshair + ".tga").c_str()));
        kw::writeMesh(f, mesh("Crosshair", "", M43(), {V3(-0.5f, -0.5f, 0), V3(0.5f, -0.5f, 0), V3(0, 0.5f, 0)},
                              {0, 1, 2}, "Crosshair"));
    });
}

// A level item or a projectile: one small box around its origin, with a texture of its own colour.
void levelItem(const fs::path& dir, const std::string& name, const char* material, const V3& size,
               std::array<unsigned char, 3> colour)
{
    const std::string texture = name + ".tga";
    picture(dir / texture, colour[0], colour[1], colour[2]);
    save(dir / (name + ".kf"), [&](O_MemoryFile& f) {
        kw::writeMaterialList(f, materialList(material, texture.c_str()));
        kw::writeMesh(f, box(material, "", V3(0, 0, 0), size, material));
    });
}

// A projectile's flight: its box turns a quarter about its flight axis over a third of a second, then holds.
void projectileFlight(const fs::path& dir, const std::string& name, const char* node)
{
    save(dir / (name + "_flight.kf"), [&](O_MemoryFile& f) {
        kw::KeyframeDesc track;
        track.header = {.name = node, .framesPerSecond = 30};
        track.frameCount = 10;
        track.keys = {{0, M43()}, {9, M43(0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0)}};
        kw::writeKeyframe(f, track);
    });
}

void copySeed(const fs::path& from, const fs::path& folder)
{
    fs::create_directories(folder);
    fs::copy_file(from, folder / from.filename(), fs::copy_options::overwrite_existing);
}

} // namespace

// A world sphere: a dome of rings around the viewer, its triangles facing inwards, with one textured material.
// The animated one turns once about the up axis in its animation 0.
void worldSphere(const fs::path& dir, const char* name, const char* material, std::array<unsigned char, 3> colour,
                 bool animated)
{
    constexpr int kRings = 6;
    constexpr int kSegments = 8;
    constexpr float kRadius = 1000.0f;
    constexpr float kPi = 3.14159265f;
    std::vector<V3> positions;
    for (int ring = 0; ring <= kRings; ++ring) {
        const float polar = kPi * static_cast<float>(ring) / kRings;
        for (int segment = 0; segment < kSegments; ++segment) {
            const float around = 2.0f * kPi * static_cast<float>(segment) / kSegments;
            positions.emplace_back(kRadius * std::sin(polar) * std::cos(around), kRadius * std::cos(polar),
                                   kRadius * std::sin(polar) * std::sin(around));
        }
    }
    std::vector<std::uint16_t> indices;
    for (int ring = 0; ring < kRings; ++ring) {
        for (int segment = 0; segment < kSegments; ++segment) {
            const auto corner = [](int r, int s) { return static_cast<std::uint16_t>(r * kSegments + s % kSegments); };
            const std::uint16_t a = corner(ring, segment), b = corner(ring, segment + 1);
            const std::uint16_t c = corner(ring + 1, segment), d = corner(ring + 1, segment + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    const std::string texture = std::string(name) + ".tga";
    picture(dir / texture, colour[0], colour[1], colour[2]);
    save(dir / (std::string(name) + ".kf"), [&](O_MemoryFile& f) {
        kw::writeMaterialList(f, materialList(material, texture.c_str()));
        kw::writeMesh(f, mesh("Sky", "", M43(), positions, indices, material));
    });
    if (animated) {
        save(dir / (std::string(name) + "_turn.kf"), [](O_MemoryFile& f) {
            kw::KeyframeDesc turn;
            turn.header = {.name = "Sky", .framesPerSecond = 30, .looping = true};
            turn.frameCount = 1800; // a minute a turn
            for (int k = 0; k <= 4; ++k) {
                const float angle = 0.5f * kPi * static_cast<float>(k);
                const float c = std::cos(angle);
                const float s = std::sin(angle);
                turn.keys.push_back({static_cast<unsigned>(1799 * k / 4), M43(c, 0, -s, 0, 1, 0, s, 0, c, 0, 0, 0)});
            }
            kw::writeKeyframe(f, turn);
        });
    }
}

// A graphic-novel page: a card in the page's colour filling the view of the page's camera, and a lighter panel on
// it, the mesh "Fade", whose alpha rises from 0 to 1 over the three seconds of animation 0 (the geometry file holds
// the camera; the animation file holds both nodes' alpha tracks). The panel's material is transparent, so that
// its vertices carry the alpha the mode sets.
void graphicNovelPage(const fs::path& dir, const std::string& name, std::array<unsigned char, 3> colour)
{
    constexpr int kFramesPerSecond = 30;
    constexpr unsigned kFrames = 91; // frames 0 to 90: three seconds
    const auto lighter = [](unsigned char c) { return static_cast<unsigned char>(std::min(255, c + 70)); };
    const std::string card = name + "_card.tga";
    const std::string panel = name + "_panel.tga";
    picture(dir / card, colour[0], colour[1], colour[2]);
    picture(dir / panel, lighter(colour[0]), lighter(colour[1]), lighter(colour[2]));
    const auto textured = [](const char* material, const std::string& texture, bool transparent) {
        kw::MaterialDesc m;
        m.name = material;
        m.colourKind = 0;
        m.twoSided = true;
        m.transparent = transparent;
        m.maps[0] = kw::MapDesc{.name = texture, .frameNames = {texture}};
        return m;
    };
    const std::vector<std::uint16_t> quad = {0, 1, 2, 0, 2, 3};
    save(dir / (name + ".kf"), [&](O_MemoryFile& f) {
        kw::writeMaterialList(
            f, {.searchPaths = ".", .materials = {textured("Card", card, false), textured("Panel", panel, true)}});
        kw::CameraDesc camera;
        camera.header.name = "Camera";
        camera.header.transform = at(V3(0.0f, 0.0f, -5.0f));
        camera.fieldOfView = 1.2f;
        camera.frontPlane = 0.1f;
        camera.backPlane = 100.0f;
        kw::writeCamera(f, camera);
        kw::writeMesh(f,
                      mesh("Card", "", M43(), {V3(-8, -6, 0), V3(8, -6, 0), V3(8, 6, 0), V3(-8, 6, 0)}, quad, "Card"));
        kw::writeMesh(f, mesh("Fade", "", M43(),
                              {V3(-1.5f, -1, -0.5f), V3(1.5f, -1, -0.5f), V3(1.5f, 1, -0.5f), V3(-1.5f, 1, -0.5f)},
                              quad, "Panel"));
    });
    save(dir / (name + "_camera.kf"), [&](O_MemoryFile& f) {
        for (const auto& [node, from] : {std::pair<const char*, float>{"Card", 1.0f}, {"Fade", 0.0f}}) {
            kw::KeyframeDesc track;
            track.header = {.name = node, .framesPerSecond = kFramesPerSecond};
            track.frameCount = kFrames;
            track.keys = {{0, M43()}, {kFrames - 1, M43()}};
            track.floatKeys = {{0, from}, {kFrames - 1, 1.0f}};
            kw::writeKeyframe(f, track);
        }
    });
}

// A camera path's file: no geometry, one track for the camera, a node no object has, at 30 frames a second. The
// keys are the camera's place at the frames given; with normalised rows, a turn between two keys keeps the camera's
// axes of unit length on its way.
void cameraPath(const fs::path& file, unsigned frameCount, bool looping, const std::vector<kw::TransformKeyDesc>& keys,
                bool normalisedRows = false)
{
    save(file, [&](O_MemoryFile& f) {
        kw::KeyframeDesc track;
        track.header = {.name = "Camera", .framesPerSecond = 30, .looping = looping};
        track.closedLoop = looping;
        track.frameCount = frameCount;
        track.keys = keys;
        track.normalisationMode = normalisedRows ? 1 : 0;
        kw::writeKeyframe(f, track);
    });
}

// The camera paths CameraPaths.txt names. An absolute path's keys place the camera in the frame of the room it
// stands in, from the room's origin on; the warehouse's frame is the quay's turned a quarter (its +z is the level's
// +x, its +x the level's -z). LevelIntro flies 4 s from the middle of the quay (its frame the level's) toward the
// warehouse's door, looking across the quay for three seconds, turns to face the door as it comes up to it, goes
// through it and on down the warehouse, and holds there for four frames more, in which its script hands over to
// the overview. The two keys on the frame where it passes the door change the frame its keys are in: the step that
// carries the camera through the door is the step that takes the warehouse's keys, so the camera neither turns nor
// slides sideways there. LevelOverview goes on from there in the warehouse's own frame, rising over its floor for a
// second as it looks down it;
// PauseCamera circles its parent once in 8 s, behind and above it, looking at it.
void cameraPaths(const fs::path& dir)
{
    constexpr float kPi = 3.14159265f;
    const auto at = [](float x, float y, float z) { return M43(1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z); };
    // Looking along the level's +x, in the quay's frame: the warehouse's frame with no turn of its own.
    const auto towardDoor = [](float x, float y, float z) { return M43(0, 0, -1, 0, 1, 0, 1, 0, 0, x, y, z); };
    cameraPath(dir / "levelintro.kf", 124, false,
               {{0, at(12, 3, 10)},
                {60, at(17, 3, 10)},
                {90, at(19.5f, 3, 10)},
                {110, towardDoor(19.95f, 3, 10)},
                {110, at(20.05f, 3, 10)},
                {119, at(20.05f, 3, 11)}},
               true);
    cameraPath(dir / "leveloverview.kf", 30, false, {{0, at(-10, 3, 1)}, {29, at(-10, 4.5f, 4)}});
    std::vector<kw::TransformKeyDesc> circle;
    for (int k = 0; k <= 4; ++k) {
        const float angle = 0.5f * kPi * static_cast<float>(k);
        const float c = std::cos(angle);
        const float sn = std::sin(angle);
        // Turned about the up axis, 3 behind and 1.5 above: the offset (0, 1.5, -3) carried by the turn.
        circle.push_back(
            {static_cast<unsigned>(239 * k / 4), M43(c, 0, -sn, 0, 1, 0, sn, 0, c, -3 * sn, 1.5f, -3 * c)});
    }
    cameraPath(dir / "pausecamera.kf", 240, true, circle);
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: kfcontentgen <SharedDB folder> [<keyframe seeds> <skin-data seeds>]\n");
        return 2;
    }
    try {
        const fs::path db = argv[1];
        skeleton(db / "Skeletons" / "Human");
        skin(db / "Skins" / "Thug", "thug", "ThugBody", "ThugSkin",
             {{"thug_grey", {120, 120, 120}}, {"thug_brown", {120, 80, 40}}}, {90, 90, 100});
        skin(db / "Skins" / "Player", "player", "PlayerBody", "PlayerSkin", {{"player_default", {40, 40, 60}}},
             {60, 60, 80});
        const fs::path holster = db / "Skin_Items" / "Holster";
        picture(holster / "holster.tga", 70, 40, 20);
        save(holster / "holster.kf", [](O_MemoryFile& f) {
            kw::writeMaterialList(f, materialList("Leather", "holster.tga"));
            kw::writeMesh(f, box("Holster", "", V3(0, 0, 0), V3(0.08f, 0.2f, 0.05f), "Leather"));
        });
        weapon(db / "Weapons" / "Pistol", "pistol", "Pistol", "Slide", V3(0.04f, 0.12f, 0.2f), {50, 50, 55});
        weapon(db / "Weapons" / "Shotgun", "shotgun", "Shotgun", "Pump", V3(0.06f, 0.1f, 0.9f), {80, 60, 40});
        weapon(db / "Weapons" / "Painkiller", "painkiller", "PillBottle", "Cap", V3(0.04f, 0.08f, 0.04f),
               {230, 230, 210});
        levelItem(db / "Level_Items" / "Health", "health", "MedKit", V3(0.5f, 0.3f, 0.4f), {220, 220, 220});
        levelItem(db / "Level_Items" / "PistolAmmo", "pistolammo", "AmmoBox", V3(0.3f, 0.2f, 0.2f), {90, 100, 60});
        // The shotgun lies on the ground along its length; its shells come in a red box.
        levelItem(db / "Level_Items" / "Shotgun", "shotgun", "ShotgunStock", V3(0.9f, 0.1f, 0.2f), {80, 60, 40});
        levelItem(db / "Level_Items" / "ShotgunAmmo", "shotgunammo", "ShellBox", V3(0.3f, 0.2f, 0.2f), {170, 40, 30});
        // The projectiles' meshes: a bullet and a pellet, longest along their flight.
        levelItem(db / "Projectiles" / "PistolBullet", "pistolbullet", "Brass", V3(0.01f, 0.01f, 0.03f),
                  {200, 160, 60});
        projectileFlight(db / "Projectiles" / "PistolBullet", "pistolbullet", "Brass");
        levelItem(db / "Projectiles" / "ShotgunPellet", "shotgunpellet", "Lead", V3(0.008f, 0.008f, 0.008f),
                  {110, 110, 120});
        projectileFlight(db / "Projectiles" / "ShotgunPellet", "shotgunpellet", "Lead");
        worldSphere(db / "WorldSpheres", "dusksky", "DuskSky", {200, 120, 90}, false);
        worldSphere(db / "WorldSpheres", "nightsky", "NightSky", {20, 25, 60}, true);
        graphicNovelPage(db / "GraphicNovelPages", "prologue", {150, 60, 50});
        graphicNovelPage(db / "GraphicNovelPages", "thecall", {40, 90, 170});
        graphicNovelPage(db / "GraphicNovelPages", "aftermath", {70, 130, 60});
        cameraPaths(db / "CameraPaths");
        if (argc == 4) {
            for (const char* file : {"Skeletons/Human/human.kf", "Skeletons/Human/walk.kf", "Skins/Thug/thug.kf",
                                     "Weapons/Pistol/pistol.kf"}) {
                copySeed(db / file, argv[2]);
            }
            for (const char* file : {"Skins/Thug/thug.skin", "Skins/Thug/thug_low.skin"}) {
                copySeed(db / file, argv[3]);
            }
        }
        std::printf("kfcontentgen: wrote the sample keyframe content under %s\n", argv[1]);
        return 0;
    } catch (O_Exception* e) {
        std::fprintf(stderr, "kfcontentgen: %s\n", e->getErrorMessage());
    } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "kfcontentgen: %s\n", e.what());
    }
    return 1;
}
