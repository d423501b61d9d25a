/*
 * Answers network requests about the unit's identity and state, and keeps its name,
 * external-control security level and network settings in files. EntrypointMessage picks the
 * handler; replies share one message object, which BeginReply addresses and empties before a
 * handler appends its payload. Settings are checked on a copy, taken over as a whole, and then
 * written as a boot script and a DNS list. Credentials arrive as two files in sequence, with the
 * names and the open transfer held in members between messages. Files are written under a
 * temporary name and then renamed, so an interrupted write leaves the previous content in place.
 */
#include "UnitFirmware/Core/System/ZRIdentification.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Misc/SaveFile.h"
#include "Common/Qt/DeviceRead.h"
#include "Common/Qt/ShellCommands.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTextStream>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr UWORD kNumberOfParameters = 8;

// A type without a case of its own gets the "VDX-L" name, so a new type needs a case here if it is
// to be called anything else.
const char* DefaultUnitName(nVDXUnitType::eVDXUnitType type)
{
    switch (type) {
    case nVDXUnitType::VDX_M_PEMBLE: return "VDX-M";
    case nVDXUnitType::VDX_T_TAVISH: return "VDX-T";
    default: return "VDX-L";
    }
}

/// One address field of the settings record: its first 15 bytes, trailing spaces cut. Stops at
/// a zero byte, so what is stored is always a terminated text.
void ReadAddressField(const cVNNetMessage& message, int offset, char* field)
{
    int length = 0;
    for (; length < cZRIdentification::kAddressLength - 1; ++length) {
        const UBYTE byte = message.GetDataBufferUBYTE(offset + length);
        if (byte == 0)
            break;
        field[length] = char(byte);
    }
    while (length > 0 && field[length - 1] == ' ')
        --length;
    std::memset(field + length, 0, size_t(cZRIdentification::kAddressLength - length));
}

// An empty field means that the address is not set and is let through; anything else has to be a
// complete dotted address.
bool IsAcceptableAddress(const char* text)
{
    return text[0] == '\0' || cZRIdentification::IsStringADottedIPAddress(text);
}

} // namespace

cZRIdentification::cZRIdentification(cLinuxGPIO* dipSwitches, eHardwareFailure failure, nVDXUnitType::eVDXUnitType type,
                                     const char* boxType, const char* name)
    : cNetObject(kObjectName, kNumberOfParameters, false, false)
    , mDIPSwitches(dipSwitches)
    , mHardwareFailure(failure)
{
    VNStrlcpy(mBoxType, boxType ? boxType : "", sizeof mBoxType);
    // A name given by the caller is used as it is: neither the name file nor the DIP switch is
    // looked at, and nothing is written.
    if (name)
        VNStrlcpy(mUnitName, name, sizeof mUnitName);
    else
        LoadUnitName(type);
    // The chosen level takes effect at the next start, so it is kept across it.
    ReadTCPMidiSecurityLevel();
}

void cZRIdentification::ReadTCPMidiSecurityLevel()
{
    // Zero is set before anything can fail, so each early return below leaves the unit at level 0.
    mTCPMidiSecurityLevel = 0;
    QFile file(cFileLocations::NetworkSecuritySettingsFilePath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Network security file cannot be read: external control without security");
        return;
    }
    const QList<QByteArray> lines = ReadAtMost(file, 256).split('\n');
    const QByteArray level = lines.size() > 1 ? lines.at(1).trimmed() : QByteArray();
    // Whatever the writer can store (the level's byte in decimal) reads back as written.
    const bool digits = !level.isEmpty() && level.size() <= 3 &&
                        std::all_of(level.begin(), level.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Three digits at most keep toInt from overflowing, but they still allow values up to 999.
    // "300" passes the digit test and is refused by the range test below, while "12a" becomes -1
    // and is refused as well.
    const int value = digits ? level.toInt() : -1;
    if (lines.at(0).trimmed() != kSecurityTag || value < 0 || value > 255) {
        DEBUG_ERR_TRACE("Network security file damaged: level %d (no security) in force", mTCPMidiSecurityLevel);
        return;
    }
    mTCPMidiSecurityLevel = value;
}

bool cZRIdentification::WriteTCPMidiSecurityLevel() const
{
    // The folder has to exist before the file is opened, since QSaveFile creates its temporary
    // file beside the target and does not create directories.
    QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
    QSaveFile file(cFileLocations::NetworkSecuritySettingsFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        DEBUG_ERR_TRACE("Network security file cannot be written");
        return false;
    }
    // The layout must match ReadTCPMidiSecurityLevel: the tag on the first line and the level in
    // decimal on the second, so level 2 is stored as the tag, a newline, "2" and a newline.
    const QByteArray text = QByteArray(kSecurityTag) + '\n' + QByteArray::number(mTCPMidiSecurityLevel) + '\n';
    if (file.write(text) != text.size() || !CommitWhole(file)) {
        DEBUG_ERR_TRACE("Network security file cannot be written");
        return false;
    }
    return true;
}

cZRIdentification::~cZRIdentification()
{
    Unregister();
}

void cZRIdentification::LoadUnitName(nVDXUnitType::eVDXUnitType type)
{
    // The default goes in first: it is what gets written when there is no file, and what remains
    // when an existing file cannot be opened.
    VNStrlcpy(mUnitName, DefaultUnitName(type), sizeof mUnitName);
    // With switch 0 on at start, the stored name is overwritten by the default. Without a switch
    // object the switch counts as off and an existing file is read.
    const bool freshStart = mDIPSwitches && mDIPSwitches->IsSwitchOn(0);
    if (!QFile::exists(cFileLocations::UnitNameFilePath()) || freshStart)
        WriteUnitNameToFile();
    else
        ReadUnitNameFromFile();
    DEBUG_TRACE("Unit name- %s\r\n", mUnitName);
}

bool cZRIdentification::ReadUnitNameFromFile()
{
    const QString path = cFileLocations::UnitNameFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(path));
        return false;
    }
    // Just the first line counts, and its length is bounded. Splitting at the newline also works
    // for a last line without one, which is how WriteUnitNameToFile leaves the file. An empty file
    // gives an empty name.
    const QByteArray line = file.readLine(4096).split('\n').first();
    VNStrlcpy(mUnitName, line.left(kNameLength).constData(), sizeof mUnitName);
    return true;
}

bool cZRIdentification::WriteUnitNameToFile()
{
    const QString path = cFileLocations::UnitNameFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written aside and renamed: a failed or interrupted write keeps the name there was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(path));
        return false;
    }
    // The text is written without its zero byte and without a newline; the length is kept to
    // detect a write that stored fewer bytes.
    const qint64 length = qint64(std::strlen(mUnitName));
    if (file.write(mUnitName, length) != length || !CommitWhole(file)) {
        DEBUG_ERR_TRACE("Could not write file %s", qPrintable(path));
        return false;
    }
    return true;
}

void cZRIdentification::SetUnitName(const char* name)
{
    // The member is set before the file is written because WriteUnitNameToFile saves the member.
    // If the write fails, the new name is still used until the next start. A null pointer clears
    // the name.
    VNStrlcpy(mUnitName, name ? name : "", sizeof mUnitName);
    WriteUnitNameToFile();
}

void cZRIdentification::SetUnitName(cVNNetMessage& message)
{
    // A peer may omit the zero byte: read at most 16 bytes of the payload, never past its end.
    char name[kNameLength + 1] = {};
    // The buffer starts as zeros and is one byte longer than the loop can fill, so the name is
    // terminated in each case: a three-byte payload without a zero ends after three characters,
    // and a longer one is cut at kNameLength.
    for (int i = 0; i < kNameLength && i < int(message.GetLength()); ++i) {
        const UBYTE byte = message.GetDataBufferUBYTE(i);
        if (byte == 0)
            break;
        name[i] = char(byte);
    }
    SetUnitName(name);
}

void cZRIdentification::SetM4Version(const char* version)
{
    VNStrlcpy(mM4Version, version ? version : "", sizeof mM4Version);
}

// Must come before anything is appended, because the shared message still holds the payload of the
// previous reply. It presets success; a handler that reports failure replaces the method
// afterwards.
void cZRIdentification::BeginReply(const cVNNetMessage& request)
{
    mReplyMessage.SetConnectionId(request.GetConnectionId());
    mReplyMessage.SetDestination(request.GetSource());
    mReplyMessage.SetMethod(M_REPLY_OK);
    mReplyMessage.SetLength(0);
}

void cZRIdentification::AppendFixedText(const char* text, int length)
{
    // Bytes after the text's zero are not significant; they are sent as zeros.
    char field[64] = {};
    // The length is both the copy limit and the number of bytes sent, so the last byte stays free
    // for the zero: a 19-byte field carries up to 18 characters. It must not exceed the 64 bytes
    // of the local buffer, since the append below reads that many from it.
    VNStrlcpy(field, text, size_t(length) < sizeof field ? size_t(length) : sizeof field);
    mReplyMessage.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(field), UWORD(length));
}

void cZRIdentification::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case CMD_BOX_TYPE: {
        char text[64];
        std::snprintf(text, sizeof text, "%s %s", mBoxType, kFirmwareVersion);
        BeginReply(message);
        mReplyMessage.AppendDataBufferString(text);
        SyscallSendMessage(mReplyMessage);
        break;
    }
    case CMD_BOOT_STATUS:
        BeginReply(message);
        mReplyMessage.AppendDataBufferUBYTE(UBYTE(mHardwareFailure));
        SyscallSendMessage(mReplyMessage);
        break;
    case CMD_FIRMWARE_VERSION:
        BeginReply(message);
        AppendFixedText(kFirmwareVersion, 19);
        SyscallSendMessage(mReplyMessage);
        break;
    case CMD_GET_UNIT_NAME:
        BeginReply(message);
        AppendFixedText(mUnitName, kNameLength + 1);
        SyscallSendMessage(mReplyMessage);
        break;
    // The name and settings setters send no reply from here, so a sender that wants to see the
    // result has to ask with the matching get command.
    case CMD_SET_UNIT_NAME: SetUnitName(message); break;
    case CMD_GET_NETWORK_SETTINGS: GetNetworkSettings(message); break;
    case CMD_SET_NETWORK_SETTINGS: SetNetworkSettings(message); break;
    case CMD_M4_VERSION:
        BeginReply(message);
        AppendFixedText(mM4Version, 13);
        SyscallSendMessage(mReplyMessage);
        break;
    // Accepted without any action; the case keeps the command from reaching the base class.
    case CMD_SYNC_FILE_SYSTEM: break;
    case CMD_DIP_SWITCHES:
        BeginReply(message);
        // One byte is sent for each switch, 1 for on and 0 for off. Without a switch object the
        // reply has the same length and is all zeros.
        for (int i = 0; i < cLinuxGPIO::kNumberOfSwitches; ++i)
            mReplyMessage.AppendDataBufferUBYTE(mDIPSwitches && mDIPSwitches->IsSwitchOn(i) ? 1 : 0);
        SyscallSendMessage(mReplyMessage);
        break;
    case CMD_REBOOT: RunShellCommand(QStringLiteral("reboot"), nullptr, nullptr, nullptr, false, 0); break;
    case CMD_EXPANSION_MODULE:
        BeginReply(message);
        mReplyMessage.AppendDataBufferUBYTE(UBYTE(mExpansionModuleType));
        SyscallSendMessage(mReplyMessage);
        break;
    case CMD_IP_AND_MAC: SendIPAndMACAddresses(message); break;
    case kSecurityLevelMethod:
        // The length is tested before byte 0 is read. A message without payload changes neither
        // the level nor the file, and other objects are not informed.
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short security level message");
            break;
        }
        mTCPMidiSecurityLevel = message.GetDataBufferUBYTE(0);
        WriteTCPMidiSecurityLevel();
        InformOtherObjects(message);
        break;
    case kUploadMethod: UploadSSLCert(message); break;
    case kCancelUploadMethod: CancelUploadSSLCert(); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

QString cZRIdentification::TempSSLFolder()
{
    // In the unit's own data folder, never a folder of the user's home.
    return cFileLocations::NetworkSettingsDirectory() + QStringLiteral("tempSSL");
}

bool cZRIdentification::CheckSSLCertificateAndKeyValid(const QString&, const QString&)
{
    return false;
}

namespace {

/// Removes the temporary folder. A link (or any other file) in its place is removed itself,
/// never followed: emptying the folder it points to would delete files of someone else's.
void RemoveTemporaryFolder(const QString& folder)
{
    // The link test stands apart from exists() because QFileInfo follows links: a link whose
    // target is gone reports that it does not exist, yet it would still occupy the name. After
    // this returns, UploadSSLCert can create a real folder there.
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        DEBUG_ERR_TRACE("Link or file in place of the credentials folder %s removed", qPrintable(folder));
        QFile::remove(folder);
        return;
    }
    QDir(folder).removeRecursively();
}

/// Whether the folder is a real folder of its own (not a link to one).
bool IsOwnFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // isDir() is also true for a link to a directory, so the link has to be excluded explicitly.
    return info.isDir() && !info.isSymLink();
}

} // namespace

void cZRIdentification::UploadSSLCert(cVNNetMessage& message)
{
    const QString folder = TempSSLFolder();
    // No certificate name and no open transfer means that a new pair begins, so leftovers are
    // cleared first. Once the certificate is complete its name is set, and the folder must survive
    // because the key is to join it. While a transfer is open, neither branch touches the folder.
    if (mCertificateName.isEmpty() && !mSSLTransfer) {
        RemoveTemporaryFolder(folder);
        QDir().mkpath(folder);
    } else if (!mSSLTransfer && !IsOwnFolder(folder)) {
        // The key after the certificate: the folder is written again only if it is still ours.
        RemoveTemporaryFolder(folder);
        QDir().mkpath(folder);
    }
    if (!IsOwnFolder(folder)) {
        DEBUG_ERR_TRACE("Credentials folder %s cannot be made", qPrintable(folder));
        mSSLTransfer.reset();
        // The method is replaced after BeginReply, which would otherwise set it back to success.
        BeginReply(message);
        mReplyMessage.SetMethod(M_REPLY_FAIL);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    // Noted before the transfer is constructed, because afterwards the pointer no longer tells
    // whether this message opened a file or continued one.
    const bool newFile = !mSSLTransfer;
    if (newFile)
        mSSLTransfer = cVNNetFileTransfer::Construct();
    QString received;
    const bool accepted = mSSLTransfer->UnpackMessage(message, QDir(folder), QString(), &received);
    BeginReply(message);
    mReplyMessage.SetMethod(accepted ? M_REPLY_OK : M_REPLY_FAIL);
    SyscallSendMessage(mReplyMessage);
    // The order of arrival decides the role: the first accepted file is taken as the certificate
    // and the next as the key. Just the opening message of a file sets a name, so later parts
    // cannot turn the certificate into the key. The path is cut down to the bare file name.
    if (newFile && accepted) {
        if (mCertificateName.isEmpty())
            mCertificateName = QFileInfo(received).fileName();
        else
            mKeyName = QFileInfo(received).fileName();
    }
    // A finished transfer is released so that the next message opens a new file. After the first
    // file the key name is still empty, so nothing more happens; after the second the pair is
    // processed, and both names are cleared so that the next upload starts over with an empty
    // folder.
    if (mSSLTransfer && mSSLTransfer->IsDone()) {
        mSSLTransfer.reset();
        if (!mKeyName.isEmpty()) {
            InstallUploadedSSLCert();
            mCertificateName.clear();
            mKeyName.clear();
            RemoveTemporaryFolder(folder);
        }
    } else if (newFile && !accepted) {
        // A refused first message starts no file.
        mSSLTransfer.reset();
    }
}

void cZRIdentification::InstallUploadedSSLCert()
{
    const QString folder = TempSSLFolder() + QLatin1Char('/');
    if (!CheckSSLCertificateAndKeyValid(folder + mCertificateName, folder + mKeyName)) {
        InformUploadSSLCertResult(false, QStringLiteral("Credentials invalid"));
        return;
    }
    InformUploadSSLCertResult(true, QString());
}

void cZRIdentification::CancelUploadSSLCert()
{
    mSSLTransfer.reset();
    InformUploadSSLCertResult(false, QStringLiteral("Upload Cancelled"));
}

void cZRIdentification::InformUploadSSLCertResult(bool ok, const QString& reason)
{
    if (ok) {
        InformOtherObjects(kUploadSucceededMethod, nullptr, 0);
        return;
    }
    QByteArray text = reason.toLatin1();
    // The zero is appended explicitly so that it counts in size() and is sent as part of the text:
    // "Upload Cancelled" has 16 characters and goes out as 17 bytes.
    text.append('\0');
    InformOtherObjects(kUploadFailedMethod, reinterpret_cast<const UBYTE*>(text.constData()), UWORD(text.size()));
}

void cZRIdentification::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == kSecurityStatusMethod) {
        // Active level, pair valid, upload valid: nothing in this system sets them.
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetMethod(destinationMethod);
        mReplyMessage.SetLength(0);
        for (int i = 0; i < 3; ++i)
            mReplyMessage.AppendDataBufferUBYTE(0);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    if (sourceMethod != kSecurityLevelMethod) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The address comes from the arguments because there is no request to answer, so BeginReply
    // cannot be used. The old payload still has to be dropped before the level is appended.
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetMethod(destinationMethod);
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(UBYTE(mTCPMidiSecurityLevel));
    SyscallSendMessage(mReplyMessage);
}

void cZRIdentification::SendIPAndMACAddresses(const cVNNetMessage& request)
{
    const QString mac = GetMACAddress();
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        VNStrlcpy(mMACAddress, interface.hardwareAddress().toLatin1().constData(), sizeof mMACAddress);
        const auto entries = interface.addressEntries();
        if (!entries.isEmpty()) {
            const QHostAddress address(entries.first().ip().toIPv4Address());
            VNStrlcpy(mIPAddress, address.toString().toLatin1().constData(), sizeof mIPAddress);
        }
        break;
    }
    BeginReply(request);
    AppendFixedText(mIPAddress, kIPTextLength);
    AppendFixedText(mMACAddress, kMACTextLength);
    SyscallSendMessage(mReplyMessage);
}

QString cZRIdentification::GetMACAddress() const
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        if (!interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return interface.hardwareAddress();
    return QString();
}

QString cZRIdentification::GetDHCPIPAddress() const
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        // An interface without an address is passed over and the search goes on, whereas
        // SendIPAndMACAddresses stops at the first interface that is not loopback. If none
        // qualifies, the result is an empty string.
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack) || interface.addressEntries().isEmpty())
            continue;
        return QHostAddress(interface.addressEntries().first().ip().toIPv4Address()).toString();
    }
    return QString();
}

// ---- Network settings ----

void cZRIdentification::GetNetworkSettings(cVNNetMessage& message)
{
    BeginReply(message);
    // The record is one flag byte followed by five fields of kAddressLength bytes, in the order
    // SetNetworkSettings reads them. With 16-byte fields they start at offsets 1, 17, 33, 49 and
    // 65, and the record is 81 bytes long.
    mReplyMessage.AppendDataBufferUBYTE(BoolToUBYTE(mNetworkSettings.mDHCP));
    for (const char* field : {mNetworkSettings.mIPAddress, mNetworkSettings.mSubnetMask, mNetworkSettings.mGateway,
                              mNetworkSettings.mDNS1, mNetworkSettings.mDNS2}) {
        // Zero bytes go out as spaces: the sixteenth byte of a field is always a space.
        UBYTE padded[kAddressLength];
        std::memset(padded, ' ', sizeof padded);
        const size_t length = strnlen(field, kAddressLength - 1);
        std::memcpy(padded, field, length);
        mReplyMessage.AppendDataBufferUBYTES(padded, kAddressLength);
    }
    SyscallSendMessage(mReplyMessage);
}

bool cZRIdentification::SetNetworkSettings(cVNNetMessage& message)
{
    // The whole record must be present even when DHCP is on and the addresses are not read; a
    // short one is refused before any byte of it is used.
    if (message.GetLength() < kSettingsRecordLength) {
        DEBUG_ERR_TRACE("Network settings record of %u bytes rejected, %d expected", unsigned(message.GetLength()),
                        kSettingsRecordLength);
        return false;
    }
    // Changes are made to a copy, so a bad address in a later field does not leave the earlier
    // ones in force. With DHCP on, the copy keeps the static addresses already stored, and they
    // still appear in the script as commented lines.
    sNetworkSettings settings = mNetworkSettings;
    settings.mDHCP = UBYTEToBool(message.GetDataBufferUBYTE(0));
    if (!settings.mDHCP) {
        char* fields[] = {settings.mIPAddress, settings.mSubnetMask, settings.mGateway, settings.mDNS1, settings.mDNS2};
        for (int i = 0; i < 5; ++i) {
            // The 1 skips the flag byte: for i = 2, the gateway, reading starts at 1 + 2 * 16 =
            // 33.
            ReadAddressField(message, 1 + i * kAddressLength, fields[i]);
            // These texts become lines of the boot script: only addresses may get there.
            if (!IsAcceptableAddress(fields[i])) {
                DEBUG_ERR_TRACE("Network settings rejected: field %d is not a dotted IP address", i + 1);
                return false;
            }
        }
    }
    // The members are replaced before the writers run, because both build their text from
    // mNetworkSettings.
    mNetworkSettings = settings;
    WriteNetworkSettingsToFile();
    WriteDNSSettingsToFile();
    return true;
}

QByteArray cZRIdentification::BootScript() const
{
    const QString dhcpPrefix = mNetworkSettings.mDHCP ? QString() : QStringLiteral("#");
    const QString staticPrefix = mNetworkSettings.mDHCP ? QStringLiteral("#") : QString();
    QString script;
    script += QStringLiteral("# This bash file resets your network configuration settings on boot up.\n");
    script += QStringLiteral("#!/bin/bash \n\n");
    script += QStringLiteral("%1/sbin/udhcpc eth0 --background\n").arg(dhcpPrefix);
    script += QStringLiteral("%1ifconfig eth0 %2 netmask %3 up\n")
                  .arg(staticPrefix, QString::fromLatin1(mNetworkSettings.mIPAddress),
                       QString::fromLatin1(mNetworkSettings.mSubnetMask));
    script += QStringLiteral("%1route add default gw %2 eth0\n")
                  .arg(staticPrefix, QString::fromLatin1(mNetworkSettings.mGateway));
    // The path written here has to name the file that WriteDNSSettingsToFile produces, since the
    // boot script copies it over the system's resolver list. With DHCP on the line is commented
    // out.
    script += QStringLiteral("%1cp %2DNSSettings /etc/resolv.conf\n")
                  .arg(staticPrefix, cFileLocations::NetworkSettingsDirectory());
    return script.toUtf8();
}

bool cZRIdentification::WriteNetworkSettingsToFile()
{
    const QString directory = cFileLocations::NetworkSettingsDirectory();
    QDir().mkpath(directory);
    // Both paths must lie on the same file system, as std::rename cannot move a file between two.
    // It is used because QFile::rename refuses a target that already exists.
    const QString tempPath = cFileLocations::TempNetworkSettingsFilePath();
    const QString scriptPath = cFileLocations::NetworkSettingsFilePath();
    {
        // The inner block closes the file before the rename that follows it.
        QFile file(tempPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            DEBUG_ERR_TRACE("Could not open file, %s, for writing", qPrintable(tempPath));
            return false;
        }
        // A script cut short (a full disk) must not be renamed over the one that works, and it is
        // on the disk before it takes the script's name, so that a power cut finds one whole.
        const QByteArray script = BootScript();
        // The order matters: flush hands Qt's buffer to the system, and fdatasync can put on the
        // disk just what the system already has. If any step fails, the temporary file is removed
        // and the script in use stays untouched.
        if (file.write(script) != script.size() || !file.flush() || ::fdatasync(file.handle()) != 0) {
            DEBUG_ERR_TRACE("Could not write file %s", qPrintable(tempPath));
            file.close();
            QFile::remove(tempPath);
            return false;
        }
    }
    // One rename replaces the script in a single step. Moved aside first to "networking.old", the
    // old script left the unit without one until the new one took its name, for good if the
    // power went in between.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(scriptPath).constData()) != 0) {
        DEBUG_ERR_TRACE("Could not rename temp network settings file");
        return false;
    }
    return true;
}

bool cZRIdentification::WriteDNSSettingsToFile()
{
    const QString path = cFileLocations::DNSSettingsFilePath();
    // Written aside and renamed: a failed or interrupted write keeps the list there was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        DEBUG_ERR_TRACE("Could not open file, %s, for writing", qPrintable(path));
        return false;
    }
    QByteArray text;
    for (const char* dns : {mNetworkSettings.mDNS1, mNetworkSettings.mDNS2})
        if (IsStringADottedIPAddress(dns))
            text += QByteArray("nameserver ") + dns + '\n';
    if (file.write(text) != text.size() || !CommitWhole(file)) {
        DEBUG_ERR_TRACE("Could not write file %s", qPrintable(path));
        return false;
    }
    return true;
}

// Both the check on incoming settings and the DNS writer depend on this test. A caller that wants
// to allow an empty field has to test for that itself, as IsAcceptableAddress does.
bool cZRIdentification::IsStringADottedIPAddress(const char* text)
{
    // Decimal parts only and nothing around them: Qt's parser trims blanks and line breaks and
    // takes hexadecimal and octal parts, and these texts go verbatim into the boot script, whose
    // tools read a leading zero as octal ("010" as 8).
    return nAddressCheck::IsCanonicalDottedIPv4Address(text);
}
