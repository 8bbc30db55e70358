/*
 * Turns motion configuration rows and clip lengths into per-animation lists of timed events, and
 * fires them at a sink as frame time passes. SetModel chooses the table by controller name, Play
 * selects and rewinds one animation's list, and Update advances that list. Without a table, Play
 * just records the name and Update does nothing, so SetModel has to find a controller first.
 * Tables pass between emitters through the Premier singleton, filed under the controller name.
 */
#include "host/avatar/animation_event_simulator.h"

#include <cctype>

#include "engine/assets/animation.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "host/logic/premier.h"

namespace lt {
namespace {

int g_tablesBuilt = 0;

AniEventObj Event(AniEventType type, float time, float p1 = 0, float p2 = 0, std::string sound = {}) {
  AniEventObj e;
  e.eventType = type;
  e.eventTime = time;
  e.fParam1 = p1;
  e.fParam2 = p2;
  e.strParam1 = std::move(sound);
  return e;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int AnimationEventSimulator::TablesBuilt() { return g_tablesBuilt; }

void AnimationEventSimulator::Create(AnimationEventSink* asm_) {
  m_asm = asm_;
  m_bIsStarting = true;
  SetModel();
  m_bIsStarting = false;
}

void AnimationEventSimulator::SetModel() {
  GameObject* owner = m_asm ? m_asm->EventOwner() : nullptr;
  Animator* animator = owner ? owner->GetComponentInChildren<Animator>(true) : nullptr;
  AnimatorController* controller = animator ? animator->runtimeAnimatorController() : nullptr;
  // Without a controller the present table and curModelName stay as they were.
  if (!controller) {
    if (!m_bIsStarting) Debug::Log("没有动画控制器" + (owner ? owner->name() : std::string()));
    return;
  }
  const std::string& name = controller->name();
  // Same controller and a table in hand: nothing is reset, so the running animation keeps its
  // progress.
  if (name == curModelName && events_) return;
  Premier& p = Premier::Instance();
  // The entry is created even when every clip loops, so a controller's clips are scanned once. For
  // a repeated clip name the first length counts.
  if (!p.aniLengthCache.count(name)) {
    std::map<std::string, float>& lengths = p.aniLengthCache[name];
    for (const AnimationClipInfo& clip : controller->clips())
      if (!clip.loop && !lengths.count(clip.name)) lengths[clip.name] = clip.length;
  }
  // Must come before curModelName changes, because Reset files the old table under the old name.
  Reset();
  curModelName = name;
  auto cached = p.aniEventObjCache.find(name);
  if (cached != p.aniEventObjCache.end() && !cached->second.empty()) {
    events_ = std::move(cached->second.back());
    cached->second.pop_back();
  } else {
    events_ = BuildTable(name);
  }
  FindCurrent();
}

void AnimationEventSimulator::FindCurrent() {
  current_ = nullptr;
  if (!events_) return;
  if (auto it = events_->find(current_animation_); it != events_->end()) current_ = &it->second;
}

std::shared_ptr<AniEventTable> AnimationEventSimulator::BuildTable(const std::string& controllerName) {
  ++g_tablesBuilt;
  Premier& p = Premier::Instance();
  auto table = std::make_shared<AniEventTable>();
  // Configuration rows are looked up by the lower-cased name, while both caches use the name
  // unchanged.
  if (auto rows = p.animation_events_ex.find(Lower(controllerName)); rows != p.animation_events_ex.end()) {
    for (const data::CreatureMotionConfigItem& row : rows->second) {
      // Creates the list even if the row adds no events; rows naming the same animation share one
      // list.
      std::vector<AniEventObj>& list = (*table)[row.animationname()];
      for (float t : row.damageframe())
        if (t >= 0) list.push_back(Event(AniEventType::Damage, t));
      const std::string where = std::to_string(row.id()) + " " + row.animationname();
      // Parallel arrays of unequal length drop the row's shake events only; its other events are
      // still added.
      if (row.shakeframe_size() != row.shakerange_size() || row.shakeframe_size() != row.shaketime_size()) {
        Debug::LogError("CreatureMotionConfig 震屏配置错误 " + where);
      } else {
        for (int i = 0; i < row.shakeframe_size(); ++i)
          if (row.shakeframe(i) >= 0)
            list.push_back(Event(AniEventType::Shake, row.shakeframe(i), row.shakerange(i), row.shaketime(i)));
      }
      if (row.soundframe_size() != row.soundfile_size()) {
        Debug::LogError("CreatureMotionConfig 声音配置错误 " + where);
      } else {
        for (int i = 0; i < row.soundframe_size(); ++i)
          if (row.soundframe(i) >= 0)
            list.push_back(Event(AniEventType::Sound, row.soundframe(i), 0, 0, row.soundfile(i)));
      }
      if (row.interruptframe() > 0) list.push_back(Event(AniEventType::Interrupted, row.interruptframe()));
    }
  }
  // End events are appended last, so when one long frame passes several times at once, the
  // configured events fire before the end.
  if (auto lengths = p.aniLengthCache.find(controllerName); lengths != p.aniLengthCache.end())
    for (const auto& [clip, length] : lengths->second) (*table)[clip].push_back(Event(AniEventType::End, length));
  return table;
}

void AnimationEventSimulator::Play(const std::string& a, float fSpeed) {
  current_animation_ = a;
  ++walk_;
  current_ = nullptr;
  if (!events_) return;
  auto it = events_->find(a);
  if (it == events_->end()) {
    // An unknown name ending in a digit falls back to variant 1, replacing every occurrence of
    // that digit: "attack3" becomes "attack1", and "hit2_2" becomes "hit1_1".
    if (a.empty() || !std::isdigit(static_cast<unsigned char>(a.back()))) return;
    std::string fallback;
    const char digit = a.back();
    for (char c : a) fallback += c == digit ? '1' : c;
    current_animation_ = fallback;
    it = events_->find(fallback);
    if (it == events_->end()) return;
  }
  current_ = &it->second;
  for (AniEventObj& e : it->second) {
    e.life_ = 0;
    e.fired_ = false;
    // Only the end event scales with speed: a 1.2 s clip at speed 2 ends after 0.6 s. A speed of
    // zero or less leaves the time unscaled.
    e.endlife_ = e.eventType == AniEventType::End && fSpeed > 0 ? e.eventTime / fSpeed : e.eventTime;
  }
}

void AnimationEventSimulator::Update() { Update(Time::deltaTime()); }

void AnimationEventSimulator::Update(float dt) {
  std::vector<AniEventObj>* list = current_;
  if (!events_ || !list) return;
  const uint64_t walk = walk_;
  for (size_t i = 0; i < list->size(); ++i) {
    AniEventObj& e = (*list)[i];
    if (e.fired_) continue;
    e.life_ += dt;
    if (e.life_ < e.endlife_) continue;
    // Marked before the handler runs, so a nested Update cannot fire it twice. Without a sink the
    // event is used up silently.
    e.fired_ = true;
    if (!m_asm) continue;
    switch (e.eventType) {
      case AniEventType::Damage:
        m_asm->OnAnimationHit();
        break;
      case AniEventType::Shake:
        m_asm->OnAnimationShake(e.fParam1, e.fParam2);
        break;
      case AniEventType::Sound:
        m_asm->OnAnimationSound(e.strParam1);
        break;
      case AniEventType::Interrupted:
        m_asm->OnAnimationInterrupted();
        break;
      case AniEventType::End:
        m_asm->OnAnimationEnd();
        break;
      default:
        break;
    }
    // A handler that played, reset or switched the model ends this walk: the list it started
    // (or the table) is no longer this emitter's current one. The table itself outlives the
    // walk: a given-back table waits in the shared cache.
    if (walk_ != walk) return;
  }
}

void AnimationEventSimulator::Reset() {
  current_animation_ = "idle";
  current_ = nullptr;
  ++walk_;
  if (events_) {
    // A table without a controller name has no cache key, so it is emptied instead of being given
    // back.
    if (curModelName.empty())
      events_->clear();
    else
      Premier::Instance().aniEventObjCache[curModelName].push_back(events_);
  }
  events_.reset();
  curModelName.clear();
}

}  // namespace lt
