// The system manager's validators, and the identity and network settings of the connected unit.
#include "SystemManager/App/SystemManager.h"

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "Common/Misc/Encryption.h"
#include "SystemManager/App/DiscoveryObject.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"

// The getter is a pointer to a member function of the discovery record, so the text properties
// below share one rule: empty while no unit is connected, whatever the stored facts still hold.
QString cSystemManager::ConnectedIdentity(const char* (cDiscoveryObjectBase::*getter)() const) const
{
    return connectedToUnit() ? mFacts.IdentityText(getter) : QString();
}

QString cSystemManager::connectedUnitIPAddress() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetIPAddress);
}

QString cSystemManager::connectedUnitSubnet() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetSubnetMask);
}

QString cSystemManager::connectedUnitGateway() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetGateway);
}

QString cSystemManager::connectedUnitDNS1() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetDNS1);
}

QString cSystemManager::connectedUnitDNS2() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetDNS2);
}

// Reads false while disconnected, so false alone does not say that the unit has a fixed address.
bool cSystemManager::connectedUnitDHCPEnabled() const
{
    return connectedToUnit() && mFacts.IsDHCPEnabled();
}

QString cSystemManager::connectedUnitFirmwareVersion() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetVersionText);
}

QString cSystemManager::connectedUnitM4Version() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetLPCVersion);
}

QString cSystemManager::connectedUnitIPAddressActual() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetActualIPAddress);
}

QString cSystemManager::connectedUnitMACAddress() const
{
    return ConnectedIdentity(&cDiscoveryObjectBase::GetMACAddress);
}

bool cSystemManager::isIPAddressValid(QString IPAddress)
{
    // The dotted-quad check the unit applies too, and a last number below 255 (no broadcast).
    quint32 address = 0;
    return nAddressCheck::ParseCanonicalDottedIPv4(IPAddress, address) && (address & 0xFFu) != 0xFFu;
}

int cSystemManager::maxPasswordLength() const
{
    return cEncryption::kPasswordLength;
}

// The length is counted in UTF-16 units. Characters outside Latin-1 are accepted here;
// changeUnitName() deals with them when it builds the text to send.
bool cSystemManager::isUnitNameValid(QString Name)
{
    return !Name.isEmpty() && Name.size() <= kMaxUnitNameLength && !Name.contains(QLatin1Char('/')) &&
           !Name.contains(QLatin1Char('\\'));
}

// Sends the name only if a unit is connected, the name differs and it is valid. Nothing is stored
// here.
void cSystemManager::changeUnitName(QString Name)
{
    if (!connectedToUnit() || Name == connectedUnitName())
        return;
    if (!isUnitNameValid(Name)) {
        DEBUG_ERR_TRACE("Unit name \"%s\" is not valid: not sent", Name.toUtf8().constData());
        return;
    }
    // Latin-1, at most 16 characters; a character Latin-1 lacks ends the name there.
    char text[kMaxUnitNameLength + 1] = {};
    // The array starts zeroed and has one spare element, so the text is terminated wherever the
    // loop stops. "Hall Ł" is sent as "Hall ", because Ł is code 321, above 255.
    for (int i = 0; i < Name.size() && i < kMaxUnitNameLength; ++i) {
        const ushort code = Name.at(i).unicode();
        if (code > 255)
            break;
        text[i] = char(code);
    }
    if (text[0] == '\0') {
        DEBUG_ERR_TRACE("Unit name \"%s\" has no Latin-1 characters before its first other one: not sent",
                        Name.toUtf8().constData());
        return;
    }
    if (!mFacts.Enquiry()) {
        DEBUG_ERR_TRACE("No unit enquiry to send the unit name with");
        return;
    }
    mFacts.Enquiry()->SetUnitName(text);
}

// All or nothing: one bad text stops the whole change before anything is sent. An empty text is
// allowed and is passed on empty.
void cSystemManager::changeNetworkConfig(bool DHCPEnabled, QString NewIPAddress, QString NewSubnetMask,
                                         QString NewGateway, QString NewDNS1, QString NewDNS2)
{
    if (!connectedToUnit())
        return;
    if (!mFacts.Enquiry()) {
        DEBUG_ERR_TRACE("No unit enquiry to send the network settings with");
        return;
    }
    // The order here must match that of current[] and of the arguments to SetNetworkSettings(), as
    // the entries are paired by position alone.
    QString texts[5] = {NewIPAddress, NewSubnetMask, NewGateway, NewDNS1, NewDNS2};
    const QString current[5] = {connectedUnitIPAddress(), connectedUnitSubnet(), connectedUnitGateway(),
                                connectedUnitDNS1(), connectedUnitDNS2()};
    // Stays true only if the DHCP flag and all five texts equal the present ones. The loop carries
    // on after a difference, because the remaining texts still have to be validated.
    bool same = DHCPEnabled == connectedUnitDHCPEnabled();
    for (int i = 0; i < 5; ++i) {
        // Judged as typed, before the cut to the record's 15 characters: cut first,
        // "192.168.100.2001" would pass as 192.168.100.200.
        if (!texts[i].isEmpty() && !isIPAddressValid(texts[i])) {
            DEBUG_ERR_TRACE("Network setting \"%s\" is not an address: no settings sent",
                            texts[i].toUtf8().constData());
            return;
        }
        texts[i].truncate(kMaxNetworkTextLength);
        same = same && texts[i] == current[i];
    }
    if (same)
        return;
    // Named arrays keep the bytes alive during the call below, which receives bare pointers into
    // them.
    const QByteArray bytes[5] = {texts[0].toLatin1(), texts[1].toLatin1(), texts[2].toLatin1(), texts[3].toLatin1(),
                                 texts[4].toLatin1()};
    mFacts.Enquiry()->SetNetworkSettings(DHCPEnabled, bytes[0].constData(), bytes[1].constData(), bytes[2].constData(),
                                         bytes[3].constData(), bytes[4].constData());
    // Reached only after settings were passed on; refused or unchanged ones have returned earlier
    // without a signal.
    emit connectionStatusChanged();
}

// Needs just the enquiry object and, unlike the changes above, does not ask whether a unit is
// connected.
void cSystemManager::requestUnitRestart()
{
    if (!mFacts.Enquiry()) {
        DEBUG_ERR_TRACE("No unit to restart");
        return;
    }
    mFacts.Enquiry()->RequestReboot();
}
