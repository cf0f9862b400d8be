#pragma once
// A console reporter that remembers each benchmark's real and CPU time per
// iteration in seconds, so that a benchmark program can print its figures as ratios at
// the end.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class BenchRecorder : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
            {
                times[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
                cpuTimes[r.run_name.function_name] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints time(a) / time(b) when both ran.
    void PrintRatio(const char* a, const char* b, const char* what) const
    {
        if (times.count(a) && times.count(b) && times.at(b) > 0)
            std::printf("  %-66s %7.2fx\n", what, times.at(a) / times.at(b));
    }
    // Prints time(a) / time(b) in wall time and in CPU time when both ran.
    void PrintWallAndCpuRatio(const char* a, const char* b, const char* what) const
    {
        if (!times.count(a) || !times.count(b) || times.at(b) <= 0 || cpuTimes.at(b) <= 0) return;
        std::printf("  %-66s %7.2fx wall, %7.2fx CPU\n", what, times.at(a) / times.at(b), cpuTimes.at(a) / cpuTimes.at(b));
    }
    std::map<std::string, double> times;     // seconds
    std::map<std::string, double> cpuTimes;  // seconds
};

using Recorder = BenchRecorder;
