/*
 * Answers requests for system commands without starting a process: the run and output calls share
 * one helper that fills in a fixed failure, while the check and start calls return constants.
 */
#include "Common/Qt/ShellCommands.h"

#include <QtCore/QString>

namespace {

bool ReportUnsupported(int* exitCode, QString* output, QString* errorText)
{
    // Each result pointer may be null independently of the others.
    if (exitCode)
        *exitCode = 1;
    if (output)
        *output = QString();
    if (errorText)
        *errorText = QStringLiteral("RunShellCommand only supported on Linux");
    return false;
}

} // namespace

bool RunShellCommand(const QString&, int* exitCode, QString* output, QString* errorText, bool, int)
{
    return ReportUnsupported(exitCode, output, errorText);
}

bool GetShellCommandOutput(int* exitCode, QString* output, QString* errorText, int)
{
    return ReportUnsupported(exitCode, output, errorText);
}

bool CheckShellCommand(int, bool)
{
    return false;
}

bool StartRunShellCommandChildProcess()
{
    return true;
}
