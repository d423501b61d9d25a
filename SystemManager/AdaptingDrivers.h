#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/ParamHubDrivers.h"

/// What the adapting drivers share: whether the unit has answered for the hub driver they read, so
/// that QML shows no value before it has. Owned by its backend (QObject parent); GUI thread.
class cAdaptingDriver : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)

public:
    explicit cAdaptingDriver(QObject* parent) : cQObjectCppOwned(parent) {}

    bool answered() const { return mAnswerSource && mAnswerSource->answered(); }

signals:
    void answeredChanged();

protected:
    /// The hub driver whose answer this one shows (borrowed: a child of the backend's hub).
    void FollowAnswered(const cParamHubDriver* driver)
    {
        mAnswerSource = driver;
        if (driver)
            connect(driver, &cParamHubDriver::answeredChanged, this, &cAdaptingDriver::answeredChanged);
    }

private:
    const cParamHubDriver* mAnswerSource = nullptr;
};

/// A Boolean that QML edits in place of one hub driver, so that the write can reach more than one
/// parameter (a stereo pair's two channels). It holds no value of its own: reads and writes go
/// through the two virtual operations. Owned by its backend (QObject parent); GUI thread.
class cAdaptingBoolDriver : public cAdaptingDriver
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit cAdaptingBoolDriver(QObject* parent) : cAdaptingDriver(parent) {}

    virtual bool ReadValue() const = 0;
    virtual void WriteValue(bool value) = 0;

    bool value() const { return ReadValue(); }
    void setValue(bool value)
    {
        WriteValue(value);
        emit valueChanged();
    }

signals:
    void valueChanged();
};

/// The same for a 16-bit continuous code with its range, as the hub's CC drivers show it.
class cAdaptingCCDriver : public cAdaptingDriver
{
    Q_OBJECT
    Q_PROPERTY(int networkValue READ networkValue WRITE setNetworkValue NOTIFY networkValueChanged)
    Q_PROPERTY(int valueUWORD READ networkValue WRITE setNetworkValue NOTIFY networkValueChanged)
    Q_PROPERTY(int min READ min CONSTANT)
    Q_PROPERTY(int max READ max CONSTANT)
    Q_PROPERTY(bool zeroAtMin READ zeroAtMin CONSTANT)

public:
    cAdaptingCCDriver(QObject* parent, int minimum, int maximum, bool zeroAtMin)
        : cAdaptingDriver(parent), mMinimum(minimum), mMaximum(maximum), mZeroAtMin(zeroAtMin)
    {
    }

    virtual int ReadValue() const = 0;
    virtual void WriteValue(int value) = 0;

    int networkValue() const { return ReadValue(); }
    void setNetworkValue(int value)
    {
        WriteValue(value);
        emit networkValueChanged();
    }
    int min() const { return mMinimum; }
    int max() const { return mMaximum; }
    bool zeroAtMin() const { return mZeroAtMin; }

signals:
    void networkValueChanged();

private:
    const int mMinimum;
    const int mMaximum;
    const bool mZeroAtMin;
};
