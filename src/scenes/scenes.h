// The scenes: each loads what it shows, runs its own frame loop and frees it.
#pragma once

// The five best scores after a recorded game; litLine is the new entry's place (0-4) or -1.
void ScoreResultScene(int litLine);
// The five best scores with a cursor; Ok plays the record's replay, Cancel returns.
void ScoreBrowserScene();
// The title's idle demo: the best record's replay, if there is one.
void DemoReplayScene();
