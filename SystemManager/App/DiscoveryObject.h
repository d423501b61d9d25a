#pragma once

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QString>

/// The enquiry of the unit being connected ("SM Discovery Object"), seen by the system manager
/// through its one signal. Made and owned by the system manager on the GUI thread under the poll
/// lock, released with UnregisterAndDeleteLater; the enquiry runs on the Syscall thread, so
/// InitialEnquiryCompleteSignal is emitted there and reaches GUI-thread receivers queued.
class cDiscoveryObject : public cQObjectCppOwned, public cDiscoveryObjectBase
{
    Q_OBJECT

public:
    static constexpr const char* kObjectName = "SM Discovery Object";
    static constexpr const char* kTargetObjectName = "Box Identification";

    /// unitName: the host whose "Box Identification" is asked (empty: the unit in this process);
    /// retryLimit below 1 means the default of 12 attempts.
    cDiscoveryObject(const QString& unitName, int retryLimit);
    ~cDiscoveryObject() override;

    /// Syscall thread: the enquiry ended, found flag set or not.
    void InitialEnquiryComplete() override;
    /// Poll lock taken: leaves the registry at once, the QObject goes with the event loop.
    void UnregisterAndDeleteLater();

signals:
    void InitialEnquiryCompleteSignal();
};
