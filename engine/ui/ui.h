// The UI widget toolkit in one include: widgets and panels, controls, events and touches,
// tweens, scroll views. Call RegisterUITypes() once before loading templates or adding
// toolkit components by type name.
#pragma once

#include "engine/ui/controls.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/tweens.h"
#include "engine/ui/ui_events.h"
#include "engine/ui/widgets.h"
