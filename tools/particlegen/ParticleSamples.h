#pragma once

// The sample content's particle effects: the sprites they draw, made here, and the particle files the shared
// database's Particles.txt names, plus the combination file that holds every sprite once, so that the game packs
// all of them into pages at start-up and every effect reuses those pages.

#include "tools/particlewriter/ParticleWriter.h"

#include <string>
#include <vector>

namespace particlesamples {

struct Sprite
{
    std::os name;      // the colour image's file name
    std::os alphaName; // empty for a sprite drawn additively (colour mode 1), which has no alpha image
    int colourMode;
    int width;
    int height;
    particlewriter::Bytes colour; // blue, green, red, alpha rows, top row first
    particlewriter::Bytes alpha;  // grey rows in the same layout; empty without an alpha image
};

struct SampleFile
{
    std::string path; // under the data folder
    particlewriter::ConfigurationDesc description;
};

// A soft flash, sparks, glass shards, smoke, a splash and blood.
const std::vector<Sprite>& sprites();
const Sprite& sprite(const std::string& name);
// The seven effects of SharedDB/Particles and Particles/Combination.rps.
std::vector<SampleFile> files();

} // namespace particlesamples
