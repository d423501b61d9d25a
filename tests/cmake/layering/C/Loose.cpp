/*
 * Returns low() unchanged, from a source directly in C.
 */
#include "C/Low/Low.h"
int loose() { return low(); }
