/*
 * Decodes a descriptor-bundle entry into a protobuf table and answers row lookups by ID. Load()
 * fills the table and the ID-to-position index together, and GetItem() goes through the index into
 * the table. Instance() gives one shared loader for each of the two tables.
 */
#include "host/avatar/creature_scheme.h"

#include <optional>

#include "engine/core/log.h"
#include "host/log/log_center.h"
#include "host/logic/logic_services.h"

namespace lt {

template <class Root>
bool TableScheme<Root>::Load() {
  if (data_) return true;
  const std::string file = entry_ + ".pb";
  DescriptorSource* source = Service<DescriptorSource>::Find();
  std::optional<std::string> bytes = source ? source->ReadDescriptor(entry_) : std::nullopt;
  if (!bytes) {
    Debug::LogError(file + ": not in the descriptor bundle");
    return false;
  }
  auto table = std::make_unique<Root>();
  ++decodes_;
  // Parsing goes into a local table, so a failed decode leaves data_ null; the attempt still
  // counts in DecodeCount().
  if (!table->ParseFromString(*bytes)) {
    Debug::LogError(file + ": the table does not decode (" + std::to_string(bytes->size()) + " bytes)");
    return false;
  }
  id_index_map_.clear();
  for (int i = 0; i < table->items_size(); ++i) id_index_map_[table->items(i).id()] = i;
  data_ = std::move(table);
  LogCenter::LogWarning(file + "加载完毕");
  return true;
}

template <class Root>
const typename Root::Item* TableScheme<Root>::GetItem(int id) const {
  if (!data_) return nullptr;
  auto it = id_index_map_.find(id);
  if (it == id_index_map_.end()) return nullptr;
  return &data_->items(it->second);
}

// The member bodies are in this source file, so a further table type needs its own line here to
// link.
template class TableScheme<data::Creature>;
template class TableScheme<data::Monster>;

CreatureScheme& CreatureScheme::Instance() {
  static CreatureScheme scheme;
  return scheme;
}

MonsterScheme& MonsterScheme::Instance() {
  static MonsterScheme scheme;
  return scheme;
}

}  // namespace lt
