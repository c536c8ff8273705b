// Files brought into the save folder from outside (the web page's import):
// checked as one set, with every check the game applies when it reads them,
// before any of them is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OfferedSaveFile {
  std::string name;  // the file's own name, no folder
  std::vector<uint8_t> bytes;
};

enum class ImportRefusal {
  None,
  Name,        // not a name the game keeps (sd.zq, cfg.zq, lng.zq, r STAMP .zq)
  Size,        // not a size a file of that name can have
  Damaged,     // fails the sealed file's checks (or a table's stamp check)
  Unnamed,     // a replay that no record of the score table names
  Unplayable,  // a replay that does not fit the record that names it
};
// "name", "size", "damaged", "unnamed", "unplayable" ("none" for None).
const char* ImportRefusalName(ImportRefusal refusal);

struct ImportVerdict {
  ImportRefusal refusal = ImportRefusal::None;
  size_t file = 0;    // the refused file's index in the set
  std::string check;  // the failed check, for Damaged and Unplayable
};

// Checks `files` as the game would read them once stored: each name and
// size, each sealed file, the table's stamps, and each replay against the
// record that names it in the score table (the offered one when the set
// holds one, else the stored data/sd/sd.zq). The first refusal, or None
// when every file may be stored.
ImportVerdict CheckOfferedSaveFiles(const std::vector<OfferedSaveFile>& files);
