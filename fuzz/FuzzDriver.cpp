// The seeded mutation driver: runs a fuzz target without libFuzzer. Inputs are the target's seeds
// and mutations of them (bytes flipped, set, cut, repeated, inserted; numbers swapped for awkward
// ones; markup cut out; two inputs spliced), drawn from a fixed-seed generator, so a run repeats
// exactly. Inputs the reader takes join the pool that later inputs grow from.
//
//   fuzz_NAME [--runs N] [--seed S] [--max-len BYTES] [--timeout SECONDS] [--verbose]
//   fuzz_NAME --write-seeds DIR       (the seeds as files, a starting corpus for libFuzzer)
//   fuzz_NAME FILE...                 (each file once, as a saved failing input)
//
// A broken check, a sanitizer report or a crash saves the input to fuzz-failure-NAME in the
// current directory; an input that runs past the timeout counts as a hang and is saved the same
// way. Both end the run with a failure. The reader's own messages go to /dev/null unless --verbose.

#include "FuzzTarget.h"
#include "SanitizerDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern long long fuzzAccepted;
extern long long fuzzRefused;

namespace
{

// The input being run, for the failure handlers (which may only make async-signal-safe calls).
QByteArray current;
char failurePath[4096] = "fuzz-failure";

void writeText(const char* text)
{
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void saveCurrentInput()
{
    const int fd = open(failurePath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, current.constData(), static_cast<size_t>(current.size()));
    (void)ignored;
    close(fd);
    writeText("fuzz: the failing input is saved to ");
    writeText(failurePath);
    writeText("\n");
}

void onFatalSignal(int signal)
{
    saveCurrentInput();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void onTimeout(int)
{
    writeText("fuzz: hang: an input ran past the timeout\n");
    saveCurrentInput();
    _exit(2);
}

#if defined(__SANITIZE_ADDRESS__)
void onSanitizerDeath()
{
    saveCurrentInput();
}
#endif

class Mutator
{
public:
    explicit Mutator(unsigned long long seed)
        : random_(seed)
    {
    }

    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    QByteArray mutate(QByteArray input, const QByteArray& other, int maxLength)
    {
        const int steps = 1 + static_cast<int>(below(4));
        for (int s = 0; s < steps; ++s)
            mutateOnce(input, other);
        if (input.size() > maxLength)
            input.truncate(maxLength);
        return input;
    }

private:
    void mutateOnce(QByteArray& data, const QByteArray& other)
    {
        static const char* const numbers[] = { "nan", "inf", "-inf", "-1", "0", "-0", "1e308", "-1e308",
            "1e-320", "2147483647", "2147483648", "-2147483649", "4294967296", "99999999999999999999", "1.5",
            "0x10", "", "  ", "1e6", "1000001" };
        static const char specials[]
            = { '\0', '\xff', '<', '>', '"', '/', '=', '-', '.', 'e', '9', '\n', '&' };
        const int size = data.size();
        switch (below(10)) {
        case 0: // flip a bit
            if (size > 0)
                data.data()[below(size)] ^= static_cast<char>(1 << below(8));
            break;
        case 1: // a byte the formats care about
            if (size > 0)
                data[static_cast<int>(below(size))] = specials[below(sizeof specials)];
            break;
        case 2: { // cut a run
            const int at = static_cast<int>(below(size + 1));
            data.remove(at, static_cast<int>(below(64) + 1));
            break;
        }
        case 3: { // repeat a run elsewhere
            if (size == 0)
                break;
            const int at = static_cast<int>(below(size));
            const QByteArray run = data.mid(at, static_cast<int>(below(256) + 1));
            data.insert(static_cast<int>(below(size + 1)), run);
            break;
        }
        case 4: { // random bytes
            QByteArray bytes;
            for (size_t n = below(16) + 1; n > 0; --n)
                bytes.append(static_cast<char>(below(256)));
            data.insert(static_cast<int>(below(size + 1)), bytes);
            break;
        }
        case 5:
        case 6: { // an awkward number in place of one
            int start = static_cast<int>(below(size + 1));
            while (start < size && !std::isdigit(static_cast<unsigned char>(data[start])))
                ++start;
            int end = start;
            while (end < size
                && (std::isdigit(static_cast<unsigned char>(data[end])) || data[end] == '.'
                    || data[end] == 'e' || data[end] == '-' || data[end] == '+'))
                ++end;
            data.replace(start, end - start, numbers[below(sizeof numbers / sizeof numbers[0])]);
            break;
        }
        case 7: { // cut out a piece of markup
            const int open = data.indexOf('<', static_cast<int>(below(size + 1)));
            const int close = open < 0 ? -1 : data.indexOf('>', open);
            if (close > open)
                data.remove(open, close - open + 1);
            break;
        }
        case 8: { // a big-endian 32-bit or 64-bit value in place of the bytes there
            if (size < 8)
                break;
            static const quint64 values[] = { 0, 1, 3, 4, 0x7fffffff, 0x80000000, 0xffffffff,
                0x7ff8000000000000ull, 0x7ff0000000000000ull, 0xfff0000000000000ull,
                0x412e848000000000ull /* 1e6 */, 0x8000000000000000ull };
            const quint64 value = values[below(sizeof values / sizeof values[0])];
            const int bytes = below(2) ? 8 : 4;
            const int at = static_cast<int>(below(static_cast<size_t>(size - bytes + 1)));
            for (int b = 0; b < bytes; ++b)
                data[at + b] = static_cast<char>((value >> (8 * (bytes - 1 - b))) & 0xff);
            break;
        }
        default: { // splice with another input
            const int head = static_cast<int>(below(size + 1));
            const int tail = static_cast<int>(below(static_cast<size_t>(other.size()) + 1));
            data = data.left(head) + other.mid(tail);
            break;
        }
        }
    }

    std::mt19937_64 random_;
};

long long numberArgument(int& i, int argc, char** argv)
{
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", argv[i]);
        std::exit(2);
    }
    return std::atoll(argv[++i]);
}

} // namespace

int main(int argc, char** argv)
{
    // The XML writer orders attributes by hash: the same seeds, and so the same run, every time.
    qSetGlobalQHashSeed(0);
    const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    long long runs = 10000;
    unsigned long long seed = 1;
    int maxLength = 1 << 16;
    int timeout = 10;
    bool verbose = false;
    QString seedDirectory;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = numberArgument(i, argc, argv);
        else if (option == "--seed")
            seed = static_cast<unsigned long long>(numberArgument(i, argc, argv));
        else if (option == "--max-len")
            maxLength = static_cast<int>(numberArgument(i, argc, argv));
        else if (option == "--timeout")
            timeout = static_cast<int>(numberArgument(i, argc, argv));
        else if (option == "--verbose")
            verbose = true;
        else if (option == "--write-seeds" && i + 1 < argc)
            seedDirectory = QString::fromLocal8Bit(argv[++i]);
        else if (option.rfind("--", 0) != 0)
            files << QString::fromLocal8Bit(argv[i]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    if (!verbose) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
    }
    const std::vector<QByteArray> seeds = fuzzSeeds();
    if (!seedDirectory.isEmpty()) {
        QDir().mkpath(seedDirectory);
        for (size_t i = 0; i < seeds.size(); ++i) {
            QFile file(QDir(seedDirectory).filePath(QString("seed-%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(seeds[i]) != seeds[i].size())
                return 1;
        }
        return 0;
    }

    std::snprintf(failurePath, sizeof failurePath, "fuzz-failure-%s", name.toLocal8Bit().constData());
    for (int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL })
        std::signal(signal, onFatalSignal);
    std::signal(SIGALRM, onTimeout);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(onSanitizerDeath);
#endif

    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", path.toLocal8Bit().constData());
            return 2;
        }
        current = file.readAll();
        LLVMFuzzerTestOneInput(
            reinterpret_cast<const uint8_t*>(current.constData()), static_cast<size_t>(current.size()));
    }
    if (!files.isEmpty()) {
        std::fprintf(
            stderr, "%s: %d inputs run, none failed\n", name.toLocal8Bit().constData(), int(files.size()));
        return 0;
    }

    Mutator mutator(seed);
    std::vector<QByteArray> pool = seeds;
    const size_t poolLimit = 256;
    double slowest = 0.0;
    const auto started = std::chrono::steady_clock::now();
    for (long long index = 0; index < runs; ++index) {
        // The seeds as they are first, then mutations of what the pool holds.
        if (index < static_cast<long long>(seeds.size()))
            current = seeds[static_cast<size_t>(index)];
        else
            current = mutator.mutate(
                pool[mutator.below(pool.size())], pool[mutator.below(pool.size())], maxLength);
        const long long acceptedBefore = fuzzAccepted;
        const auto start = std::chrono::steady_clock::now();
        alarm(static_cast<unsigned>(timeout));
        LLVMFuzzerTestOneInput(
            reinterpret_cast<const uint8_t*>(current.constData()), static_cast<size_t>(current.size()));
        alarm(0);
        slowest = std::max(slowest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (fuzzAccepted > acceptedBefore && index >= static_cast<long long>(seeds.size())) {
            if (pool.size() < poolLimit)
                pool.push_back(current);
            else
                pool[seeds.size() + mutator.below(poolLimit - seeds.size())] = current;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr,
        "%s: %lld inputs (%lld taken, %lld refused) from %zu seeds with seed %llu in %.1f s, slowest %.1f "
        "ms; "
        "0 crashes, 0 hangs\n",
        name.toLocal8Bit().constData(), runs, fuzzAccepted, fuzzRefused, seeds.size(), seed, seconds,
        slowest);
    return 0;
}
