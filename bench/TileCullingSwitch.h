#pragma once
// A switch for the culling that a benchmark variant puts in place of the
// tile lists' depth step, defined by the variants that can stand aside
// (ExactTileLists.cpp): the moving-lights benchmark then times the lists of
// the footprints alone beside the culled ones in one process.

// While off, the lists stay as the footprints made them; on at the start.
void setTileCulling(bool on);
