// Every fuzz target's entry: the target's own LLVMFuzzerTestOneInput is
// compiled as VarnelloFuzzTestOneInput (FuzzTargets' build) and called from
// here, timed in CPU seconds of the whole process (every thread an input
// starts counts). An input may take no more than VARNELLO_FUZZ_CPU_LIMIT
// seconds (unset: no limit); one that takes longer aborts with a line on
// standard error, which libFuzzer reports as a crash and keeps the input.
// At the end the slowest input's CPU time is printed, whatever the limit.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int VarnelloFuzzTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double g_slowest = 0;
unsigned long long g_inputs = 0;

void Report()
{
    std::fprintf(stderr, "fuzz: %llu inputs, the slowest took %.3f s of CPU\n", g_inputs, g_slowest);
}

double Limit()
{
    static const double limit = [] {
        const char* v = std::getenv("VARNELLO_FUZZ_CPU_LIMIT");
        const double s = v && *v ? std::atof(v) : 0.0;
        std::atexit(Report);
        return s;
    }();
    return limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const double limit = Limit();
    const double before = ProcessCpuSeconds();
    const int rc = VarnelloFuzzTestOneInput(data, size);
    const double used = ProcessCpuSeconds() - before;
    ++g_inputs;
    if (used > g_slowest) g_slowest = used;
    if (limit > 0 && used > limit) {
        std::fprintf(stderr, "fuzz: an input of %zu bytes took %.3f s of CPU, more than the %.3f s allowed\n", size,
                     used, limit);
        std::abort();
    }
    return rc;
}
