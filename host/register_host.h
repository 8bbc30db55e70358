// The host's start-up: every host folder's component types and script classes, in the order
// a run needs them (the script runtime first, the boot folder last). Call once, after the
// World exists and before the start scene is built or a script state is created.
#pragma once

namespace lt {

void RegisterHost();

}  // namespace lt
