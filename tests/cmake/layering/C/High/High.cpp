/*
 * Adds low() and deep() across two folders: 1 + 3 = 4.
 */
#include "C/High/Deep/Deep.h"
#include "C/High/High.h"
#include "C/Low/Low.h"
int high() { return low() + deep(); }
