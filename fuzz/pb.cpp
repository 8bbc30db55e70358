// The scripts' Protocol Buffers module: descriptor sets given to pb.load (the first input byte
// 0) and messages given to pb.decode as one of the types of the host's and the example's
// descriptors (any other first byte picks the type), each decoded message encoded and decoded
// again.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bind/lua_state.h"
#include "bind/pb/pb.h"
#include "fuzz/fuzz_common.h"

namespace {

const char* kDriver = R"(
local desc = ...
assert(pb.load(desc))
local types = {}
for name in pb.types() do types[#types + 1] = name end
table.sort(types)
local function roundtrip(t, bytes)
  local ok, msg = pcall(pb.decode, t, bytes)
  if ok and type(msg) == "table" then
    local ok2, enc = pcall(pb.encode, t, msg)
    if ok2 then pcall(pb.decode, t, enc) end
  end
end
return function(sel, bytes)
  if sel == 0 then
    pb.clear()
    if pcall(pb.load, bytes) then
      for name in pb.types() do roundtrip(name, "") end
    end
    pb.clear()
    assert(pb.load(desc))
  else
    roundtrip(types[sel % #types + 1], bytes)
  end
end
)";

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (!in && ss.str().empty()) std::abort();
  return ss.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lua_State* L = [] {
    lt::fuzz::QuietLog();
    static lt::LuaState state;
    lua_State* l = state.L();
    lt::bind::OpenPb(l);
    const std::string desc = ReadFile(LANTHORN_FUZZ_DESCRIPTORS);
    if (luaL_loadbuffer(l, kDriver, std::strlen(kDriver), "=pb_fuzz") != 0) std::abort();
    lua_pushlstring(l, desc.data(), desc.size());
    if (lua_pcall(l, 1, 1, 0) != 0) std::abort();
    lua_setglobal(l, "__fuzz_pb");
    return l;
  }();
  if (size < 1) return 0;
  lua_getglobal(L, "__fuzz_pb");
  lua_pushinteger(L, data[0]);
  lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
  if (lua_pcall(L, 2, 0, 0) != 0) {
    // Errors are caught inside the driver; one escaping it is a fault of the module.
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
