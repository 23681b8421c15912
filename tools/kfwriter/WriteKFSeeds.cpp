// Writes the seed files of the keyframe-file fuzzer into the folder named on the command line: the sample
// file and one file per mesh layout, camera and unhandled kind; with a second folder, the seed of the keyframe
// object fuzzer there.

#include "tools/kfwriter/KFWriter.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {
// Hands write a fresh in-memory file and saves the bytes to folder/name once write has returned. A
// failed save is reported on stderr and answered with false, so that main can go on to the next
// seed.
bool save(const std::string& folder, const char* name, void (*write)(O_MemoryFile&))
{
    O_MemoryFile f;
    write(f);
    const std::string path = folder + "/" + name;
    if (!f.save(path.c_str())) {
        std::fprintf(stderr, "write_kf_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void renderLayoutMesh(O_MemoryFile& f)
{
    using namespace kfwriter;
    MeshDesc mesh;
    mesh.version = 2;
    // Members left out of these designated initialisers keep the defaults of their types, so just
    // the values this layout needs are spelled out.
    mesh.header = NodeHeaderDesc{.version = 1, .name = "quad", .parentName = "root", .hasParent = true};
    mesh.vertices = VerticesDesc{.version = 1,
                                 .positions = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)},
                                 .normals = {V3(0, 0, 1), V3(0, 0, 1), V3(0, 0, 1), V3(0, 0, 1)},
                                 .materialCounts = {4}};
    // Six indices make two triangles over the four vertices, sharing the diagonal 0-2. The count
    // per material is in triangles here (2), while the ones above and below are in vertices (4).
    mesh.faces = FacesDesc{.version = 1, .indices = {0, 1, 2, 0, 2, 3}, .materialTriangleCounts = {2}};
    mesh.materials = MeshMaterialsDesc{.version = 1, .names = {"quad"}};
    mesh.texCoordSets.push_back(
        {.version = 1, .coordinates = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)}, .materialCounts = {4}});
    mesh.text = "quad";
    writeMesh(f, mesh);
}

void otherKinds(O_MemoryFile& f)
{
    using namespace kfwriter;
    // These records go one after another into the same file, so the order of the calls is the
    // order of the bytes.
    writeCamera(f, {.header = {.name = "camera"}, .fieldOfView = 1.2f, .frontPlane = 0.1f, .backPlane = 100.0f});
    writeColouredNode(f, {.id = 0x10002, .header = {.name = "light"}, .values = {1, 2, 3}});
    writeColourPair(f, {.first = {1, 2, 3, 4}, .second = {5, 6, 7, 8}});
    writeNamedNode(f, {.header = {.name = "marker"}, .text = "note"});
    writeColourTrack(f, {.id = 0x10018, .header = {.name = "light"}, .scalarTracks = {{{0, 1.0f}}}});
    writeMesh(f, makeCubeMesh("smooth", {1, 1, 1, 1, 1, 1}));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: write_kf_seeds <folder> [<object folder>]\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = save(folder, "sample.kf", kfwriter::writeSampleFile);
    // The call stands left of &&, so this file is still written after an earlier one has failed,
    // while ok stays false once it is false.
    ok = save(folder, "renderlayout.kf", renderLayoutMesh) && ok;
    ok = save(folder, "otherkinds.kf", otherKinds) && ok;
    ok = save(folder, "object.kf", kfwriter::writeSampleObjectFile) && ok;
    if (argc == 3) {
        ok = save(argv[2], "object.kf", kfwriter::writeSampleObjectFile) && ok;
    }
    return ok ? 0 : 1;
}
