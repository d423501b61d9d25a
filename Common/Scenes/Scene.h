#pragma once

#include "Common/Scenes/SceneData.h"
#include "Common/Scenes/SceneHeader.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "VNNet/Core/VNTypes.h"

class QIODevice;
class cMixerConfigurationBase;

// Scene numbers: 0 to 499 are the user scenes (shown as 1 to 500); the others are the engine's.
constexpr UWORD NUMBER_OF_USER_SCENES = 500;
constexpr UWORD LOOPBACK_TEST_SCENE = 501;
constexpr UWORD UPDATE_BASE_SCENE = 0xFFFB; // in memory only
constexpr UWORD CLIPBOARD_SCENE = 0xFFFC;
constexpr UWORD UNDO_SCENE = 0xFFFD;             // in memory only
constexpr UWORD CURRENT_SETTINGS_SCENE = 0xFFFE; // the live settings, never stored
constexpr UWORD NO_SCENE = 0xFFFF;

// Objects whose records the header's flags tell of.
constexpr const char* kEmbeddedSceneRecallObjectName = "Embedded Scene Recall";
constexpr const char* kPlaybackManagerObjectName = "Playback Manager";
constexpr const char* kSceneCustomMIDIObjectName = "Scene Custom MIDI";
constexpr const char* kCustomIPSendObjectName = "Custom IP Send";

/// A scene: header and data, written to and read from one scene stream (scene version 1, the
/// header block, the recall-filter block, the data block). The base class has no filter block;
/// cUnitScene is the scene the system uses. Copies are deep; used on its owner's thread.
class cScene
{
public:
    static constexpr UBYTE kStreamVersion = 1;

    cScene() = default;
    cScene(const cScene&) = default;
    cScene& operator=(const cScene&) = default;
    virtual ~cScene();

    /// Header defaults and no data.
    virtual void Reset();
    /// The filter block of the stream; false when the device took or gave less. The base class
    /// has none: it reports the call and writes or reads nothing.
    virtual bool StoreRecallFilters(QIODevice& device) const;
    virtual bool RestoreRecallFilters(QIODevice& device);

    bool FindObjectInScene(const char* name, unsigned int& offset) const
    {
        return mData.FindObjectInScene(name, offset);
    }

    /// False when the device took less.
    bool WriteStream(QIODevice& device) const;
    /// Reads the blocks one after another, each from where the last stopped, whether or not it
    /// failed; false, reported, when any failed. A scene version other than 1 is reported and
    /// nothing more is read.
    bool ReadStream(QIODevice& device);

    cSceneHeader mHeader;
    cSceneData mData;
};

/// The scene the unit stores and recalls: a cScene with its safes and recall-filter block, which
/// starts with every flag set (recalls nothing).
class cUnitScene : public cScene
{
public:
    void Reset() override;
    bool StoreRecallFilters(QIODevice& device) const override;
    bool RestoreRecallFilters(QIODevice& device) override;

    /// Recomputes the header's flags from the filter block and the records: any and all filters
    /// set, embedded recall, has data, track playback, external control, in that order; never the
    /// lock. True when one changed.
    bool Rescan(const cMixerConfigurationBase& configuration);

    cUnitSceneSafesOrRecallFilter mSafesOrRecallFilter;
};

QIODevice& operator<<(QIODevice& device, const cScene& scene);
QIODevice& operator>>(QIODevice& device, cScene& scene);
