// A fuzz target built by the main compiler, as a test: every input of its
// seed corpus (where every crash ever found is kept) is run, then a few
// mutants of each, made the same way every run (a fixed seed), so that a
// failure found here is found again. libFuzzer's own search runs in
// scripts/fuzz.
//
//   fuzz_replay_<target> <corpus folder or file>...
//
// VARNELLO_FUZZ_MUTANTS sets the mutants per input (default 8);
// VARNELLO_FUZZ_CPU_LIMIT bounds the CPU seconds of one input (default 30):
// an input past it fails the run as a hang.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The input being run, told on standard error when the process dies of it.
char g_current[512] = "";

void TellCurrent(int sig)
{
    const char head[] = "fuzz replay: the process died on ";
    [[maybe_unused]] ssize_t w = write(2, head, sizeof head - 1);
    w = write(2, g_current, std::strlen(g_current));
    w = write(2, "\n", 1);
    signal(sig, SIG_DFL);
    raise(sig);
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double EnvNumber(const char* name, double fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

std::vector<fs::path> Inputs(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One mutant: one to four of the usual small changes.
std::string Mutate(std::string bytes, std::mt19937& rng)
{
    const auto below = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(rng() % n); };
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 6) {
        case 0:  // a bit flipped
            if (!bytes.empty()) bytes[below(bytes.size())] ^= char(1u << (rng() % 8));
            break;
        case 1: {  // a byte set to a value readers trip on
            static const unsigned char values[] = {0x00, 0xff, 0x7f, 0x80, '-', '9', '.', 'e', '\n'};
            if (!bytes.empty()) bytes[below(bytes.size())] = char(values[rng() % sizeof values]);
            break;
        }
        case 2:  // cut short
            bytes.resize(below(bytes.size() + 1));
            break;
        case 3: {  // a piece repeated
            if (bytes.empty()) break;
            const std::size_t at = below(bytes.size());
            const std::size_t len = 1 + below(std::min<std::size_t>(bytes.size() - at, 64));
            bytes.insert(at, bytes.substr(at, len));
            break;
        }
        case 4: {  // random bytes put in
            std::string piece(1 + below(8), '\0');
            for (char& c : piece) c = char(rng());
            bytes.insert(below(bytes.size() + 1), piece);
            break;
        }
        default: {  // a 32-bit number overwritten (counts, sizes, offsets)
            if (bytes.size() < 4) break;
            static const std::uint32_t values[] = {0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu, 65536};
            const std::uint32_t v = values[rng() % std::size(values)];
            std::memcpy(bytes.data() + below(bytes.size() - 3), &v, 4);
            break;
        }
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>...\n", argv[0]);
        return 2;
    }
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) signal(sig, TellCurrent);
    const int mutants = int(EnvNumber("VARNELLO_FUZZ_MUTANTS", 8));
    const double limit = EnvNumber("VARNELLO_FUZZ_CPU_LIMIT", 30);
    const std::vector<fs::path> files = Inputs(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs in the corpus\n");
        return 1;
    }
    double slowest = 0;
    std::size_t runs = 0;
    const auto run = [&](const std::string& bytes, const std::string& name) {
        std::snprintf(g_current, sizeof g_current, "%s", name.c_str());
        const double before = CpuSeconds();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const double used = CpuSeconds() - before;
        slowest = std::max(slowest, used);
        ++runs;
        if (limit > 0 && used > limit) {
            std::fprintf(stderr, "fuzz replay: %s took %.3f s of CPU, more than the %.3f s allowed\n", name.c_str(),
                         used, limit);
            std::exit(1);
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(bytes, files[i].string());
        std::mt19937 rng(std::uint32_t(1 + i));
        for (int m = 0; m < mutants; ++m)
            run(Mutate(bytes, rng), files[i].string() + " (mutant " + std::to_string(m + 1) + ")");
    }
    std::fprintf(stderr, "fuzz replay: %zu inputs of %zu files, the slowest took %.3f s of CPU\n", runs, files.size(),
                 slowest);
    return 0;
}
