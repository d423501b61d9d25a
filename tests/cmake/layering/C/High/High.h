/*
 * Declares high() for callers outside its folder, such as up().
 */
#pragma once
int high();
