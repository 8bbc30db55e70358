// Asset: the base of every loaded asset (text, texture, audio clip, animation controller,
// atlas, font, template). An asset is an Object held by Handle, named after the entry it was
// decoded from, and immutable once decoded: decoding either yields a complete asset or throws
// AssetError, never a half-filled one.
//
// Decoders take the bytes and the asset's name only (the name is for messages and becomes the
// asset's name); where the bytes come from (a bundle, a file, a test) is the caller's affair.
// Every decoder treats its bytes as hostile: lengths are checked against the buffer before
// use, and allocations driven by a size field are capped.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace lt {

// A decoding or instantiation fault; the message names the asset and the offset or field.
class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Asset : public Object {
  LT_OBJECT(Asset)
};

// Registers the asset types (Asset, TextAsset, Texture2D, AudioClip, AnimatorController,
// Atlas, Font, Template) and the Animator component with the type registry; also registers
// the scene's component types first. Idempotent.
void RegisterAssetTypes();

namespace detail {
// "name: what" — the one prefix every asset message starts with.
[[noreturn]] void ThrowAsset(std::string_view asset, std::string_view what);
}  // namespace detail

}  // namespace lt
