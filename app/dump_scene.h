// The scene as JSON (`lanthorn --dump-scene FILE`), for a person or a tool looking inside a
// running game: every object of the world with its name, tag, layer, active flags, world
// position and its components, each with the fields its type declares in the engine's type
// registry (what scripts read and write on it), and the object's children in order.
//
//   {"frame": 120, "scene": "Start", "objects": [
//     {"name": "Logic", "id": 7, "tag": "Untagged", "layer": 0, "activeSelf": true,
//      "activeInHierarchy": true, "position": [0, 0, 0],
//      "components": [{"type": "Transform", "fields": {"localPosition": [0, 0, 0], ...}},
//                     {"type": "LuaMonoBehavior", "fields": {"enabled": true, ...}}],
//      "children": [...]}]}
//
// The walk keeps its own stack and carries each parent's world matrix and active state down,
// so a hierarchy of any depth is written in time proportional to its size without deep
// recursion. Text is written as valid UTF-8 JSON (bytes that are not UTF-8 become U+FFFD);
// numbers that are not finite are written as null.
#pragma once

#include <csignal>
#include <iosfwd>
#include <string>

namespace lt::app {

// Writes the current world (nothing but an empty object list when there is none).
void WriteSceneJson(std::ostream& out);

// Writes the scene to `path` through a file beside it and a rename, so that a reader never
// sees half a dump. False with `error` set when the file cannot be written.
bool DumpSceneToFile(const std::string& path, std::string& error);

// SIGUSR1 asks for a dump; the frame loop takes the request between frames.
void InstallSceneDumpSignal();
bool TakeSceneDumpRequest();

}  // namespace lt::app
