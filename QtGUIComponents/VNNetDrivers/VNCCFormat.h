#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <utility>
#include <vector>

/// The two texts one interpretation of a code gives: the value ("-12.5") and its units (" dB").
/// A plain value, copied freely; any thread.
class cValueUnitStrings
{
public:
    cValueUnitStrings() = default;
    cValueUnitStrings(QString value, QString units)
        : mValue(std::move(value))
        , mUnits(std::move(units))
    {
    }

    const QString& Value() const { return mValue; }
    const QString& Units() const { return mUnits; }

private:
    QString mValue;
    QString mUnits;
};

/// One way of showing a 16-bit parameter code as text (a type, a number of decimal places and
/// whether units follow without a space). QML creates it as "VNCCFormat"; backends and widgets
/// point at the shared instances (Shared()). GUI thread; the shared instances are never changed.
class cVNCCFormat : public QObject
{
    Q_OBJECT
    Q_PROPERTY(eVNCCType vnCCType READ vnCCType WRITE setVnCCType)
    Q_PROPERTY(eVNCCTypeDecimalPlaces decimalPlaces READ decimalPlaces WRITE setDecimalPlaces)
    Q_PROPERTY(bool compressUnits READ compressUnits WRITE setCompressUnits)

public:
    enum eVNCCType : qint32
    {
        NO_UNITS = 0,
        GAIN_OFFSET_DB = 1,
        PADDED_GAIN_OFFSET_DB = 2,
        GAIN_OFFSET_DB_FORCE_ZERO = 3,
        GAIN_OFFSET_DB_NO_UNITS = 4,
        GAIN_OFFSET_DB_SUB_40 = 5,
        TIME_SEC = 6,
        TIME_SEC_INVERTED = 7,
        TIME_SEC_DOUBLED = 8,
        FREQ_HZ = 9,
        FREQ_HZ_COMPACT = 10,
        DELAY_TIME_SAMPLES = 11,
        TEMP_C = 12,
        TEMP_F = 13,
        DOUBLED_VALUE = 14,
        DONT_INTERPRET = 15,
        TIME_8_DOT_8_SECONDS = 16,
        RAW_DIVIDED_10 = 17,
        RAW_DIVIDED_100 = 18,
        RAW_DIVIDED_1000 = 19,
        RAW_DIVIDED_10000 = 20,
        RAW_PLUS_1 = 21,
        RAW_OFFSET = 22,
        RAW_OFFSET_DIVIDED_10 = 23,
        RAW_OFFSET_DIVIDED_100 = 24,
        RAW_HEX = 25,
        RAW_HEX_SHIFTED_1 = 26,
        DERIVED_TYPE = 27,
        PERCENTAGE = 28,
    };
    Q_ENUM(eVNCCType)

    enum eVNCCTypeDecimalPlaces : qint32
    {
        NO_DECIMAL_PLACES = 0,
        ONE_DECIMAL_PLACE = 1,
        TWO_DECIMAL_PLACES = 2,
        THREE_DECIMAL_PLACES = 3,
        FOUR_DECIMAL_PLACES = 4,
    };
    Q_ENUM(eVNCCTypeDecimalPlaces)

    /// NO_UNITS, no decimal places, units after a space: what QML's construction gives.
    explicit cVNCCFormat(QObject* parent = nullptr);
    cVNCCFormat(eVNCCType type, eVNCCTypeDecimalPlaces places, bool compressUnits, QObject* parent = nullptr);
    ~cVNCCFormat() override;

    eVNCCType vnCCType() const { return mType; }
    void setVnCCType(eVNCCType type) { mType = type; }
    eVNCCTypeDecimalPlaces decimalPlaces() const { return mDecimalPlaces; }
    void setDecimalPlaces(eVNCCTypeDecimalPlaces places) { mDecimalPlaces = places; }
    bool compressUnits() const { return mCompressUnits; }
    void setCompressUnits(bool compress) { mCompressUnits = compress; }

    /// Both texts for this format's settings.
    virtual cValueUnitStrings InterpretValue(UWORD Value, double Exponent) const;
    /// How many codes one step of a spin box over this format moves: half a dB (128) for a gain,
    /// 64 codes of a time, about a 60th of an octave (77 of 4608) for a frequency, else 1.
    virtual int Step() const { return StepOf(mType); }
    static int StepOf(eVNCCType type);
    /// The number a code stands for in the base unit of its text's kind (seconds for a time, hertz
    /// for a frequency, else the text's own unit), before the text rounds it; false for a code
    /// whose text is no number ("-Inf", a hexadecimal code). A format whose texts are its own reads
    /// them back unless it overrides this. What a typed value is matched against.
    virtual bool Magnitude(UWORD Value, double& magnitude) const;
    /// The given type with this format's decimal places and compression.
    Q_INVOKABLE virtual QString interpretValue(UWORD Value, double Exponent, eVNCCType Type) const;
    Q_INVOKABLE virtual QString interpretUnits(UWORD Value, double Exponent, eVNCCType Type) const;
    Q_INVOKABLE virtual QString interpretValue(UWORD Value, double Exponent) const;
    Q_INVOKABLE virtual QString interpretUnits(UWORD Value, double Exponent) const;
    Q_INVOKABLE QString interpretValue(UWORD Value) const;
    Q_INVOKABLE QString interpretUnits(UWORD Value) const;

    /// The texts of a code for every type; every other operation comes here. Exponent is added,
    /// divided by 256, to a padded gain only. Any thread.
    static cValueUnitStrings InterpretValue(UWORD Value, double Exponent, eVNCCType Type,
                                            eVNCCTypeDecimalPlaces DecimalPlaces, bool CompressUnits);

    /// The program's shared format for a combination, built with the other 29 on first use (so
    /// no start-up order can see them missing); null, with a report, for a combination that is
    /// not shared. Any thread; the instances live for the whole run and are never changed.
    static const cVNCCFormat* Shared(eVNCCType type, eVNCCTypeDecimalPlaces places, bool compressUnits = false);
    /// All 30 shared formats.
    static const std::vector<const cVNCCFormat*>& SharedFormats();

private:
    eVNCCType mType = NO_UNITS;
    eVNCCTypeDecimalPlaces mDecimalPlaces = NO_DECIMAL_PLACES;
    bool mCompressUnits = false;
};
