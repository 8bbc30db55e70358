// The World: frame order (see world.h), roots, deferred destroys, scene replacement.
// Invariant: components_ holds every component added while this World exists, in the order
// added; entries leave it only at step 11 (or at shutdown), so a component destroyed mid-frame
// stays valid memory until the frame's walks are over. The phase lists hold a subset of it in
// the same order; an entry there becomes empty (and the list is packed after the pass) when
// its component is found dead or idle in that phase.
#include "engine/scene/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/web/web_request.h"

namespace lt {

namespace {
World* g_world = nullptr;
void DeferToWorld(Object* o) {
  if (g_world) {
    g_world->DeferDestroy(o);
  } else {
    DestroyImmediate(o);
  }
}
double WallSeconds() { return Clock::MonotonicSeconds(); }
std::vector<World::FrameSystem>& FrameSystems() {
  static std::vector<World::FrameSystem> systems;
  return systems;
}
}  // namespace

void World::SetFrameSystem(FrameSystem fn) {
  auto& systems = FrameSystems();
  if (fn && std::find(systems.begin(), systems.end(), fn) == systems.end()) systems.push_back(fn);
}

World::World() {
  if (g_world) throw std::logic_error("a World exists already");
  g_world = this;
  MutableTimeState() = TimeState{};
  Input::Reset();
  Debug::SetFrameThread();
  RegisterComponentTypes();
  SetDeferredDestroyHook(&DeferToWorld);
}

World::~World() {
  if (!shut_down_) Shutdown();
  SetDeferredDestroyHook(nullptr);
  g_world = nullptr;
}

World& World::Current() {
  if (!g_world) throw std::logic_error("no World exists");
  return *g_world;
}

bool World::Exists() { return g_world != nullptr; }

void World::AdvanceTime(float unscaledDelta) {
  TimeState& t = MutableTimeState();
  double d = unscaledDelta > 0 && std::isfinite(unscaledDelta) ? unscaledDelta : 0.0;
  ++t.frameCount;
  t.unscaledDeltaTime = d;
  t.unscaledTime += d;
  t.realtimeSinceStartup += d;
  t.deltaTime = std::min(d, static_cast<double>(t.maximumDeltaTime)) * t.timeScale;
  t.time += t.deltaTime;
}

void World::Step(float unscaledDelta) {
  if (shut_down_) return;
  if (stepping_) throw std::logic_error("World::Step called from inside a frame");
  stepping_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{stepping_};
  TimeState& t = MutableTimeState();
  AdvanceTime(unscaledDelta);                                  // 1
  Input::BeginFrame(static_cast<float>(t.unscaledDeltaTime));  // 2
  WebSystem::Get().Poll();                                     // 3
  if (t.fixedDeltaTime > 0) {                                  // 4
    double frameDelta = t.deltaTime;
    int steps = 0;
    while (t.fixedTime + t.fixedDeltaTime <= t.time + 1e-6) {
      if (Application::StopRequested()) break;  // the run is ending: leave the backlog
      if (steps++ == t.maximumFixedStepsPerFrame) {
        t.fixedTime = t.time;  // too far behind to catch up: drop the backlog (see TimeState)
        break;
      }
      t.fixedTime += t.fixedDeltaTime;
      t.deltaTime = t.fixedDeltaTime;  // what FixedUpdate reads as its delta
      RunPhase(kFixedUpdate, &Component::FixedUpdate, "FixedUpdate");
    }
    t.deltaTime = frameDelta;
  }
  for (FrameSystem system : FrameSystems()) {
    try {
      system();
    } catch (const std::exception& e) {
      Debug::LogException(e.what(), "frame system");
    }
  }
  StartPass();                                                  // 5
  RunPhase(kUpdate, &Component::Update, "Update");              // 6
  TickTasks(static_cast<int>(TaskPhase::Update));               // 7
  RunPhase(kLateUpdate, &Component::LateUpdate, "LateUpdate");  // 8
  GUI::BeginFrame();                                            // 9
  RunPhase(kOnGUI, &Component::OnGUI, "OnGUI");
  TickTasks(static_cast<int>(TaskPhase::EndOfFrame));  // 10
  FlushDestroys();                                     // 11
}

void World::RunFrame() {
  int fps = Application::targetFrameRate();
  double now = WallSeconds();
  if (fps > 0 && last_wall_ >= 0) {
    double wait = last_wall_ + 1.0 / fps - now;
    if (wait > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(wait));
      now = WallSeconds();
    }
  }
  float delta = last_wall_ < 0 ? (fps > 0 ? 1.0f / fps : 0.0f) : static_cast<float>(now - last_wall_);
  last_wall_ = now;
  Step(delta);
}

void World::StartPass() {
  // Only the components still waiting for Start are looked at (in the order they were added);
  // one that started or went away leaves the list.
  int frame = MutableTimeState().frameCount;
  size_t n = unstarted_.size();  // components added by a Start wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    Component* c = unstarted_[i].raw();
    if (!c->alive() || c->started_ || !c->awoken_ || c->added_frame_ >= frame || !c->isActiveAndEnabled()) continue;
    Handle<Component> keep(c);
    c->started_ = true;
    detail::CallHandler(c, "Start", [c] { c->Start(); });
  }
  std::erase_if(unstarted_, [](const Handle<Component>& c) { return !c || c->started_; });
}

void World::RunPhase(Phase phase, void (Component::*fn)(), const char* handler) {
  static constexpr unsigned char kIdleBit[kPhases] = {Component::kIdleFixedUpdate, Component::kIdleUpdate,
                                                      Component::kIdleLateUpdate, Component::kIdleOnGUI};
  std::vector<Handle<Component>>& list = phases_[phase];
  const unsigned char idle = kIdleBit[phase];
  bool dropped = false;
  size_t n = list.size();  // components added during the pass wait for the next frame
  // With many components every entry is a cache miss for the component and another for its
  // object, so both are fetched a few entries ahead.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    if (i + 2 * kAhead < list.size()) __builtin_prefetch(list[i + 2 * kAhead].raw());
    if (i + kAhead < list.size() && list[i + kAhead].raw()) __builtin_prefetch(list[i + kAhead].raw()->game_object_);
    Component* c = list[i].raw();
    if (!c) continue;
    if (!c->alive() || (c->idle_phases_ & idle)) {
      list[i] = Handle<Component>();  // components_ still holds it until step 11
      dropped = true;
      continue;
    }
    if (!c->started_ || !c->isActiveAndEnabled()) continue;
    Handle<Component> keep(c);  // its handler may drop every other reference
    detail::CallHandler(c, handler, [c, fn] { (c->*fn)(); });
    if (c->idle_phases_ & idle) {
      if (i < list.size() && list[i].raw() == c) list[i] = Handle<Component>();
      dropped = true;
    }
  }
  if (dropped) std::erase_if(list, [](const Handle<Component>& h) { return h.raw() == nullptr; });
}

void World::TickTasks(int phase) {
  const TimeState& t = MutableTimeState();
  // The hosts in component order, as a walk over every component would meet them: a host
  // registered during the pass is met when it comes after the current one and was added
  // before the pass began (AddTaskHost keeps ticking_index_ on the current entry).
  const long long bound = next_track_;
  for (ticking_index_ = 0; ticking_index_ < task_hosts_.size(); ++ticking_index_) {
    Handle<Behaviour> b = task_hosts_[ticking_index_];
    if (!b || b->track_seq_ >= bound) continue;
    if (b->tasks().count() == 0 || !b->gameObject() || !b->gameObject()->activeInHierarchy()) continue;
    b->tasks().Tick(static_cast<TaskPhase>(phase), t.time, t.realtimeSinceStartup);
  }
  ticking_index_ = kNotTicking;
  std::erase_if(task_hosts_, [](const Handle<Behaviour>& b) {
    if (b && b->tasks().count() > 0) return false;
    b.raw()->task_host_ = false;
    return true;
  });
}

void World::AddTaskHost(Behaviour* b) {
  if (!b || b->task_host_ || b->track_seq_ < 0) return;
  b->task_host_ = true;
  auto at = std::upper_bound(task_hosts_.begin(), task_hosts_.end(), b->track_seq_,
                             [](long long seq, const Handle<Behaviour>& h) { return seq < h->track_seq_; });
  size_t pos = static_cast<size_t>(at - task_hosts_.begin());
  task_hosts_.insert(at, Handle<Behaviour>(b));
  if (ticking_index_ != kNotTicking && pos <= ticking_index_) ++ticking_index_;
}

void World::FlushDestroys() {
  // OnDestroy handlers may Destroy more objects: those go in this frame too (within reason).
  for (int round = 0; round < 64 && !pending_destroy_.empty(); ++round) {
    std::vector<Handle<Object>> batch;
    batch.swap(pending_destroy_);
    for (const Handle<Object>& o : batch) DestroyImmediate(o.raw());
  }
  // Only the destroyed components are looked at: a frame without destruction walks nothing.
  std::vector<Handle<Component>> gone;
  gone.swap(gone_);
  for (const Handle<Component>& c : gone) components_.remove(c.raw());
}

void World::AddRoot(GameObject* go) {
  if (!go || roots_.IndexOf(go) != decltype(roots_)::kNone) return;
  roots_.push_back(Handle<GameObject>(go));
}

void World::RemoveRoot(GameObject* go) {
  if (!go) return;
  Handle<GameObject> keep = roots_.remove(go);  // the last owner may be this entry: dropped last
}

const std::vector<Handle<GameObject>>& World::roots() const { return roots_.items(); }

int World::RootIndex(const GameObject* go) const {
  size_t i = go ? roots_.IndexOf(go) : decltype(roots_)::kNone;
  return i == decltype(roots_)::kNone ? 0 : static_cast<int>(i);
}

void World::MoveRoot(GameObject* go, bool toFront) {
  if (!go) return;
  Handle<GameObject> h = roots_.remove(go);
  if (!h.raw()) return;
  if (toFront) {
    roots_.push_front(std::move(h));
  } else {
    roots_.push_back(std::move(h));
  }
}

void World::DontDestroyOnLoad(GameObject* go) {
  if (!go || !go->alive()) return;
  GameObject* root = go->transform()->root()->gameObject();
  if (root) root->dont_destroy_on_load_ = true;
}

void World::ReplaceScene(const std::string& sceneName, bool notify) {
  std::vector<Handle<GameObject>> doomed;
  for (const Handle<GameObject>& r : roots_.items())
    if (r && !r->dont_destroy_on_load_) doomed.push_back(r);
  for (const Handle<GameObject>& r : doomed) DestroyImmediate(r.raw());
  scene_name_ = sceneName;
  if (notify) NotifySceneLoaded();
}

int World::AddSceneLoadedListener(std::function<void(const std::string&)> fn) {
  int id = next_listener_++;
  scene_listeners_.emplace_back(id, std::move(fn));
  return id;
}

void World::RemoveSceneLoadedListener(int id) {
  std::erase_if(scene_listeners_, [id](const auto& l) { return l.first == id; });
}

void World::NotifySceneLoaded() {
  auto listeners = scene_listeners_;  // a listener may add or remove listeners
  for (const auto& [id, fn] : listeners) {
    try {
      fn(scene_name_);
    } catch (const std::exception& e) {
      Debug::LogException(e.what(), "scene-loaded listener");
    }
  }
}

void World::SetApplicationFocus(bool focus) {
  const std::vector<Handle<Component>> all = components_.items();  // handlers may add components
  for (const Handle<Component>& c : all) {
    if (!c || !c->awoken_ || !c->isActiveAndEnabled()) continue;
    detail::CallHandler(c.raw(), "OnApplicationFocus", [&c, focus] { c->OnApplicationFocus(focus); });
  }
}

void World::Track(Component* c) {
  c->added_frame_ = MutableTimeState().frameCount;
  c->track_seq_ = next_track_++;
  components_.push_back(Handle<Component>(c));
  unstarted_.push_back(Handle<Component>(c));
  for (std::vector<Handle<Component>>& list : phases_) list.push_back(Handle<Component>(c));
}

void World::Untrack(Component* c) {
  if (shut_down_) return;
  gone_.push_back(Handle<Component>(c));
}

void World::DeferDestroy(Object* o) {
  if (o && o->alive()) pending_destroy_.push_back(Handle<Object>(o));
}

void World::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Every root goes, surviving ones included; then whatever was queued for destruction.
  for (int round = 0; round < 64 && !roots_.empty(); ++round) {
    std::vector<Handle<GameObject>> roots = roots_.items();
    for (const Handle<GameObject>& r : roots) {
      DestroyImmediate(r.raw());
      RemoveRoot(r.raw());
    }
  }
  for (int round = 0; round < 64 && !pending_destroy_.empty(); ++round) {
    std::vector<Handle<Object>> batch;
    batch.swap(pending_destroy_);
    for (const Handle<Object>& o : batch) DestroyImmediate(o.raw());
  }
  pending_destroy_.clear();
  for (const Handle<Behaviour>& b : task_hosts_) b.raw()->task_host_ = false;
  task_hosts_.clear();
  unstarted_.clear();
  for (std::vector<Handle<Component>>& list : phases_) list.clear();
  gone_.clear();
  components_.clear();
  WebSystem::Get().Shutdown();
}

}  // namespace lt
