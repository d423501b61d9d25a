#pragma once

class QString;

// How the unit's control software runs system commands (reboot, file-system sync). Running the
// unit inside a desktop program, these run nothing and say so; callers treat true as success,
// then read the exit code and the error text. Any thread.

/// Sets the exit code to 1, the output to empty and the error text to "RunShellCommand only
/// supported on Linux" (each only when given) and returns false.
bool RunShellCommand(const QString& command, int* exitCode, QString* output, QString* errorText, bool waitForFinish,
                     int timeoutMs);
/// The same results as RunShellCommand; returns false.
bool GetShellCommandOutput(int* exitCode, QString* output, QString* errorText, int timeoutMs);
/// False: no command is running or has finished.
bool CheckShellCommand(int timeoutMs, bool waitForFinish);
/// True, and starts nothing.
bool StartRunShellCommandChildProcess();
