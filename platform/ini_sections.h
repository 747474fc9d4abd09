#pragma once
// IniSections: the sections of an ini file in file order, for IniFile.
//  - Found by folded name through an index.
//  - Kept in blocks of consecutive sections. Each section keeps its text as
//    on disk (1252, CR LF) and each block the joined texts of its sections,
//    until one of them changes: a replace writes a few large pieces instead
//    of two for every section, and re-encodes only what changed.
//  - Shared block by block between the content, the content on disk, a
//    replace in flight and the start of a batch (Snapshot): taking a
//    snapshot costs a pointer per block, and a change copies only the
//    block and the section it touches (copy on write).
// A section that goes away leaves a gap in its block; the blocks are packed
// again once they are half empty, so the positions that the index holds
// change only then.
// Not thread-safe: IniFile's lock guards it. The texts of a snapshot are
// read without that lock while the disk is written; they are all made
// before it is taken and never changed afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane {

class IniSections {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::string folded;  // the name as looked up
    std::vector<Entry> entries;
    std::string text;  // as on disk; empty until made
  };
  using SectionPtr = std::shared_ptr<Section>;

 private:
  struct Block {
    std::vector<SectionPtr> sections;  // null: a section that went away
    size_t live = 0;                   // the sections that are not null
    std::string text;                  // the sections' texts joined
    bool text_made = false;
  };
  using BlockPtr = std::shared_ptr<Block>;

 public:
  // One version of the content.
  class Snapshot {
   public:
    // The file's bytes in order (the texts must have been made before the
    // snapshot was taken).
    std::vector<std::string_view> Pieces() const;

   private:
    friend class IniSections;
    std::vector<BlockPtr> blocks_;
  };

  IniSections() = default;
  // The sections of a file as read, in order; their names are unique.
  explicit IniSections(std::vector<SectionPtr> sections);

  const Section* Find(std::string_view folded) const;
  // The section to change, copied first where it is shared, its text
  // dropped; made (empty, at the end) when it is missing.
  Section& Change(std::string_view name, std::string_view folded);
  void Erase(std::string_view folded);

  size_t Count() const { return index_.size(); }
  // Calls `visit` with each section in file order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const BlockPtr& block : blocks_) {
      for (const SectionPtr& section : block->sections) {
        if (section) visit(*section);
      }
    }
  }

  Snapshot Share() const;
  void Restore(const Snapshot& snapshot);
  // Makes the texts that are missing, so a snapshot taken now can be written.
  void MakeTexts();

 private:
  struct Location {
    uint32_t block;
    uint32_t slot;
  };
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  using Index = std::unordered_map<std::string, Location, NameHash, std::equal_to<>>;

  void Assign(std::vector<SectionPtr> sections);
  Block& WritableBlock(uint32_t block);
  void Append(SectionPtr section);
  void PackWhenSparse();
  void RebuildIndex();

  std::vector<BlockPtr> blocks_;
  Index index_;
};

}  // namespace korvane
