#pragma once

#include <QtCore/QSaveFile>

/// Puts a save file's content in place of the old file, whole or not at all. Qt's commit() takes
/// no note of a flush that fails as it closes the file (a full disk under the last buffered
/// bytes) and would put a file cut short in place of the old one: the flush is checked first.
inline bool CommitWhole(QSaveFile& file)
{
    return file.flush() && file.commit();
}
