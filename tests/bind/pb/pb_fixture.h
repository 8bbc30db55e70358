// A Lua state with the "pb" module open and the test descriptor sets, built by protoc from
// the .proto files beside this header, passed to scripts as globals. libprotobuf's own
// DynamicMessage over the same descriptors gives the reference bytes.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bind/lua_state.h"
#include "bind/pb/pb.h"

namespace lt::pbtest {

namespace gp = google::protobuf;

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The descriptor sets, made once per test process in a private temporary folder.
struct Descriptors {
  std::filesystem::path dir;
  std::string all;   // kinds.proto + kinds3.proto
  std::string base;  // kinds.proto alone
  std::string user;  // user.proto without the file it imports
  gp::DescriptorPool pool;

  Descriptors() {
    char tmpl[] = "/tmp/lt_pb_test_XXXXXX";
    dir = mkdtemp(tmpl);
    std::string protos = std::string(LANTHORN_SOURCE_DIR) + "/tests/bind/pb/protos";
    auto run = [&](const std::string& out, const std::string& files) {
      std::string cmd = "protoc -I" + protos + " --descriptor_set_out=" + (dir / out).string() + " " + files;
      if (std::system(cmd.c_str()) != 0) throw std::runtime_error("protoc failed: " + cmd);
      return ReadAll(dir / out);
    };
    all = run("all.desc", "kinds.proto kinds3.proto");
    base = run("base.desc", "kinds.proto");
    user = run("user.desc", "user.proto");
    gp::FileDescriptorSet set;
    set.ParseFromString(all);
    for (const auto& f : set.file()) pool.BuildFile(f);
  }
  ~Descriptors() { std::filesystem::remove_all(dir); }
};

inline Descriptors& D() {
  static Descriptors d;
  return d;
}

// libprotobuf's serialisation of the message `type` written in text format.
inline std::string Reference(const std::string& type, const std::string& text) {
  const gp::Descriptor* desc = D().pool.FindMessageTypeByName(type);
  if (!desc) throw std::runtime_error("no type " + type);
  gp::DynamicMessageFactory factory(&D().pool);
  std::unique_ptr<gp::Message> m(factory.GetPrototype(desc)->New());
  if (!gp::TextFormat::ParseFromString(text, m.get())) throw std::runtime_error("bad text for " + type);
  return m->SerializeAsString();
}

// libprotobuf's reading of `bytes` as `type`, in text format ("" when it refuses them).
inline std::string ReferenceText(const std::string& type, const std::string& bytes) {
  const gp::Descriptor* desc = D().pool.FindMessageTypeByName(type);
  gp::DynamicMessageFactory factory(&D().pool);
  std::unique_ptr<gp::Message> m(factory.GetPrototype(desc)->New());
  if (!m->ParseFromString(bytes)) return "(refused)";
  std::string out;
  gp::TextFormat::Printer p;
  p.SetSingleLineMode(true);
  p.PrintToString(*m, &out);
  return out;
}

class PbTest : public ::testing::Test {
 protected:
  PbTest() {
    bind::OpenPb(lua.L());
    lua.SetGlobal("DESC_ALL", D().all);
    lua.SetGlobal("DESC_BASE", D().base);
    lua.SetGlobal("DESC_USER", D().user);
    lua.DoString(ReadAll(std::string(LANTHORN_SOURCE_DIR) + "/tests/bind/pb/helpers.lua"), "=helpers.lua");
  }
  void Run(const std::string& code) { lua.DoString(code, "=test"); }
  // Runs code and returns the global `result` as T.
  template <class T>
  T Eval(const std::string& code) {
    Run(code);
    return lua.GetGlobal("result").As<T>();
  }
  std::string Bytes(const std::string& code) { return Eval<std::string>(code); }
  std::string ErrorOf(const std::string& code) {
    try {
      Run(code);
    } catch (const LuaError& e) {
      return e.what();
    }
    return "(no error)";
  }
  LuaState lua;
};

}  // namespace lt::pbtest
