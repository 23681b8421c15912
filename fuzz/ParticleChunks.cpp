/*
 * Puts arbitrary chunk bytes through the load and save of a particle system and of an owner of
 * particle systems, and writes the starting inputs for both checks. The three entry points share
 * one world, built on first use, whose service supplies the effects. The system check borrows two
 * sparks from that service, while the receiver check and the seed writer each run startEffects on
 * a fresh owner. Whatever was borrowed or started is given up again before returning, because the
 * service carries over to the next input.
 */
#include "fuzz/ParticleChunks.h"

#include "effects/X_ParticleSystem.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "effects/X_ParticleSystemMessage.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "fuzz/ChunkReaderCheck.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/SeedFile.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"

#include <cstdlib>
#include <memory>

namespace {

// An owner standing at the origin with one part, "Hand", beside itself.
class ParticleChunksOwner final : public X_ParticleSystemReceiver
{
public:
    bool hasAttachmentPoint(const char* name) override { return !name[0] || std::os(name) == "Hand"; }
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) override
    {
        room = nullptr;
        transform = M_Matrix4x3Template<float>();
    }
};

struct ParticleChunksWorld
{
    ParticleChunksWorld()
    {
        fuzzEngine();
        // The particle detail at high, where every sample effect shows.
        X_SharedDBParticle::setParticleDetailLevel(2);
        {
            // Both containers are opened by relative names, so the directory must change first;
            // the inner block ends this change before the next one, to the data folder, begins.
            const O_FileDirectoryChange database(DF_CONTENT_DIR "/data/SharedDB");
            materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
            particles = std::make_unique<X_SharedDBParticleContainer>("Particles", "Particles.txt", *materials);
        }
        const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
        service = std::make_unique<X_ParticleSystemImplementation>(particles.get(), "Particles/Combination.rps",
                                                                   false);
        service->loadFactory("Spark");
        service->loadFactory("HarbourSmoke");
    }

    // What runs when a game is saved: the chimney's smoke on the owner and a spark of metal on its hand, a few
    // frames in, the spark's emission stopped.
    void startEffects(ParticleChunksOwner& owner)
    {
        owner.setService(service.get());
        start(owner, "HarbourSmoke, \"\"", "default");
        start(owner, "Spark, Hand", "metal");
        // The time passed to the owner restarts with each call, at 0.05, 0.10 and 0.15, whereas
        // the game frame number is global and keeps climbing, by three a call.
        for (int frame = 1; frame <= 3; ++frame) {
            setGameFrameNumber(getGameFrameNumber() + 1);
            owner.update(X_TimeUpdate(0.05f, 0.05f * static_cast<float>(frame), 1.0f), true);
        }
        if (owner.getCount() != 2) {
            std::abort(); // the sample effects did not start: every input would be wasted
        }
        owner.getFirstSystem()->stopEmission(true);
    }

    static void start(ParticleChunksOwner& owner, const char* arguments, const char* material)
    {
        X_ParticleSystemMessage_PlayAnimation line;
        line.parseArguments(arguments);
        line.setMaterialName(material);
        owner.checkStartEffect(line);
        owner.receiveStartEffect(line);
    }

    // Each of these three is built from the one before it, materials into particles and particles
    // into service, so they must be created in this order.
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> materials;
    std::unique_ptr<X_SharedDBParticleContainer> particles;
    std::unique_ptr<X_ParticleSystemImplementation> service;
    X_LevelRuntimeRoomContainer noRooms;
};

ParticleChunksWorld& particleChunksWorld()
{
    static ParticleChunksWorld* w = new ParticleChunksWorld(); // lives until the process ends
    return *w;
}

} // namespace

void fuzzParticleSystemChunk(O_MemoryFile& f)
{
    ParticleChunksWorld& w = particleChunksWorld();
    X_ParticleSystem* spark = w.service->getParticleSystem("Spark", "metal");
    // Taken while the first spark is still held, so that the written chunk is read into a second
    // system rather than into the one that took the input.
    X_ParticleSystem* again = w.service->getParticleSystem("Spark", "metal");
    if (!spark || !again) {
        std::abort(); // the sample's spark did not load
    }
    checkChunkReader(
        f, [&](O_MemoryFile& out) { spark->save(out); }, [&](O_MemoryFile& in) { spark->load(in, w.noRooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            again->load(in, w.noRooms);
            again->save(out);
        });
    w.service->releaseParticleSystem(again);
    w.service->releaseParticleSystem(spark);
}

void fuzzParticleReceiverChunk(O_MemoryFile& f)
{
    ParticleChunksWorld& w = particleChunksWorld();
    ParticleChunksOwner owner;
    w.startEffects(owner);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { owner.save(out); }, [&](O_MemoryFile& in) { owner.load(in, w.noRooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            // Saved systems come back in reverse order: read twice, they stand as written.
            ParticleChunksOwner other;
            // This owner starts no effects, so its systems come from the chunk alone. Saved as A,
            // B they load as B, A; saving that and loading it into the same owner gives A, B again
            // for out.
            other.setService(w.service.get());
            other.load(in, w.noRooms);
            O_MemoryFile reversed;
            other.save(reversed);
            O_MemoryFile reversedIn(reversed.getData(), reversed.getSize());
            other.load(reversedIn, w.noRooms);
            other.save(out);
            other.removeAll();
        });
    owner.removeAll();
}

// The reader bytes must agree with the switch that takes the input's first byte modulo 12: 10
// leads to fuzzParticleSystemChunk and 11 to fuzzParticleReceiverChunk.
bool writeParticleChunkSeeds(const std::string& folder, unsigned char systemReader, unsigned char receiverReader)
{
    ParticleChunksWorld& w = particleChunksWorld();
    ParticleChunksOwner owner;
    w.startEffects(owner);
    O_MemoryFile system;
    owner.getFirstSystem()->save(system);
    O_MemoryFile receiver;
    owner.save(receiver);
    // Has to wait for both saves, since they write the effects that this takes away.
    owner.removeAll();
    return writeSeed(folder + "/particle_system", systemReader, system) &&
           writeSeed(folder + "/particle_receiver", receiverReader, receiver);
}
