#pragma once

// What the benchmarks share to take their figures: the median time of a work and the machine's load.

#include <QElapsedTimer>

#include <algorithm>
#include <fstream>
#include <vector>

namespace bench {

// The median of passes runs of work, in milliseconds: one slow pass on a busy machine does not move it.
template <typename Work>
double medianMs(int passes, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < passes; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The one-minute load average, printed beside figures that a loaded machine moves.
inline double loadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    double minute = 0;
    loadavg >> minute;
    return minute;
}

} // namespace bench
