/*
 * Supplies the 1 that high(), loose() and up() build on.
 */
#include "C/Low/Low.h"
int low() { return 1; }
