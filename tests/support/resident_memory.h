#pragma once

#include <QtGlobal>

// This process's memory as Linux counts it (/proc/self/status), for the tests and benchmarks that
// bound or report what a step costs. Each size is -1 when it cannot be read.

// The resident size now (VmRSS), in bytes.
qint64 residentBytes();
// The largest resident size since the process began or the last resetPeakResident() (VmHWM).
qint64 peakResidentBytes();
// Starts the peak over from the present size; false where the system does not allow it.
bool resetPeakResident();
