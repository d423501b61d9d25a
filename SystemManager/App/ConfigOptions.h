#pragma once

#include <QtCore/QObject>

/// The options of writing and restoring a configuration, as bit flags that QML combines.
namespace nConfigOptionsNameSpace {
Q_NAMESPACE

enum eConfigOptions
{
    CONFIG_OPTIONS_AUDIO = 1,
    CONFIG_OPTIONS_USERS = 2,
    CONFIG_OPTIONS_CUSTOM_CONTROLLER = 4,
    CONFIG_OPTIONS_CLEAR_AUDIO_ON_RESTORE = 8,
    CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXT = 16,
    CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXM = 32,
    CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXL = 64
};
Q_ENUM_NS(eConfigOptions)

} // namespace nConfigOptionsNameSpace
