#pragma once

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "CustomController/Global/ConfigManager.h"

#include <list>
#include <memory>
#include <string>
#include <utility>

class cUnitSceneManager;
class cUserProfileManager;

namespace CustomController {

class cSceneNames;
class cConfigManagerOrvel;

enum eAudioChannelType
{
    AUDIO_CHANNEL_INPUT = 0,
    AUDIO_CHANNEL_ZONE = 1,
    AUDIO_CHANNEL_NONE = 2
};

/// "Custom Controller Config Manager Param Interface": brings the unit's automatic-mixer count
/// (the "Automatic Mic Mixer" parameter 4161, linked to 4096 here) to its owner. No parameters
/// of its own. Syscall thread.
class cConfigManagerParamInterface : public cNetObject
{
public:
    static constexpr const char* kName = "Custom Controller Config Manager Param Interface";
    static constexpr UWORD M_NUMBER_OF_AMMS = 4096;

    cConfigManagerParamInterface(const char* name, cConfigManagerOrvel* owner);
    ~cConfigManagerParamInterface() override;
    void EntrypointMessage(cVNNetMessage& message) override;

private:
    cConfigManagerOrvel* const mOwner;
};

/// The unit's custom-controller configuration service: users from the unit's profiles, scene
/// names from its scene manager, and request paths resolved to the unit's objects against its
/// own copy of the mixer configuration and the automatic-mixer count. When either changes, every
/// remembered path is resolved again and each client whose result changed is told. Syscall
/// thread (or poll lock); no lock of its own.
class cConfigManagerOrvel : public cConfigManager
{
public:
    using tEntries = std::list<std::pair<std::string, UWORD>>;
    static constexpr UWORD kNumberOfScenes = 500;
    static constexpr UBYTE kDefaultNumberOfAMMs = 8;
    static constexpr int kNumberOfControlGroups = 32;
    static constexpr int kNumberOfRooms = 16;

    cConfigManagerOrvel(cUserProfileManager* userProfileManager, cUnitSceneManager* sceneManager,
                        cMixerConfigurationBase& mixerConfiguration, UBYTE numberOfInputs,
                        UBYTE numberOfSourceSelectors);
    ~cConfigManagerOrvel() override;

    /// The base's handling, except that a scene number the unit's scene manager passes on from a
    /// recall of a scene that does not exist (its parameters 4101 and 4102 echo any number asked
    /// for) is left aside quietly: the scene manager answers that recall itself.
    void EntrypointMessage(cVNNetMessage& message) override;

    void GetNetObjectNameAndParameter(const std::string& path, UWORD& status, tEntries& entries) override;
    std::string UserName(UWORD user) override;
    std::string UserPassword(UWORD user) override;
    bool UserHasPassword(UWORD user) override;
    bool UserIsActive(UWORD user) override;
    UWORD NumberOfUserProfiles() const override;
    std::string GetSceneName(UWORD scene) const override;

    /// The resolution proper, against the configuration and count given; only the scene-names
    /// object's name is read. Never changes this object.
    virtual void GetNetObjectNameAndParameter(const std::string& path, UWORD& status, tEntries& entries,
                                              const cSceneNames& sceneNames, cMixerConfiguration& mixerConfiguration,
                                              UBYTE numberOfAMMs);

    void NewInputConfiguration(cMixerConfigurationBase& configuration);
    void NewZoneConfiguration(cMixerConfigurationBase& configuration);
    /// From the parameter interface; counts other than 1, 2, 4 and 8 are refused with a report.
    void NumberOfAMMsChanged(UBYTE numberOfAMMs);

    static int ToPositiveInt(const std::string& part);
    static eAudioChannelType ToAudioChannelType(const std::string& part);
    bool IsAudioChannelValid(eAudioChannelType type, int index, const cMixerConfigurationBase& configuration) const;
    /// name must hold at least kMixerNameLength characters.
    static void GetSendLevelParamBaseAndMixerName(char* mixerName, UWORD& method, eAudioChannelType srcType, int src,
                                                  eAudioChannelType dstType, int dst);
    static void GetSendMuteParamAndMixerName(char* mixerName, UWORD& method, eAudioChannelType srcType, int src,
                                             eAudioChannelType dstType, int dst);
    static constexpr int kMixerNameLength = 16;

    // Views for tests.
    UBYTE NumberOfAMMs() const { return mNumberOfAMMs; }
    const cMixerConfiguration& Configuration() const { return mMixerConfiguration; }
    cSceneNames* SceneNames() const { return mSceneNames.get(); }
    cConfigManagerParamInterface* ParamInterface() const { return mParamInterface.get(); }

private:
    /// Resolves every remembered path against (old, oldAMMs) and (new, newAMMs); sends changes.
    void Reresolve(cMixerConfiguration& oldConfiguration, UBYTE oldAMMs, cMixerConfiguration& newConfiguration,
                   UBYTE newAMMs);

    const UBYTE mNumberOfInputs;
    const UBYTE mNumberOfSourceSelectors;
    cUserProfileManager* const mUserProfileManager;
    cUnitSceneManager* const mSceneManager;
    std::unique_ptr<cSceneNames> mSceneNames;
    cMixerConfiguration mMixerConfiguration;
    UBYTE mNumberOfAMMs = kDefaultNumberOfAMMs;
    std::unique_ptr<cConfigManagerParamInterface> mParamInterface;
};

} // namespace CustomController
