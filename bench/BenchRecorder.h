#pragma once
// The timing of every benchmark here, and a console reporter that keeps each
// benchmark's figures so that a benchmark program can print them as ratios
// at the end, in wall time and in CPU time side by side.
//
// One timing policy for every benchmark at every size, so that two figures
// set side by side (ours and the peer's, one size and the next) are alike:
//   - warm: a fixed number of calls per repetition (one; a benchmark of
//     microseconds may ask for a batch, the same at every size and for its
//     peer), a first repetition that is run and dropped (it warms the caches,
//     the thread pools and the allocator), then the median of
//     kRepetitions repetitions;
//   - cold: the first call in a fresh process of the same program, one for
//     every benchmark that ran, after the warm ones.
// Warm and cold figures are printed apart; a ratio or a growth line sets warm
// against warm and cold against cold.
//
// Use:
//     BENCHMARK(BM_Job)->Unit(benchmark::kMillisecond)->Apply(Timed);
//     benchmark::RegisterBenchmark(name, fn)->Apply(TimedBatch<400>);
//     ...
//     BenchRecorder recorder;
//     recorder.RunBenchmarks();  // in place of benchmark::RunSpecifiedBenchmarks
//     recorder.PrintRatio("BM_Ours", "BM_Peer", "ours / peer", "at most 1");
// A program that does work of its own before RunBenchmarks() (beyond making the data
// its benchmarks use) skips it when BenchRecorder::IsColdChild(): RunBenchmarks() ends
// such a process once its one benchmark has run.
//
// Environment: VARNELLO_BENCH_REPETITIONS sets the repetitions (default 5),
// VARNELLO_BENCH_COLD=0 leaves the cold processes out (a quick look).
//
// On a shared machine the wall time of a run depends on what else runs;
// the CPU time much less, so a ratio of CPU times is the one to read. For
// work spread over threads the CPU time is only whole when the benchmark
// measures the process (MeasureProcessCPUTime): the policy sets it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace benchtiming {

// Set in the environment of a cold process: the file its figures go to.
inline const char* ColdChildFile() { return std::getenv("VARNELLO_BENCH_COLD_CHILD"); }

inline int Repetitions()
{
    const char* text = std::getenv("VARNELLO_BENCH_REPETITIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 5;
}

// `calls` calls per repetition; in a cold process, one call and no more.
inline void Apply(benchmark::internal::Benchmark* b, int calls)
{
    b->MeasureProcessCPUTime();
    if (ColdChildFile())
        b->Iterations(1)->Repetitions(1);
    else
        b->Iterations(calls)->Repetitions(Repetitions() + 1);  // the first one dropped
}

}  // namespace benchtiming

// The timing policy: one call per repetition.
inline void Timed(benchmark::internal::Benchmark* b) { benchtiming::Apply(b, 1); }
// The same with `Calls` calls per repetition, for a job of microseconds;
// give its peer and its other sizes the same.
template <int Calls>
void TimedBatch(benchmark::internal::Benchmark* b)
{
    benchtiming::Apply(b, Calls);
}

class BenchRecorder : public benchmark::ConsoleReporter
{
public:
    static bool IsColdChild() { return benchtiming::ColdChildFile() != nullptr; }

    // Runs the benchmarks chosen on the command line: warm in this process,
    // then each one cold in a fresh process. A cold process ends here, after
    // `atColdEnd` (which removes what it wrote).
    void RunBenchmarks(const std::function<void()>& atColdEnd = {})
    {
        if (IsColdChild())
        {
            benchmark::RunSpecifiedBenchmarks(this);
            if (atColdEnd) atColdEnd();
            std::fflush(nullptr);
            std::_Exit(0);
        }
        benchmark::RunSpecifiedBenchmarks(this);
        for (const std::string& name : untimed)
            std::printf("%s: not timed by the policy (register it with ->Apply(Timed)); left out of the figures\n",
                        name.c_str());
        const char* cold = std::getenv("VARNELLO_BENCH_COLD");
        if (!(cold && std::string(cold) == "0")) RunCold();
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        if (IsColdChild())
        {
            if (std::FILE* f = std::fopen(benchtiming::ColdChildFile(), "a"))
            {
                for (const auto& r : runs)
                    if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                        std::fprintf(f, "%s\t%.9g\t%.9g\n", Key(r).c_str(), Seconds(r, r.GetAdjustedRealTime()),
                                     Seconds(r, r.GetAdjustedCPUTime()));
                std::fclose(f);
            }
            return;
        }
        for (const auto& r : runs)
        {
            if (r.run_type != Run::RT_Iteration) continue;  // the library's own aggregates: ours below
            const std::string key = Key(r);
            if (r.error_occurred)
            {
                if (!failed.count(key)) ConsoleReporter::ReportRuns({r});
                failed.insert({key, r.error_message});
                continue;
            }
            std::vector<Run>& done = pending[key];
            done.push_back(r);
            if (int64_t(done.size()) >= std::max<int64_t>(r.repetitions, 1)) Finish(key, done);
        }
    }

    bool Has(const std::string& a) const { return times.count(a) && cpu.count(a); }
    bool HasCold(const std::string& a) const { return coldTimes.count(a) && coldCpu.count(a); }

    // Prints time(a) / time(b) in wall and in CPU time, warm and cold, when
    // both ran, and the goal beside them (a figure no issue sets a goal for
    // says so).
    void PrintRatio(const std::string& a, const std::string& b, const std::string& what,
                    const std::string& goal = "") const
    {
        const std::string g = goal.empty() ? "none (for reference)" : goal;
        if (Has(a) && Has(b) && times.at(b) > 0 && cpu.at(b) > 0)
            std::printf("  %-66s warm %7.2fx wall %7.2fx CPU  goal: %s\n", what.c_str(), times.at(a) / times.at(b),
                        cpu.at(a) / cpu.at(b), g.c_str());
        if (HasCold(a) && HasCold(b) && coldTimes.at(b) > 0 && coldCpu.at(b) > 0)
            std::printf("  %-66s cold %7.2fx wall %7.2fx CPU  goal: %s\n", "", coldTimes.at(a) / coldTimes.at(b),
                        coldCpu.at(a) / coldCpu.at(b), g.c_str());
    }
    // Prints the CPU time of one job at growing sizes (each `factor` times
    // the one before) and how it grows from size to size, warm and cold,
    // with the goal.
    void PrintGrowth(const std::vector<std::string>& names, const std::vector<std::string>& sizes,
                     const std::string& what, double factor = 4.0, double goal = 4.4) const
    {
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return Has(n); })) return;
        std::printf("  %s\n", what.c_str());
        const auto line = [&](const char* kind, const std::map<std::string, double>& w,
                              const std::map<std::string, double>& c) {
            const auto has = [&](const std::string& n) { return w.count(n) && c.count(n); };
            std::printf("    %s:", kind);
            for (size_t i = 0; i < names.size() && i < sizes.size(); ++i)
                if (has(names[i]))
                    std::printf(" %s %.1f ms CPU (%.1f wall);", sizes[i].c_str(), c.at(names[i]) * 1e3,
                                w.at(names[i]) * 1e3);
            std::printf("\n      CPU time per %.0fx the triangles:", factor);
            for (size_t i = 1; i < names.size() && i < sizes.size(); ++i)
                if (has(names[i - 1]) && has(names[i]) && c.at(names[i - 1]) > 0)
                    std::printf(" %s to %s %.2fx;", sizes[i - 1].c_str(), sizes[i].c_str(),
                                c.at(names[i]) / c.at(names[i - 1]));
            std::printf("  goal: at most %.1fx\n", goal);
        };
        line("warm", times, cpu);
        if (!coldCpu.empty()) line("cold", coldTimes, coldCpu);
    }
    // Prints a's time per call in milliseconds, wall and CPU, warm and cold.
    void PrintMs(const char* a, const char* what, const char* goal = "") const
    {
        const char* g = *goal ? goal : "  goal: none (for reference)";
        if (Has(a))
            std::printf("  %-66s warm %9.3f ms wall %9.3f ms CPU%s\n", what, times.at(a) * 1e3, cpu.at(a) * 1e3, g);
        if (HasCold(a))
            std::printf("  %-66s cold %9.3f ms wall %9.3f ms CPU%s\n", "", coldTimes.at(a) * 1e3, coldCpu.at(a) * 1e3,
                        g);
    }
    // Prints a's time per call as a share of a budget, wall and CPU, warm
    // and cold.
    void PrintBudget(const char* a, double seconds, const char* what) const
    {
        if (Has(a))
            std::printf("  %-66s warm %7.3f wall %7.3f CPU (goal: under 1)\n", what, times.at(a) / seconds,
                        cpu.at(a) / seconds);
        if (HasCold(a))
            std::printf("  %-66s cold %7.3f wall %7.3f CPU (goal: under 1)\n", "", coldTimes.at(a) / seconds,
                        coldCpu.at(a) / seconds);
    }

    // Warm: the median over the repetitions, seconds per call. Cold: the
    // first call in a fresh process, seconds.
    std::map<std::string, double> times, cpu;
    std::map<std::string, double> coldTimes, coldCpu;

private:
    // A benchmark's name without what the library appends (its arguments kept).
    static std::string Key(const Run& r)
    {
        return r.run_name.args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + r.run_name.args;
    }
    static double Seconds(const Run& r, double adjusted) { return adjusted / benchmark::GetTimeUnitMultiplier(r.time_unit); }
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    void Finish(const std::string& key, std::vector<Run>& done)
    {
        std::vector<Run> runs;
        runs.swap(done);
        pending.erase(key);
        if (runs.size() < 2)
        {
            untimed.push_back(key);
            return;
        }
        runs.erase(runs.begin());  // the warm-up
        std::vector<double> wall, processor;
        for (const Run& r : runs)
        {
            wall.push_back(Seconds(r, r.GetAdjustedRealTime()));
            processor.push_back(Seconds(r, r.GetAdjustedCPUTime()));
        }
        times[key] = Median(wall);
        cpu[key] = Median(processor);
        order.push_back(key);
        // Shown as one run: the repetition nearest the median CPU time, with
        // the medians as its times.
        Run shown = *std::min_element(runs.begin(), runs.end(), [&](const Run& x, const Run& y) {
            return std::abs(Seconds(x, x.GetAdjustedCPUTime()) - cpu[key]) <
                   std::abs(Seconds(y, y.GetAdjustedCPUTime()) - cpu[key]);
        });
        shown.real_accumulated_time = times[key] * double(shown.iterations);
        shown.cpu_accumulated_time = cpu[key] * double(shown.iterations);
        shown.run_name.iterations.clear();
        shown.run_name.repetitions = "median of " + std::to_string(runs.size());
        ConsoleReporter::ReportRuns({shown});
    }

    // Each benchmark that ran, once, in a fresh process of this program: the
    // same arguments, the library's own left out, the benchmark chosen by name.
    void RunCold()
    {
        if (order.empty()) return;
        std::vector<std::string> args;
        {
            std::ifstream in("/proc/self/cmdline", std::ios::binary);
            std::string arg;
            while (std::getline(in, arg, '\0'))
                if (args.empty() || arg.rfind("--benchmark_", 0) != 0) args.push_back(arg);
        }
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0 || args.empty()) return;
        exe[n] = 0;
        char file[] = "/tmp/varnello-bench-cold-XXXXXX";
        const int fd = ::mkstemp(file);
        if (fd < 0) return;
        ::close(fd);
        std::printf("\nCold: each benchmark's first call in a fresh process\n");
        for (const std::string& key : order)
        {
            std::FILE* clear = std::fopen(file, "w");
            if (clear) std::fclose(clear);
            std::vector<std::string> a = args;
            a.push_back("--benchmark_filter=^" + Escape(key) + "(/|$)");
            std::vector<char*> argv;
            for (std::string& s : a) argv.push_back(s.data());
            argv.push_back(nullptr);
            std::vector<std::string> envText{std::string("VARNELLO_BENCH_COLD_CHILD=") + file};
            for (char** e = environ; *e; ++e)
                if (std::string(*e).rfind("VARNELLO_BENCH_COLD_CHILD=", 0) != 0) envText.push_back(*e);
            std::vector<char*> env;
            for (std::string& s : envText) env.push_back(s.data());
            env.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            pid_t pid = -1;
            int status = -1;
            std::fflush(nullptr);
            if (::posix_spawn(&pid, exe, &actions, nullptr, argv.data(), env.data()) == 0)
                ::waitpid(pid, &status, 0);
            posix_spawn_file_actions_destroy(&actions);
            bool got = false;
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line))
            {
                std::istringstream fields(line);
                std::string name;
                double wall = -1, processor = -1;
                if (std::getline(fields, name, '\t') && fields >> wall >> processor && name == key)
                {
                    coldTimes[key] = wall;
                    coldCpu[key] = processor;
                    got = true;
                }
            }
            if (got)
                std::printf("  %-66s cold %10.3f ms CPU %10.3f ms wall\n", key.c_str(), coldCpu[key] * 1e3,
                            coldTimes[key] * 1e3);
            else
                std::printf("  %-66s cold: no figure (the fresh process ended with status %d)\n", key.c_str(), status);
            std::fflush(stdout);
        }
        std::remove(file);
    }

    static std::string Escape(const std::string& s)
    {
        std::string out;
        for (char c : s)
        {
            if (std::string(".[]{}()*+?^$|\\").find(c) != std::string::npos) out += '\\';
            out += c;
        }
        return out;
    }

    std::map<std::string, std::vector<Run>> pending;
    std::map<std::string, std::string> failed;
    std::vector<std::string> order, untimed;
};

using Recorder = BenchRecorder;
