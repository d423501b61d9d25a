/*
 * Declares a(), the one function layer A offers to B.
 */
#pragma once
int a();
