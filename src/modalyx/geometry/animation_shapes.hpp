// Mode-shape animation on the geometry: one entry per stored result with its complex value
// at the selected frequency (or its circle-fit resonance point), and the node displacements
// drawn for a phase.
#pragma once

#include <cstdint>
#include <vector>

#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/project/frf_result.hpp"

namespace geometry {

enum TAnimMode : std::int32_t { kAnimComplex = 0, kAnimReal = 1, kAnimImaginary = 2 };

inline constexpr float kAnimPhaseStep = 0.25132741228718345907f;  // 2π · 0.04 s

struct TAnim {
  double X = 0, Y = 0, Z = 0;     // saved node position
  double DX = 0, DY = 0, DZ = 0;  // displacement of the last drawing
  float Re = 0;
  float Im = 0;
  std::int32_t Point = 0;
  char Direction = 'X';
  char Sign = '+';
  NodeRef Node;  // null when the geometry has no node of that label
};

struct TAnimation {
  std::vector<TAnim> Anims;
  float AnimScaleFactor = 0;
  float MaxShapePhase = 0;
  float AnimPhase = 0;
  TAnimMode AnimMode = kAnimComplex;
};

// Builds the entries from the results (the roving side's descriptor) at the selected
// frequency. Nodes moved by an earlier drawing are put back first. When no shape can be
// computed (all values 0, or a selected line outside a result) the displacements are 0.
void CalculateAnimationShapes(TAnimation& animation, const TUNVImport& geometry,
                              const project::TFRFData& results, bool circleFitMode,
                              float selectedFrequency);
// Puts every node of the entries back to its saved position.
void ResetAnimation(TAnimation& animation);
// Moves the nodes to their deflection at phase φ (radians).
void DrawAnimation(TAnimation& animation, float phase, float animScale);
// The phase of the next 40 ms timer tick at `speed` Hz, kept within one turn.
float NextAnimPhase(float phase, float speed);

}  // namespace geometry
