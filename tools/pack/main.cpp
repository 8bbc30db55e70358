// lanthorn-pack: turns content files into what the host reads.
//
//   lanthorn-pack lzma compress IN OUT        pack archive of IN
//   lanthorn-pack lzma decompress IN OUT      unpack the archive IN
//   lanthorn-pack bundle build OUT FILE...    bundle of the files (names: file names, or paths
//                                             relative to --root; kinds from the extension
//                                             unless --kind EXT=KIND says otherwise)
//   lanthorn-pack bundle list IN              one line per entry: kind, size, offset, name
//   lanthorn-pack build SRC --packaged DIR --server DIR [--base-url URL]...
//                                             the content folder SRC (its manifest
//                                             content.json, docs/content.md) packed into the
//                                             packaged data directory and the server folder
//
// Progress goes to stderr only when stderr is a terminal; otherwise the tool is silent unless
// something fails. Every failure prints one "lanthorn-pack: error: ..." line naming the file at
// fault and exits with status 1; outputs are written aside and renamed, so a failure never
// leaves a partial output.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/bundle/bundle.h"
#include "engine/bundle/bundle_writer.h"
#include "host/boot/pack_archive.h"
#include "tools/pack/content_build.h"

namespace fs = std::filesystem;

namespace {

bool g_progress = false;

void Progress(const std::string& line) {
  if (g_progress) std::fprintf(stderr, "\r\033[K%s", line.c_str());
}
void ProgressDone() {
  if (g_progress) std::fputc('\n', stderr);
}

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Outputs may go into folders that do not exist yet.
void MakeParent(const std::string& out) {
  fs::path parent = fs::path(out).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) throw Failure("cannot create the folder of '" + out + "': " + ec.message());
}

// The entry name of `file`: relative to `root` with '/' separators, or the file name.
std::string EntryName(const std::string& file, const std::string& root) {
  if (root.empty()) return fs::path(file).filename().generic_string();
  std::error_code ec;
  fs::path abs = fs::weakly_canonical(fs::absolute(file), ec);
  fs::path base = fs::weakly_canonical(fs::absolute(root), ec);
  fs::path rel = abs.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..")
    throw Failure("source file '" + file + "' is not inside the root '" + root + "'");
  return rel.generic_string();
}

void BuildBundle(const std::string& out, const std::vector<std::string>& files, const std::string& root,
                 const std::vector<std::string>& kindRules) {
  std::map<std::string, lt::AssetKind> byExt;
  for (const auto& rule : kindRules) {
    auto eq = rule.find('=');
    auto kind = eq == std::string::npos ? std::nullopt : lt::AssetKindFromName(rule.substr(eq + 1));
    if (!kind || eq == 0) throw Failure("bad --kind '" + rule + "': expected EXT=KIND, e.g. .json=template");
    std::string ext = Lower(rule.substr(0, eq));
    if (ext[0] != '.') ext = "." + ext;
    byExt[ext] = *kind;
  }
  lt::BundleWriter writer;
  for (const auto& f : files) {
    std::error_code ec;
    if (!fs::is_regular_file(f, ec)) throw Failure("cannot read source file '" + f + "': not a readable file");
    const std::string name = EntryName(f, root);
    lt::AssetKind kind = lt::AssetKindForPath(name);
    // The longest matching override wins (".scene.json" before ".json").
    size_t best = 0;
    const std::string lname = Lower(name);
    for (const auto& [ext, k] : byExt)
      if (ext.size() > best && lname.size() >= ext.size() &&
          lname.compare(lname.size() - ext.size(), ext.size(), ext) == 0)
        best = ext.size(), kind = k;
    writer.AddFile(name, kind, f);
  }
  MakeParent(out);
  writer.Write(out, [&](size_t done, size_t total, const std::string& name) {
    Progress("[" + std::to_string(done) + "/" + std::to_string(total) + "] " + name);
  });
  ProgressDone();
}

void ListBundle(const std::string& in) {
  auto b = lt::Bundle::OpenOrThrow(in);
  for (const auto& e : b->entries())
    std::printf("%s\t%llu\t%llu\t%s\n", lt::AssetKindName(e.kind), static_cast<unsigned long long>(e.size),
                static_cast<unsigned long long>(e.offset), e.name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  g_progress = ::isatty(STDERR_FILENO) == 1;
  CLI::App app{"lanthorn-pack: bundles and pack archives for the Lanthorn host"};
  app.require_subcommand(1);

  auto* lzma = app.add_subcommand("lzma", "LZMA pack archives");
  lzma->require_subcommand(1);
  std::string lzIn, lzOut;
  uint64_t maxLength = lt::kPackArchiveMaxLength;
  auto* compress = lzma->add_subcommand("compress", "Pack IN into the archive OUT");
  compress->add_option("IN", lzIn, "File to pack")->required();
  compress->add_option("OUT", lzOut, "Archive to write")->required();
  auto* decompress = lzma->add_subcommand("decompress", "Unpack the archive IN into OUT");
  decompress->add_option("IN", lzIn, "Archive to unpack")->required();
  decompress->add_option("OUT", lzOut, "File to write")->required();
  decompress->add_option("--max-length", maxLength, "Largest unpacked length accepted, in bytes")
      ->capture_default_str();

  auto* bundle = app.add_subcommand("bundle", "Bundle archives");
  bundle->require_subcommand(1);
  std::string bOut, bIn, root;
  std::vector<std::string> files, kindRules;
  auto* build = bundle->add_subcommand("build", "Write the bundle OUT holding the files");
  build->add_option("OUT", bOut, "Bundle to write")->required();
  build->add_option("FILE", files, "Files to store")->required();
  build->add_option("--root", root, "Entry names are paths relative to this folder (default: file names)");
  build->add_option("--kind", kindRules, "EXT=KIND: files ending in EXT are stored as KIND");
  auto* list = bundle->add_subcommand("list", "List the entries of the bundle IN");
  list->add_option("IN", bIn, "Bundle to list")->required();

  auto* content = app.add_subcommand("build", "Pack a content folder into the packaged and the server folder");
  lt::pack::BuildOptions bo;
  std::vector<std::string> vars;
  int32_t appVersion = 0;
  std::string packageName, appUrl;
  content->add_option("SRC", bo.source, "Content folder holding content.json, or the manifest itself")->required();
  content->add_option("--packaged", bo.packagedDir, "Folder to receive the packaged data directory")->required();
  content->add_option("--server", bo.serverDir, "Folder to receive the version server's files")->required();
  content->add_option("--base-url", bo.baseUrls, "Download base address (url, url2, url3 in this order); ends in '/'");
  auto* pn = content->add_option("--package-name", packageName, "The application's package identifier (channel entry)");
  auto* av = content->add_option("--app-ver", appVersion, "The application version of the channel entry");
  auto* au = content->add_option("--app-url", appUrl, "Address of the full application download (channel entry)");
  content->add_option("--var", vars, "NAME=VALUE: ${NAME} in the manifest's source paths stands for VALUE");

  CLI11_PARSE(app, argc, argv);

  try {
    if (compress->parsed()) {
      Progress("compressing " + lzIn);
      MakeParent(lzOut);
      lt::CompressFileLZMA(lzIn, lzOut);
      ProgressDone();
    } else if (decompress->parsed()) {
      Progress("decompressing " + lzIn);
      MakeParent(lzOut);
      lt::DecompressFileLZMA(lzIn, lzOut, maxLength);
      ProgressDone();
    } else if (build->parsed()) {
      BuildBundle(bOut, files, root, kindRules);
    } else if (list->parsed()) {
      ListBundle(bIn);
    } else if (content->parsed()) {
      if (pn->count()) bo.packageName = packageName;
      if (av->count()) bo.appVersion = appVersion;
      if (au->count()) bo.appUrl = appUrl;
      for (const auto& v : vars) {
        auto eq = v.find('=');
        if (eq == std::string::npos || eq == 0) throw Failure("bad --var '" + v + "': expected NAME=VALUE");
        bo.vars[v.substr(0, eq)] = v.substr(eq + 1);
      }
      bo.progress = [](size_t done, size_t total, const std::string& name) {
        Progress("[" + std::to_string(done) + "/" + std::to_string(total) + "] " + (name.empty() ? "manifests" : name));
      };
      lt::pack::BuildContent(bo);
      ProgressDone();
    }
  } catch (const std::exception& e) {
    ProgressDone();
    std::fprintf(stderr, "lanthorn-pack: error: %s\n", e.what());
    return 1;
  }
  return 0;
}
