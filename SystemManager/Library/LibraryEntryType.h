#pragma once

#include <QtCore/QObject>

/// The kinds of preset library entry; the value is stored in library files.
namespace nLibraryEntryType {
Q_NAMESPACE

enum eLibraryEntryType
{
    LIBRARY_ENTRY_INPUT = 0,
    LIBRARY_ENTRY_ZONE = 1,
    LIBRARY_ENTRY_XOVER_2WAY = 2,
    LIBRARY_ENTRY_XOVER_3WAY = 3,
    LIBRARY_ENTRY_XOVER_4WAY = 4,
    LIBRARY_ENTRY_PEQ = 5,
    LIBRARY_ENTRY_GEQ = 6,
    LIBRARY_ENTRY_GATE = 7,
    LIBRARY_ENTRY_COMP = 8,
    LIBRARY_ENTRY_DELAY = 9,
    LIBRARY_ENTRY_LIMITER = 10,
    LIBRARY_ENTRY_ANC = 11,
    LIBRARY_ENTRY_SOURCE_SELECT = 12,
    NUMBER_OF_LIBRARY_ENTRY_TYPES = 13
};
Q_ENUM_NS(eLibraryEntryType)

} // namespace nLibraryEntryType
