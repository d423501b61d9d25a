#pragma once

#include "SystemManager/Core/UnitFactsInterface.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <string>

class cDiscoveryObjectBase;

/// What the editor knows of the connected unit: the prefix of its net paths, its type and
/// capacities and its DIP switches as its enquiry reported them, and its identity and network
/// settings, read from the enquiry the connection road lends. Owned by the system manager and
/// written by the connection road; GUI thread.
class cUnitFacts : public QObject, public cUnitFactsInterface
{
    Q_OBJECT

public:
    /// nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES: no unit.
    static constexpr int kNoUnitType = 4;
    static constexpr int kNoExpansionModule = 63;
    /// The expansion module that carries the echo canceller, and its channels.
    static constexpr int kEchoCancellerModule = 1;
    static constexpr int kEchoCancellerChannels = 12;

    /// What the unit's enquiry reports of its size.
    struct sCapacities
    {
        int mUnitType = kNoUnitType;
        int mExpansionModuleType = kNoExpansionModule;
        int mInputs = 1;
        int mMixes = 1;
        int mMicPres = 1;
        int mLocalOutputs = 0;
        int mPlaybackSlots = 0;
    };

    explicit cUnitFacts(QObject* parent = nullptr);

    /// The net path of an object on the connected unit: the unit's name, "/", the object's name.
    /// The object's name alone when no unit name is set, as for the unit running in this process,
    /// which is connected with an empty name so that every path resolves locally.
    std::string ConnectedUnitPath(const char* name) const override;
    /// The same path written into buffer of size bytes, NUL-terminated. False, reported, with
    /// an empty text, when it does not fit (a cut path would name another object).
    bool SetConnectedUnitPath(char* buffer, size_t size, const char* objectName) const;
    /// Latin-1, the prefix of every net path on the unit (empty: the unit in this process).
    QByteArray UnitPathName() const { return mUnitPathName; }
    void SetUnitPathName(const QByteArray& name) { mUnitPathName = name; }

    /// Takes the capacities the enquiry reported (the echo-canceller module brings 12 expander
    /// returns and 12 echo-canceller channels) and announces every count.
    void SetCapacities(const sCapacities& capacities);
    /// The unit went: its type reads as none; the counts stay those of the last unit.
    void ForgetUnitType() { mCapacities.mUnitType = kNoUnitType; }
    const sCapacities& Capacities() const { return mCapacities; }

    int UnitType() const override { return mCapacities.mUnitType; }
    int ExpansionModuleType() const { return mCapacities.mExpansionModuleType; }
    int NumberOfInputs() const { return mCapacities.mInputs; }
    int NumberOfMixes() const { return mCapacities.mMixes; }
    int NumberOfMicPres() const { return mCapacities.mMicPres; }
    int NumberOfLocalOutputs() const { return mCapacities.mLocalOutputs; }
    int NumberOfPlaybackSlots() const override { return mCapacities.mPlaybackSlots; }
    int NumberOfExpanderReturns() const { return mEchoCancellerChannels; }
    int NumberOfAECChannels() const { return mEchoCancellerChannels; }
    bool HasAEC() const { return mEchoCancellerChannels > 0; }

    /// From the numbers (1 to 6) of the DIP switches that are on: "DIP Switch %1 Set", "DIP
    /// Switches %1 Set" with the numbers joined by ", ", or empty; announced in every case.
    void SetDIPSwitchesOn(const QStringList& numbers);
    QString DIPSwitchWarning() const { return mDIPSwitchWarning; }
    /// Announced only when it changes.
    void SetDIPSwitchWarning(const QString& warning);

    /// The enquiry whose identity record describes the unit (borrowed; null to forget it).
    void SetEnquiry(cDiscoveryObjectBase* enquiry) { mEnquiry = enquiry; }
    cDiscoveryObjectBase* Enquiry() const { return mEnquiry; }
    /// A text of the identity record (getter: one of the enquiry's text getters) as Latin-1;
    /// empty without an enquiry.
    QString IdentityText(const char* (cDiscoveryObjectBase::*getter)() const) const;
    bool IsDHCPEnabled() const;

signals:
    void unitNumberOfInputsChanged();
    void unitNumberOfMixesChanged();
    void unitNumberOfMicPresChanged();
    void unitNumberOfExpanderReturnsChanged();
    void unitNumberOfAECChannelsChanged();
    void unitNumberOfPlaybackSlotsChanged();
    void hasAECChanged();
    void dIPSwitchWarningChanged();

private:
    QByteArray mUnitPathName;
    sCapacities mCapacities;
    int mEchoCancellerChannels = 0;
    QString mDIPSwitchWarning;
    cDiscoveryObjectBase* mEnquiry = nullptr;
};
