/*
 * Builds small object files in memory, loads them through a script description block and checks
 * what KF_ObjectAnimation makes of them: nodes, materials, meshes, bounding volumes and keyframe
 * tracks. The builders at the top feed thing(), the complete sample whose order of meshes,
 * materials and animations the tests address by index. Most tests fill an ObjectFiles, pass it to
 * write(), and then load a block made by description(), so the files have to be written before the
 * load that names them. Other tests spoil one detail to see a load fail, hook stray tracks, or
 * count holders and live objects.
 */
#include "kf2/KF_ObjectAnimation.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_Material.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_MeshBuilder.h"
#include "kf2/KF_NodeKeyframes.h"
#include "tests/kf2/KFObjectTestSupport.h"

#include "O_File.h"
#include "O_System.h"
#include "P_Buffer.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <cfloat>
#include <functional>
#include <string>

namespace {

using KF2::KF_ObjectAnimation;
using kftest::errorOf;
using kftest::M43;
using kftest::ObjectFiles;
namespace kw = kfwriter;

kw::MapDesc stillMap(const char* name, const char* file)
{
    return {.name = name, .frameNames = {file}};
}

// Base texture animated over two frames, with a flat-colour layer: base on set 0, the colour on set 1.
kw::MaterialDesc skin()
{
    // The name is what meshes refer to in their material list and what findMaterial looks up, so
    // it must match the "skin" used in threeMaterials() and thing().
    kw::MaterialDesc m;
    m.name = "skin";
    // This setting goes with the second coordinate set that the first test finds on meshes using
    // skin, all zeros there because no map supplies it.
    m.colourKind = 1;
    // Two frame names make this the map for which the load test expects a texture animation called
    // "flicker" with a frame count of 2.
    m.maps[0] = kw::MapDesc{.name = "flicker", .frameNames = {"f0.tga", "f1.tga"}, .frameRate = 10, .loopKind = 0};
    return m;
}

kw::MaterialDesc glass()
{
    kw::MaterialDesc m;
    m.name = "glass";
    m.colourKind = 0;
    m.transparent = true;
    // Shows up in the built mesh as vertex alpha: 0.5 * 255 = 127.5, which is why the load test
    // allows a tolerance of 0.5 around that value and takes 127 as well as 128.
    m.opacity = 0.5f;
    m.maps[0] = stillMap("pane", "f2.tga");
    return m;
}

// Base and projected reflection: the reflection's texture matrix on set 1; no projected decals.
kw::MaterialDesc chrome()
{
    kw::MaterialDesc m;
    m.name = "chrome";
    m.colourKind = 0;
    // Read back from the primitive rather than from the material: the only primitive of "multi"
    // that does not receive projections is the one drawn with chrome.
    m.instanceFlag = true;
    m.projectionKind = 0;
    m.maps[0] = stillMap("metal", "f3.tga");
    m.maps[1] = stillMap("sky", "f0.tga");
    return m;
}

// A version-0 triangle under root, built on reading.
kw::MeshDesc builtChild()
{
    kw::MeshDesc mesh = kw::makeTriangleMesh("child", {kw::V3(0, 0, 0), kw::V3(2, 0, 0), kw::V3(0, 2, 0)}, {0, 1, 2},
                                             {kw::V3(0.25f, 0.5f, 0), kw::V3(1, 0, 0), kw::V3(0, 1, 0)});
    // Naming the parent is what hangs the node below root; "copy" in thing() names none and ends
    // up directly under the object.
    mesh.header->parentName = "root";
    mesh.header->hasParent = true;
    mesh.materials->names = {"glass"};
    return mesh;
}

// Three triangles, one per material.
kw::MeshDesc threeMaterials()
{
    // Four positions are shared by nine indices, but texture coordinates are given per triangle
    // corner, so there are nine of them. The second triangle uses vertices 1, 3, 2 and takes
    // coordinates 3 to 5: (1,0), (1,1), (0,1), the same numbers as the x and y of those vertices.
    kw::MeshDesc mesh = kw::makeTriangleMesh(
        "multi", {kw::V3(0, 0, 0), kw::V3(1, 0, 0), kw::V3(0, 1, 0), kw::V3(1, 1, 0)}, {0, 1, 2, 1, 3, 2, 0, 1, 3},
        {kw::V3(0, 0, 0), kw::V3(1, 0, 0), kw::V3(0, 1, 0), kw::V3(1, 0, 0), kw::V3(1, 1, 0), kw::V3(0, 1, 0),
         kw::V3(0, 0, 0), kw::V3(1, 0, 0), kw::V3(1, 1, 0)});
    mesh.header->parentName = "root";
    mesh.header->hasParent = true;
    mesh.materials->names = {"skin", "glass", "chrome"};
    // Entry i is the place in the name list of the material for triangle i. With 0, 1, 2 each
    // material gets exactly one triangle, so every primitive of the loaded node must count one
    // triangle.
    mesh.materials->faceMaterials = {0, 1, 2};
    return mesh;
}

// The complete sample object. Tests rely on its order: meshes 0 to 3 become nodes 0 to 3 (root,
// child, multi, copy), material 1 is glass, and animation list 0 holds two tracks while list 1
// holds one. Adding or moving an entry shifts the indices used by the failure cases and by the
// node checks.
ObjectFiles thing()
{
    ObjectFiles files;
    files.materials = {.searchPaths = "..\\tex", .materials = {skin(), glass(), chrome()}};
    kw::MeshDesc root = kw::makeNodeMesh("root", "", "skin");
    // The first vertex gets uneven values so that a swap of the two components, or a read from the
    // wrong vertex, shows up when the mesh is compared.
    root.texCoordSets[0].coordinates = {kw::V3(0.5f, 0.25f, 0), kw::V3(1, 0, 0), kw::V3(0, 1, 0)};
    kw::MeshDesc copy;
    // This mesh carries no geometry of its own. Its text names the node to repeat, and its header
    // has a transform but no parent, so the load must take the geometry from "child" and the
    // placement from here.
    copy.version = 2;
    copy.header = kw::NodeHeaderDesc{.name = "copy"};
    copy.header->transform.t = kw::V3(5, 0, 0);
    copy.text = "child";
    files.meshes = {root, builtChild(), threeMaterials(), copy};
    files.camera = kw::CameraDesc{.header = {.name = "eye"}, .fieldOfView = 1.0f};

    kw::KeyframeDesc walkRoot = kw::makeTurnKeyframe("root", 30, 30, 0.5f);
    // The root track alone carries the loop start, yet the whole animation reports it: frame 5 at
    // 30 frames a second gives 5/30 of a second.
    walkRoot.header.looping = true;
    walkRoot.loopStart = 5;
    // The tracks of the first list differ in length, 30 and 20 frames, so the test can tell that
    // the record takes the longer one. The second list has another rate and length, 40 frames at
    // 20 a second, which makes 2 seconds.
    files.animations = {{walkRoot, kw::makeTurnKeyframe("child", 30, 20, 0.25f)},
                        {kw::makeTurnKeyframe("root", 20, 40, 1.0f)}};
    return files;
}

// Adds nothing to the shared fixture; googletest takes the suite's name from the class given to
// TEST_F.
class KFObjectAnimationTest : public kftest::ObjectTest
{
};

TEST_F(KFObjectAnimationTest, loadsNodesMaterialsMeshesAndTracksFromADescriptionBlockAndRenders)
{
    write(thing());
    // Each pair is an animation index followed by the position in files.animations of the list to
    // load there. {3, 1} puts the single root track at index 3 and leaves 1 and 2 empty.
    KF_ObjectAnimation& object = load(description("", {{0, 0}, {3, 1}}));

    EXPECT_STREQ(object.getName(), ", Thing");
    EXPECT_STREQ(object.getObjectType(), "KF_ObjectAnimation");
    ASSERT_EQ(object.getNodeCount(), 4);
    const char* names[] = {"root", "child", "multi", "copy"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(object.getNode(i)->getName(), names[i]);
        EXPECT_EQ(object.getNodeIndex(object.getNode(i)), i);
    }
    P_VirtualObject* root = object.getNode(0);
    P_VirtualObject* child = object.getNode(1);
    P_VirtualObject* multi = object.getNode(2);
    P_VirtualObject* copy = object.getNode(3);
    EXPECT_EQ(root->getContainer(), &object);
    EXPECT_EQ(child->getContainer(), root);
    EXPECT_EQ(multi->getContainer(), root);
    EXPECT_EQ(copy->getContainer(), &object) << "an instance hangs where its own header says";
    EXPECT_EQ(object.findNode("child"), child);
    EXPECT_EQ(object.findNode("CHILD"), nullptr);
    EXPECT_EQ(object.findNodeNoCase("CHILD"), child);
    EXPECT_EQ(object.findNode("eye"), nullptr) << "a camera chunk makes no node";
    EXPECT_EQ(root->getLocalTransform().t, kw::V3(0, 1, 0));
    EXPECT_EQ(copy->getLocalTransform().t, kw::V3(5, 0, 0));

    const KF2::KF_MemoryContainer* materials = object.getSharedData();
    ASSERT_NE(materials, nullptr);
    ASSERT_EQ(materials->getMaterialCount(), 3);
    const KF2::KF_Material* skinMaterial = materials->findMaterial("skin");
    const KF2::KF_Material* glassMaterial = materials->findMaterial("glass");
    const KF2::KF_Material* chromeMaterial = materials->findMaterial("chrome");
    EXPECT_TRUE(object.hasTextureAnimation("flicker"));
    EXPECT_EQ(object.getTextureAnimationFrameCount("flicker", 0), 2);

    // Root: version 2 as stored, skin = base on set 0 and the flat colour on set 1.
    ASSERT_EQ(root->getPrimitiveCount(), 1);
    EXPECT_EQ(root->getPrimitiveInstance(0)->getMaterial(), skinMaterial->getMaterial());
    P_TriangleMeshBase* rootMesh = root->getTriangleMesh(0);
    EXPECT_EQ(rootMesh->getFormat(), P_VertexFormat::constructFromOldVertexFormat(0x72));
    // Vertex data is read only between lock and unlock here; the vertex and triangle counts are
    // asked for after the unlock.
    rootMesh->lock();
    EXPECT_EQ(rootMesh->getTextureCoordinate(0, 0), M_Vector2Template<float>(0.5f, 0.25f));
    EXPECT_EQ(rootMesh->getTextureCoordinate(1, 0), M_Vector2Template<float>(1.0f, 0.0f))
        << "every vertex starts again at the first channel";
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(rootMesh->getTextureCoordinate(v, 1), M_Vector2Template<float>(0.0f, 0.0f)) << "colour layer";
    }
    rootMesh->unlock();
    EXPECT_EQ(rootMesh->getVertexCount(), 3);
    EXPECT_EQ(rootMesh->getTriangleCount(), 1);

    // Child: version 0, built; translucent glass carries its opacity as vertex alpha.
    P_TriangleMeshBase* childMesh = child->getTriangleMesh(0);
    EXPECT_EQ(childMesh->getFormat(), P_VertexFormat::constructFromOldVertexFormat(0x71));
    childMesh->lock();
    EXPECT_EQ(childMesh->getPosition(1), kw::V3(2, 0, 0));
    EXPECT_EQ(childMesh->getTextureCoordinate(0, 0), M_Vector2Template<float>(0.25f, 0.5f));
    EXPECT_NEAR(childMesh->getAlpha(0), 127.5f, 0.5f);
    childMesh->unlock();

    // Three material references: three primitives, primitive i with material i.
    ASSERT_EQ(multi->getPrimitiveCount(), 3);
    const KF2::KF_Material* expected[] = {skinMaterial, glassMaterial, chromeMaterial};
    // The first two codes equal those expected of root and child above, because the same
    // materials, skin and glass, are used there.
    const unsigned codes[] = {0x72, 0x71, 0x32};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(multi->getPrimitiveInstance(i)->getMaterial(), expected[i]->getMaterial()) << i;
        EXPECT_EQ(multi->getTriangleMesh(i)->getFormat(), P_VertexFormat::constructFromOldVertexFormat(codes[i])) << i;
        EXPECT_EQ(multi->getTriangleMesh(i)->getTriangleCount(), 1) << i;
        EXPECT_EQ(multi->getPrimitiveInstance(i)->receivesProjections(), i != 2) << "the material's instance flag";
    }
    ASSERT_EQ(chromeMaterial->getTextureMatrixCount(), 1);
    // The material names the texture set its matrix belongs to, and the primitive must hold the
    // same matrix under that set.
    const int set = chromeMaterial->getTextureMatrixIndex(0);
    EXPECT_EQ(multi->getPrimitiveInstance(2)->getTextureMatrix(set), chromeMaterial->getTextureMatrix(0));
    // Guards the comparison above: if both sides were still default-constructed matrices, they
    // would be equal without anything having been computed or copied.
    EXPECT_FALSE(multi->getPrimitiveInstance(2)->getTextureMatrix(set) == M_Matrix4Template<float>());

    // The instance repeats the child's geometry and material.
    ASSERT_EQ(copy->getPrimitiveCount(), 1);
    EXPECT_EQ(copy->getPrimitiveInstance(0)->getMaterial(), glassMaterial->getMaterial());
    EXPECT_EQ(copy->getTriangleMesh(0)->getVertexCount(), 3);

    // Tracks with the record's rate, frame count and loop start.
    EXPECT_EQ(object.getAnimationCount(), 2);
    // The last index and the count differ because the indices have a gap: two records are loaded,
    // at 0 and 3.
    EXPECT_EQ(object.getLastAnimationIndex(), 3);
    EXPECT_TRUE(object.hasAnimation(0));
    EXPECT_FALSE(object.hasAnimation(1));
    EXPECT_EQ(object.getAnimationFrameRate(0), 30.0f);
    EXPECT_EQ(object.getAnimationFrameCount(0), 30) << "the longer of the two tracks";
    EXPECT_EQ(object.getAnimationLoopStart(0), 5);
    EXPECT_FLOAT_EQ(object.getAnimationLoopStartTime(0), 5.0f / 30.0f);
    EXPECT_EQ(object.getAnimationFrameRate(3), 20.0f);
    EXPECT_FLOAT_EQ(object.getAnimationLength(3), 2.0f);
    EXPECT_EQ(object.getAnimationLoopStart(7), 0) << "an index that is not loaded";
    const KF2::KF_AnimationRecord* walk = object.getAnimationRecord(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->trackCount, 2);
    // Tracks are stored by node index, not in file order: 0 is root, 1 is child, and "multi" at 2
    // has no track in this animation and so stays null.
    EXPECT_NE(walk->tracks[0], nullptr);
    EXPECT_NE(walk->tracks[1], nullptr);
    EXPECT_EQ(walk->tracks[2], nullptr);
    EXPECT_EQ(walk->tracks[0]->getHolderCount(), 1) << "the object holds the track alone";

    // Frame 39 is the last of the 40, counting from 0. The translation expected next differs from
    // the (0, 1, 0) seen after loading, so it can only come from the track.
    EXPECT_TRUE(object.setAnimationFrame(3, 39.0f, nullptr));
    EXPECT_EQ(root->getLocalTransform().t, kw::V3(1, 2, 3));

    P_Scene scene;
    P_Camera camera;
    // A positive z lies in front of the default camera; the test of the view flag below finds the
    // same object out of view at -10.
    object.setPosition(0.0f, 0.0f, 10.0f);
    object.addTo(&scene);
    // Emptied just before rendering so that only this frame's draws are counted: 1 for root, 1 for
    // child, 3 for multi and 1 for copy make 6.
    m_engine->log().clear();
    m_engine->driver().beginScene();
    scene.render(&camera);
    m_engine->driver().endScene();
    EXPECT_EQ(m_engine->log().count("render"), 6) << "one draw per primitive of the four nodes";
    // The scene is a local of this test while the object belongs to the fixture, so the object has
    // to leave the scene before the scene goes away.
    object.remove();
}

// A hook that keeps what it is offered.
struct TargetHook final : KF2::KF_ObjectKeyframeAnimationCallback
{
    // Notes the index and the name and does not keep the track pointer or add a hold, so the
    // checks after the load do not depend on how long the track lives.
    void onTrack(int animation, KF2::KF_NodeKeyframes* track) override
    {
        animations.push_back(animation);
        names.push_back(track->getName());
    }
    std::vector<int> animations;
    std::vector<std::os> names;
};

// Each case spoils one thing, in the files or in the description text, and expects one exception
// type with certain words in its message. After the failure the object must be empty, the
// directory and the handlers must be as before, and the same object must load the good files.
TEST_F(KFObjectAnimationTest, aFailingLoadLeavesTheObjectClearedAndTheDirectoryAndHandlersAsTheyWere)
{
    struct Case
    {
        const char* name;
        // Runs on fresh copies before anything is written, so it may change the files, the text or
        // both.
        std::function<void(ObjectFiles&, std::string&)> breakIt;
        // Performs the load and hands back the message of the expected exception; the type is
        // baked in by the helper below.
        std::function<std::string(KF_ObjectAnimation&, O_Script&)> loadError;
        std::vector<std::string> mentions;
    };
    // The argument serves only to carry a type: each case passes a default-constructed exception,
    // and its type becomes the one errorOf expects. This lets cases with different exception types
    // share one field type.
    auto as = [](auto tag) {
        using E = decltype(tag);
        return [](KF_ObjectAnimation& object, O_Script& script) {
            return errorOf<E>([&] { object.load(&script, "Thing"); });
        };
    };
    const std::string good = description("", {{0, 0}});
    const Case cases[] = {
        {"no exportdata",
         [](ObjectFiles&, std::string& text) {
             text = "[Thing]\n{\n    [geometry]\n    {\n        crossmode = linear\n    }\n}\n";
         },
         as(O_ScriptException_MissingKey{}),
         {"objects.txt", "exportdata"}},
        {"two geometry blocks",
         [](ObjectFiles&, std::string& text) {
             // Both blocks are complete, so the number of [geometry] blocks is the only thing left
             // to object to.
             text = "[Thing]\n{\n    [geometry]\n    {\n        exportdata = obj\\thing.kf\n    }\n"
                    "    [geometry]\n    {\n        exportdata = obj\\thing.kf\n    }\n}\n";
         },
         as(O_ScriptException_BlockCount{}),
         {"objects.txt", "geometry"}},
        {"cross mode spelled with a capital",
         [](ObjectFiles&, std::string& text) { text = description("        crossmode = Normalized\n"); },
         as(KF2::KF_Exception_InvalidScriptParameter{}),
         {"KF2: Invalid parameter in objects.txt", "\"CrossMode\" can only take values"}},
        {"missing texture",
         [](ObjectFiles& files, std::string&) { files.materials.materials[1].maps[0]->frameNames = {"gone.tga"}; },
         as(KF2::KF_Exception_TextureNotFound{}),
         {"KF2: Texture \"gone.tga\" not found"}},
        {"unknown material reference",
         [](ObjectFiles& files, std::string&) { files.meshes[2].materials->names[1] = "ghost"; },
         as(KF2::KF_Exception_InvalidGeometry{}),
         {"KF2: Invalid Geometry: ", "thing.kf", "\"multi\"", "\"ghost\""}},
        {"unknown material reference of a node under the object itself",
         [](ObjectFiles& files, std::string&) { files.meshes[0].materials->names[0] = "ghost"; },
         as(KF2::KF_Exception_InvalidGeometry{}),
         {"thing.kf", "\"root\"", "\"ghost\""}},
        {"unknown instance name",
         [](ObjectFiles& files, std::string&) { files.meshes[3].text = "nobody"; },
         as(KF2::KF_Exception_InvalidGeometry{}),
         {"thing.kf", "\"copy\"", "\"nobody\""}},
        {"track for a node the object lacks",
         [](ObjectFiles& files, std::string&) {
             // Goes into list 0, the one the good description loads. No object hook is installed
             // in this test, so the extra track has nowhere to go; the hook test below loads the
             // same track successfully.
             files.animations[0].push_back(kw::makeTurnKeyframe("tail", 30, 5, 1));
         },
         as(KF2::KF_Exception_AnimationTargetNotFound{}),
         {"KF2: Animation target not found and callback not set objects.txt [Thing]", "anim0.kf",
          "Target name \"tail\""}},
        // Names the files wrote with a control sequence come back escaped.
        {"missing texture named with a control sequence",
         [](ObjectFiles& files, std::string&) {
             // The hex escape ends at the bracket, which is no hex digit, so the name holds the
             // single byte 0x1b followed by "[2J.tga". The expected text doubles the backslash and
             // so looks for the four printable characters \x1b in its place.
             files.materials.materials[1].maps[0]->frameNames = {"gone\x1b[2J.tga"};
         },
         as(KF2::KF_Exception_TextureNotFound{}),
         {"KF2: Texture \"gone\\x1b[2J.tga\" not found"}},
        {"unknown material reference of a mesh, both named with a control sequence",
         [](ObjectFiles& files, std::string&) {
             files.meshes[2].header->name = "multi\x1b[2J";
             files.meshes[2].materials->names[1] = "ghost\x1b[2J";
         },
         as(KF2::KF_Exception_InvalidGeometry{}),
         {"thing.kf", "\"multi\\x1b[2J\"", "\"ghost\\x1b[2J\""}},
        {"unknown instance name with a control sequence",
         [](ObjectFiles& files, std::string&) { files.meshes[3].text = "nobody\x1b[2J"; },
         as(KF2::KF_Exception_InvalidGeometry{}),
         {"thing.kf", "\"nobody\\x1b[2J\""}},
        {"track for a node named with a control sequence",
         [](ObjectFiles& files, std::string&) {
             files.animations[0].push_back(kw::makeTurnKeyframe("tail\x1b[2J", 30, 5, 1));
         },
         as(KF2::KF_Exception_AnimationTargetNotFound{}),
         {"Target name \"tail\\x1b[2J\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since breakIt alters it and one case's damage must not reach
        // the next.
        ObjectFiles files = thing();
        std::string text = good;
        c.breakIt(files, text);
        write(files);
        O_Script script("objects.txt", text);
        KF_ObjectAnimation object;
        // Installed before the load so there is something to preserve: afterwards all four
        // handlers must again be this recorder and not whatever the load put in their place.
        kftest::Recorder outer;
        outer.install();
        const std::os directory = File.getCurrentDirectory();

        const std::string error = c.loadError(object, script);
        for (const std::string& mention : c.mentions) {
            EXPECT_NE(error.find(mention), std::string::npos) << error;
        }
        // Checked for every case, so a raw control byte may not reach the message by any of these
        // paths.
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
        EXPECT_EQ(object.getNodeCount(), 0);
        EXPECT_EQ(object.getSharedData(), nullptr);
        EXPECT_EQ(object.getAnimationCount(), 0);
        EXPECT_EQ(object.getChildCount(), 0);
        EXPECT_EQ(File.getCurrentDirectory(), directory);
        EXPECT_EQ(KF2::getMeshCallback(), &outer);
        EXPECT_EQ(KF2::getMaterialListCallback(), &outer);
        EXPECT_EQ(KF2::getKeyframeAnimationCallback(), &outer);
        EXPECT_EQ(KF2::getCameraCallback(), &outer);
        EXPECT_EQ(std::string(script.staticNesting()), "") << "the block is unlocked";
        // Comes after the handler checks, which it would spoil, and before the second load, which
        // should not report to the recorder. The recorder is local to this pass, so it must not
        // stay installed beyond it.
        KF2::clearCallbacks();

        // The same object loads the mended files afterwards.
        write(thing());
        O_Script mended("objects.txt", good);
        object.load(&mended, "Thing");
        EXPECT_EQ(object.getNodeCount(), 4);
    }
}

TEST_F(KFObjectAnimationTest, aHookTakesTheTracksOfNodesTheObjectLacks)
{
    ObjectFiles files = thing();
    files.animations[0].push_back(kw::makeTurnKeyframe("tail", 30, 5, 1));
    write(files);
    TargetHook hook;
    // Set before the load, because tracks are offered while the object loads. Of the three tracks
    // in the list, "tail" goes to the hook and the two with matching nodes go into the record.
    KF2::setObjectKeyframeAnimationCallback(&hook);
    KF_ObjectAnimation& object = load(description("", {{4, 0}}));
    EXPECT_EQ(hook.animations, std::vector<int>{4});
    EXPECT_EQ(hook.names, std::vector<std::os>{"tail"});
    EXPECT_EQ(object.getAnimationRecord(4)->trackCount, 2) << "the object's own nodes still got theirs";
}

TEST_F(KFObjectAnimationTest, explicitBoundingVolumesSetTheFlagWordAndAnswerForThemselves)
{
    struct Case
    {
        const char* keys;
        // Bits that must all be on after loading. The next field lists bits that must all be off;
        // bits in neither are not checked.
        std::uint16_t set;
        std::uint16_t cleared;
        bool explicitSphere;
        bool explicitBox;
        float radius;
        kw::V3 boxMin;
        kw::V3 boxMax;
    };
    const kw::V3 none(FLT_MAX, FLT_MAX, FLT_MAX);
    // In these rows 0x2 goes off with enableBoundingSphere = 0, 0x4 goes off with
    // enableBoundingBox = 0, and 0x2000 replaces 0x1000 once a volume is given. A box alone yields
    // a radius from its two given corners: (-1,-2,-2) and (3,0,0) both have length 3, although the
    // mixed corner (3,-2,-2) lies farther out. A sphere alone yields a cube of plus and minus its
    // radius. With both given, each keeps its own values.
    const Case cases[] = {
        {"", 0x4 | 0x2 | 0x1000, 0x2000, false, false, -1.0f, kw::V3(-1, -1, -1), kw::V3(-1, -1, -1)},
        {"        boundingBoxMin = (-1,-2,-2)\n        boundingBoxMax = (3,0,0)\n        enableBoundingSphere = 0\n",
         0x4 | 0x2000, 0x2 | 0x1000, false, true, 3.0f, kw::V3(-1, -2, -2), kw::V3(3, 0, 0)},
        {"        boundingSphereRadius = 2\n        enableBoundingBox = 0\n", 0x2 | 0x2000, 0x4 | 0x1000, true, false,
         2.0f, kw::V3(-2, -2, -2), kw::V3(2, 2, 2)},
        {"        boundingSphereRadius = 4\n        boundingBoxMin = (0,0,0)\n        boundingBoxMax = (1,1,1)\n",
         0x2 | 0x4 | 0x2000, 0x1000, true, true, 4.0f, kw::V3(0, 0, 0), kw::V3(1, 1, 1)},
    };
    ObjectFiles files;
    files.meshes = {kw::makeNodeMesh("root", "")};
    write(files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        KF_ObjectAnimation& object = load(description(c.keys));
        EXPECT_EQ(object.getFlags() & c.set, c.set);
        EXPECT_EQ(object.getFlags() & c.cleared, 0);
        EXPECT_EQ(object.hasExplicitSphere(), c.explicitSphere);
        EXPECT_EQ(object.hasExplicitBox(), c.explicitBox);
        EXPECT_NEAR(object.getSphereRadius(), c.radius, 1e-4f);
        EXPECT_EQ(kw::V3(object.getBoxMinimum()[0], object.getBoxMinimum()[1], object.getBoxMinimum()[2]), c.boxMin);
        EXPECT_EQ(kw::V3(object.getBoxMaximum()[0], object.getBoxMaximum()[1], object.getBoxMaximum()[2]), c.boxMax);
        // Without an explicit volume the stored radius is only the -1 of the first row, so the
        // general getters are compared just where a key supplied the answer.
        if (c.explicitSphere || c.explicitBox) {
            EXPECT_NEAR(object.getBoundingRadius(), c.radius, 1e-4f);
        }
        if (c.explicitBox) {
            EXPECT_EQ(object.getBoundingBoxMin(), c.boxMin);
            EXPECT_EQ(object.getBoundingBoxMax(), c.boxMax);
        }
        // Clearing must lead to FLT_MAX, which differs from the -1 that a load without keys
        // leaves, so the two states can be told apart.
        object.clear();
        EXPECT_EQ(object.getSphereRadius(), FLT_MAX) << "reset values";
        EXPECT_EQ(kw::V3(object.getBoxMinimum()[0], object.getBoxMinimum()[1], object.getBoxMinimum()[2]), none);
    }
}

TEST_F(KFObjectAnimationTest, loadsByBlockIndexAndKeepsTheDescriptionValuesUntilTheNextParse)
{
    ObjectFiles files;
    files.meshes = {kw::makeNodeMesh("root", "")};
    write(files);
    // The empty block in front makes [Thing] the second block, index 1 counting from 0. An index
    // that was ignored or off by one would pick [Other] and give a different name.
    m_script = std::make_unique<O_Script>(
        "objects.txt", "[Other]\n{\n}\n" + description("        distance = 12.5\n        skindata = body.skd\n"
                                                       "        boundingSphereRadius = 3\n"));
    m_object = std::make_unique<KF_ObjectAnimation>();
    m_object->loadByIndex(m_script.get(), 1);
    EXPECT_STREQ(m_object->getName(), ", Thing");
    EXPECT_EQ(m_object->getNodeCount(), 1);
    EXPECT_EQ(m_object->getCrossMode(), KF_ObjectAnimation::kCrossNormalized) << "the default";
    // Read from the shared description after the load has returned; these values are not asked of
    // the object.
    EXPECT_EQ(KF2::getObjectDescription().distance, 12.5f);
    EXPECT_STREQ(KF2::getObjectDescription().skinData, "body.skd");

    // An object with a fixed sphere marks whether it is in view of its scene's camera; never "keep fresh".
    P_Scene scene;
    P_Camera camera;
    m_object->addTo(&scene);
    // In view first, then behind the camera: the second pass shows that rendering also takes the
    // flag away again, not just that it can be set. The position has to change before the render
    // that updates the flag.
    for (float z : {10.0f, -10.0f}) {
        m_object->setPosition(0.0f, 0.0f, z);
        m_engine->driver().beginScene();
        scene.render(&camera);
        m_engine->driver().endScene();
        EXPECT_FALSE(m_object->executeAlways());
        EXPECT_EQ((m_object->getFlags() & 0x10) != 0, z > 0.0f) << z;
    }
    m_object->remove();
}

// The callback lambda captures nothing, so it reaches the running test's local string through this
// pointer. It is set only while that callback is installed.
std::string* g_verboseText = nullptr;

// A description block lives in a file of the game database: the other objects' blocks beside it and the database's
// own blocks inside it pass without a word; a block neither reader knows is reported.
TEST_F(KFObjectAnimationTest, theDatabasesBlocksAroundAndInTheDescriptionPassQuietlyAndAStrayOneIsReported)
{
    ObjectFiles files;
    files.meshes = {kw::makeNodeMesh("root", "")};
    write(files);
    struct Row
    {
        const char* what;
        const char* inside;
        // The exact verbose output expected; an empty string means the load must stay silent.
        const char* reported;
    };
    const Row rows[] = {
        {"a graphic-novel page's blocks",
         "    [General]\n    {\n    }\n    [OnInitMessage]\n    {\n    }\n    [OnExitMessage]\n    {\n    }\n", ""},
        {"a skeleton's blocks", "    [properties]\n    {\n    }\n    [revert]\n    {\n    }\n", ""},
        {"a stray block", "    [Stray]\n    {\n    }\n", "objects.txt: unknown block [Stray] in block [Thing], line 6\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string text = description("");
        // Placed ahead of [geometry], the extra text becomes the first content of the [Thing]
        // block.
        text.insert(text.find("    [geometry]"), row.inside);
        std::string verbose;
        // Set before the callback is installed, and reset only after the previous callback is
        // back, so the lambda never runs with a null pointer.
        g_verboseText = &verbose;
        const O_System::VerboseCallback previous =
            Sys.setVerboseCallback([](const char* line) { *g_verboseText += line; });
        load("[Before]\n{\n}\n" + text + "[After]\n{\n}\n");
        Sys.setVerboseCallback(previous);
        g_verboseText = nullptr;
        EXPECT_EQ(verbose, row.reported);
        EXPECT_EQ(m_object->getNodeCount(), 1);
    }
}

TEST_F(KFObjectAnimationTest, animationBlocksFillRecordsByIndex)
{
    ObjectFiles files;
    files.meshes = {kw::makeNodeMesh("root", ""), kw::makeNodeMesh("leg", "root")};
    // Three lists for three questions: both nodes at 30 frames a second, only the leg at 24, and a
    // root track with a rate of 0.
    files.animations = {{kw::makeTurnKeyframe("root", 30, 30, 1), kw::makeTurnKeyframe("leg", 30, 30, 1)},
                        {kw::makeTurnKeyframe("leg", 24, 12, 2)},
                        {kw::makeTurnKeyframe("root", 0, 10, 1)}};
    write(files);

    KF_ObjectAnimation& none = load(description(""));
    EXPECT_EQ(none.getLastAnimationIndex(), -1);
    EXPECT_EQ(none.getAnimationCount(), 0);

    // The same index twice: the second file's tracks replace the first's in the first record.
    KF_ObjectAnimation& twice = load(description("", {{2, 0}, {2, 1}}));
    EXPECT_EQ(twice.getAnimationCount(), 2) << "a record per block";
    const KF2::KF_AnimationRecord* record = twice.getAnimationRecord(2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->trackCount, 1);
    EXPECT_EQ(record->tracks[0], nullptr);
    EXPECT_NE(record->tracks[1], nullptr);
    EXPECT_EQ(record->frameRate, 24);
    EXPECT_EQ(record->frameCount, 12);
    EXPECT_EQ(record->searchStarts, std::ov<int>(2, 0));

    // A rate of 0 gives no length, not infinity.
    KF_ObjectAnimation& still = load(description("", {{0, 2}}));
    EXPECT_EQ(still.getAnimationFrameRate(0), 0.0f);
    EXPECT_EQ(still.getAnimationLength(0), 0.0f);
    EXPECT_EQ(still.getAnimationLoopStartTime(0), 0.0f);
}

TEST_F(KFObjectAnimationTest, tracksAreHeldByCountAndDetachedOneByOne)
{
    ObjectFiles files;
    files.meshes = {kw::makeNodeMesh("root", ""), kw::makeNodeMesh("leg", "root")};
    files.animations = {{kw::makeTurnKeyframe("root", 30, 30, 1), kw::makeTurnKeyframe("leg", 25, 50, 1)}};
    write(files);
    KF_ObjectAnimation& object = load(description("", {{1, 0}}));
    // Slot 1 belongs to "leg", the second node. Its 50 frames are what sets the animation's length
    // while it is attached.
    KF2::KF_NodeKeyframes* legTrack = object.getAnimationRecord(1)->tracks[1];
    // This second hold keeps the pointer usable after detachTrack gives up the object's own.
    legTrack->addHolder(); // as a clone would

    EXPECT_EQ(object.getAnimationFrameCount(1), 50);
    object.detachTrack("leg", 1);
    EXPECT_EQ(legTrack->getHolderCount(), 1) << "the object let go of its hold";
    EXPECT_EQ(object.getAnimationFrameCount(1), 30) << "recomputed from the tracks left";
    EXPECT_EQ(object.getAnimationRecord(1)->trackCount, 1);
    // The refused attach must not take a hold: the count was 1 before it, and the successful
    // attach that follows brings it to exactly 2.
    EXPECT_FALSE(object.attachTrack("nobody", 1, legTrack));
    EXPECT_TRUE(object.attachTrack("leg", 1, legTrack));
    EXPECT_EQ(legTrack->getHolderCount(), 2);
    // Returns the hold taken above. From here the object's hold alone keeps the track, which is
    // still read once more before the animation is cleared.
    legTrack->removeHolder();

    // Rates are kept as whole numbers and rounded to the nearest: 12.6 becomes 13, where cutting
    // off the fraction would give 12.
    object.setAnimationFrameRate(1, 12.6f);
    EXPECT_EQ(object.getAnimationFrameRate(1), 13.0f);
    EXPECT_EQ(legTrack->getFrameRate(), 13) << "the tracks follow";
    // Empties the record but leaves it in place, so the index still counts as loaded. The track
    // pointer must not be used after this.
    object.clearAnimation(1);
    EXPECT_TRUE(object.hasAnimation(1));
    EXPECT_EQ(object.getAnimationFrameCount(1), 0);
    EXPECT_EQ(object.getAnimationFrameRate(1), 0.0f);
    EXPECT_EQ(object.getAnimationRecord(1)->trackCount, 0);
}

// Uses TEST rather than the fixture because it has to decide itself when each object is created
// and destroyed.
TEST(KFObjectLiveCount, destroyingTheLastObjectFreesTheWorkBuffers)
{
    RecordingConfig::reset();
    RecordingEngine engine;
    // The count is shared by the whole process, so the checks are made relative to its starting
    // value, and the final one on the buffers applies only if no other object was alive at the
    // start.
    const int before = KF2::KF_VirtualObject::getLiveCount();
    auto first = std::make_unique<KF_ObjectAnimation>();
    auto second = std::make_unique<KF_ObjectAnimation>();
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), before + 2);
    // One file serves as both the geometry and the animation source of the block below.
    kftest::KFFile file("object.kf", kw::writeSampleObjectFile);
    O_Script script("objects.txt", "[Arm]\n{\n    [geometry]\n    {\n        exportdata = " + file.path() +
                                       "\n    }\n    [animation]\n    {\n        index = 2\n        filename = " +
                                       file.path() + "\n    }\n}\n");
    first->load(&script, "Arm");
    EXPECT_EQ(first->getNodeCount(), 3);
    EXPECT_EQ(first->getAnimationRecord(2)->trackCount, 2) << "the writer's sample object and its tracks";
    EXPECT_TRUE(KF2::hasWorkBuffers()) << "the arm was built";

    // The object that never loaded goes first: its end must not take away buffers while the other
    // one lives.
    second.reset();
    EXPECT_TRUE(KF2::hasWorkBuffers()) << "one object is left";
    first.reset();
    EXPECT_EQ(KF2::KF_VirtualObject::getLiveCount(), before);
    if (before == 0) {
        EXPECT_FALSE(KF2::hasWorkBuffers()) << "the last object freed them";
    }
    KF2::closeFile();
}

} // namespace
