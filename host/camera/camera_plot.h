// The camera plot file (message CameraPlot): camera placements in playing order, each with the
// monsters shown at that moment, and a speed. The host decodes it for the scripts that stage
// camera sequences; nothing in the host plays it. Decoded lists are always present (empty
// when the file has none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lt {

struct PlotMonster {
  int32_t monsterId = 0;
  float x = 0, y = 0, z = 0, angle = 0;
  int32_t skillId = 0;
};

struct PlotVertex {
  float fov = 0, alpha = 0, beta = 0, distance = 0;
  std::vector<PlotMonster> monsters;
};

struct CameraPlot {
  std::vector<PlotVertex> point;
  float speed = 0;
};

// Throws std::runtime_error "camera plot <name>: not a CameraPlot message" for bytes that do
// not parse.
CameraPlot DecodeCameraPlot(const std::string& bytes, const std::string& name = "bytes");

}  // namespace lt
