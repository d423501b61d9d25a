// The system manager's labels of sources and patch points, and its small utilities: the channel
// lists without right-hand halves, the crosspoint fan-outs, the front panel's size, windows and
// the remembered folders.
#include "SystemManager/SystemManager.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "SystemManager/HelpViewer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace {

/// The remembered folder under key when it names an existing folder, else the documents folder.
QString RememberedFolder(const QString& key)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QSettings().value(key, documents).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return documents;
    return folder;
}

void RememberFolderOf(const QString& key, const QString& file)
{
    QSettings().setValue(key, QFileInfo(file).absolutePath());
}

} // namespace

QString cSystemManager::LabelForAudioSource(const sAudioSource& source) const
{
    return LabelForAudioSource(ULONG(source.mSourceType), source.mSourceNumber);
}

QString cSystemManager::LabelForAudioSource(ULONG sourceType, UWORD sourceNumber) const
{
    const int number = int(sourceNumber) + 1;
    switch (sourceType) {
    case AUDIO_SOURCE_ZONE_OUTPUT: {
        const int zone = sourceNumber;
        const QStringList outputs = ZoneOutputLabels(zone);
        if (!outputs.isEmpty())
            return QStringLiteral("Zone %1, %2").arg(zone + 1).arg(outputs.first());
        return QStringLiteral("Zone %1").arg(zone + 1);
    }
    case AUDIO_SOURCE_ZONE_XOVER_OUTPUT: {
        const int zone = sourceNumber >> 8;
        const int output = sourceNumber & 0xFF;
        QString label = QStringLiteral("X%1").arg(output + 1);
        // Entry 0 of a zone's outputs is its full range; the crossover ways follow it.
        const QStringList outputs = ZoneOutputLabels(zone);
        if (outputs.size() > output + 1)
            label = outputs.at(output + 1);
        return QStringLiteral("Zone %1, %2").arg(zone + 1).arg(label);
    }
    case AUDIO_SOURCE_MONITOR_OUTPUT:
        return QString::fromLatin1(GetMonitorOutputLabel((sourceNumber & 1) != 0));
    default:
        break;
    }
    if (sourceType <= AUDIO_SOURCE_LAST_OFFERED) {
        if (const char* format = GetAudioSourceLabelFormat(eAudioSourceType(sourceType))) {
            const QString text = QString::fromLatin1(format);
            return text.contains(QLatin1String("%1")) ? text.arg(number) : text;
        }
    }
    return QStringLiteral("Source Type %1").arg(sourceType);
}

QStringList cSystemManager::ZoneOutputLabels(int) const
{
    // The zone channel backends list "Full Range" and their crossover ways; until they join
    // the graph every zone reads as one without crossover.
    return QStringList();
}

QString cSystemManager::LabelForPatch(int patchType, int index)
{
    const int number = index + 1;
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL:
        return QStringLiteral("I/P %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A:
        return QStringLiteral("I/P %1 InsA Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B:
        return QStringLiteral("I/P %1 InsB Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_ZONE_INSERT_RETURN:
        return QStringLiteral("Zone %1 Ins Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT:
        return QStringLiteral("Local Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT:
        return QStringLiteral("iMX6 I/P %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT:
        return QStringLiteral("Tether Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT:
        return QStringLiteral("I/O Port Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT:
        return QStringLiteral("AEC %1").arg(number);
    default:
        return QStringLiteral("Unknown Patch Type");
    }
}

// The zone backends join the graph with their own rows; until then there is nothing to list.

QList<QObject*> cSystemManager::zoneChannelBackendsNoRHS() const
{
    return QList<QObject*>();
}

int cSystemManager::numberOfFrontPanelSwitchesAndLEDs() const
{
    switch (mUnitType) {
    case 2:
        return 8;
    case 3:
        return 4;
    default:
        return 0;
    }
}

void cSystemManager::closingMainWindow()
{
    mHelpViewer.reset();
}

void cSystemManager::launchAdditionalInstance()
{
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
}

QString cSystemManager::configDirectory() const
{
    return RememberedFolder(mLastConfigDirectoryKey);
}

QString cSystemManager::audioDirectory() const
{
    return RememberedFolder(mLastAudioDirectoryKey);
}

void cSystemManager::SetConfigDirectoryFromFile(const QString& file)
{
    RememberFolderOf(mLastConfigDirectoryKey, file);
}

void cSystemManager::SetAudioDirectoryFromFile(const QString& file)
{
    RememberFolderOf(mLastAudioDirectoryKey, file);
}
