// Stage files: the header (theme, width, height) and the cells, read into the
// board; the whole stage load; the trial stage's random pattern.
#pragma once

// Reads the file into the board's cells. False (one line on standard error
// naming the file and what is wrong; the board left without cells) for a
// missing file or a header outside theme 0..7, width 1..4096, height 7. A
// file shorter than its header fills the missing cells with the reader's
// end-of-file value.
bool ReadBoardFile(const char* path);
// The whole stage load. False when the stage cannot be played (the run then
// ends as after a death).
bool LoadStage(const char* path);
// Writes the pattern's stars and holes into columns 8..12 (trial stage).
bool ApplyTrialPattern();

constexpr int MaxStageWidth = 4096;
constexpr int StageHeight = 7;
