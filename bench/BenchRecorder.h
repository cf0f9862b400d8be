#pragma once
// A console reporter that remembers each benchmark's real time per iteration
// in seconds, so that a benchmark program can print its figures as ratios at
// the end.
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class Recorder : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};
