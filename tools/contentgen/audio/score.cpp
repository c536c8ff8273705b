/*
 * Parses the text of a score into a Score: global settings, instrument patches, named patterns of
 * step tracks, and play lines that append passes of those patterns as timed notes. Parser reads
 * line by line after stripping comments; between a pattern line and its end line every line is a
 * track of that pattern, elsewhere it is a command. Names are resolved as each line is read, so an
 * instrument must be defined before a track uses it and a pattern before a play line does. After
 * the last line Run checks the piece as a whole, and the first error stops parsing.
 */
#include "score.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace audio {
namespace {

// Upper bounds that keep a mistyped source from asking for hours of audio.
constexpr double MaxBeats = 4000.0;
constexpr int MaxRepeat = 64;
constexpr size_t MaxNotes = 200000;
constexpr double MaxSeconds = 600.0;

// One line of a pattern. patch indexes score_.patches, stepBeats is the length of one token in
// beats, octave places chord-symbol roots, arpBeats of 0 sounds chords together, and velocity and
// transpose apply to every note of the track.
struct Track {
    int patch = 0;
    double stepBeats = 1.0;
    std::vector<std::string> tokens;
    int octave = 4;
    bool rootOnly = false;
    double arpBeats = 0.0;
    double velocity = 1.0;
    double transpose = 0.0;
};

struct Pattern {
    double beats = 0.0;  // 0 = the longest track's length
    std::vector<Track> tracks;
};

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Only a whole, finite number passes: '3x', an empty string, 'inf' and 'nan' all fail, since
// strtod must use every character and the result must pass isfinite.
bool ParseNumber(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

// Semitone of a note letter within its octave; -1 when not a letter A..G.
int LetterSemitone(char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'c': return 0;
        case 'd': return 2;
        case 'e': return 4;
        case 'f': return 5;
        case 'g': return 7;
        case 'a': return 9;
        case 'b': return 11;
        default: return -1;
    }
}

// "c4", "f#3", "bb2", "c-1" -> MIDI number (c4 = 60).
bool ParseNoteName(const std::string& s, double& midi) {
    if (s.size() < 2 || !std::islower(static_cast<unsigned char>(s[0]))) return false;
    int semi = LetterSemitone(s[0]);
    if (semi < 0) return false;
    size_t i = 1;
    if (s[i] == '#') {
        ++semi;
        ++i;
    } else if (s[i] == 'b' && i + 1 < s.size()) {
        --semi;
        ++i;
    }
    if (i >= s.size()) return false;
    bool neg = false;
    if (s[i] == '-') {
        neg = true;
        ++i;
    }
    if (i + 1 != s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    int octave = s[i] - '0';
    if (neg) octave = -octave;
    midi = 12.0 * (octave + 1) + semi;
    return true;
}

// Chord symbol "Am7", "F#", "Bbsus4" -> intervals above a root pitch class.
bool ParseChordSymbol(const std::string& s, int& rootClass, std::vector<int>& intervals) {
    if (s.empty() || !std::isupper(static_cast<unsigned char>(s[0]))) return false;
    int semi = LetterSemitone(s[0]);
    if (semi < 0) return false;
    size_t i = 1;
    if (i < s.size() && s[i] == '#') {
        ++semi;
        ++i;
    } else if (i < s.size() && s[i] == 'b') {
        --semi;
        ++i;
    }
    static const std::map<std::string, std::vector<int>> Qualities = {
        {"", {0, 4, 7}},
        {"m", {0, 3, 7}},
        {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},
        {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},
        {"add9", {0, 4, 7, 14}},
        {"madd9", {0, 3, 7, 14}},
        {"m9", {0, 3, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}},
        {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},
        {"9", {0, 4, 7, 10, 14}},
        {"5", {0, 7, 12}},
        {"7sus4", {0, 5, 7, 10}},
        {"m7b5", {0, 3, 6, 10}},
    };
    auto it = Qualities.find(s.substr(i));
    if (it == Qualities.end()) return false;
    rootClass = (semi + 12) % 12;
    intervals = it->second;
    return true;
}

// True for a non-empty word made only of x, X, o, '.' and '-', the characters Steps splits one per
// step.
bool IsHitRun(const std::string& s) {
    for (char c : s)
        if (c != 'x' && c != 'X' && c != 'o' && c != '.' && c != '-') return false;
    return !s.empty();
}

// Reads "key=value" words into a patch.
bool ApplyPatchParam(Patch& p, const std::string& key, const std::string& value, std::string& err) {
    if (key == "wave") {
        static const std::map<std::string, Wave> Waves = {{"sine", Wave::Sine},   {"tri", Wave::Triangle},
                                                          {"saw", Wave::Saw},     {"square", Wave::Square},
                                                          {"noise", Wave::Noise}, {"fm", Wave::Fm}};
        auto it = Waves.find(value);
        if (it == Waves.end()) {
            err = "unknown wave '" + value + "'";
            return false;
        }
        p.wave = it->second;
        return true;
    }
    if (key == "filter") {
        static const std::map<std::string, FilterKind> Filters = {{"none", FilterKind::None},
                                                                  {"lp", FilterKind::LowPass},
                                                                  {"bp", FilterKind::BandPass},
                                                                  {"hp", FilterKind::HighPass}};
        auto it = Filters.find(value);
        if (it == Filters.end()) {
            err = "unknown filter '" + value + "'";
            return false;
        }
        p.filter = it->second;
        return true;
    }
    if (key == "mono") {
        // Any value other than exactly 0 turns mono on.
        p.mono = value != "0";
        return true;
    }
    if (key == "note") {
        double midi = 0;
        if (!ParseNoteName(value, midi)) {
            err = "bad note '" + value + "'";
            return false;
        }
        // hitNote is the pitch that every x, X or o hit on this instrument plays.
        p.hitNote = midi;
        return true;
    }
    struct Field {
        const char* key;
        double Patch::*field;
        double lo, hi;
    };
    static const Field FieldTable[] = {
        {"duty", &Patch::duty, 0.01, 0.99},
        {"detune", &Patch::detune, 0, 100},
        {"sub", &Patch::sub, 0, 2},
        {"noise", &Patch::noise, 0, 2},
        {"fmratio", &Patch::fmRatio, 0.01, 32},
        {"fmindex", &Patch::fmIndex, 0, 50},
        {"fmdecay", &Patch::fmDecay, 0, 30},
        {"a", &Patch::attack, 0, 10},
        {"d", &Patch::decay, 0.0005, 30},
        {"s", &Patch::sustain, 0, 1},
        {"r", &Patch::release, 0.0005, 10},
        {"gate", &Patch::gate, 0.01, 4},
        {"pitch", &Patch::pitch, -96, 96},
        {"ptime", &Patch::pitchTime, 0.0005, 10},
        {"sweep", &Patch::sweep, -96, 96},
        {"stime", &Patch::sweepTime, 0, 30},
        {"vib", &Patch::vib, 0, 12},
        {"vibrate", &Patch::vibRate, 0, 40},
        {"vibdelay", &Patch::vibDelay, 0, 10},
        {"cutoff", &Patch::cutoff, 20, 20000},
        {"q", &Patch::q, 0.5, 20},
        {"fenv", &Patch::filterEnv, -20000, 20000},
        {"ftime", &Patch::filterTime, 0.0005, 10},
        {"hp", &Patch::highPass, 0, 10000},
        {"drive", &Patch::drive, 0, 20},
        {"gain", &Patch::gainDb, -60, 24},
        {"pan", &Patch::pan, -1, 1},
        {"rev", &Patch::reverb, 0, 2},
        {"echo", &Patch::echo, 0, 2},
    };
    for (const Field& f : FieldTable) {
        if (key != f.key) continue;
        double v = 0;
        if (!ParseNumber(value, v)) {
            err = "bad number '" + value + "' for " + key;
            return false;
        }
        if (v < f.lo || v > f.hi) {
            err = key + " out of range";
            return false;
        }
        p.*f.field = v;
        // Words apply in order, so cutoff=800 alone turns on a low-pass, while a filter word after
        // it replaces that choice.
        if (key == "cutoff" && p.filter == FilterKind::None) p.filter = FilterKind::LowPass;
        return true;
    }
    err = "unknown patch parameter '" + key + "'";
    return false;
}

// Splits at the first '='. A word without one, or starting with it, is refused; 'k=' gives an
// empty value that ParseNumber later rejects.
bool SplitKeyValue(const std::string& word, std::string& key, std::string& value) {
    size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = word.substr(0, eq);
    value = word.substr(eq + 1);
    return true;
}

class Parser {
public:
    explicit Parser(Score& score) : score_(score) {}

    // Errors raised inside a line are prefixed with its 1-based number; the checks after the loop
    // cover the whole text and carry none.
    bool Run(const std::string& text, std::string& error) {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++line_;
            size_t hash = raw.find('#');
            // '#' also spells sharps ("f#3", "F#m"); only a '#' that starts a
            // word begins a comment.
            while (hash != std::string::npos && hash > 0 && !std::isspace(static_cast<unsigned char>(raw[hash - 1])))
                hash = raw.find('#', hash + 1);
            // In 'f#3 # hold' the first '#' follows 'f' and stays, the second follows a space and
            // cuts the rest; a '#' at the start empties the line.
            if (hash != std::string::npos) raw.resize(hash);
            if (!Line(raw)) {
                error = std::to_string(line_) + ": " + err_;
                return false;
            }
        }
        if (current_) {
            error = "pattern '" + currentName_ + "' has no end";
            return false;
        }
        if (score_.out.empty()) {
            error = "no 'out' line";
            return false;
        }
        if (score_.notes.empty()) {
            error = "no notes are played";
            return false;
        }
        // Notes are kept in beats, so this duration check uses the final tempo, whichever line set
        // it.
        if (score_.lengthBeats * 60.0 / score_.tempo > MaxSeconds) {
            error = "piece longer than " + std::to_string(static_cast<int>(MaxSeconds)) + " s";
            return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& msg) {
        err_ = msg;
        return false;
    }

    // Inside a pattern every non-empty line but a lone end is a track line, so commands cannot
    // appear there. current_ points into the std::map patterns_, whose entries stay in place when
    // later patterns are added.
    bool Line(const std::string& raw) {
        if (current_) {
            std::vector<std::string> words = SplitWords(raw);
            if (words.empty()) return true;
            if (words.size() == 1 && words[0] == "end") {
                current_ = nullptr;
                return true;
            }
            return TrackLine(raw);
        }
        std::vector<std::string> w = SplitWords(raw);
        if (w.empty()) return true;
        const std::string& cmd = w[0];
        if (cmd == "out") {
            if (w.size() != 2) return Fail("out takes one path");
            const std::string& p = w[1];
            // Refuses any '..', a leading '/', and names that are not at least one character plus
            // .ogg, so the output stays under RES_DIR.
            if (p.find("..") != std::string::npos || p[0] == '/' || p.size() < 5 ||
                p.compare(p.size() - 4, 4, ".ogg") != 0)
                return Fail("out must be a relative .ogg path inside the tree");
            score_.out = p;
            return true;
        }
        if (cmd == "kind") {
            if (w.size() != 2) return Fail("kind takes music or effect");
            // Ceilings leave about 1.5 dB for the encoder's overshoot.
            if (w[1] == "music") {
                // kind sets both levels, so a level line placed before it is overwritten.
                score_.isMusic = true;
                score_.rmsDb = -20;
                score_.peakDb = -6;
            } else if (w[1] == "effect") {
                score_.isMusic = false;
                score_.rmsDb = -15;
                score_.peakDb = -3;
                score_.tail = 0.3;
            } else
                return Fail("kind takes music or effect");
            return true;
        }
        if (cmd == "loop") {
            score_.loop = true;
            return true;
        }
        if (cmd == "swing") {
            double v = 0;
            if (w.size() != 2 || !ParseNumber(w[1], v) || v < 0 || v > 0.5) return Fail("swing takes 0 to 0.5");
            score_.swing = v;
            return true;
        }
        if (cmd == "length") {
            double v = 0;
            if (w.size() != 2 || !ParseNumber(w[1], v) || v < 0.05 || v > 600) return Fail("length takes seconds");
            score_.maxSeconds = v;
            return true;
        }
        if (cmd == "tempo" || cmd == "tail") {
            double v = 0;
            if (w.size() != 2 || !ParseNumber(w[1], v)) return Fail(cmd + " takes a number");
            if (cmd == "tempo") {
                if (v < 10 || v > 2000) return Fail("tempo out of range");
                score_.tempo = v;
            } else {
                if (v < 0 || v > 30) return Fail("tail out of range");
                score_.tail = v;
            }
            return true;
        }
        if (cmd == "level" || cmd == "reverb" || cmd == "echo") return Settings(w);
        if (cmd == "inst") return Instrument(w);
        if (cmd == "pattern") {
            if (w.size() < 2) return Fail("pattern needs a name");
            if (patterns_.count(w[1])) return Fail("pattern '" + w[1] + "' defined twice");
            current_ = &patterns_[w[1]];
            currentName_ = w[1];
            for (size_t i = 2; i < w.size(); ++i) {
                std::string k, v;
                double n = 0;
                // Each option must be beats=N with 0 < N <= MaxBeats; without one the pattern is
                // as long as its longest track.
                if (!SplitKeyValue(w[i], k, v) || k != "beats" || !ParseNumber(v, n) || n <= 0 || n > MaxBeats)
                    return Fail("bad pattern option '" + w[i] + "'");
                current_->beats = n;
            }
            return true;
        }
        if (cmd == "play") return Play(w);
        return Fail("unknown command '" + cmd + "'");
    }

    // Each key=value word is checked against the command it follows: a key of another command, a
    // non-number or a value outside its range fails.
    bool Settings(const std::vector<std::string>& w) {
        for (size_t i = 1; i < w.size(); ++i) {
            std::string k, v;
            double n = 0;
            if (!SplitKeyValue(w[i], k, v) || !ParseNumber(v, n)) return Fail("bad setting '" + w[i] + "'");
            const std::string key = w[0] + "." + k;
            if (key == "level.rms" && n >= -60 && n <= 0)
                score_.rmsDb = n;
            else if (key == "level.peak" && n >= -30 && n <= 0)
                score_.peakDb = n;
            else if (key == "reverb.size" && n >= 0 && n <= 0.98)
                score_.reverbSize = n;
            else if (key == "reverb.damp" && n >= 0 && n <= 1)
                score_.reverbDamp = n;
            else if (key == "echo.beats" && n > 0 && n <= 16)
                score_.echoBeats = n;
            else if (key == "echo.fb" && n >= 0 && n <= 0.95)
                score_.echoFeedback = n;
            else
                return Fail("bad or out-of-range setting '" + w[i] + "'");
        }
        return true;
    }

    // Names must be unique, so the lookup by name in TrackLine finds a single patch.
    // ApplyPatchParam writes its message straight into err_.
    bool Instrument(const std::vector<std::string>& w) {
        if (w.size() < 2) return Fail("inst needs a name");
        for (const Patch& p : score_.patches)
            if (p.name == w[1]) return Fail("instrument '" + w[1] + "' defined twice");
        Patch p;
        p.name = w[1];
        for (size_t i = 2; i < w.size(); ++i) {
            std::string k, v;
            if (!SplitKeyValue(w[i], k, v)) return Fail("expected key=value, got '" + w[i] + "'");
            if (!ApplyPatchParam(p, k, v, err_)) return false;
        }
        score_.patches.push_back(p);
        return true;
    }

    // The part before the first ':' is 'INST[/DIV] options', the rest is steps. DIV defaults to 4,
    // so one step is one beat and /16 makes it 0.25. With beats=4, a /8 track of 9 tokens needs
    // 4.5 beats and is refused.
    bool TrackLine(const std::string& raw) {
        size_t colon = raw.find(':');
        if (colon == std::string::npos) return Fail("track line needs 'INST: notes'");
        std::vector<std::string> head = SplitWords(raw.substr(0, colon));
        if (head.empty()) return Fail("track line needs an instrument");
        Track t;
        std::string inst = head[0];
        size_t slash = inst.find('/');
        double div = 4;
        if (slash != std::string::npos) {
            if (!ParseNumber(inst.substr(slash + 1), div) || div < 0.25 || div > 128)
                return Fail("bad step in '" + inst + "'");
            inst.resize(slash);
        }
        t.stepBeats = 4.0 / div;
        t.patch = -1;
        for (size_t i = 0; i < score_.patches.size(); ++i)
            if (score_.patches[i].name == inst) t.patch = static_cast<int>(i);
        if (t.patch < 0) return Fail("unknown instrument '" + inst + "'");
        for (size_t i = 1; i < head.size(); ++i) {
            if (head[i] == "root") {
                t.rootOnly = true;
                continue;
            }
            std::string k, v;
            double n = 0;
            if (!SplitKeyValue(head[i], k, v) || !ParseNumber(v, n)) return Fail("bad track option '" + head[i] + "'");
            // arp=N becomes a spacing of 4/N beats, e.g. arp=16 gives 0.25.
            if (k == "o" && n >= 0 && n <= 8)
                t.octave = static_cast<int>(n);
            else if (k == "arp" && n >= 0.25 && n <= 128)
                t.arpBeats = 4.0 / n;
            else if (k == "v" && n >= 0 && n <= 2)
                t.velocity = n;
            else if (k == "t" && n >= -48 && n <= 48)
                t.transpose = n;
            else
                return Fail("bad or out-of-range track option '" + head[i] + "'");
        }
        if (!Steps(SplitWords(raw.substr(colon + 1)), t.tokens)) return false;
        if (t.tokens.empty()) return Fail("track has no steps");
        if (current_->beats > 0 && t.stepBeats * static_cast<double>(t.tokens.size()) > current_->beats + 1e-9) {
            std::ostringstream msg;
            msg << "track runs past its pattern's " << current_->beats << " beats";
            return Fail(msg.str());
        }
        // Check every token now so errors point at the right line.
        for (const std::string& tok : t.tokens) {
            std::vector<double> pitches;
            double vel = 0;
            bool isHit = false;
            if (tok != "-" && tok != "." && !Pitches(t, tok, pitches, vel, isHit)) return false;
        }
        current_->tracks.push_back(t);
        return true;
    }

    // Expands a track's words into one token per step: "TOKEN*N" repeats a
    // token, "[ A B C ]*N" a group, and a hit run is split per character.
    bool Steps(const std::vector<std::string>& words, std::vector<std::string>& tokens) {
        // '[c4 e4]*2 x.x' gives c4 e4 c4 e4 x . x. The repeat is cut off before the ']' is looked
        // for, so ']*2' closes the group and repeats all of it; '|' words are bar lines and
        // ignored.
        std::vector<std::string> group;
        bool inGroup = false;
        for (std::string word : words) {
            if (word == "|") continue;
            if (!inGroup && !word.empty() && word[0] == '[') {
                inGroup = true;
                group.clear();
                word.erase(0, 1);
                if (word.empty()) continue;
            }
            int repeat = 1;
            size_t star = word.rfind('*');
            if (star != std::string::npos) {
                double n = 0;
                if (!ParseNumber(word.substr(star + 1), n) || n < 1 || n > 256 || n != std::floor(n))
                    return Fail("bad repeat in '" + word + "'");
                repeat = static_cast<int>(n);
                word.resize(star);
            }
            const bool closes = inGroup && !word.empty() && word.back() == ']';
            if (closes) word.pop_back();
            std::vector<std::string> expanded;
            if (IsHitRun(word) && word.size() > 1) {
                for (char c : word) expanded.emplace_back(1, c);
            } else if (!word.empty()) {
                expanded.push_back(word);
            }
            if (inGroup && !closes) {
                if (repeat != 1) return Fail("a repeat inside a group belongs after its ']'");
                group.insert(group.end(), expanded.begin(), expanded.end());
                continue;
            }
            if (closes) {
                group.insert(group.end(), expanded.begin(), expanded.end());
                expanded.swap(group);
                inGroup = false;
            }
            // The limit is checked before inserting, so a huge repeat fails instead of growing the
            // vector.
            if (tokens.size() + expanded.size() * static_cast<size_t>(repeat) > 100000) return Fail("track too long");
            for (int r = 0; r < repeat; ++r) tokens.insert(tokens.end(), expanded.begin(), expanded.end());
        }
        if (inGroup) return Fail("'[' without ']'");
        return true;
    }

    // Pitches and velocity of one sounding token.
    bool Pitches(const Track& t, const std::string& tokIn, std::vector<double>& pitches, double& vel, bool& isHit) {
        std::string tok = tokIn;
        vel = 0.8;
        isHit = false;
        if (!tok.empty() && tok.back() == '!') {
            vel = 1.0;
            tok.pop_back();
        } else if (!tok.empty() && tok.back() == '~') {
            vel = 0.55;
            tok.pop_back();
        }
        pitches.clear();
        const Patch& patch = score_.patches[static_cast<size_t>(t.patch)];
        if (tok == "x" || tok == "X" || tok == "o") {
            vel = tok == "X" ? 1.0 : tok == "o" ? 0.45 : vel;
            isHit = true;
            pitches.push_back(patch.hitNote);
            return true;
        }
        int rootClass = 0;
        std::vector<int> intervals;
        if (ParseChordSymbol(tok, rootClass, intervals)) {
            double root = 12.0 * (t.octave + 1) + rootClass;
            if (t.rootOnly) intervals.assign(1, 0);
            for (int iv : intervals) pitches.push_back(root + iv);
            return true;
        }
        size_t start = 0;
        while (start <= tok.size()) {
            size_t plus = tok.find('+', start);
            std::string part = tok.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            double midi = 0;
            if (!ParseNoteName(part, midi)) return Fail("bad note or chord '" + tokIn + "'");
            pitches.push_back(midi);
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        return true;
    }

    // Each word is NAME[^T][*N]: the '*' part is cut off first, then the '^' part, so A^5*2 plays
    // A twice up 5 semitones, while A*2^5 fails because '2^5' is not a number.
    bool Play(const std::vector<std::string>& w) {
        for (size_t i = 1; i < w.size(); ++i) {
            std::string name = w[i];
            int repeat = 1;
            double transpose = 0;
            size_t star = name.find('*');
            if (star != std::string::npos) {
                double n = 0;
                if (!ParseNumber(name.substr(star + 1), n) || n < 1 || n > MaxRepeat || n != std::floor(n))
                    return Fail("bad repeat in '" + w[i] + "'");
                repeat = static_cast<int>(n);
                name.resize(star);
            }
            size_t caret = name.find('^');
            if (caret != std::string::npos) {
                if (!ParseNumber(name.substr(caret + 1), transpose) || std::fabs(transpose) > 48)
                    return Fail("bad transpose in '" + w[i] + "'");
                name.resize(caret);
            }
            auto it = patterns_.find(name);
            if (it == patterns_.end()) return Fail("unknown pattern '" + name + "'");
            for (int r = 0; r < repeat; ++r)
                if (!Emit(it->second, transpose)) return false;
        }
        return true;
    }

    // Appends one pass of a pattern at the end of the sequence.
    bool Emit(const Pattern& pat, double transpose) {
        // Every track of a pass starts at the same base; lengthBeats grows only after all tracks,
        // by the pattern's beats or, without them, the longest track.
        double length = pat.beats;
        if (length <= 0)
            for (const Track& t : pat.tracks) length = std::max(length, t.stepBeats * t.tokens.size());
        if (length <= 0) return Fail("empty pattern played");
        if (score_.lengthBeats + length > MaxBeats) return Fail("piece too long");
        const double base = score_.lengthBeats;
        for (const Track& t : pat.tracks) {
            size_t steps = static_cast<size_t>(std::floor(length / t.stepBeats + 1e-9));
            // Only a track of several steps that fits its pattern a whole
            // number of times repeats; any other plays once, then rests.
            const size_t n = t.tokens.size();
            // With a 4-beat pattern of one-beat steps, 2 tokens give 4 steps and the track plays
            // twice; 3 tokens play once and rest on the fourth beat; 1 token sounds only on the
            // first beat.
            if (n == 1 || steps % n != 0) steps = std::min(steps, n);
            for (size_t s = 0; s < steps; ++s) {
                const std::string& tok = t.tokens[s % t.tokens.size()];
                if (tok == "-" || tok == ".") continue;
                // A token is held through the '-' tokens after it, but never past the last step
                // played.
                size_t held = 1;
                while (s + held < steps && t.tokens[(s + held) % t.tokens.size()] == "-") ++held;
                std::vector<double> pitches;
                double vel = 0;
                bool isHit = false;
                if (!Pitches(t, tok, pitches, vel, isHit)) return false;
                const double at = base + s * t.stepBeats;
                const double len = held * t.stepBeats;
                // Chord symbols start upper-case; X is the only upper-case hit token.
                const bool isChordSymbol = std::isupper(static_cast<unsigned char>(tok[0])) && tok != "X";
                if (t.arpBeats > 0 && isChordSymbol) {
                    // The arpeggio fills the held length: k walks the chord's pitches, and every
                    // second pass through them is an octave up, so a 3-note chord plays +0 for k
                    // 0..2, +12 for k 3..5, then +0 again.
                    const size_t arpNotes = static_cast<size_t>(std::floor(len / t.arpBeats + 1e-9));
                    for (size_t k = 0; k < arpNotes; ++k)
                        if (!Add(at + k * t.arpBeats, t.arpBeats,
                                 pitches[k % pitches.size()] + 12.0 * static_cast<double>((k / pitches.size()) % 2),
                                 vel, t, transpose, isHit))
                            return false;
                } else {
                    for (double p : pitches)
                        if (!Add(at, len, p, vel, t, transpose, isHit)) return false;
                }
            }
        }
        score_.lengthBeats += length;
        return true;
    }

    // For music, beat 4.0 weighs 1.0, beat 1.0 0.94, beat 5.5 0.88 and beat 0.25 0.82. Swing
    // applies to effects as well: swing 0.2 moves an off-beat eighth 0.1 beat later. Velocity is
    // capped at 1.5, which v=2 on an accented note would exceed.
    bool Add(double beat, double beats, double pitch, double vel, const Track& t, double transpose, bool isHit) {
        if (score_.notes.size() >= MaxNotes) return Fail("too many notes");
        Note n;
        n.beat = beat;
        // Music breathes with the metre: the bar's first beat strongest, then
        // the other beats, the off-beats and the sixteenths. Swing delays the
        // off-beat eighths.
        const double inBar = std::fmod(beat, 4.0);
        const double inBeat = inBar - std::floor(inBar);
        double metre = 1.0;
        if (score_.isMusic) {
            if (inBeat > 1e-6)
                metre = std::fabs(inBeat - 0.5) < 1e-6 ? 0.88 : 0.82;
            else if (inBar > 1e-6)
                metre = 0.94;
        }
        if (std::fabs(inBeat - 0.5) < 1e-6) n.beat += score_.swing * 0.5;
        n.beats = beats;
        // Hits keep their patch's pitch; transposing a drum would detune it.
        n.pitch = isHit ? pitch : pitch + t.transpose + transpose;
        n.velocity = std::min(1.5, vel * t.velocity * metre);
        n.patch = t.patch;
        score_.notes.push_back(n);
        return true;
    }

    Score& score_;
    std::map<std::string, Pattern> patterns_;
    // Non-null only between a pattern line and its end line; Run reports a pattern left open.
    Pattern* current_ = nullptr;
    std::string currentName_;
    int line_ = 0;
    std::string err_;
};

}  // namespace

// Resets score first so nothing from an earlier parse remains; on failure score is left partly
// filled and error holds the message.
bool ParseScore(const std::string& text, Score& score, std::string& error) {
    score = Score{};
    Parser parser(score);
    return parser.Run(text, error);
}

}  // namespace audio
