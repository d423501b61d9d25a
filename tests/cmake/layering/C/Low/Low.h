/*
 * Declares low(), which sources in High, Low and C include.
 */
#pragma once
int low();
