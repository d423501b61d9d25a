#include "SystemManager/App/UpdaterBackend.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/PlatformFolders.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QFile>

#include <algorithm>

namespace {

const QString kRevisionMark = QStringLiteral("- Rev.");

int DigitAt(const QString& text, int index)
{
    const QChar c = text.at(index);
    return c.isDigit() ? c.digitValue() : -1;
}

} // namespace

cUpdaterBackend::cUpdaterBackend(QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kNumberOfParameters, false, false)
{
    connect(this, &cUpdaterBackend::ReadyToBeginSignal, this, &cUpdaterBackend::ReadyToBeginSlot,
            Qt::QueuedConnection);
    connect(this, &cUpdaterBackend::CannotBeginSignal, this, &cUpdaterBackend::CannotBeginSlot, Qt::QueuedConnection);
    connect(this, &cUpdaterBackend::ReestablishedConnectionReceivedInfoSignal, this,
            &cUpdaterBackend::ReestablishedConnectionReceivedInfoSlot, Qt::QueuedConnection);
}

cUpdaterBackend::~cUpdaterBackend()
{
    Unregister();
}

void cUpdaterBackend::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        Unregister();
    }
    deleteLater();
}

QStringList cUpdaterBackend::ReadTexts(const UBYTE* data, int length, int count)
{
    QStringList texts;
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        int end = offset;
        while (end < length && data[end] != 0)
            ++end;
        texts.push_back(offset < length ? QString::fromLatin1(reinterpret_cast<const char*>(data + offset), end - offset)
                                        : QString());
        offset = std::min(end + 1, length);
    }
    return texts;
}

QString cUpdaterBackend::UnitTypeString(int unitType)
{
    switch (unitType) {
    case 0: return QStringLiteral("Error");
    case 1: return QStringLiteral("VDX-L");
    case 2: return QStringLiteral("VDX-M");
    case 3: return QStringLiteral("VDX-T");
    default: return QString();
    }
}

QString cUpdaterBackend::PackagedFirmwarePath(int unitType)
{
    const QString resources = cPlatformFolders::ResourcesDirectory() + QLatin1Char('/');
    switch (unitType) {
    case 2:
    case 3: return resources + QStringLiteral("PackagedFirmware32/Firmware.tar.xz");
    case 1: return resources + QStringLiteral("PackagedFirmware/Firmware.tar.xz");
    default: return QStringLiteral("PackagedFirmware/Firmware.tar.xz");
    }
}

bool cUpdaterBackend::PackagedFirmwareExists()
{
    QFile version(cPlatformFolders::ResourcesDirectory() + QStringLiteral("/PackagedFirmware/OrvelUnitVersion"));
    return version.open(QIODevice::ReadOnly);
}

QString cUpdaterBackend::ProgressStatus(double fraction)
{
    if (fraction > 0.99)
        return QStringLiteral("Extracting firmware...");
    return QStringLiteral("Uploading... %1%").arg(fraction * 100.0, 0, 'f', 0);
}

void cUpdaterBackend::EntrypointMessage(cVNNetMessage& message)
{
    // The unit's texts come from the network: each ends at its zero or at the payload's end.
    const UBYTE* data = message.GetDataBuffer();
    const int length = message.GetLength();
    switch (message.GetMethod()) {
    case M_READY_TO_BEGIN: {
        const QStringList t = ReadTexts(data, length, 4);
        emit ReadyToBeginSignal(t[0], t[1], t[2], t[3]);
        break;
    }
    case M_CANNOT_BEGIN: emit CannotBeginSignal(ReadTexts(data, length, 1).at(0)); break;
    case M_REPORT_AFTER_RESTART: {
        if (length < 2) {
            DEBUG_ERR_TRACE("Short update report after restart, %d bytes: ignored", length);
            break;
        }
        const QStringList t = ReadTexts(data + 2, length - 2, 3);
        emit ReestablishedConnectionReceivedInfoSignal(int(data[0]), UBYTEToBool(data[1]), t[0], t[1], t[2]);
        break;
    }
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cUpdaterBackend::GetVersionInfo(const QString& version, int& major, int& minor, int& patch)
{
    major = minor = patch = 0;
    if (!version.startsWith(QLatin1Char('V')) || version.size() < 5)
        return;
    major = DigitAt(version, 1);
    minor = DigitAt(version, 3);
    patch = DigitAt(version, 4);
}

bool cUpdaterBackend::CheckIfDevVersion(const QString& version)
{
    return !version.contains(kRevisionMark);
}

bool cUpdaterBackend::IsDowngrade(const QString& currentVersion, const QString& newVersion)
{
    int curMajor, curMinor, curPatch, newMajor, newMinor, newPatch;
    GetVersionInfo(currentVersion, curMajor, curMinor, curPatch);
    GetVersionInfo(newVersion, newMajor, newMinor, newPatch);
    if (newMajor != curMajor)
        return newMajor < curMajor;
    if (newMinor != curMinor)
        return newMinor < curMinor;
    return curPatch != -1 && newPatch != -1 && newPatch < curPatch;
}

void cUpdaterBackend::SetUnitName(const QString& name)
{
    VNStrlcpy(mUnitName, name.toLatin1().constData(), sizeof mUnitName);
    emit unitNameChanged();
}

std::string cUpdaterBackend::UploaderPath() const
{
    return std::string(mUnitName) + "/" + kUploaderName;
}

void cUpdaterBackend::LinkToUnit(bool remove)
{
    if (remove != mLinked)
        return;
    mLinked = !remove;
    if (!gSystemBuilder)
        return;
    const std::string uploader = UploaderPath();
    const auto link = [&](const std::string& source, const std::string& destination, UWORD method) {
        sParameterLinkingCommand command;
        command.SetSourcePath(source.c_str());
        command.SetDestinationPath(destination.c_str());
        command.SourceParam = method;
        command.DestParam = method;
        command.Remove = remove ? 1 : 0;
        gSystemBuilder->AddLinkCommandToList(command, false);
    };
    link(uploader, kName, M_READY_TO_BEGIN);
    link(uploader, kName, M_CANNOT_BEGIN);
    link(kName, uploader, M_CONFIRM);
    link(kName, uploader, M_CANCEL);
    link(kName, uploader, M_ADMIN_PASSWORD);
}

void cUpdaterBackend::Inform(UWORD method, const QByteArray& payload)
{
    cPollLockGuard lock;
    InformOtherObjects(method, reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
}

void cUpdaterBackend::ReadyToBeginSlot(QString currentUnit, QString currentM4, QString newUnit, QString newM4)
{
    mReadyToUpdate = true;
    mFinishedUpload = true;
    mCurrentUnitVersion = currentUnit;
    mCurrentM4Version = currentM4;
    mUploadedUnitVersion = newUnit;
    mUploadedM4Version = newM4;
    mIsDowngrade = IsDowngrade(currentUnit, newUnit);
    mUpdateStatus = mIsDowngrade ? QString() : QStringLiteral("Press OK to proceed with update");
    emit updateStatusChanged();
    emit readyToUpdateChanged();
    emit finishedUploadChanged();
    emit uploadedFirmwareVersionChanged();
    emit currentFirmwareVersionChanged();
}

void cUpdaterBackend::CannotBeginSlot(QString reason)
{
    cancelUpdate();
    mReadyToUpdate = false;
    mFinishedUpload = true;
    mUpdateStatus = QStringLiteral("Unable to update (%1)").arg(reason);
    emit updateStatusChanged();
    emit finishedUploadChanged();
}

void cUpdaterBackend::confirmUpdate()
{
    mAwaitingRestart = true;
    Inform(M_CONFIRM, QByteArray());
    LinkToUnit(true);
}

void cUpdaterBackend::cancelUpdate()
{
    if (mAwaitingRestart || mUpdateSuccessful || mUpdateFailed) {
        LinkToUnit(true);
        mAwaitingRestart = false;
        return;
    }
    Inform(M_CANCEL, QByteArray());
    LinkToUnit(true);
    mAwaitingRestart = false;
    mUpdateFailed = true;
    emit updateFailedChanged();
}

void cUpdaterBackend::ReestablishedConnectionReceivedInfoSlot(int code, bool notRestarted, QString currentUnit,
                                                              QString currentM4, QString text)
{
    if (!mAwaitingRestart)
        return;
    mUpdateStatus = text;
    mCurrentUnitVersion = currentUnit;
    mCurrentM4Version = currentM4;
    mAwaitingRestart = false;
    bool success = false;
    if (notRestarted) {
        mUpdateStatus = QStringLiteral("Unit did not reboot - manual reboot required");
    } else if (text.isEmpty()) {
        if (currentUnit.contains(kRevisionMark) && currentUnit != mUploadedUnitVersion)
            mUpdateStatus = QStringLiteral("Failed to update");
        else if (currentM4 != mUploadedM4Version)
            mUpdateStatus = QStringLiteral("Failed to update LPC");
        else
            success = true;
    }
    if (!success)
        mUpdateStatus += QStringLiteral(" (%1)").arg(code);
    mUpdateSuccessful = success;
    mUpdateFailed = !success;
    emit updateStatusChanged();
    emit currentFirmwareVersionChanged();
    emit updateFailedChanged();
    emit updateSuccessfulChanged();
}
