#pragma once

#include "SystemManager/Core/ProcessingBackend.h"

#include <QtCore/QStringList>

#include <string>

class cGridSelectionTabsBackend;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cQtSignalSlotMeterDriver;

/// The editor's face of a zone's ambient-noise compensator ("Ambient Noise Compensator %02d"):
/// its settings, its ambient and programme-gap meters (fed by the compensator itself) and the
/// choice of the ambient metering point. Made by its zone backend without hub or drivers; the
/// first becameVisible builds them, already targeted. The zone backend lets go of it with
/// UnregisterAndDeleteLater. GUI thread.
class cAmbientCompensatorBackend : public cProcessingBackend
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubBoolDriver* samplingActiveDriver READ samplingActiveDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubUBYTEDriver* ambientPointTypeDriver READ ambientPointTypeDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubUBYTEDriver* ambientPointIndexDriver READ ambientPointIndexDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* ambientGainDriver READ ambientGainDriver NOTIFY driversCreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* ambientMeterDriver READ ambientMeterDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* gapThresholdDriver READ gapThresholdDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* gapTimeDriver READ gapTimeDriver NOTIFY driversCreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* gapMeterDriver READ gapMeterDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* controlledElementMinDriver READ controlledElementMinDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* controlledElementMaxDriver READ controlledElementMaxDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* controlledElementRateDriver READ controlledElementRateDriver NOTIFY driversCreated)
    /// The selected point's channel as the page's button shows it (" Left"/" Right" for a stereo
    /// half); empty before the drivers exist or for a channel the unit does not have.
    Q_PROPERTY(QString ambientPointChannelText READ ambientPointChannelText NOTIFY ambientPointChannelTextChanged)

public:
    static constexpr UWORD kNumberOfParameters = 13;
    // The compensator's parameters (methods).
    static constexpr UWORD kPointTypeMethod = 0x1000;
    static constexpr UWORD kPointIndexMethod = 0x1001;
    static constexpr UWORD kAmbientGainMethod = 0x1002;
    static constexpr UWORD kGapThresholdMethod = 0x1003;
    static constexpr UWORD kGapTimeMethod = 0x1004;
    static constexpr UWORD kMinimumMethod = 0x1005;
    static constexpr UWORD kMaximumMethod = 0x1006;
    static constexpr UWORD kRateMethod = 0x1007;
    static constexpr UWORD kOnMethod = 0x1008;
    static constexpr UWORD kGapMeterMethod = 0x100A;
    static constexpr UWORD kAmbientMeterMethod = 0x100B;
    static constexpr UWORD kSamplingMethod = 0x100C;
    /// The point kinds below this are an input's.
    static constexpr int kFirstZonePoint = 5;
    static constexpr int kGridType = 0;

    /// zone: the zone backend's face; its channel number is the compensator's zone.
    cAmbientCompensatorBackend(cConnectedUnit& unit, cProcessingChannel* zone);

    /// The first call builds the hub (targeted at the compensator), its drivers and the two
    /// meters (linked from it), under the poll lock, then driversCreated; later calls do nothing.
    Q_INVOKABLE void becameVisible();
    std::string UnitObjectName() const;
    cParamHub* Hub() const { return mHub; }

    /// The popup of the ambient point's channel, handed to QML, which owns it; null (reported)
    /// before the drivers exist.
    Q_INVOKABLE cGridSelectionTabsBackend* createAmbientPointGridSelection();
    /// The popup's choice: param1 0 an input, 1 a zone; param2 the channel. The kind of point
    /// changes only when the kind of channel does.
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);

    Q_INVOKABLE bool isInputPoint(int type) const { return type < kFirstZonePoint; }
    Q_INVOKABLE QStringList inputPointModel() const;
    Q_INVOKABLE int inputPointModelToMeter(int position) const;
    Q_INVOKABLE int meterToInputPointModel(int type) const;
    Q_INVOKABLE QStringList zonePointModel() const;
    Q_INVOKABLE int zonePointModelToMeter(int position) const;
    Q_INVOKABLE int meterToZonePointModel(int type) const;

    cParamHubBoolDriver* bypassDriver() const { return mBypass; }
    cParamHubBoolDriver* samplingActiveDriver() const { return mSampling; }
    cParamHubUBYTEDriver* ambientPointTypeDriver() const { return mPointType; }
    cParamHubUBYTEDriver* ambientPointIndexDriver() const { return mPointIndex; }
    cParamHubCCDriver* ambientGainDriver() const { return mAmbientGain; }
    cQtSignalSlotMeterDriver* ambientMeterDriver() const { return mAmbientMeter; }
    cParamHubCCDriver* gapThresholdDriver() const { return mGapThreshold; }
    cParamHubCCDriver* gapTimeDriver() const { return mGapTime; }
    cQtSignalSlotMeterDriver* gapMeterDriver() const { return mGapMeter; }
    cParamHubCCDriver* controlledElementMinDriver() const { return mMinimum; }
    cParamHubCCDriver* controlledElementMaxDriver() const { return mMaximum; }
    cParamHubCCDriver* controlledElementRateDriver() const { return mRate; }
    QString ambientPointChannelText() const;

signals:
    void driversCreated();
    void ambientPointChannelTextChanged();

protected:
    /// The two meters' networked objects.
    void ReleaseOwnNetObjects() override;

private:
    /// A channel's text in the popup and on the button.
    static QString ChannelText(const class cProcessingChannel& channel);

    cParamHub* mHub = nullptr;
    cParamHubBoolDriver* mBypass = nullptr;
    cParamHubBoolDriver* mSampling = nullptr;
    cParamHubUBYTEDriver* mPointType = nullptr;
    cParamHubUBYTEDriver* mPointIndex = nullptr;
    cParamHubCCDriver* mAmbientGain = nullptr;
    cQtSignalSlotMeterDriver* mAmbientMeter = nullptr;
    cParamHubCCDriver* mGapThreshold = nullptr;
    cParamHubCCDriver* mGapTime = nullptr;
    cQtSignalSlotMeterDriver* mGapMeter = nullptr;
    cParamHubCCDriver* mMinimum = nullptr;
    cParamHubCCDriver* mMaximum = nullptr;
    cParamHubCCDriver* mRate = nullptr;
};
