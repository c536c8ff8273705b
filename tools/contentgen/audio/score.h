// Score and effect-recipe text format of the sound generator.
//
// One file describes one sound: its output path, how it is mastered, the
// instruments (patches) it uses and the notes they play. Effects are short
// scores with a single pattern, so one synthesiser renders both.
//
//   # comment                      to the end of the line
//   out game/bgsr.ogg              output path below the resource tree
//   kind music | effect            mastering defaults (loudness and ceiling)
//   level rms=-20 peak=-4.5        override the mastering targets (dBFS)
//   loop                           the piece loops seamlessly (else plays once)
//   tempo 132                      beats per minute (fractions allowed)
//   swing 0.3                      off-beat eighths come this much of half a
//                                  beat late (0 straight, 0.33 triplet feel);
//                                  like kind, it applies to later play lines
//   tail 2.5                       seconds rendered after the last note (once)
//   length 3.5                     a once-sound is cut there with a 0.3 s fade
//   reverb size=0.7 damp=0.4       shared room for the instruments' sends
//   echo beats=0.75 fb=0.35        shared ping-pong delay, time in beats
//   inst NAME key=value ...        a patch (see Patch)
//   pattern NAME [beats=N]         a block of tracks until "end"
//     INST[/DIV] [opts]: tokens    one track; DIV is the step (4/DIV beats)
//   end
//   play A A*2 B^-2 ...            sequence; *N repeats, ^N transposes
//
// Track tokens, one step each: a note "c4", "f#3", "bb2" (middle C is c4);
// a note chord "c4+e4+g4"; a chord symbol "Am", "F#m7", "Bbmaj7", "Gsus4"
// voiced from the track's octave; "x" a hit at the patch's own pitch;
// "-" holds the previous note one more step; "." rests; "|" is ignored.
// A suffix "!" accents a note and "~" softens it. A token made only of
// x X o . - characters ("x..x..o.") is read one character per step (X accent,
// o ghost). "TOKEN*N" repeats a token and "[ a b c ]*N" a group of them.
// A track of several steps that fits its pattern a whole number of times
// repeats to fill it (drum loops); any other shorter track plays once and
// rests. A track longer than the pattern's beats= length is an error.
// Track options: o=OCT (octave of chord symbols), root (chord symbols play
// their root only), arp=DIV (chord symbols arpeggiate upward in DIV steps),
// v=SCALE (velocity), t=SEMITONES (transpose). In music the metre shades
// velocities: the bar's first beat strongest, sixteenths softest.
#pragma once

#include <string>
#include <vector>

namespace audio {

enum class Wave { Sine, Triangle, Saw, Square, Noise, Fm };
enum class FilterKind { None, LowPass, BandPass, HighPass };

// A synthesiser voice's settings. Times are seconds, levels linear 0..1,
// pitches semitones, frequencies Hz.
struct Patch {
    std::string name;
    Wave wave = Wave::Sine;
    double duty = 0.5;     // pulse width of Square
    double detune = 0.0;   // cents between two unison oscillators (0 = one)
    double sub = 0.0;      // level of a sine one octave below
    double noise = 0.0;    // level of white noise mixed in
    double fmRatio = 2.0;  // modulator / carrier frequency (Fm)
    double fmIndex = 0.0;  // peak modulation index (Fm)
    double fmDecay = 0.0;  // time constant of the index's decay (0 = steady)
    double attack = 0.005;
    double decay = 0.2;  // time constant toward the sustain level
    double sustain = 0.7;
    double release = 0.15;  // time constant after the gate closes
    double gate = 1.0;      // fraction of the written length the key is held
    double pitch = 0.0;     // start offset, decays with pitchTime
    double pitchTime = 0.05;
    double sweep = 0.0;  // linear glide over sweepTime (0 = note length)
    double sweepTime = 0.0;
    double vib = 0.0;  // vibrato depth
    double vibRate = 5.0;
    double vibDelay = 0.15;
    FilterKind filter = FilterKind::None;
    double cutoff = 20000.0;
    double q = 0.7;
    double filterEnv = 0.0;   // Hz added to the cutoff at the note's start
    double filterTime = 0.1;  // time constant of that boost
    double highPass = 0.0;    // extra one-pole high-pass (0 = off)
    double drive = 0.0;       // tanh saturation amount
    double gainDb = 0.0;
    double pan = 0.0;     // -1 left .. 1 right
    double reverb = 0.0;  // send levels
    double echo = 0.0;
    double hitNote = 60.0;  // pitch of an "x" hit
    bool mono = false;      // a new note cuts the previous one
};

struct Note {
    double beat = 0.0;    // start, in beats from the start of the piece
    double beats = 0.0;   // written length
    double pitch = 60.0;  // MIDI note number
    double velocity = 0.8;
    int patch = 0;  // index into Score::patches
};

struct Score {
    std::string out;
    bool isMusic = true;
    bool loop = false;
    double rmsDb = -20.0;
    double peakDb = -6.0;
    double tempo = 120.0;
    double swing = 0.0;
    double tail = 2.0;
    double maxSeconds = 0.0;  // 0 = as long as the sound rings
    double reverbSize = 0.6;
    double reverbDamp = 0.4;
    double echoBeats = 0.75;
    double echoFeedback = 0.35;
    double lengthBeats = 0.0;  // the sequence's length (the loop length)
    std::vector<Patch> patches;
    std::vector<Note> notes;
};

// Parses a score text. On failure returns false and sets error to
// "LINE: message"; the score is then incomplete.
bool ParseScore(const std::string& text, Score& score, std::string& error);

}  // namespace audio
