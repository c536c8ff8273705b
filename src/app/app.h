// The program: start-up, the title dispatch and the game run, above every
// scene. The kit the scenes share (frame step, music, the way out) is the
// shell's.
#pragma once

// The whole game: start-up, the opening scenes, then the title's choices
// until the player leaves.
[[noreturn]] void GameMain();
// Configures and starts the media layer and loads what every scene shares.
// Returns only on success.
void Startup(float windowScale);
// One game run: from the opening scene through the chain of stages to an
// ending, a death or a return to the title, then the result screen.
void GameRun();
// The title's idle demo: the best record's replay, with the demo label.
void DemoReplayScene();
// `quillmarsh --replay FILE`: watches a replay file to share (its run, with
// the viewer's controls) and ends the program. A file that cannot be read or
// was made with another version of the data set ends it with one line.
[[noreturn]] void WatchReplayFile(const char* path);
