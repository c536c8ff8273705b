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

// What each kind of object is, one row per kind (behaviours.cpp, ObjectKinds):
// the step rules run its behaviour, the scan makes it from its letters, the
// draw pass draws it with its sprite, and the solver and its death causes
// read the rest.
struct ObjectKind {
  Behaviour behaviour;
  const char* name;     // "WalkerEnemy", for tests and tools
  const char* letters;  // the stage letters the scan makes it from ("" for none: made by other objects)
  char sprite;          // its row on the enemy sheet; 0 for none, or (stand enemies) the object's own letter
  bool enemy;           // sharing a cell with the runner at a step start loses the runner
  bool killsOnly;       // it can do nothing but lose the runner (the solver's relaxed world leaves it out)
  bool touchOnly;       // it acts only when the runner stands on it
};
extern const ObjectKind ObjectKinds[];
extern const int ObjectKindCount;
// The row of a behaviour; null for one that is not in the table.
const ObjectKind* KindOf(Behaviour behaviour);

// The behaviour's name ("WalkerEnemy"), for tests and tools; "?" when unknown.
const char* BehaviourName(Behaviour behaviour);
