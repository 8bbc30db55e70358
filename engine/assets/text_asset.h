// TextAsset: a script, descriptor file or table as it was stored: the bytes unchanged, and the
// same bytes as text (byte string; no encoding is assumed or checked).
#pragma once

#include <string>

#include "engine/assets/asset.h"

namespace lt {

class TextAsset : public Asset {
  LT_OBJECT(TextAsset)
 public:
  static Handle<TextAsset> Decode(std::string bytes, std::string name);

  const std::string& bytes() const { return bytes_; }
  const std::string& text() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace lt
