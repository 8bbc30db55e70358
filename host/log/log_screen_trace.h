// The on-screen trace: queued lines drawn as GUI labels, one per row, in the middle five sixths
// of the screen. The row layout is taken from the screen size once, at Init. Tick trims the
// queue towards the row count by at most 7 of the oldest lines per frame, so after a burst the
// rows show the oldest pending lines until the trimming has caught up.
//
// Frame thread only (AddLog, Tick and Draw); the queue has no lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/gui/gui.h"
#include "host/log/log_trace.h"

namespace lt {

class LogScreenTrace : public LogTrace {
 public:
  static constexpr float kScreenShare = 0.8333333f;  // the rows fill this share of the height
  static constexpr float kRowHeight = 14;
  static constexpr int kFontSize = 14;
  static constexpr size_t kMaxDropsPerTick = 7;

  LogScreenTrace();

  LogTraceType Type() const override { return LogTraceType::Screen; }
  bool Init() override;
  void AddLog(LogTraceNode node) override;
  void Tick() override;
  void Draw() override;

  // Read-only views for the diagnostics overlay's tests.
  uint8_t RowCount() const { return m_nRectCount; }
  const std::vector<Rect>& Rows() const { return m_RectList; }
  const std::optional<GUIStyle>& StyleOf(uint8_t level) const;
  const std::deque<LogTraceNode>& Queue() const { return m_ShowList; }

 private:
  std::string_view SPLIT;                              // the line-break characters
  std::array<std::optional<GUIStyle>, 5> m_StyleList;  // by level; empty: default skin
  std::vector<Rect> m_RectList;
  uint8_t m_nRectCount = 0;
  std::deque<LogTraceNode> m_ShowList;
};

}  // namespace lt
