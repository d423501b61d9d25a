/*
 * Calls from Low up into High: high() + low() is 4 + 1 = 5.
 */
#include "C/High/High.h"
#include "C/Low/Low.h"
int up() { return high() + low(); }
