#include "platform/ini_sections.h"

#include <utility>

#include "platform/cp1252.h"

namespace korvane {
namespace {

// About 10 to 20 KiB of text: a change re-joins one block, and a file of
// thousands of sections is written in a few hundred pieces.
constexpr size_t kBlockSections = 64;
constexpr std::string_view kBetweenSections = "\r\n";

std::string SectionText(const IniSections::Section& section) {
  std::string text;
  text.append("[").append(section.name).append("]\r\n");
  for (const IniSections::Entry& entry : section.entries) {
    text.append(entry.key).append("=").append(entry.value).append("\r\n");
  }
  return Utf8ToCp1252(text);
}

}  // namespace

IniSections::IniSections(std::vector<SectionPtr> sections) { Assign(std::move(sections)); }

void IniSections::Assign(std::vector<SectionPtr> sections) {
  blocks_.clear();
  for (SectionPtr& section : sections) {
    if (blocks_.empty() || blocks_.back()->sections.size() >= kBlockSections) {
      blocks_.push_back(std::make_shared<Block>());
    }
    Block& block = *blocks_.back();
    block.sections.push_back(std::move(section));
    ++block.live;
  }
  RebuildIndex();
}

void IniSections::RebuildIndex() {
  index_.clear();
  for (uint32_t b = 0; b < blocks_.size(); ++b) {
    const auto& sections = blocks_[b]->sections;
    for (uint32_t s = 0; s < sections.size(); ++s) {
      if (sections[s]) index_.emplace(sections[s]->folded, Location{b, s});
    }
  }
}

const IniSections::Section* IniSections::Find(std::string_view folded) const {
  const auto it = index_.find(folded);
  return it == index_.end() ? nullptr : blocks_[it->second.block]->sections[it->second.slot].get();
}

// The block to change, copied first when another version shares it; its
// joined text is dropped.
IniSections::Block& IniSections::WritableBlock(uint32_t block) {
  BlockPtr& entry = blocks_[block];
  if (entry.use_count() > 1) entry = std::make_shared<Block>(*entry);
  entry->text.clear();
  entry->text_made = false;
  return *entry;
}

IniSections::Section& IniSections::Change(std::string_view name, std::string_view folded) {
  const auto it = index_.find(folded);
  if (it == index_.end()) {
    Append(std::make_shared<Section>(Section{std::string(name), std::string(folded), {}, {}}));
    return *blocks_.back()->sections.back();
  }
  SectionPtr& section = WritableBlock(it->second.block).sections[it->second.slot];
  if (section.use_count() > 1) section = std::make_shared<Section>(*section);
  section->text.clear();
  return *section;
}

void IniSections::Append(SectionPtr section) {
  if (blocks_.empty() || blocks_.back()->sections.size() >= kBlockSections) {
    blocks_.push_back(std::make_shared<Block>());
  }
  const auto block = static_cast<uint32_t>(blocks_.size() - 1);
  Block& target = WritableBlock(block);
  index_.emplace(section->folded, Location{block, static_cast<uint32_t>(target.sections.size())});
  target.sections.push_back(std::move(section));
  ++target.live;
}

void IniSections::Erase(std::string_view folded) {
  const auto it = index_.find(folded);
  if (it == index_.end()) return;
  Block& block = WritableBlock(it->second.block);
  block.sections[it->second.slot] = nullptr;
  --block.live;
  index_.erase(it);
  PackWhenSparse();
}

// Packing moves every section, so the next replace joins every block's
// text anew; that happens about once for every section erased.
void IniSections::PackWhenSparse() {
  size_t slots = 0;
  for (const BlockPtr& block : blocks_) slots += block->sections.size();
  if (slots <= 2 * index_.size() + kBlockSections) return;
  std::vector<SectionPtr> sections;
  sections.reserve(index_.size());
  for (const BlockPtr& block : blocks_) {
    for (const SectionPtr& section : block->sections) {
      if (section) sections.push_back(section);
    }
  }
  Assign(std::move(sections));
}

IniSections::Snapshot IniSections::Share() const {
  Snapshot snapshot;
  snapshot.blocks_ = blocks_;
  return snapshot;
}

void IniSections::Restore(const Snapshot& snapshot) {
  blocks_ = snapshot.blocks_;
  RebuildIndex();
}

// A block or section that a snapshot holds always has its text, so none is
// changed under a writer that reads it without the lock.
void IniSections::MakeTexts() {
  for (const BlockPtr& block : blocks_) {
    if (block->text_made) continue;
    std::string text;
    for (const SectionPtr& section : block->sections) {
      if (!section) continue;
      if (section->text.empty()) section->text = SectionText(*section);
      if (!text.empty()) text += kBetweenSections;
      text += section->text;
    }
    block->text = std::move(text);
    block->text_made = true;
  }
}

std::vector<std::string_view> IniSections::Snapshot::Pieces() const {
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * blocks_.size());
  for (const BlockPtr& block : blocks_) {
    if (block->live == 0) continue;
    if (!pieces.empty()) pieces.push_back(kBetweenSections);
    pieces.push_back(block->text);
  }
  return pieces;
}

}  // namespace korvane
