#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <utility>

namespace vnbench {

/// The environment for a copy of the program a benchmark starts: headless, with home, data,
/// settings, cache and temporary folders under home, so that its settings, event logs and the
/// offline-unit lock stay apart from anything else running on the computer.
inline QProcessEnvironment HeadlessProgramEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, folder] : {std::pair<const char*, const char*>{"HOME", ""},
                                           {"XDG_DATA_HOME", "/.local/share"},
                                           {"XDG_CONFIG_HOME", "/.config"},
                                           {"XDG_CACHE_HOME", "/.cache"},
                                           {"TMPDIR", ""}})
        environment.insert(QString::fromLatin1(variable), home + QLatin1String(folder));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return environment;
}

} // namespace vnbench
