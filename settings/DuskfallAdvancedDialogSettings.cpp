// The dialog's static side: the accessors every reader of a setting uses and the capability setters. Apart from
// the dialog itself, so that readers link without the dialog and its texts.

#include "settings/DuskfallAdvancedDialog.h"

#include "settings/Duskfall_AdvancedSettings.h"

namespace {
using Settings = Duskfall_AdvancedSettings;
using Setting = Duskfall_AdvancedSettings::Setting;

// A read-only view of the one process-wide set that the setters below change. Nothing is cached
// here, so an accessor follows a newly published capability at its next call.
const Settings::Capabilities& caps()
{
    return Settings::capabilities();
}
} // namespace

// Like the other accessors without a capability rule, this asks the settings table on each call,
// which goes back to the profile, so a newly written value counts from the next read.
int DuskfallAdvancedDialog::getCharacterVariations()
{
    return Settings::read(Setting::CharacterVariations);
}

int DuskfallAdvancedDialog::getMaterialVariations()
{
    return Settings::read(Setting::MaterialVariations);
}

int DuskfallAdvancedDialog::getSoundVariations()
{
    return Settings::read(Setting::SoundVariations);
}

int DuskfallAdvancedDialog::getSoundChannels()
{
    return Settings::read(Setting::SoundChannels);
}

int DuskfallAdvancedDialog::getProjectileLimits()
{
    return Settings::read(Setting::ProjectileLimits);
}

int DuskfallAdvancedDialog::getOtherTextureDetail()
{
    return Settings::read(Setting::OtherTextureDetail);
}

int DuskfallAdvancedDialog::getDetailTexture()
{
    return Settings::read(Setting::DetailTexture);
}

int DuskfallAdvancedDialog::getLevelTextureDetail()
{
    return Settings::read(Setting::LevelTextureDetail);
}

int DuskfallAdvancedDialog::getTesselation()
{
    return Settings::read(Setting::Tesselation);
}

int DuskfallAdvancedDialog::getDecalLimits()
{
    return Settings::read(Setting::DecalLimits);
}

int DuskfallAdvancedDialog::getCharacterShadows()
{
    return Settings::read(Setting::CharacterShadows);
}

int DuskfallAdvancedDialog::getCharacterDetail()
{
    return Settings::read(Setting::CharacterDetail);
}

int DuskfallAdvancedDialog::getParticleDetail()
{
    return Settings::read(Setting::ParticleDetail);
}

int DuskfallAdvancedDialog::getFilteringMode()
{
    const int mode = Settings::read(Setting::FilteringMode);
    // Each mode is tested against its own capability, and a refused one drops straight to
    // bilinear: a stored 2 without anisotropic support gives 0, even where trilinear is available.
    // Only the answer changes; the profile keeps the stored mode.
    if ((mode == 1 && !caps().trilinear) || (mode == 2 && !caps().anisotropic)) {
        return 0;
    }
    return mode;
}

int DuskfallAdvancedDialog::getTextureColorDepth()
{
    const int depth = Settings::read(Setting::TextureColorDepth);
    // Only a stored 1 needs the adapter's consent; 0 passes whatever the capability says.
    return depth == 1 && !caps().textureDepth32 ? 0 : depth;
}

int DuskfallAdvancedDialog::getAudio()
{
    return Settings::read(Setting::Audio);
}

int DuskfallAdvancedDialog::getFogging()
{
    return Settings::read(Setting::Fogging);
}

int DuskfallAdvancedDialog::getScreenBuffers()
{
    return Settings::read(Setting::ScreenBuffers);
}

int DuskfallAdvancedDialog::getAntialiasing()
{
    // The read keeps the count within 0..16, so the shift is defined.
    const int samples = Settings::read(Setting::Antialiasing);
    // Tests the bit numbered like the sample count. With a mask of 0x14 (bits 2 and 4), a stored 4
    // gives 0x14 >> 4 = 1 and is kept, while a stored 8 gives 0 and turns antialiasing off. A
    // stored 0 answers 0 whether or not bit 0 is set.
    return (caps().multisampleMask >> samples) & 1u ? samples : 0;
}

int DuskfallAdvancedDialog::getTaskSwitching()
{
    return Settings::read(Setting::TaskSwitching);
}

void DuskfallAdvancedDialog::setMultisampleMask(std::uint32_t mask)
{
    Settings::capabilities().multisampleMask = mask;
}

void DuskfallAdvancedDialog::setTripleBufferingAvailable(bool available)
{
    Settings::capabilities().tripleBuffering = available;
}

// Changes the capability alone, not the stored choice, so a stored mode 1 that read as 0 reads as
// 1 again once this is set to true.
void DuskfallAdvancedDialog::setTrilinearAvailable(bool available)
{
    Settings::capabilities().trilinear = available;
}

void DuskfallAdvancedDialog::setAnisotropicAvailable(bool available)
{
    Settings::capabilities().anisotropic = available;
}

void DuskfallAdvancedDialog::setTextureDepth32Available(bool available)
{
    Settings::capabilities().textureDepth32 = available;
}
