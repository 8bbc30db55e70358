/*
 * Parses a serialized protobuf message and copies it into plain structs, so callers need no
 * generated message types.
 */
#include "host/camera/camera_plot.h"

#include <stdexcept>

#include "host/camera/proto/camera_plot.pb.h"

namespace lt {

CameraPlot DecodeCameraPlot(const std::string& bytes, const std::string& name) {
  plot::CameraPlot msg;
  if (!msg.ParseFromString(bytes)) throw std::runtime_error("camera plot " + name + ": not a CameraPlot message");
  CameraPlot out;
  out.speed = msg.speed();
  out.point.reserve(static_cast<size_t>(msg.point_size()));
  for (const plot::Vertex& v : msg.point()) {
    PlotVertex p;
    p.fov = v.fov();
    p.alpha = v.alpha();
    p.beta = v.beta();
    p.distance = v.distance();
    // The values are matched by position, so their order must follow the field order of
    // PlotMonster.
    for (const plot::PlotMonster& m : v.monsters())
      p.monsters.push_back({m.monsterid(), m.x(), m.y(), m.z(), m.angle(), m.skillid()});
    // Moved so the monster list is not copied.
    out.point.push_back(std::move(p));
  }
  return out;
}

}  // namespace lt
