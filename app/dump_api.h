// The script API reference (`lanthorn --dump-api`, `lanthorn --api-docs DIR`): every class,
// function table and enumeration that a real run registers for the scripts, read back from the
// live registrations (bind/registry_dump.h), as a plain listing or as markdown pages.
//
// The pages merge a hand-written notes file (DIR/_notes.md): a "## Name" section per class
// whose first line is the class's one line of purpose and whose remaining text (examples) is
// copied under it. The generated files are README.md (the index) and one Name.md per class;
// class pages written earlier for a class no longer registered are removed (only pages this
// generator wrote), so the folder holds exactly what the registrations give.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bind/registry_dump.h"

namespace lt::app {

// Registers the host's classes as a run does, builds the script runtime, describes it and
// disposes it again. The World must exist.
std::vector<bind::ApiClass> DescribeLiveApi();

// The plain listing: one block per class, members by kind and name.
std::string ApiListing(const std::vector<bind::ApiClass>& api);

struct ApiNote {
  std::string purpose;
  std::string body;  // markdown copied under the purpose line (examples)
};
// The notes file's sections by class name.
std::map<std::string, ApiNote> ParseApiNotes(const std::string& text);

// The pages by file name ("README.md", "GameObject.md").
std::map<std::string, std::string> ApiPages(const std::vector<bind::ApiClass>& api,
                                            const std::map<std::string, ApiNote>& notes);

// Writes the pages into `dir` (reading dir/_notes.md) and removes stale pages. Returns the
// names of notes that no registered class carries (a renamed or removed class) as warnings;
// throws std::runtime_error when a file cannot be read or written.
std::vector<std::string> WriteApiDocs(const std::string& dir, const std::vector<bind::ApiClass>& api);

}  // namespace lt::app
