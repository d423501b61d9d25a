#pragma once

#include "CustomController/AppCommon/ConfigClient.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>

#include <array>
#include <atomic>
#include <memory>

class cConnectedUnit;

/// Moves the unit's "CustomControllerConfig.xml" between the unit's configuration service and a
/// folder (for the configuration archive), each transfer through a fresh configuration client
/// logged in as Admin, and mirrors whether the unit has that file (the service's 4098). Public
/// operations and slots on the GUI thread; EntrypointMessage on the Syscall thread.
class cCustomControllerConfigTransferClient : public cQObjectCppOwned, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(bool unitHasConfig READ unitHasConfig NOTIFY unitHasConfigChanged)

public:
    static constexpr const char* kName = "SM CC Config Transfer Client";
    static constexpr const char* kClientName = "SM CC Config Client";
    /// The Base64 of the Keccak-512 digest of "Admin": the service's administrator.
    static constexpr const char* kAdminUserHash =
        "I0HoLTK5BkgiLTkiNG+BMMEnp1SFIauTabHjGVHky9OLxIGdI9TcF7bQLgW6wBIEZnloCGDshg2b1S/t+BwlJw==";

    explicit cCustomControllerConfigTransferClient(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cCustomControllerConfigTransferClient() override;

    /// False, and nothing changes, while a transfer runs.
    bool DownloadConfig(const QString& folder);
    bool UploadConfig(const QString& folder);
    float DownloadProgress() const;
    float UploadProgress() const;
    bool downloadingConfig() const { return mConfigClient && mDownloading; }
    bool uploadingConfig() const { return mConfigClient && !mDownloading; }
    bool unitHasConfig() const { return mUnitHasConfig.load(); }
    QString FilePath() const { return mFilePath; }

    /// Poll lock held by the caller: ends a running transfer, unregisters, deletes later.
    void UnregisterAndDeleteLater();

    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char*, UWORD, UWORD) override { }

signals:
    void progressChanged();
    void uploadComplete();
    void downloadComplete();
    void uploadError();
    void downloadError();
    void unitHasConfigChanged();

public slots:
    void progressUpdate(float value);
    void downloadCompletedSlot();
    void downloadErrorSlot();
    void uploadCompletedSlot();
    void uploadErrorSlot();
    void Authenticate();
    void ConfigClientStartDownload();
    void ConfigClientStartUpload();

private:
    void CreateAssignments();
    /// Makes the client under the poll lock and starts its seek; the caller connects the ends.
    void StartTransfer(const QString& folder, bool download);
    void DeleteConfigClient();
    void DeleteRetiredClient();
    /// Whether the signal came from the running client (a late one of an ended transfer does not).
    bool FromRunningClient() const;

    cConnectedUnit& mUnit;
    std::atomic<bool> mUnitHasConfig{false};
    std::unique_ptr<CustomController::cEditorCustomControllerConfigClient> mConfigClient;
    std::unique_ptr<CustomController::cEditorCustomControllerConfigClient> mRetiredClient;
    QString mFilePath;
    float mProgress = 0.0f;
    bool mDownloading = false;
};
