#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "UnitFirmware/Core/System/LinuxGPIO.h"
#include "VNNet/Core/NetObject.h"

#include <QtCore/QString>

#include <memory>

class cVNNetFileTransfer;

/// "Box Identification": tells an editor what the unit is (box type, versions, boot status,
/// name, network settings, DIP switches, expansion module, addresses) and takes a new name or
/// new network settings. Owned by the unit root; Syscall thread.
class cZRIdentification : public cNetObject
{
public:
    static constexpr const char* kObjectName = "Box Identification";
    static constexpr const char* kFirmwareVersion = "V1.41 - Rev. 78129";
    static constexpr int kNameLength = 16;
    static constexpr int kAddressLength = 16; // each field of the settings record
    static constexpr int kSettingsRecordLength = 81;
    static constexpr int kIPTextLength = 16;
    static constexpr int kMACTextLength = 18;

    enum eCommand : UWORD
    {
        CMD_BOX_TYPE = 256,
        CMD_BOOT_STATUS = 257,
        CMD_FIRMWARE_VERSION = 258,
        CMD_GET_UNIT_NAME = 259,
        CMD_SET_UNIT_NAME = 260,
        CMD_GET_NETWORK_SETTINGS = 261,
        CMD_SET_NETWORK_SETTINGS = 262,
        CMD_M4_VERSION = 263,
        CMD_SYNC_FILE_SYSTEM = 264,
        CMD_DIP_SWITCHES = 265,
        CMD_REBOOT = 266,
        CMD_EXPANSION_MODULE = 267,
        CMD_IP_AND_MAC = 268,
    };
    static constexpr UWORD kSecurityLevelMethod = 4098;
    static constexpr UWORD kSecurityStatusMethod = 4099;
    static constexpr UWORD kUploadSucceededMethod = 4100;
    static constexpr UWORD kUploadFailedMethod = 4101;
    static constexpr UWORD kUploadMethod = 4102;
    static constexpr UWORD kCancelUploadMethod = 4103;

    /// The network settings the unit applies at its next boot.
    struct sNetworkSettings
    {
        bool mDHCP = false;
        char mIPAddress[kAddressLength] = "192.168.1.90";
        char mSubnetMask[kAddressLength] = "255.255.255.0";
        char mGateway[kAddressLength] = "192.168.1.254";
        char mDNS1[kAddressLength] = "";
        char mDNS2[kAddressLength] = "";
    };

    /// With a null name, the name comes from the unit-name file (or the model name).
    cZRIdentification(cLinuxGPIO* dipSwitches, eHardwareFailure failure, nVDXUnitType::eVDXUnitType type,
                      const char* boxType, const char* name);
    ~cZRIdentification() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void LoadUnitName(nVDXUnitType::eVDXUnitType type);
    bool ReadUnitNameFromFile();
    bool WriteUnitNameToFile();
    /// Takes the first 16 characters and writes the unit-name file.
    void SetUnitName(const char* name);
    /// As command 260: the text up to its zero byte or the end of the payload.
    void SetUnitName(cVNNetMessage& message);
    const char* GetUnitName() const { return mUnitName; }

    void SetM4Version(const char* version);
    void SetExpansionModuleType(int type) { mExpansionModuleType = type; }
    int GetExpansionModuleType() const { return mExpansionModuleType; }
    int GetTCPMidiSecurityLevel() const { return mTCPMidiSecurityLevel; }
    /// The first line of the security-level file; the level's digit follows on the second.
    static constexpr const char* kSecurityTag = "<Network Security>";
    /// Reads the level from the security-level file: missing gives 0; damaged or outside 0-2
    /// gives 0 with a report.
    void ReadTCPMidiSecurityLevel();
    /// Writes the level to the security-level file (whole or not at all); false with a report.
    bool WriteTCPMidiSecurityLevel() const;

    const sNetworkSettings& NetworkSettings() const { return mNetworkSettings; }
    /// Command 261: replies with the 81-byte record.
    void GetNetworkSettings(cVNNetMessage& message);
    /// Command 262: false, with a report and nothing changed or written, for a short record or an
    /// address field (after its trailing spaces are cut) that is neither empty nor a dotted IPv4
    /// address.
    bool SetNetworkSettings(cVNNetMessage& message);
    bool WriteNetworkSettingsToFile();
    bool WriteDNSSettingsToFile();
    /// The boot script for the current settings, line by line as written.
    QByteArray BootScript() const;

    /// Four decimal parts 0 to 255 with nothing around them (nAddressCheck::IsDottedIPv4Address).
    static bool IsStringADottedIPAddress(const char* text);
    QString GetMACAddress() const;
    QString GetDHCPIPAddress() const;

    /// The upload's temporary folder: "tempSSL" in the unit's own data folder.
    static QString TempSSLFolder();
    /// The pair check: this system has none, so no pair is valid.
    static bool CheckSSLCertificateAndKeyValid(const QString& certificatePath, const QString& keyPath);

private:
    void UploadSSLCert(cVNNetMessage& message);
    void InstallUploadedSSLCert();
    void CancelUploadSSLCert();
    void InformUploadSSLCertResult(bool ok, const QString& reason);
    void BeginReply(const cVNNetMessage& request);
    void AppendFixedText(const char* text, int length);
    void SendIPAndMACAddresses(const cVNNetMessage& request);

    cLinuxGPIO* mDIPSwitches;
    char mM4Version[13] = "Unknown";
    eHardwareFailure mHardwareFailure;
    char mUnitName[kNameLength + 1] = {};
    int mExpansionModuleType = 63;
    sNetworkSettings mNetworkSettings;
    int mTCPMidiSecurityLevel = 0;
    std::unique_ptr<cVNNetFileTransfer> mSSLTransfer;
    QString mCertificateName;
    QString mKeyName;
    char mBoxType[12] = {};
    char mIPAddress[kIPTextLength] = "Unknown";
    char mMACAddress[kMACTextLength] = "Unknown";
};
