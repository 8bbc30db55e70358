// The World: frame order (see world.h), roots, deferred destroys, scene replacement.
// Invariant: components_ holds every component added while this World exists, in the order
// added; entries leave it only at step 11 (or at shutdown), so a component destroyed mid-frame
// stays valid memory until the frame's walks are over.
#include "engine/scene/world.h"

#include <algorithm>
#include <chrono>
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
}  // namespace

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
  float d = unscaledDelta > 0 ? unscaledDelta : 0.0f;
  ++t.frameCount;
  t.unscaledDeltaTime = d;
  t.unscaledTime += d;
  t.realtimeSinceStartup += d;
  t.deltaTime = std::min(d, t.maximumDeltaTime) * t.timeScale;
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
  AdvanceTime(unscaledDelta);                   // 1
  Input::BeginFrame();                          // 2
  WebSystem::Get().Poll();                      // 3
  if (t.fixedDeltaTime > 0) {                   // 4
    float frameDelta = t.deltaTime;
    while (t.fixedTime + t.fixedDeltaTime <= t.time + 1e-6f) {
      t.fixedTime += t.fixedDeltaTime;
      t.deltaTime = t.fixedDeltaTime;  // what FixedUpdate reads as its delta
      RunPhase(&Component::FixedUpdate, "FixedUpdate");
    }
    t.deltaTime = frameDelta;
  }
  StartPass();                                  // 5
  RunPhase(&Component::Update, "Update");       // 6
  TickTasks(static_cast<int>(TaskPhase::Update));  // 7
  RunPhase(&Component::LateUpdate, "LateUpdate");  // 8
  GUI::BeginFrame();                            // 9
  RunPhase(&Component::OnGUI, "OnGUI");
  TickTasks(static_cast<int>(TaskPhase::EndOfFrame));  // 10
  FlushDestroys();                              // 11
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
  int frame = MutableTimeState().frameCount;
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Handle<Component> c = components_[i];
    if (!c || c->started_ || !c->awoken_ || c->added_frame_ >= frame || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    detail::CallHandler(c.raw(), "Start", [&c] { c->Start(); });
  }
}

void World::RunPhase(void (Component::*fn)(), const char* handler) {
  size_t n = components_.size();  // components added during the pass wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    Handle<Component> c = components_[i];
    if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
    detail::CallHandler(c.raw(), handler, [&c, fn] { (c.raw()->*fn)(); });
  }
}

void World::TickTasks(int phase) {
  const TimeState& t = MutableTimeState();
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Handle<Component> c = components_[i];
    if (!c) continue;
    auto* b = dynamic_cast<Behaviour*>(c.raw());
    if (!b || b->tasks().count() == 0 || !b->gameObject() || !b->gameObject()->activeInHierarchy()) continue;
    b->tasks().Tick(static_cast<TaskPhase>(phase), t.time, t.realtimeSinceStartup);
  }
}

void World::FlushDestroys() {
  // OnDestroy handlers may Destroy more objects: those go in this frame too (within reason).
  for (int round = 0; round < 64 && !pending_destroy_.empty(); ++round) {
    std::vector<Handle<Object>> batch;
    batch.swap(pending_destroy_);
    for (const Handle<Object>& o : batch) DestroyImmediate(o.raw());
  }
  std::erase_if(components_, [](const Handle<Component>& c) { return !c; });
}

void World::AddRoot(GameObject* go) {
  if (!go) return;
  if (std::find(roots_.begin(), roots_.end(), go) == roots_.end()) roots_.push_back(Handle<GameObject>(go));
}

void World::RemoveRoot(GameObject* go) {
  auto it = std::find(roots_.begin(), roots_.end(), go);
  if (it == roots_.end()) return;
  Handle<GameObject> keep = *it;  // the last owner may be this entry
  roots_.erase(it);
}

void World::MoveRoot(GameObject* go, bool toFront) {
  auto it = std::find(roots_.begin(), roots_.end(), go);
  if (it == roots_.end()) return;
  Handle<GameObject> h = *it;
  roots_.erase(it);
  if (toFront) {
    roots_.insert(roots_.begin(), h);
  } else {
    roots_.push_back(h);
  }
}

void World::DontDestroyOnLoad(GameObject* go) {
  if (!go || !go->alive()) return;
  GameObject* root = go->transform()->root()->gameObject();
  if (root) root->dont_destroy_on_load_ = true;
}

void World::ReplaceScene(const std::string& sceneName, bool notify) {
  std::vector<Handle<GameObject>> doomed;
  for (const Handle<GameObject>& r : roots_)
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
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Handle<Component> c = components_[i];
    if (!c || !c->awoken_ || !c->isActiveAndEnabled()) continue;
    detail::CallHandler(c.raw(), "OnApplicationFocus", [&c, focus] { c->OnApplicationFocus(focus); });
  }
}

void World::Track(Component* c) {
  c->added_frame_ = MutableTimeState().frameCount;
  components_.push_back(Handle<Component>(c));
}

void World::DeferDestroy(Object* o) {
  if (o && o->alive()) pending_destroy_.push_back(Handle<Object>(o));
}

void World::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Every root goes, surviving ones included; then whatever was queued for destruction.
  for (int round = 0; round < 64 && !roots_.empty(); ++round) {
    std::vector<Handle<GameObject>> roots = roots_;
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
  components_.clear();
  WebSystem::Get().Shutdown();
}

}  // namespace lt
