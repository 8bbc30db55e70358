#include "host/log/log_screen_trace.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/screen.h"

namespace lt {

namespace {
const std::optional<GUIStyle> kNoStyle;

GUIStyle LabelStyle(Color c) {
  GUIStyle s;
  s.normal.textColor = c;
  s.normal.hasBackground = false;
  s.fontSize = LogScreenTrace::kFontSize;
  return s;
}
}  // namespace

LogScreenTrace::LogScreenTrace() : SPLIT("\n") {}

bool LogScreenTrace::Init() {
  m_StyleList[static_cast<size_t>(LogType::Error)] = LabelStyle(Color(1, 0, 0));
  m_StyleList[static_cast<size_t>(LogType::Warning)] = LabelStyle(Color(1, 1, 0));
  m_StyleList[static_cast<size_t>(LogType::Log)] = LabelStyle(Color(0, 1, 0));
  m_StyleList[static_cast<size_t>(LogType::Exception)] = LabelStyle(Color(1, 0, 0));
  // Assert keeps no style: its lines draw with the default skin.

  const float h = static_cast<float>(Screen::height());
  const float w = static_cast<float>(Screen::width());
  const float area = h * kScreenShare;
  // The count lives in one byte; a screen taller than about 4300 pixels would otherwise wrap
  // it to a handful of rows, so it saturates at 255.
  const float rows = std::min(area / kRowHeight, 255.0f);
  m_nRectCount = static_cast<uint8_t>(rows);
  m_RectList.clear();
  m_RectList.reserve(m_nRectCount);
  const float top = (h - area) * 0.5f;
  for (int i = 0; i < m_nRectCount; ++i) m_RectList.emplace_back(20.0f, top + kRowHeight * i, w - 40.0f, kRowHeight);
  return true;
}

void LogScreenTrace::AddLog(LogTraceNode node) {
  std::string_view text = node.msg;
  // Every piece is its own row, empty ones included: "a\nb\n" is "a", "b" and "".
  for (;;) {
    size_t cut = text.find_first_of(SPLIT);
    m_ShowList.push_back({node.type, std::string(text.substr(0, cut))});
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
}

void LogScreenTrace::Tick() {
  for (size_t dropped = 0; dropped < kMaxDropsPerTick && m_ShowList.size() > m_nRectCount; ++dropped)
    m_ShowList.pop_front();
}

const std::optional<GUIStyle>& LogScreenTrace::StyleOf(uint8_t level) const {
  // A level outside the five known ones draws like Assert rather than reading past the table.
  return level < m_StyleList.size() ? m_StyleList[level] : kNoStyle;
}

void LogScreenTrace::Draw() {
  size_t row = 0;
  for (const LogTraceNode& node : m_ShowList) {
    if (row >= m_RectList.size()) break;
    const auto& style = StyleOf(node.type);
    if (style)
      GUI::Label(m_RectList[row], node.msg, *style);
    else
      GUI::Label(m_RectList[row], node.msg);
    ++row;
  }
}

}  // namespace lt
