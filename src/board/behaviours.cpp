// The behaviours of the board's objects: enemies, beams, the laser column,
// items, exits, switches and speed panels. They change the stage record
// only; each kind's picture is drawn by the draw pass (draw.cpp).
#include "board/behaviours.h"

#include <cstdio>

#include "shell/events.h"

namespace {
bool PlayerHere(const BoardObject& o) { return stageState.playerX == o.x && stageState.playerY == o.y; }
// Only the right bound is tested, so an object the view has scrolled past on the left still counts
// as in view and still acts.
bool InView(const BoardObject& o) { return o.x < stageState.viewLeft + 12; }
bool IsHole(char c) { return TraitsOf(c).hole; }
// Requests the enemy burst at the object's cell and answers true, so a behaviour can end with
// return Falls(o) and the list walk removes the object.
bool Falls(const BoardObject& o) {
  RequestBurst(BurstOfEnemy, o.x, o.y);
  return true;
}
}  // namespace

// ---- the stand family ----

namespace {
// Steps of the stand family at a step start: falls into a hole (a 'p' too for
// the blocked kind), else kills a player on its cell. True when it fell.
bool StandStep(BoardObject& o, bool fallsOnP) {
  const char c = GetCell(board, o.x, o.y);
  // The hole test comes first, so an enemy on a hole falls without losing a player on the same
  // cell.
  if (IsHole(c) || (fallsOnP && c == 'p')) return true;
  if (PlayerHere(o)) KillPlayer();
  return false;
}
}  // namespace

// InView is tested before FirstRun, so an object out of view is not yet marked started; its first
// frame in view only marks it, and it acts from the next step start.
bool StandEnemy(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart() && StandStep(o, false)) return Falls(o);
  return false;
}

bool BlockedStandEnemy(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart() && StandStep(o, true)) return Falls(o);
  return false;
}

bool GunnerEnemy(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart()) {
    if (StandStep(o, false)) return Falls(o);
    const StageState& s = stageState;
    // Fires only at a living player in this column at or below the gunner's row, by appending a
    // Beam object at the gunner's cell.
    if (s.playerX == o.x && s.playerY >= o.y && !s.playerDead) {
      BoardObject beam;
      beam.behaviour = Beam;
      beam.x = o.x;
      beam.y = o.y;
      AppendObject(&objectList, beam);
    }
  }
  return false;
}

bool MagnetEnemy(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart()) {
    if (IsHole(GetCell(board, o.x, o.y))) return Falls(o);
    StageState& s = stageState;
    // Unlike the other enemies, a magnet the player reaches falls itself instead of losing the
    // player.
    if (PlayerHere(o)) return Falls(o);
    const int dx = s.playerX - o.x, dy = s.playerY - o.y;
    // Only an orthogonal neighbour is turned. Example: magnet at column 5 and player at column 6
    // on its row give dx = 1 and o.x <= playerX, so the player gets DirLeft.
    if ((dx == 0 && (dy == 1 || dy == -1)) || (dy == 0 && (dx == 1 || dx == -1))) {
      if (dx == 0)
        s.playerDir = s.playerY < o.y ? DirDown : DirUp;
      else
        s.playerDir = o.x <= s.playerX ? DirLeft : DirRight;
    }
  }
  return false;
}

// ---- movers ----

bool WalkerEnemy(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart()) {
    o.x += DirDx[o.direction & 3];
    o.y += DirDy[o.direction & 3];
    // Traits are read after the move, so an arrow on the new cell sets the next step's direction,
    // and a hole there removes the walker before it can lose the player.
    const CellTraits& cell = TraitsOf(GetCell(board, o.x, o.y));
    if (cell.arrow >= 0) o.direction = cell.arrow;
    if (cell.hole) return Falls(o);
    if (PlayerHere(o)) KillPlayer();
  }
  return false;
}

bool BouncerEnemy(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart()) {
    o.y += o.direction == DirUp ? -1 : 1;
    // A bouncer entering a hole reverses instead of falling and is not removed; its next step
    // takes it back.
    if (IsHole(GetCell(board, o.x, o.y))) o.direction = o.direction == DirUp ? DirDown : DirUp;
    if (PlayerHere(o)) KillPlayer();
  }
  return false;
}

bool FlyerEnemy(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart()) {
    // A flyer ignores cells: one column left each step, and nothing here removes it.
    o.x -= 1;
    if (PlayerHere(o)) KillPlayer();
  }
  return false;
}

// ---- beams and the laser column ----

bool Beam(BoardObject& o) {
  if (FirstRun(o)) return false;
  if (o.frameCount == 0) PlayBoardSound(boardSounds.seLaser);
  // Charging counts frameCount 0 to 11, twelve frames. InView is never tested, so a beam charges
  // and fires out of view too; it fires at the next step start and is removed whether it hit or
  // not.
  if (o.frameCount / 3 <= 3) {
    o.frameCount += 1;
    return false;
  }
  if (IsStepStart()) {
    if (stageState.playerX == o.x && stageState.playerY >= o.y && !stageState.playerDead) {
      // Lets NoteDeath name the beam as the cause when the player burst is made, unless a hole,
      // gate or edge cause comes first.
      stageReport.beamHit = true;
      KillPlayer();
    }
    return true;
  }
  o.frameCount += 1;
  return false;
}

bool LaserColumn(BoardObject& o) {
  if (!InView(o) || FirstRun(o)) return false;
  if (IsStepStart()) {
    // Rows are fixed at 0 to 6. Example: phase 5 with four bridges makes row 5 a hole and rows 6,
    // 0, 1 and 2 '_'; rows 3 and 4 keep what earlier steps wrote.
    o.phase += 1;
    if (o.phase >= 7) o.phase = 0;
    SetCell(board, o.x, o.phase, '.');
    const int bridges = stageRun.playMode == 1 ? 2 : 4;
    for (int k = 1; k <= bridges; ++k) SetCell(board, o.x, (o.phase + k) % 7, '_');
  }
  return false;
}

// ---- one-shot kinds ----

bool Item(BoardObject& o) {
  if (FirstRun(o)) return false;
  if (IsStepStart() && PlayerHere(o)) {
    RequestBurst(BurstOfItem, o.x, o.y);
    PlayBoardSound(boardSounds.seItem);
    AddScorePoint();
    if (board.theme == Hub) {
      stageRun.hubItemTaken[HubItemSlot(o.x, o.y)] = true;
      // On the hub the item at (13, 3) also sets the exit code to '.'.
      if (o.x == 13 && o.y == 3) stageState.exitCode = '.';
    }
    // Enough for any unsigned 32-bit score: ten digits and the terminator.
    char score[16];
    snprintf(score, sizeof score, "%u", GetCurrentScore());
    EmitEvent(GameEvent::Item, score);
    return true;
  }
  return false;
}

bool ExitGate(BoardObject& o) {
  if (FirstRun(o)) return false;
  if (IsStepStart() && PlayerHere(o)) {
    stageState.exitCode = o.code;
    PlayBoardSound(boardSounds.seWarp);
    return true;
  }
  return false;
}

bool TriggerSwitch(BoardObject& o) {
  if (FirstRun(o)) return false;
  if (IsStepStart() && PlayerHere(o)) {
    // which 0 sets two arrows, 1 a 'p' at (64, 6), any other value a 'p' at (65, 0); SetCell drops
    // writes outside the grid.
    if (o.which == 0) {
      SetCell(board, 29, 3, '>');
      SetCell(board, 29, 5, '>');
    } else if (o.which == 1) {
      SetCell(board, 64, 6, 'p');
    } else {
      SetCell(board, 65, 0, 'p');
    }
    PlayBoardSound(boardSounds.seEnemyDied);
    return true;
  }
  return false;
}

bool SpeedPanel(BoardObject& o) {
  if (FirstRun(o)) return false;
  if (IsStepStart() && PlayerHere(o)) {
    stageState.scrollDivisor = o.divisor;
    // The camera aims five columns past the board's right edge at 64 units a column. Example:
    // StepPeriod 20 and divisor 2 give 1.6 units a frame, a column every 40 frames.
    viewState.cameraTargetX = static_cast<float>((board.width + 5) * 64);
    viewState.cameraTargetY = 0;
    viewState.cameraSpeed = (64.0f / static_cast<float>(StepPeriod())) / static_cast<float>(o.divisor);
    return true;
  }
  return false;
}

bool StarSwitch(BoardObject& o) {
  if (FirstRun(o)) return false;
  if (IsStepStart() && PlayerHere(o)) {
    const int total = board.width * board.height;
    // While any '*' remains the switch answers false and stays, so each later step start on it
    // checks again.
    for (int i = 0; i < total; ++i)
      if (board.cells[i] == '*') return false;
    BoardObject item;
    item.behaviour = Item;
    item.x = 16;
    item.y = 3;
    AppendObject(&objectList, item);
    RequestBurst(BurstOfEnemy, 16, 3);
    PlayBoardSound(boardSounds.seEnemyDied);
    return true;
  }
  return false;
}

// ---- the kinds ----

const ObjectKind ObjectKinds[] = {
    // behaviour, name, letters, sprite, enemy, kills only, touch only
    {StandEnemy, "StandEnemy", "SW@", 0, true, false, false},
    {BlockedStandEnemy, "BlockedStandEnemy", "D", 'd', true, false, false},
    {GunnerEnemy, "GunnerEnemy", "B", 'b', true, false, false},
    {MagnetEnemy, "MagnetEnemy", "H", 'h', false, false, false},
    {WalkerEnemy, "WalkerEnemy", "C", 'c', true, true, false},
    {BouncerEnemy, "BouncerEnemy", "I", 'i', true, true, false},
    {FlyerEnemy, "FlyerEnemy", "F", 'f', true, true, false},
    {Beam, "Beam", "", 'L', false, false, false},
    {LaserColumn, "LaserColumn", "L", 'l', false, false, false},
    {Item, "Item", "$", '$', false, false, true},
    {ExitGate, "ExitGate", "w", 0, false, false, true},
    {TriggerSwitch, "TriggerSwitch", "T", 0, false, false, true},
    {SpeedPanel, "SpeedPanel", "()[]", 0, false, false, true},
    {StarSwitch, "StarSwitch", "#", 0, false, false, true},
};
const int ObjectKindCount = static_cast<int>(sizeof ObjectKinds / sizeof ObjectKinds[0]);

const ObjectKind* KindOf(Behaviour behaviour) {
  for (const ObjectKind& kind : ObjectKinds)
    if (kind.behaviour == behaviour) return &kind;
  return nullptr;
}

const char* BehaviourName(Behaviour behaviour) {
  const ObjectKind* kind = KindOf(behaviour);
  return kind ? kind->name : "?";
}
