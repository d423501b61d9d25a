#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QString>
#include <QtGui/QColor>

class cConnectedUnit;
class cParamHubBoolDriver;
class cParamHubCCDriver;

/// What a row or a column header of the matrix pages shares: its number, label, name and colour,
/// and the audio source or patch destination it may stand for, with whether that is there on the
/// unit. A Qt child of the grid that made it (native ownership); GUI thread.
class cIOGridAxisItemBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool hasColour READ hasColour CONSTANT)
    Q_PROPERTY(QColor colour READ colour CONSTANT)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(int audioSourceType READ audioSourceType NOTIFY audioConfigChanged)
    Q_PROPERTY(int audioSourceChannel READ audioSourceChannel NOTIFY audioConfigChanged)
    Q_PROPERTY(int patchType READ patchType NOTIFY audioConfigChanged)
    Q_PROPERTY(int patchChannel READ patchChannel NOTIFY audioConfigChanged)

public:
    /// No patch destination (one past the editor's patch types).
    static constexpr int kNoPatchType = 9;

    /// unit may be null (then every source and destination counts as there). An empty label
    /// shows index + 1; without hasColour the colour is invalid whatever was given.
    cIOGridAxisItemBackend(QObject* parent, cConnectedUnit* unit, int index, const QString& label, const QString& name,
                           bool hasColour, const QColor& colour);
    ~cIOGridAxisItemBackend() override;

    int index() const { return mIndex; }
    QString label() const { return mLabel; }
    QString name() const { return mName; }
    bool hasColour() const { return mHasColour; }
    QColor colour() const { return mColour; }
    /// A header with a source: whether the unit has that source; without one: whether its patch
    /// destination is there, or it has none.
    bool available() const;
    int audioSourceType() const { return int(mAudioSource.mSourceType); }
    int audioSourceChannel() const { return mAudioSource.mSourceNumber; }
    int patchType() const { return mPatchType; }
    int patchChannel() const { return mPatchChannel; }
    sAudioSource AudioSource() const { return mAudioSource; }

    /// Store what the header stands for; emit audioConfigChanged and availableChanged.
    void SetAudioSource(const sAudioSource& source);
    void SetPatchInfo(int patchType, int patchChannel);

signals:
    void availableChanged();
    void audioConfigChanged();

private:
    cConnectedUnit* mUnit;
    int mIndex;
    bool mHasColour;
    QColor mColour;
    QString mLabel;
    QString mName;
    sAudioSource mAudioSource = kNoAudioSource;
    int mPatchType = kNoPatchType;
    int mPatchChannel = -1;
};

/// A row header: the shared header with an extra text. GUI thread.
class cIOGridLeftAxisItemBackend : public cIOGridAxisItemBackend
{
    Q_OBJECT
    Q_PROPERTY(QString extraText READ extraText CONSTANT)

public:
    cIOGridLeftAxisItemBackend(QObject* parent, cConnectedUnit* unit, int index, const QString& label,
                               const QString& name, bool hasColour, const QColor& colour, const QString& extraText);
    ~cIOGridLeftAxisItemBackend() override;

    QString extraText() const { return mExtraText; }

private:
    QString mExtraText;
};

/// A column header. GUI thread.
class cIOGridTopAxisItemBackend : public cIOGridAxisItemBackend
{
    Q_OBJECT

public:
    using cIOGridAxisItemBackend::cIOGridAxisItemBackend;
    ~cIOGridTopAxisItemBackend() override;
};

/// One cell of a matrix page: on or off, where it is drawn, an optional text and the crosspoint's
/// fader and mute where the page offers them (borrowed). A new cell is off, not displayed, at row
/// 0 and column 0, black with #DDDDDD text. A Qt child of its grid (native ownership); GUI thread.
class cIOGridCellBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool displayed READ displayed NOTIFY displayedChanged)
    Q_PROPERTY(int row READ row NOTIFY rowChanged)
    Q_PROPERTY(int column READ column NOTIFY columnChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(QColor textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)

public:
    /// The colours of an active cell (#DDDDDD, black text) and of an inactive one (the reverse).
    static QColor ActiveColour();
    static QColor InactiveColour();

    explicit cIOGridCellBackend(QObject* parent, cParamHubBoolDriver* muteSwitchDriver = nullptr,
                                cParamHubCCDriver* faderDriver = nullptr);
    ~cIOGridCellBackend() override;

    bool active() const { return mActive; }
    bool displayed() const { return mDisplayed; }
    int row() const { return mRow; }
    int column() const { return mColumn; }
    QString text() const { return mText; }
    QColor colour() const { return mColour; }
    QColor textColour() const { return mTextColour; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMuteSwitchDriver; }
    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }

    /// Turns an inactive cell on: active with the active colours, emitting activeChanged,
    /// colourChanged, textColourChanged; nothing for an active cell.
    void Activate();
    /// Clears active and displayed, emitting activeChanged and displayedChanged; the colours stay.
    void Deactivate();
    /// The matrix grids' value: when on differs from active, sets active and that state's colours
    /// (activeChanged, colourChanged, textColourChanged); then on: displayed at row and column
    /// (rowChanged, columnChanged); off: not active and not displayed (activeChanged); last
    /// displayedChanged in both cases.
    void SetValue(bool on, int row, int column);
    /// Places the cell (rowChanged / columnChanged on a change).
    void SetPosition(int row, int column);
    void SetDisplayed(bool displayed);
    /// Returns whether the text changed; textChanged only then.
    bool SetText(const QString& text);

signals:
    void activeChanged();
    void displayedChanged();
    void rowChanged();
    void columnChanged();
    void textChanged();
    void colourChanged();
    void textColourChanged();

private:
    bool mActive = false;
    bool mDisplayed = false;
    int mRow = 0;
    int mColumn = 0;
    QString mText;
    QColor mColour;
    QColor mTextColour;
    cParamHubBoolDriver* mMuteSwitchDriver;
    cParamHubCCDriver* mFaderDriver;
};
