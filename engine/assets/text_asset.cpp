/*
 * Moves the given bytes into a new TextAsset unparsed, so empty input is accepted.
 */
#include "engine/assets/text_asset.h"

namespace lt {

Handle<TextAsset> TextAsset::Decode(std::string bytes, std::string name) {
  Handle<TextAsset> t = MakeObject<TextAsset>();
  t->bytes_ = std::move(bytes);
  t->set_name(std::move(name));
  return t;
}

}  // namespace lt
