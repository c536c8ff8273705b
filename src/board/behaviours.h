// The behaviour of each kind of board object. Each runs once per frame from
// the object list, acts at step starts and answers true to be removed; the
// draw pass draws it (DrawObject, board/draw.h). An object's first run only
// marks it started.
#pragma once

#include "board/board.h"

bool StandEnemy(BoardObject& o);
bool BlockedStandEnemy(BoardObject& o);
bool GunnerEnemy(BoardObject& o);
bool MagnetEnemy(BoardObject& o);
bool WalkerEnemy(BoardObject& o);
bool BouncerEnemy(BoardObject& o);
bool FlyerEnemy(BoardObject& o);
bool Beam(BoardObject& o);
bool LaserColumn(BoardObject& o);
bool Item(BoardObject& o);
bool ExitGate(BoardObject& o);
bool TriggerSwitch(BoardObject& o);
bool SpeedPanel(BoardObject& o);
bool StarSwitch(BoardObject& o);

// An object's first run: marks it started and answers true, that once.
inline bool FirstRun(BoardObject& o) {
  if (o.started) return false;
  o.started = 1;
  o.fresh = 1;
  return true;
}

// The behaviour's name ("WalkerEnemy"), for tests and tools.
const char* BehaviourName(Behaviour behaviour);
