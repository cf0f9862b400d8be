#pragma once
// A console reporter that remembers each benchmark's wall time and CPU time
// per iteration in seconds, so that a benchmark program can print its
// figures as ratios at the end, in wall time and in CPU time side by side.
//
// On a shared machine the wall time of a run depends on what else runs;
// the CPU time much less, so a ratio of CPU times is the one to read. For
// work spread over threads the CPU time is only whole when the benchmark
// measures the process (MeasureProcessCPUTime): every benchmark here does.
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
                const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
                times[r.run_name.function_name] = r.GetAdjustedRealTime() / unit;
                cpu[r.run_name.function_name] = r.GetAdjustedCPUTime() / unit;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    bool Has(const std::string& a) const { return times.count(a) && cpu.count(a); }
    // Prints time(a) / time(b) in wall and in CPU time when both ran, and
    // the goal beside them (a figure no issue sets a goal for says so).
    void PrintRatio(const std::string& a, const std::string& b, const std::string& what,
                    const std::string& goal = "") const
    {
        if (Has(a) && Has(b) && times.at(b) > 0 && cpu.at(b) > 0)
            std::printf("  %-66s %7.2fx wall %7.2fx CPU  goal: %s\n", what.c_str(), times.at(a) / times.at(b),
                        cpu.at(a) / cpu.at(b), goal.empty() ? "none (for reference)" : goal.c_str());
    }
    // Prints the CPU time of one job at growing sizes (each `factor` times
    // the one before) and how it grows from size to size, with the goal.
    void PrintGrowth(const std::vector<std::string>& names, const std::vector<std::string>& sizes,
                     const std::string& what, double factor = 4.0, double goal = 4.4) const
    {
        std::printf("  %s\n   ", what.c_str());
        for (size_t i = 0; i < names.size(); ++i)
            if (Has(names[i])) std::printf(" %s %.1f ms CPU (%.1f wall);", sizes[i].c_str(), cpu.at(names[i]) * 1e3,
                                           times.at(names[i]) * 1e3);
        std::printf("\n    CPU time per %.0fx the triangles:", factor);
        for (size_t i = 1; i < names.size(); ++i)
            if (Has(names[i - 1]) && Has(names[i]) && cpu.at(names[i - 1]) > 0)
                std::printf(" %s to %s %.2fx;", sizes[i - 1].c_str(), sizes[i].c_str(),
                            cpu.at(names[i]) / cpu.at(names[i - 1]));
        std::printf("  goal: at most %.1fx\n", goal);
    }
    // Prints a's time per iteration in milliseconds, wall and CPU.
    void PrintMs(const char* a, const char* what, const char* goal = "") const
    {
        if (Has(a))
            std::printf("  %-66s %9.3f ms wall %9.3f ms CPU%s\n", what, times.at(a) * 1e3, cpu.at(a) * 1e3,
                        *goal ? goal : "  goal: none (for reference)");
    }
    // Prints a's time per iteration as a share of a budget, wall and CPU.
    void PrintBudget(const char* a, double seconds, const char* what) const
    {
        if (Has(a))
            std::printf("  %-66s %7.3f wall %7.3f CPU (goal: under 1)\n", what, times.at(a) / seconds,
                        cpu.at(a) / seconds);
    }
    std::map<std::string, double> times;  // wall, seconds per iteration
    std::map<std::string, double> cpu;    // CPU of the process, seconds per iteration
};

using Recorder = BenchRecorder;
