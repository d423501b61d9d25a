#pragma once

#include "VNNet/Core/VNTypes.h"

/// Method numbers shared by every networked object: 0 to 22 are the framework's own,
/// 256 to 4095 object commands, 4096 and above the destination object's parameters.
enum : UWORD
{
    M_INVALID_MESSAGE = 0,
    M_REG_TICK = 1,
    M_REPLY_OK = 2,
    M_REPLY_FAIL = 3,
    M_REG_FIND_OBJECT = 4,
    M_TEST_PRINT_REGISTRY = 5,
    M_OBJECT_ADD_TO_INFORM_LIST = 6,
    M_OBJECT_REMOVE_FROM_INFORM_LIST = 7,
    M_OBJECT_ADD_TO_DELETE_LIST = 8,
    M_OBJECT_DELETED = 9,
    M_ALL_SET_CURRENT_STORE = 10,
    M_ALL_GET_CURRENT_STORE = 11,
    M_ALL_COPY_DEFAULT_TO_CURRENT_STORE = 12,
    M_OBJECT_REMOVE_FROM_DELETE_LIST = 13,
    M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED = 14,
    M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE = 15,
    M_REG_TOCK = 16,
    M_TEST_PRINT_MESS_POOLS = 17,
    M_CURRENT_STORE_TRACKING_CHANGES = 18,
    M_ALL_RELATIVE_UPDATE_CURRENT_STORE = 19,
    M_ALL_SET_CURRENT_STORE_EXTRACT_FILTERS = 20,
    M_ALL_GET_CURRENT_STORE_WITH_FILTERS = 21,
    M_REG_DO_WORK = 22,
    M_LAST_FRAMEWORK_METHOD = M_REG_DO_WORK,

    NON_PARAMETER_BASE = 256,
    PARAMETER_BASE = 4096,
};

/// The name a diagnostic uses for a method: a framework constant's name, or the name of its range.
const char* VNNetMethodName(UWORD method);

inline bool IsParameterMethod(UWORD method)
{
    return method >= PARAMETER_BASE;
}
inline bool IsCommandMethod(UWORD method)
{
    return method >= NON_PARAMETER_BASE && method < PARAMETER_BASE;
}
/// Parameter index of a parameter method (method minus 4096).
inline UWORD ParameterIndex(UWORD method)
{
    return UWORD(method - PARAMETER_BASE);
}
/// Command number of an object command (method minus 256).
inline UWORD CommandNumber(UWORD method)
{
    return UWORD(method - NON_PARAMETER_BASE);
}
