// A dictionary that owns its values: a value is destroyed when its entry is removed or
// replaced, when the dictionary is cleared, and when the dictionary goes. Lookups lend.
// Keys compare exactly, code unit by code unit; entries enumerate in ordinal key order.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "platform/rtl/exceptions.h"

template <typename Key, typename Value>
class TObjectDictionary {
 public:
  using Map = std::map<Key, std::unique_ptr<Value>>;

  // Fails with "Duplicates not allowed" when the key is present; the value is then destroyed.
  void Add(const Key& key, std::unique_ptr<Value> value) {
    auto [it, inserted] = fItems.try_emplace(key, nullptr);
    if (!inserted) throw EListError(rtl_consts::SGenericDuplicateItem);
    it->second = std::move(value);
  }

  void AddOrSetValue(const Key& key, std::unique_ptr<Value> value) { fItems[key] = std::move(value); }

  // Fails with "Item not found" when the key is absent.
  Value& operator[](const Key& key) const {
    auto it = fItems.find(key);
    if (it == fItems.end()) throw EListError(rtl_consts::SGenericItemNotFound);
    return *it->second;
  }

  bool ContainsKey(const Key& key) const { return fItems.count(key) != 0; }
  void Remove(const Key& key) { fItems.erase(key); }
  void Clear() { fItems.clear(); }
  size_t Count() const { return fItems.size(); }

  typename Map::const_iterator begin() const { return fItems.begin(); }
  typename Map::const_iterator end() const { return fItems.end(); }

 private:
  Map fItems;
};
