#pragma once

#include <QString>

// Every test program runs on its own: before main it gets a fresh temporary folder of its own (TEMP,
// TMP and TMPDIR point to it, so the stopwatch's recovery file and every temporary folder of the
// tests live there, and the folder goes with the program) and sees no removable disks unless a test
// sets some. Nothing another program on the machine keeps in the shared temporary folder or on a
// plugged-in stick changes a test's result.

// The temporary folder the test program was started with, and the one of its own it uses instead.
QString InheritedTempFolder();
QString IsolatedTempFolder();
