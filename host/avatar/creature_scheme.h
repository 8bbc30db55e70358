// The creature and monster tables: loaders that decode a descriptor-bundle entry ("Creature",
// "Monster") once and index its rows by ID. The host reads no field but ID; scripts give the
// others their meaning.
//
// Load() decodes at most once per loader. Unlike a loader that reports success regardless, a
// table that is missing from the bundle or does not decode gives false with an error line
// naming the table, and stays unloaded so a later Load() (after the bundle opens) tries again.
// Of several rows with one ID the last in the file wins.
//
// Frame thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "host/data/proto/creature.pb.h"
#include "host/data/proto/monster.pb.h"

namespace lt {

template <class Root>
class TableScheme {
 public:
  using Item = typename Root::Item;

  bool Load();
  // The row with that ID, or nullptr when no row has it (or the table is not loaded).
  const Item* GetItem(int id) const;
  bool IsLoaded() const { return data_ != nullptr; }
  // Forgets the decoded table (tests, and content that changed under the process).
  void Unload() {
    data_.reset();
    id_index_map_.clear();
  }
  // The number of times the bytes were decoded.
  int DecodeCount() const { return decodes_; }

  std::unique_ptr<Root> data_;
  std::map<int, int> id_index_map_;  // ID -> position in data_->items() (0-based)

 protected:
  explicit TableScheme(std::string entry) : entry_(std::move(entry)) {}

 private:
  std::string entry_;
  int decodes_ = 0;
};

class CreatureScheme : public TableScheme<data::Creature> {
 public:
  CreatureScheme() : TableScheme("Creature") {}
  static CreatureScheme& Instance();
};

class MonsterScheme : public TableScheme<data::Monster> {
 public:
  MonsterScheme() : TableScheme("Monster") {}
  static MonsterScheme& Instance();
};

}  // namespace lt
