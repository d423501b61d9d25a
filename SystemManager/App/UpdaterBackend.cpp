#include "SystemManager/App/UpdaterBackend.h"
#include "SystemManager/Core/SystemBuilderIdle.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/Encryption.h"
#include "Common/Misc/PlatformFolders.h"
#include "SystemManager/App/DiscoveryObject.h"
#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/VNNetFileTransfer.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <algorithm>

namespace {

const QString kRevisionMark = QStringLiteral("- Rev.");

int DigitAt(const QString& text, int index)
{
    const QChar c = text.at(index);
    return c.isDigit() ? c.digitValue() : -1;
}

} // namespace

cUpdaterBackend::cUpdaterBackend(cUpdaterHost& host, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kNumberOfParameters, false, false)
    , mHost(host)
    , mAddressCheckPort(nAddressCheck::kUnitTcpPort)
    , mAddressCheckTimeLimitMs(nAddressCheck::kPingTimeLimitMs)
{
    // One timer each, restarted rather than added to: a new start or confirmation within the
    // second never leaves two chains of ticks counting at double speed.
    mStallTimer = new QTimer(this);
    mStallTimer->setSingleShot(true);
    connect(mStallTimer, &QTimer::timeout, this, &cUpdaterBackend::WatchForUploadStall);
    mProgressTimer = new QTimer(this);
    mProgressTimer->setSingleShot(true);
    connect(mProgressTimer, &QTimer::timeout, this, &cUpdaterBackend::ProgressTick);
    connect(this, &cUpdaterBackend::ReadyToBeginSignal, this, &cUpdaterBackend::ReadyToBeginSlot, Qt::QueuedConnection);
    connect(this, &cUpdaterBackend::CannotBeginSignal, this, &cUpdaterBackend::CannotBeginSlot, Qt::QueuedConnection);
    connect(this, &cUpdaterBackend::ReestablishedConnectionReceivedInfoSignal, this,
            &cUpdaterBackend::ReestablishedConnectionReceivedInfoSlot, Qt::QueuedConnection);
}

cUpdaterBackend::~cUpdaterBackend()
{
    ReleaseNetObjects();
    Unregister();
}

void cUpdaterBackend::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        ReleaseNetObjects();
        Unregister();
    }
    deleteLater();
}

void cUpdaterBackend::ReleaseNetObjects()
{
    // The stall watch has nothing to watch without a sender, the link wait nothing to start.
    mStallTimer->stop();
    ++mLinkWait;
    mLinksAwaited = false;
    cPollLockGuard lock;
    if (mSender)
        disconnect(mSender.get(), nullptr, this, nullptr);
    if (mDiscovery)
        disconnect(mDiscovery.get(), nullptr, this, nullptr);
    mSender.reset();
    mDiscovery.reset();
    // A sender let go of reads no more; a package of 20 MB is not left behind.
    mPackageCopy.reset();
}

QString cUpdaterBackend::PackageToSend()
{
    const QString name = QString::fromLatin1(kPackageName);
    if (QFileInfo(mFilePath).fileName() == name)
        return mFilePath;
    mPackageCopy.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/vdx-firmware-XXXXXX")));
    const QString copy = mPackageCopy->isValid() ? mPackageCopy->filePath(name) : QString();
    if (copy.isEmpty() || !QFile::copy(mFilePath, copy)) {
        DEBUG_ERR_TRACE("Could not copy firmware file %s for the upload", qPrintable(mFilePath));
        mPackageCopy.reset();
        return QString();
    }
    return copy;
}

void cUpdaterBackend::uploadPackagedFirmware(const QString& UnitName, const QString& AdminPassword)
{
    UploadFirmwareFile(UnitName, QString(), AdminPassword);
}

void cUpdaterBackend::uploadFirmware(const QString& UnitName, const QUrl& Location, const QString& AdminPassword)
{
    UploadFirmwareFile(UnitName, Location.toLocalFile(), AdminPassword);
}

void cUpdaterBackend::UploadFirmwareFile(const QString& unit, const QString& path, const QString& password)
{
    if (mLinked)
        DEBUG_ERR_TRACE("Attempting to begin upload of update file while still linked to previous update unit");
    mReconnectCountdown = 0;
    SetAwaitingRestart(false);
    SetUnitName(unit);
    mFilePath = path;
    mSentPath.clear();
    mPasswordHash = mHost.UpdaterPasswordHash(password);
    mPasswordSent = false;
    ReleaseNetObjects();
    mUnitType = kUnknownUnitType;
    {
        cPollLockGuard lock;
        mDiscovery.reset(new cDiscoveryObject(unit, -1));
        connect(mDiscovery.get(), &cDiscoveryObject::InitialEnquiryCompleteSignal, this,
                &cUpdaterBackend::ReadyToStartUpload, Qt::QueuedConnection);
    }
    mUpdateStatus = QStringLiteral("Connecting to Unit...");
    mReadyToUpdate = mFinishedUpload = mIsDowngrade = mUpdateSuccessful = mUpdateFailed = false;
    mLinked = false;
    mUploadNoProgressSeconds = 0;
    mUpdateProgressElapsed = 0;
    emit updateStatusChanged();
    emit readyToUpdateChanged();
    emit finishedUploadChanged();
    emit updateProgressElapsedChanged();
    emit updateSuccessfulChanged();
    emit updateFailedChanged();
    emit uploadNoProgressSecondsChanged();
    mStallTimer->start(mStallWatchMs);
}

void cUpdaterBackend::ReadyToStartUpload()
{
    // A report queued by an enquiry already let go of is not this attempt's.
    if (!mDiscovery || (sender() != nullptr && sender() != mDiscovery.get()))
        return;
    bool found = false;
    {
        // The Syscall thread writes what the enquiry found while it dispatches.
        cPollLockGuard lock;
        found = mDiscovery->IsBoxIdentificationFound();
        if (found)
            mUnitType = int(mDiscovery->GetUnitType());
    }
    if (!found) {
        CannotBeginSlot(QStringLiteral("Could not connect to unit"));
        return;
    }
    LinkToUnit(false);
    // The hash goes over the links just queued: the upload starts once they are made. A wait
    // of an earlier attempt starts nothing.
    const int wait = ++mLinkWait;
    mLinksAwaited = true;
    nSystemBuilderIdle::WhenIdle(
        this,
        [this, wait] {
            if (wait != mLinkWait)
                return;
            mLinksAwaited = false;
            StartUploadOnceLinked();
        },
        kLinkWaitLimitMs);
}

void cUpdaterBackend::StartUploadOnceLinked()
{
    if (!mLinked || !mDiscovery || mSender)
        return;
    // Reached with the builder still busy only once the wait's limit has passed (a link that never
    // completes): the hash may then go before the link that carries it exists, and the unit would
    // refuse the package as sent with a wrong password.
    if (gSystemBuilder && gSystemBuilder->IsBusy())
        DEBUG_TRACE("Update links still being made after %d s; the upload starts anyway", kLinkWaitLimitMs / 1000);
    if (mFilePath.isEmpty())
        mFilePath = PackagedFirmwarePath(mUnitType);
    // The unit takes a package only under its own name: a file chosen under another goes as a copy.
    mSentPath = PackageToSend();
    if (mSentPath.isEmpty()) {
        CannotBeginSlot(QStringLiteral("Could not read firmware file"));
        return;
    }
    {
        cPollLockGuard lock;
        mSender.reset(new cVNNetFileSender(kSenderName, UploaderPath().c_str(), M_FILE_CHUNK));
        // The sender reports from either thread.
        connect(mSender.get(), &cVNNetFileSenderBase::fileProgressChanged, this, &cUpdaterBackend::fileProgressChanged,
                Qt::QueuedConnection);
    }
    // The hash goes once the links are made, before the first chunk: a package of one chunk
    // would otherwise be refused for want of it ("Authentication Error"). The unit keeps it for
    // the whole upload.
    SendPasswordHash();
    mSender->SendFiles({mSentPath});
    // The stall watch stops itself while there is no sender; it watches this one from now.
    if (!mStallTimer->isActive())
        mStallTimer->start(mStallWatchMs);
    emit updateStatusChanged();
}

void cUpdaterBackend::SendPasswordHash()
{
    // Big-endian, as the unit reads it.
    QByteArray hash;
    for (int shift = 24; shift >= 0; shift -= 8)
        hash.append(char((mPasswordHash >> shift) & 0xFF));
    Inform(M_ADMIN_PASSWORD, hash);
    mPasswordSent = true;
}

void cUpdaterBackend::fileProgressChanged()
{
    if (mFinishedUpload || !mSender)
        return;
    const float fraction = mSender->fileProgress();
    if (fraction <= 0.0f)
        return;
    if (!mPasswordSent)
        SendPasswordHash();
    mUpdateStatus = ProgressStatus(double(fraction));
    SetUploadNoProgressSeconds(0);
    emit updateStatusChanged();
}

void cUpdaterBackend::SetUploadNoProgressSeconds(int seconds)
{
    if (seconds == mUploadNoProgressSeconds)
        return;
    mUploadNoProgressSeconds = seconds;
    emit uploadNoProgressSecondsChanged();
}

void cUpdaterBackend::WatchForUploadStall()
{
    if (!mSender || mFinishedUpload)
        return;
    SetUploadNoProgressSeconds(mUploadNoProgressSeconds + 1);
    mStallTimer->start(mStallWatchMs);
}

QStringList cUpdaterBackend::ReadTexts(const UBYTE* data, int length, int count)
{
    QStringList texts;
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        int end = offset;
        while (end < length && data[end] != 0)
            ++end;
        texts.push_back(offset < length
                            ? QString::fromLatin1(reinterpret_cast<const char*>(data + offset), end - offset)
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
    mStallTimer->stop();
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
    // The first reason ends the upload phase; a late one (the unit refusing a chunk that was
    // already on its way when the conversation was cancelled) must not replace it.
    if (mFinishedUpload) {
        DEBUG_TRACE("Update refusal after the upload ended: %s", qPrintable(reason));
        return;
    }
    cancelUpdate();
    mReadyToUpdate = false;
    mFinishedUpload = true;
    mStallTimer->stop();
    mUpdateStatus = QStringLiteral("Unable to update (%1)").arg(reason);
    emit updateStatusChanged();
    emit finishedUploadChanged();
}

void cUpdaterBackend::confirmUpdate()
{
    SetAwaitingRestart(true);
    Inform(M_CONFIRM, QByteArray());
    ReleaseNetObjects();
    LinkToUnit(true);
    mProgressTimer->start(mProgressTickMs);
}

void cUpdaterBackend::SetAwaitingRestart(bool awaiting)
{
    mAwaitingRestart = awaiting;
    // The ticks run from the confirmation to the outcome and no longer.
    if (!awaiting)
        mProgressTimer->stop();
}

bool cUpdaterBackend::HasTimerDue() const
{
    return mStallTimer->isActive() || mProgressTimer->isActive() || mLinksAwaited;
}

void cUpdaterBackend::ProgressTick()
{
    // Only from the confirmation to the outcome; the outcome ends the ticks.
    if (!mAwaitingRestart)
        return;
    ++mUpdateProgressElapsed;
    emit updateProgressElapsedChanged();
    if (mUpdateProgressElapsed == kReconnectAfterTicks)
        reestablishConnectionAfterUpdate();
    if (mReconnectCountdown > 0 && --mReconnectCountdown == 0) {
        ReportCountdownEnded();
        return;
    }
    mProgressTimer->start(mProgressTickMs);
}

void cUpdaterBackend::ReportCountdownEnded()
{
    // No report within the countdown is no proof: the unit must be back with the version it
    // was sent, as the network's list of units shows it.
    SetAwaitingRestart(false);
    mCurrentUnitVersion = mHost.UpdaterFoundUnitVersion(unitName());
    mCurrentM4Version.clear();
    const bool success = !mCurrentUnitVersion.isEmpty() && mCurrentUnitVersion == mUploadedUnitVersion;
    mUpdateSuccessful = success;
    mUpdateFailed = !success;
    if (!success)
        mUpdateStatus = QStringLiteral("Failed to reconnect to unit (timed out)");
    LinkReport(true);
    ReleaseNetObjects();
    emit updateStatusChanged();
    emit currentFirmwareVersionChanged();
    emit updateFailedChanged();
    emit updateSuccessfulChanged();
}

void cUpdaterBackend::reestablishConnectionAfterUpdate()
{
    ReleaseNetObjects();
    cPollLockGuard lock;
    mDiscovery.reset(new cDiscoveryObject(unitName(), kReconnectRetryLimit));
    connect(mDiscovery.get(), &cDiscoveryObject::InitialEnquiryCompleteSignal, this,
            &cUpdaterBackend::ReestablishedConnectionSlot, Qt::QueuedConnection);
}

void cUpdaterBackend::ReestablishedConnectionSlot()
{
    // A report queued by an enquiry already let go of is not this attempt's.
    if (!mDiscovery || (sender() != nullptr && sender() != mDiscovery.get()))
        return;
    bool found = false;
    {
        cPollLockGuard lock;
        found = mDiscovery->IsBoxIdentificationFound();
    }
    Reconnected(found);
}

void cUpdaterBackend::Reconnected(bool found)
{
    if (!mAwaitingRestart)
        return;
    if (found) {
        LinkReport(false);
        mReconnectCountdown = kReportCountdownTicks;
        return;
    }
    SetAwaitingRestart(false);
    mUpdateStatus = QStringLiteral("Failed to reconnect to unit (timed out)");
    mUpdateFailed = true;
    mUpdateSuccessful = false;
    ReleaseNetObjects();
    emit updateFailedChanged();
    emit updateSuccessfulChanged();
    emit updateStatusChanged();
    emit currentFirmwareVersionChanged();
}

void cUpdaterBackend::LinkReport(bool remove)
{
    if (remove != mReportLinked || !gSystemBuilder)
        return;
    mReportLinked = !remove;
    // With Sync the builder asks the uploader for its current value: the report arrives at once.
    sParameterLinkingCommand command;
    command.SetSourcePath(UploaderPath().c_str());
    command.SetDestinationPath(kName);
    command.SourceParam = M_REPORT_AFTER_RESTART;
    command.DestParam = M_REPORT_AFTER_RESTART;
    command.Sync = remove ? 0 : 1;
    command.Remove = remove ? 1 : 0;
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cUpdaterBackend::SetAddressCheckSettings(quint16 port, int timeLimitMs)
{
    mAddressCheckPort = port;
    mAddressCheckTimeLimitMs = timeLimitMs;
}

bool cUpdaterBackend::checkDottedAddress(const QString& UnitName)
{
    sTcpPingSettings settings;
    settings.mPort = mAddressCheckPort;
    settings.mTimeLimitMs = mAddressCheckTimeLimitMs;
    cTestDottedIPAddress test(nullptr, UnitName.toStdString(), settings);
    test.Start();
    test.WaitUntilFinished();
    const bool reached = test.GetState() == cTestDottedIPAddress::eConnected;
    if (!reached)
        mHost.UpdaterShowMainDialog(QStringLiteral("Unable to contact unit"));
    return reached;
}

void cUpdaterBackend::cancelUpdate()
{
    if (mAwaitingRestart || mUpdateSuccessful || mUpdateFailed) {
        LinkToUnit(true);
        LinkReport(true);
        ReleaseNetObjects();
        SetAwaitingRestart(false);
        mReconnectCountdown = 0;
        return;
    }
    // A chunk may already be on its way; the sender's own cancel follows it, so the unit does
    // not keep a partial package begun after the 4097.
    if (mSender && mSender->uploadingFiles())
        mSender->CancelSend();
    Inform(M_CANCEL, QByteArray());
    LinkToUnit(true);
    ReleaseNetObjects();
    SetAwaitingRestart(false);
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
    SetAwaitingRestart(false);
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
    mReconnectCountdown = 0;
    LinkReport(true);
    ReleaseNetObjects();
    emit updateStatusChanged();
    emit currentFirmwareVersionChanged();
    emit updateFailedChanged();
    emit updateSuccessfulChanged();
}
