// Drives the sound generator: finds the scores, decides which outputs are out
// of date, renders those on a few threads and writes them atomically.
//
// Up-to-date check: every file written carries, in its Vorbis comment header,
// a hash of its source text and of GeneratorVersion. Change the version
// whenever a change to the synthesiser or the encoder alters the output.
#include "audio_main.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ogg_writer.h"
#include "score.h"
#include "synth.h"

namespace fs = std::filesystem;

namespace {

// Seeds the hash in every stamp, so a new value here makes every existing output count as out of
// date.
constexpr const char* GeneratorVersion = "qm-audio 8";
// The Vorbis comment field name the stamp is stored under.
constexpr const char* StampKey = "QMGEN_AUDIO";
// Passed to libvorbis as its VBR quality, which runs from -0.1 to 1.0.
constexpr float Quality = 0.45f;

// Hashes the bytes with 64-bit FNV-1a: each byte is xored into the state, which is then multiplied
// by the FNV prime. Passing an earlier result as h continues that hash, so one value can cover two
// strings.
uint64_t Fnv1a(const std::string& data, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : data) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Gives exactly 16 lowercase hex digits with leading zeros, e.g. 255 becomes 00000000000000ff; the
// 17th byte of buf holds the terminator.
std::string Hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// Returns false only when the file cannot be opened or the read hits a hard error; an empty file
// gives an empty string and true.
bool ReadFile(const fs::path& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    return !in.bad();
}

// True when the file at path already carries this stamp in its headers.
bool HasStamp(const fs::path& path, const std::string& stamp) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Only the first 8192 bytes are searched, because the encoder writes the comment header, where
    // the stamp sits as KEY=VALUE text, ahead of the codebook header and all audio. A shorter file
    // is handled by shrinking head to what was read.
    std::string head(8192, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find(stamp) != std::string::npos;
}

// Writes to path.tmp and then renames that over path, so a failed write leaves the earlier output
// in place rather than a truncated one. Missing parent directories are created; on any failure
// error is set and the temporary file is removed.
bool WriteAtomically(const fs::path& path, const std::string& bytes, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        error = "cannot create " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            out.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        // error is built before this call because the call reuses ec and would overwrite the
        // rename's message.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// One score to render, filled while scanning sources and later claimed by exactly one worker
// thread, which sets ok and message.
struct Job {
    fs::path source;
    audio::Score score;
    std::string stamp;  // KEY=VALUE stored in the file
    fs::path output;
    bool ok = true;
    std::string message;
};

// The checks every rendered sound must pass before it is written: no DC
// offset (it wastes headroom and thumps where a sound starts and stops), and
// a loop that does not sag at its end, which would sound like an ending each
// time round.
constexpr double MaxDcMean = 0.005;
constexpr double LoopEndSeconds = 2.0;
constexpr double MaxLoopEndDropDb = 3.0;

// Returns an empty string when the sound passes, else a one-line reason. The loop check runs only
// for looping scores longer than twice the window: a whole at -18 dB with its end at -22 dB is a 4
// dB drop, over the 3 dB limit, so it fails.
std::string SoundProblem(const audio::Score& score, const audio::Stereo& sound) {
    char text[160];
    const double dc = audio::DcMean(sound);
    if (dc > MaxDcMean) {
        std::snprintf(text, sizeof text, "DC offset %.4f (at most %.3f)", dc, MaxDcMean);
        return text;
    }
    const size_t endFrames = static_cast<size_t>(LoopEndSeconds * audio::SampleRate);
    if (score.loop && sound.Frames() > 2 * endFrames) {
        const double whole = audio::RmsDb(sound);
        const double end = audio::RmsDbOver(sound, sound.Frames() - endFrames, sound.Frames());
        if (end < whole - MaxLoopEndDropDb) {
            std::snprintf(
                text, sizeof text,
                "the loop's last %.0f s sit %.1f dB under the whole (at most %.0f dB): it fades like an ending",
                LoopEndSeconds, whole - end, MaxLoopEndDropDb);
            return text;
        }
    }
    return "";
}

// Master runs before the check so the check sees final levels. Nothing is written when any step
// fails; message then names the source file and the reason, and on success it is the summary line.
void RunJob(Job& job) {
    const auto started = std::chrono::steady_clock::now();
    audio::Stereo sound = audio::Render(job.score);
    audio::Master(job.score, sound);
    const auto rendered = std::chrono::steady_clock::now();
    std::string problem = SoundProblem(job.score, sound);
    if (!problem.empty()) {
        job.ok = false;
        job.message = job.source.filename().string() + ": " + problem;
        return;
    }
    std::string bytes, error;
    // The serial comes from the output name, masked to 31 bits so it fits a non-negative int, so
    // repeated runs give identical bytes.
    const uint32_t serial = static_cast<uint32_t>(Fnv1a(job.score.out)) & 0x7fffffffu;
    if (!audio::EncodeOggVorbis(sound, Quality, serial, job.stamp, bytes, error) ||
        !WriteAtomically(job.output, bytes, error)) {
        job.ok = false;
        job.message = job.source.filename().string() + ": " + error;
        return;
    }
    const double renderSeconds = std::chrono::duration<double>(rendered - started).count();
    const double encodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rendered).count();
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-22s %7.2f s  peak %6.1f dBFS  rms %6.1f dBFS  %s  (render %.2f s, encode %.2f s)",
                  job.score.out.c_str(), static_cast<double>(sound.Frames()) / audio::SampleRate, audio::PeakDb(sound),
                  audio::RmsDb(sound), job.score.loop ? "loop" : "once", renderSeconds, encodeSeconds);
    job.message = line;
}

int Usage() {
    std::fprintf(stderr, "usage: qmgen audio CONTENT_DIR RES_DIR [--jobs N] [--force] [--only NAME]\n");
    return 1;
}

}  // namespace

int AudioMain(int argc, char** argv) {
    if (argc < 3) return Usage();
    const fs::path contentDir = argv[1];
    const fs::path resDir = argv[2];
    // Defaults to the hardware thread count capped at 2, and an unknown count of 0 becomes 1. A
    // --jobs value that is not a number parses as 0 and is refused.
    unsigned jobs = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    bool force = false;
    std::string only;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--force") {
            force = true;
        } else if (arg == "--jobs" && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (n < 1 || n > 64) return Usage();
            jobs = static_cast<unsigned>(n);
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            return Usage();
        }
    }

    const fs::path sourceDir = contentDir / "audio";
    std::vector<fs::path> sources;
    std::error_code ec;
    // Only *.qms entries directly inside CONTENT_DIR/audio are taken; a directory that cannot be
    // read counts the same as one with no scores.
    for (fs::directory_iterator it(sourceDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".qms") sources.push_back(it->path());
    if (ec || sources.empty()) {
        std::fprintf(stderr, "audio: no scores (*.qms) in %s\n", sourceDir.string().c_str());
        return 1;
    }
    // Sorting makes the order of processing and of error reports independent of the directory
    // listing.
    std::sort(sources.begin(), sources.end());

    std::vector<Job> work;
    std::map<std::string, fs::path> outputs;
    int failures = 0;
    for (const fs::path& source : sources) {
        if (!only.empty() && source.stem().string() != only) continue;
        std::string text;
        Job job;
        job.source = source;
        std::string error;
        if (!ReadFile(source, text)) {
            std::fprintf(stderr, "audio: cannot read %s\n", source.string().c_str());
            ++failures;
            continue;
        }
        if (!audio::ParseScore(text, job.score, error)) {
            std::fprintf(stderr, "audio: %s:%s\n", source.string().c_str(), error.c_str());
            ++failures;
            continue;
        }
        // A second score naming the same out file is refused. The map also ends up holding every
        // parsed score, rebuilt or not, which the summary counts.
        auto [it, fresh] = outputs.emplace(job.score.out, source);
        if (!fresh) {
            std::fprintf(stderr, "audio: %s and %s both write %s\n", it->second.string().c_str(),
                         source.string().c_str(), job.score.out.c_str());
            ++failures;
            continue;
        }
        job.output = resDir / job.score.out;
        // The hash of the version string seeds the hash of the score text, so one 64-bit value
        // covers both; --force skips the comparison.
        job.stamp = std::string(StampKey) + "=" + Hex(Fnv1a(text, Fnv1a(GeneratorVersion)));
        if (!force && HasStamp(job.output, job.stamp)) continue;
        work.push_back(std::move(job));
    }
    // Any unreadable, unparsable or conflicting score stops the run before anything is rendered.
    if (failures > 0) return 1;

    // Longest first, so the two threads finish together.
    std::stable_sort(work.begin(), work.end(), [](const Job& a, const Job& b) {
        return a.score.lengthBeats * 60.0 / a.score.tempo > b.score.lengthBeats * 60.0 / b.score.tempo;
    });
    std::atomic<size_t> next{0};
    std::mutex printLock;
    auto worker = [&]() {
        // fetch_add hands each index to exactly one thread, so no Job is shared; printing under
        // the lock keeps lines from two threads from interleaving.
        for (size_t i; (i = next.fetch_add(1)) < work.size();) {
            RunJob(work[i]);
            std::lock_guard<std::mutex> lock(printLock);
            std::fprintf(work[i].ok ? stdout : stderr, "audio: %s\n", work[i].message.c_str());
        }
    };
    std::vector<std::thread> threads;
    // The calling thread is itself a worker, so only min(jobs, work.size()) - 1 threads start: 2
    // jobs and 5 scores start one, and empty work starts none.
    for (unsigned t = 1; t < std::min<size_t>(jobs, work.size()); ++t) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    // failures is still 0 here, since any earlier failure returned, so it now counts failed
    // renders only.
    for (const Job& job : work) failures += job.ok ? 0 : 1;
    std::printf("audio: %zu written, %zu up to date%s\n", work.size() - static_cast<size_t>(failures),
                outputs.size() - work.size(), failures > 0 ? ", some failed" : "");
    return failures > 0 ? 1 : 0;
}
