// The undo history: every command that changes the drawing is one step, kept as what
// it changed (the material it added and the material it took away, per layer, and
// the labels it added and removed), so a step costs memory in proportion to its
// change, not to the layout. Steps are geometry, not box indices: the extractor's
// cleaning merges, cuts and reorders the boxes without changing what is drawn, and
// a step undoes as well after it as before.
// The history follows the tables by comparing them with a copy of the drawing as it
// stood at the last step's end. The main loop closes a step after each command;
// Undo and Redo close the open one first, so a command called directly is a step
// too.
#pragma once

#include <cstdint>

namespace orb {

constexpr int kHistorySteps = 1000;  // the oldest step is forgotten beyond this

// Forgets every step and takes the tables as they are as the start of the history:
// start, New, Read.
void ResetHistory();
// Closes the open step: what changed in the tables since the last step's end becomes
// a step (nothing when nothing changed). A new step forgets what could be redone.
void CommitHistoryStep();
// Around work that reshapes the boxes without changing the drawing (the extractor's
// cleaning and fill): what the command changed before is kept for its step, and the
// reshaping itself is not a change.
void BeginReshape();
void EndReshape();

// Key U and button 15: takes back the last step, message 7 when there is none.
void Undo();
// Key Y: does again the step Undo took back last, message 7 when there is none.
void Redo();

// Goes up with every change of the drawing the history has seen (a step, an undo, a
// redo, a fresh start): what was found in the drawing at one value is stale at another.
long HistoryVersion();
// How many steps Undo and Redo could take now (tests and the status panel).
int UndoDepth();
int RedoDepth();
// The rectangles and labels the history holds, all steps together (tests check that
// a step costs in proportion to its change).
long HistoryRecordCount();

}  // namespace orb
